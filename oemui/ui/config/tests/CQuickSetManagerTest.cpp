// The quick-set pool: the stored form of a quick set, the two stores, and how the pool is built from
// the helper XML's presets, rebuilt and loaded.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "CDriverHelper.h"
#include "QuickSetTestSupport.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/Spooler.h"

namespace {

using qxtest::PrinterModel;

constexpr size_t kRec = 180;  // the settings record in a stored value

DWORD Dword(const std::vector<BYTE>& v, size_t at) {
  DWORD d = 0;
  std::memcpy(&d, v.data() + at, 4);
  return d;
}

std::string Bytes(const std::vector<BYTE>& v, size_t from) { return std::string(v.begin() + long(from), v.end()); }

class QuickSetStoreTest : public QuickSetFixture {
 protected:
  void SetUp() override { Install(); }
  // The printer as one whose pool of quick sets was never built: no mark, no pool.
  void ForgetPool() {
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PresetRegUpdated"));
    DeletePrinterKeyW(printer_, u"QXPresetRoot\\PresetPoolData");
  }
};

// ---- Stored form ----

TEST_F(QuickSetStoreTest, WriteBlobGivesTheStoredForm) {
  CQuickSetManager* m = NewManager();
  QuickSetEntry e{};
  e.header.version = 21;
  e.header.nameLength = 82;
  lstrcpyW(e.header.name, u"Mine");
  e.header.settingsLength = 1948;
  e.header.settings.bytes[0] = 2;
  e.header.settings.bytes[1947] = 0x7F;
  e.header.pairCount = 2;
  ASSERT_TRUE(CQuickSetManager::AddFeatureOption(&e.features, u"PaperSize", u"A4"));
  ASSERT_TRUE(CQuickSetManager::AddFeatureOption(&e.features, u"Copies", u"2"));
  BYTE* blob = nullptr;
  ASSERT_EQ(m->WriteBlob(&blob, &e), 1);
  // 2132 + (2 x 9 + 2 x 2 + 8) + (2 x 6 + 2 x 1 + 8) + 2.
  ASSERT_EQ(e.header.totalSize, 2186u);
  std::vector<BYTE> v(blob, blob + e.header.totalSize);
  delete[] blob;
  EXPECT_EQ(Dword(v, 0), 2186u);
  EXPECT_EQ(Dword(v, 4), 21u);
  EXPECT_EQ(Dword(v, 8), 82u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.data() + 12)), u"Mine");
  EXPECT_EQ(Dword(v, 176), 1948u);
  EXPECT_EQ(v[180], 2);
  EXPECT_EQ(v[180 + 1947], 0x7F);
  EXPECT_EQ(Dword(v, 2128), 2u);
  const std::string pairs = std::string("P\0a\0p\0e\0r\0S\0i\0z\0e\0\0\0\0.A\0" "4\0\0\0\0^", 30) +
                            std::string("C\0o\0p\0i\0e\0s\0\0\0\0.2\0\0\0\0^", 22) + std::string(2, '\0');
  EXPECT_EQ(Bytes(v, 2132), pairs);
  CQuickSetManager::FreeFeatureList(&e.features);
}

TEST_F(QuickSetStoreTest, MaxIndexIsReadAsADwordAndWrittenAsItsLowWord) {
  BYTE stored[4] = {0x34, 0x12, 0x05, 0x00};
  ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot", u"PresetPoolMaxIndexCount", REG_BINARY, stored, 4),
            DWORD(ERROR_SUCCESS));
  CQuickSetManager* m = NewManager();
  m->ReadMaxIndex();
  ASSERT_TRUE(m->WriteMaxIndex());
  BYTE back[8] = {};
  DWORD type = 0, size = 0;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"PresetPoolMaxIndexCount", &type, back, 8, &size),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(std::vector<BYTE>(back, back + 4), (std::vector<BYTE>{0x34, 0x12, 0, 0}));
}

struct ReadRow {
  const char* name;
  BlobBuilder blob;
  int installationComplete;  // -1: the value is missing
  bool withDefault;          // the default quick set of the helper XML is known
  size_t cut;                // bytes cut off the value's end (its total kept)
  bool accepted;
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

BlobBuilder Named(std::u16string name, DWORD nameLength = 82) {
  BlobBuilder b;
  b.name = std::move(name);
  b.nameLength = nameLength;
  return b.WithPairs({{u"PaperSize", u"A4"}});
}
BlobBuilder Settings(DWORD length, std::u16string name = u"Mine") {
  BlobBuilder b = Named(std::move(name));
  b.settingsLength = length;
  if (length > 100000) b.settingsStored = 1948;
  return b;
}
BlobBuilder RawPairs(DWORD count, std::string raw) {
  BlobBuilder b;
  b.pairCount = count;
  b.pairs = std::move(raw);
  return b;
}
BlobBuilder WrongTotal() {
  BlobBuilder b = Named(u"Mine");
  b.total = 100;
  return b;
}

class ReadBlobTest : public QuickSetFixture, public ::testing::WithParamInterface<ReadRow> {
 protected:
  void SetUp() override { Install(); }
};

TEST_P(ReadBlobTest, AcceptsOnlyWhatFitsItsFields) {
  const ReadRow& row = GetParam();
  if (row.installationComplete < 0) {
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"InstallationComplete"));
  } else {
    SetPrinterDword(u"InstallationComplete", DWORD(row.installationComplete));
  }
  CQuickSetManager* m = NewManager();
  if (row.withDefault) m->LoadPool(&rules_);
  std::vector<BYTE> v = row.blob.Bytes();
  v.resize(v.size() - row.cut);
  if (row.cut) {
    DWORD total = DWORD(v.size());
    std::memcpy(v.data(), &total, 4);
  }
  QuickSetEntry e{};
  EXPECT_EQ(m->ReadBlob(v.data(), DWORD(v.size()), &e), row.accepted ? 1 : 0);
  if (row.accepted) {
    EXPECT_EQ(e.header.version, 21u);
    EXPECT_EQ(e.header.settingsLength, 1948u);
    EXPECT_EQ(e.header.nameLength, 82u);
  } else {
    EXPECT_EQ(e.features, nullptr);
    EXPECT_EQ(e.header.name[0], 0);
  }
  CQuickSetManager::FreeFeatureList(&e.features);
}

const std::u16string k255(255, u'k');
const std::u16string k256(256, u'k');

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadBlobTest,
    ::testing::Values(
        ReadRow{"Standard", Named(u"Mine"), 0, false, 0, true},
        ReadRow{"SizeDiffersFromTotal", WrongTotal(), 0, false, 0, false},
        ReadRow{"OldVersionReadAsCurrent", [] { BlobBuilder b = Named(u"Mine"); b.version = 7; return b; }(), 0,
                false, 0, true},
        ReadRow{"ShortNameDuringInstallation", Named(u"Mine", 40), 0, false, 0, false},
        ReadRow{"ShortNameAfterInstallation", Named(u"Mine", 40), 1, false, 0, true},
        ReadRow{"ShortNameWithoutTheValue", Named(u"Mine", 40), -1, false, 0, true},
        ReadRow{"NameLongerThanItsField", Named(u"Mine", 83), 1, false, 0, false},
        ReadRow{"NameLengthHuge", Named(u"Mine", 0x7FFFFFFF), 1, false, 0, false},
        ReadRow{"ShortSettingsWithTheDefault", Settings(1000), 0, true, 0, true},
        ReadRow{"ShortSettingsWithoutTheDefault", Settings(1000), 0, false, 0, false},
        ReadRow{"LongSettings", Settings(2000), 0, false, 0, true},
        ReadRow{"SettingsPastTheValue", Settings(0x7FFFFFF0), 0, false, 0, false},
        ReadRow{"PairWithoutDot", RawPairs(2, BlobBuilder::Keyword(u"Lone") + "!^" +
                                                  BlobBuilder::Pair(u"PaperSize", u"A4") + std::string(2, '\0')),
                0, false, 0, true},
        ReadRow{"KeywordOf255", RawPairs(1, BlobBuilder::Pair(k255, u"X") + std::string(2, '\0')), 0, false, 0, true},
        ReadRow{"KeywordOf256", RawPairs(1, BlobBuilder::Pair(k256, u"X") + std::string(2, '\0')), 0, false, 0,
                false},
        ReadRow{"OptionOf256", RawPairs(1, BlobBuilder::Pair(u"X", k256) + std::string(2, '\0')), 0, false, 0, false},
        ReadRow{"KeywordPastTheValue", RawPairs(1, std::string("P\0a\0p\0", 6)), 0, false, 0, false},
        ReadRow{"MorePairsThanStored", RawPairs(5, BlobBuilder::Pair(u"PaperSize", u"A4") + std::string(2, '\0')), 0,
                false, 0, false},
        ReadRow{"NoClosingByte", Named(u"Mine"), 0, false, 2, false},
        ReadRow{"OnlyTheClosingByteLeft", Named(u"Mine"), 0, false, 1, true}),
    [](const ::testing::TestParamInfo<ReadRow>& info) { return std::string(info.param.name); });

TEST_F(QuickSetStoreTest, ShortSettingsTakeTheRestFromTheDefaultQuickSet) {
  CQuickSetManager* m = NewManager();
  ASSERT_GT(m->LoadPool(&rules_), 0);
  const QuickSetEntry* def = Find(m, u" Default Print Settings");
  ASSERT_NE(def, nullptr);
  QuickSetEntry e{};
  std::vector<BYTE> v = Settings(1000).WithPairs({{u"PaperSize", u"A4"}, {u"MediaType", u"PLAIN"}}).Bytes();
  ASSERT_EQ(m->ReadBlob(v.data(), DWORD(v.size()), &e), 1);
  EXPECT_EQ(std::string(e.header.settings.bytes, e.header.settings.bytes + 1000), std::string(1000, '\x11'));
  EXPECT_EQ(std::memcmp(e.header.settings.bytes + 1000, def->header.settings.bytes + 1000, 948), 0);
  EXPECT_EQ(Option(&e, u"PaperSize"), u"A4");
  EXPECT_EQ(Option(&e, u"MediaType"), u"PLAIN");
  EXPECT_EQ(e.header.pairCount, 2u);
  CQuickSetManager::FreeFeatureList(&e.features);
  // The same record under the default name keeps the default quick set's settings entirely.
  v = Settings(1000, u" Default Print Settings").Bytes();
  ASSERT_EQ(m->ReadBlob(v.data(), DWORD(v.size()), &e), 1);
  EXPECT_EQ(std::memcmp(e.header.settings.bytes, def->header.settings.bytes, 1948), 0);
  CQuickSetManager::FreeFeatureList(&e.features);
  // A pair without "." is left out; the pairs kept keep their order.
  v = RawPairs(3, BlobBuilder::Pair(u"B", u"1") + BlobBuilder::Keyword(u"Lone") + "!^" + BlobBuilder::Pair(u"A", u"2") +
                      std::string(2, '\0'))
          .Bytes();
  ASSERT_EQ(m->ReadBlob(v.data(), DWORD(v.size()), &e), 1);
  ASSERT_NE(e.features, nullptr);
  EXPECT_EQ(std::u16string(e.features->feature), u"B");
  ASSERT_NE(e.features->next, nullptr);
  EXPECT_EQ(std::u16string(e.features->next->feature), u"A");
  EXPECT_EQ(e.header.pairCount, 2u);
  CQuickSetManager::FreeFeatureList(&e.features);
}

// ---- The job-storage PIN ----

TEST_F(QuickSetStoreTest, ThePinStaysOutOfThePrintersData) {
  SetOemField<DWORD>(1924, 4321);
  SetOemField<DWORD>(1920, 1);
  CQuickSetManager* m = Started();
  QuickSetEntry e{};
  lstrcpyW(e.header.name, u"Mine");
  e.header.nameLength = 82;
  e.header.settingsLength = 1948;
  e.header.version = 21;
  m->ApplyStoredSettings(Oem(), &e.header.settings, 0);
  ASSERT_TRUE(m->WriteToStore(&e, FALSE));
  auto stored = StoredValues();
  const std::u16string name = u"PresetPool:" + Number(e.poolIndex);
  ASSERT_EQ(stored.count(name), 1u);
  EXPECT_EQ(Dword(stored[name], kRec + 632), 0u) << "the PIN is not stored where every user reads it";
  EXPECT_EQ(Dword(stored[name], kRec + 628), 1u);
  // Applying such a quick set leaves the devmode's PIN as it is; comparing does not look at it.
  SetOemField<DWORD>(1924, 9999);
  EXPECT_EQ(m->CompareJobStorage(Oem(), &e), 0);
  m->ApplyStoredSettings(Oem(), &e.header.settings, 1, e.pinOmitted);
  EXPECT_EQ(OemField<DWORD>(1924), 9999u);
  // Read back from the store it is such a quick set too.
  CQuickSetManager* again = Started();
  const QuickSetEntry* read = Find(again, u"Mine");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->pinOmitted, 1u);
  EXPECT_EQ(again->CompareJobStorage(Oem(), read), 0);
  CQuickSetManager::FreeFeatureList(&e.features);
}

TEST_F(QuickSetStoreTest, ARestrictedUsersOwnStoreKeepsThePin) {
  Started();
  Open(true);
  SetOemField<DWORD>(1924, 4321);
  CQuickSetManager* m = Started();
  ASSERT_TRUE(m->IsRestricted());
  QuickSetEntry e{};
  lstrcpyW(e.header.name, u"Mine");
  e.header.nameLength = 82;
  e.header.settingsLength = 1948;
  m->ApplyStoredSettings(Oem(), &e.header.settings, 0);
  ASSERT_TRUE(m->WriteToStore(&e, FALSE));
  EXPECT_EQ(e.pinOmitted, 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserKey(u"QXPresetRoot\\PresetPoolData").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  std::vector<BYTE> v(4096);
  DWORD size = DWORD(v.size()), type = 0;
  const std::u16string name = u"PresetPool:" + Number(e.poolIndex);
  ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, v.data(), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Dword(v, kRec + 632), 4321u);
  SetOemField<DWORD>(1924, 1);
  EXPECT_NE(m->CompareJobStorage(Oem(), &e), 0);
  CQuickSetManager::FreeFeatureList(&e.features);
}

// ---- Building, rebuilding and loading ----

TEST_F(QuickSetStoreTest, FirstStartBuildsTheBuiltInsFromThePresets) {
  CQuickSetManager* m = Started();
  EXPECT_EQ(Names(m), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo"}));
  EXPECT_EQ(m->EntryCount(), 3);
  auto stored = StoredValues();
  EXPECT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.count(u"PresetPool:0") + stored.count(u"PresetPool:1") + stored.count(u"PresetPool:2"), 3u);
  // The rebuild is marked once per printer, and counted for the user.
  DWORD type = 0, size = 0, marked = 7;
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"PresetRegUpdated"), &type, reinterpret_cast<BYTE*>(&marked),
                            4, &size),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(marked, 0u);
  const QuickSetEntry* def = Find(m, u" Default Print Settings");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->flags, QUICKSET_FIXED);
  // The preset's options stand in the feature list and in the settings record.
  const QuickSetEntry* photo = Find(m, u"Photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(Option(photo, u"PrintQuality"), u"BEST");
  EXPECT_EQ(Option(photo, u"PrintQualityGroup"), u"Group3");
  EXPECT_EQ(Option(photo, u"MediaType"), u"PHOTO_GLOSSY");
  DWORD glossy = 0;
  ASSERT_TRUE(m->MediaKeywordToId(tree_->Param(), u"PHOTO_GLOSSY", &glossy));
  for (size_t at : {16, 32, 40}) {
    DWORD v = 0;
    std::memcpy(&v, photo->header.settings.bytes + at, 4);
    EXPECT_EQ(v, glossy) << "record byte " << at;
  }
  for (int t = 0; t < 25; ++t) {
    DWORD v = 0;
    std::memcpy(&v, photo->header.settings.bytes + 1736 + 4 * t, 4);
    EXPECT_EQ(v, 1u);
  }
  EXPECT_EQ(Option(Find(m, u"Everyday Printing"), u"PrintQuality"), u"NORMAL");
}

TEST_F(QuickSetStoreTest, TwoFirstSheetsAtOnceStoreEachBuiltInOnce) {
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    ForgetPool();
    ASSERT_TRUE(StoredValues().empty());
    auto firstSheet = [this] {
      CQuickSetManager* m = NewManager();
      return [this, m] {
        m->FirstRunSetup(&rules_, Oem());
        return 0;
      };
    };
    EXPECT_EQ(RunAtOnce({firstSheet(), firstSheet()}), (std::vector<int>{0, 0}));
    for (const std::u16string name : {u" Default Print Settings", u"Everyday Printing", u"Photo"}) {
      EXPECT_EQ(ValuesNamed(name).size(), 1u) << "round " << round << ": " << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(StoredValues().size(), 3u) << "round " << round;
  }
}

// A first sheet killed after any change it makes to the printer's data while it builds the quick
// sets leaves the rebuild to the next sheet, which stores each built-in once (a sheet killed after
// the rebuilt mark has stored them all).
TEST_F(QuickSetStoreTest, AFirstSheetKilledAnywhereLeavesEachBuiltInOnce) {
  bool ranToItsEnd = false;
  for (unsigned change = 1; !ranToItsEnd && change < 100; ++change) {
    const std::string moment = "the first sheet killed after change " + std::to_string(change);
    ForgetPool();
    ASSERT_TRUE(StoredValues().empty());
    CQuickSetManager* first = NewManager();
    const int status = platform::testing::RunInChild([&] {
      platform::testing::KillAfterPrinterDataChange(u"Printer", change);
      first->FirstRunSetup(&rules_, Oem());
      return 0;
    });
    ranToItsEnd = status == 0;
    if (!ranToItsEnd) {
      ASSERT_EQ(status, 128 + SIGKILL) << moment;
    }
    Started();
    for (const std::u16string name : {u" Default Print Settings", u"Everyday Printing", u"Photo"}) {
      EXPECT_EQ(ValuesNamed(name).size(), 1u) << moment << ": " << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(StoredValues().size(), 3u) << moment;
  }
  EXPECT_TRUE(ranToItsEnd);
}

// A helper XML without presets: the default quick set is the settings as they stand, the public
// items among them also before the plug-in has made its own items.
TEST_F(QuickSetStoreTest, WithoutPresetsTheDefaultQuickSetIsTheCurrentSettings) {
  ASSERT_NE(rules_.m_presetsList, nullptr);
  rules_.m_presetsList->Release();
  rules_.m_presetsList = nullptr;
  ASSERT_EQ(tree_->Param()->cOEMOptItems, 0u);
  POPTITEM copies = nullptr;
  ASSERT_EQ(CDriverHelper().FindOptItemByDMPubID(tree_->Param(), DMPUB_COPIES_COLLATE, -1, &copies), HR_OK);
  copies->Sel = 3;
  CQuickSetManager* m = Started();
  EXPECT_EQ(Names(m), std::vector<std::u16string>{u" Default Print Settings"});
  const QuickSetEntry* def = Find(m, u" Default Print Settings");
  EXPECT_EQ(Option(def, u"MediaType"), u"PLAIN");
  EXPECT_EQ(Option(def, u"Copies"), u"3");
}

// An item of the core driver whose current option cannot be read leaves out its own pair only: the
// default quick set built from the settings as they stand holds every other item's pair.
TEST_F(QuickSetStoreTest, AnOptionNotFoundLeavesOutOnlyItsOwnPair) {
  ASSERT_NE(rules_.m_presetsList, nullptr);
  rules_.m_presetsList->Release();
  rules_.m_presetsList = nullptr;
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  // The default quick set's pairs, built anew on a printer whose pool was never built.
  auto built = [this] {
    ForgetPool();
    Pairs pairs;
    const QuickSetEntry* def = Find(Started(), u" Default Print Settings");
    for (const FeatureOptionPair* p = def ? def->features : nullptr; p; p = p->next) {
      pairs.emplace_back(p->feature, p->option);
    }
    return pairs;
  };
  Pairs expected = built();
  ASSERT_EQ(std::erase_if(expected, [](const auto& pair) { return pair.first == u"Borderless"; }), 1u);
  ASSERT_GT(expected.size(), 2u);
  MakeOptionUnreadable("Borderless");
  EXPECT_EQ(built(), expected);
}

TEST_F(QuickSetStoreTest, AdministratorsQualityDecidesTheDefaultQuickSet) {
  SetPrinterDword(u"DMCStatus", 3);
  SetPrinterText(u"DMCDriverData\\Printing\\DevModeItems", u"PrintQuality", u"BEST");
  ASSERT_TRUE(tree_->Select("PrintQuality", "DRAFT"));
  CQuickSetManager* m = Started();
  WCHAR mapped[256] = {};
  std::u16string expected = CDriverHelper::MapDriverDataValue(u"PrintQuality", u"BEST", mapped) ? mapped : u"BEST";
  EXPECT_EQ(Option(Find(m, u" Default Print Settings"), u"PrintQuality"), expected);
  // The quality group of a built-in preset is left to the administrator's quality too.
  EXPECT_EQ(Option(Find(m, u"Photo"), u"PrintQualityGroup"), u"Group2");
  EXPECT_EQ(Option(Find(m, u"Photo"), u"PrintQuality"), u"BEST");
}

TEST_F(QuickSetStoreTest, RebuildCarriesOverCurrentStoredQuickSetsOnly) {
  // A user quick set of this version is carried into the new pool behind the built-ins.
  StoreValue(7, Named(u"Mine").Bytes());
  CQuickSetManager* m = Started();
  EXPECT_EQ(Names(m), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo",
                                                   u"Mine"}));
  EXPECT_EQ(Find(m, u"Mine")->flags, QUICKSET_USER);
  HKEY key = nullptr;
  DWORD count = 0, size = 4;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserKey().c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"PredefinedQuicksetCount", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(StoredValues().count(u"PresetPool:3"), 1u) << "stored again under a new index";
  EXPECT_EQ(StoredValues().count(u"PresetPool:7"), 0u);
}

TEST_F(QuickSetStoreTest, RebuildThroughAReadOnlyHostHandleLeavesNoDuplicates) {
  Started();
  StoreValue(7, Named(u"Mine").Bytes());
  ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PresetRegUpdated")), DWORD(ERROR_SUCCESS));
  // The host opened the printer for use only; the user may still write its data.
  managers_.clear();
  tree_.reset();
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &user_, &use));
  tree_ = std::make_unique<platform::testing::CoreDriverTree>(user_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree_->Ok());
  CQuickSetManager* m = Started();
  EXPECT_FALSE(m->IsRestricted());
  const std::vector<std::u16string> pool{u" Default Print Settings", u"Everyday Printing", u"Photo", u"Mine"};
  EXPECT_EQ(Names(m), pool);
  EXPECT_EQ(StoredValues().size(), 4u);
  EXPECT_EQ(Names(Started()), pool);
}

TEST_F(QuickSetStoreTest, RebuildDropsQuickSetsOfVersion20) {
  BlobBuilder old = Named(u"Old");
  old.version = 20;
  StoreValue(0, old.Bytes());
  CQuickSetManager* m = Started();
  EXPECT_EQ(Names(m), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo"}));
}

TEST_F(QuickSetStoreTest, RebuildKeepsAtMost25) {
  for (int i = 0; i < 30; ++i) StoreValue(100 + i, Named(u"Mine " + Number(100 + i)).Bytes());
  CQuickSetManager* m = Started();
  EXPECT_EQ(m->EntryCount(), 25);
  EXPECT_EQ(StoredValues().size(), 25u);
}

TEST_F(QuickSetStoreTest, RebuildOnlyOnceFromVersion6) {
  Started();
  // A value stored meanwhile is loaded as it stands: no second rebuild renumbers it.
  StoreValue(40, Named(u"Later").Bytes());
  CQuickSetManager* m = Started();
  EXPECT_EQ(m->EntryCount(), 4);
  EXPECT_EQ(Find(m, u"Later")->poolIndex, 40);
  EXPECT_EQ(StoredValues().count(u"PresetPool:40"), 1u);
  // A mark of another size is a mark too.
  BYTE wide[8] = {};
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PresetRegUpdated"), REG_BINARY, wide, 8),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(Find(Started(), u"Later")->poolIndex, 40);
}

TEST_F(QuickSetStoreTest, ATranslatedDefaultNameLoadsUnderThisLanguagesName) {
  Started();
  StoreValue(9, Named(u" Standard-Druckeinstellungen").Bytes());
  CQuickSetManager* m = Started();
  const QuickSetEntry* e = nullptr;
  for (const QuickSetEntry* p = m->Entries(); p; p = p->next) {
    if (p->poolIndex == 9) e = p;
  }
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->header.name), u" Default Print Settings");
  EXPECT_EQ(e->flags, QUICKSET_FIXED);
  EXPECT_TRUE(m->IsDefaultName(u" paramètres d'IMPRESSION par défaut"));
  EXPECT_TRUE(m->IsPlaceholderName(u"neuen namen hier eingeben"));
  EXPECT_FALSE(m->IsDefaultName(u"Default Print Settings"));
  EXPECT_EQ(m->FindByName(u" default print settings"), nullptr) << "names are looked up case-sensitively";
}

// The name a sheet opens on: the quick set the settings name, this language's default name for the
// default quick set in any language, and the placeholder for a name no quick set has or a quick set
// whose job-storage fields the settings in use do not hold.
TEST_F(QuickSetStoreTest, TheNameASheetOpensOn) {
  Started();
  struct Row {
    const char* name;
    std::u16string inDevmode;
    bool jobStorageOn;
    DWORD retention;  // the settings' job-retention word (the quick set's is 0)
    std::u16string shown;
  };
  const std::u16string placeholder = u"Type new Quick Set name here";
  const Row rows[] = {
      {"NoName", u"", false, 0, u" Default Print Settings"},
      {"DefaultInAnotherLanguage", u" Standard-Druckeinstellungen", false, 0, u" Default Print Settings"},
      {"AQuickSet", u"Photo", false, 0, u"Photo"},
      {"NoSuchQuickSet", u"Nobody", false, 0, placeholder},
      {"JobStorageOffIsNotCompared", u"Photo", false, 3, u"Photo"},
      {"JobStorageOnDiffers", u"Photo", true, 3, placeholder},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Open();
    std::memset(Oem() + PrivateDevmode::kOffQuickSetName, 0, 164);
    std::memcpy(Oem() + PrivateDevmode::kOffQuickSetName, row.inDevmode.c_str(), row.inDevmode.size() * 2);
    SetOemField<DWORD>(PrivateDevmode::kOffJobStorageOn, row.jobStorageOn ? 1 : 0);
    SetOemField<DWORD>(2956, row.retention);
    CQuickSetManager* m = Started();
    EXPECT_EQ(std::u16string(m->ShownName()), row.shown);
    EXPECT_EQ(m->m_selected, row.shown == placeholder ? 0u : 1u);
    if (row.shown != placeholder) {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Oem() + PrivateDevmode::kOffQuickSetName)), row.shown)
          << "the devmode names the quick set as this language does";
    }
  }
}

// What the Printing Shortcuts tab compares with: the settings a task was chosen on, or without a
// task the default quick set.
TEST_F(QuickSetStoreTest, ThePendingDefaultFollowsTheShortcutsTask) {
  Started();
  for (const std::u16string task : {u"", u"Photo Printing"}) {
    SCOPED_TRACE(task.empty() ? "no task" : "a task");
    Open();
    SetOemField<DWORD>(PrivateDevmode::kOffShortcutShown, 1);
    std::memset(Oem() + PrivateDevmode::kOffShortcutName, 0, 2);
    std::memcpy(Oem() + PrivateDevmode::kOffShortcutName, task.c_str(), task.size() * 2);
    SetOemField<DWORD>(1852, 5);  // a finishing word the default quick set does not hold
    CQuickSetManager* m = Started();
    EXPECT_EQ(m->IsModified(Oem()) != 0, task.empty());
  }
}

TEST_F(QuickSetStoreTest, ARestrictedUsersPoolLivesInTheUsersStore) {
  Started();
  Open(true);
  // The user's own values: a quick set of its own, and one named as a printer-data quick set.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UserKey(u"QXPresetRoot\\PresetPoolData").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (auto [index, name] : {std::pair<int, const char16_t*>{0, u"Own"}, {1, u"Photo"}}) {
    std::vector<BYTE> v = Named(name).Bytes();
    std::u16string value = u"PresetPool:" + Number(index);
    ASSERT_EQ(RegSetValueExW(key, value.c_str(), 0, REG_BINARY, v.data(), DWORD(v.size())), ERROR_SUCCESS);
  }
  RegCloseKey(key);
  CQuickSetManager* m = Started();
  ASSERT_TRUE(m->IsRestricted());
  EXPECT_EQ(Names(m, QUICKSET_HIDDEN),
            (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo", u"Own"}));
  EXPECT_EQ(Find(m, u"Everyday Printing")->flags, QUICKSET_FIXED) << "the printer's quick sets are not the user's";
  const QuickSetEntry* own = Find(m, u"Own");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->flags, QUICKSET_USER);
  int hidden = 0;
  for (const QuickSetEntry* e = m->Entries(); e; e = e->next) hidden += (e->flags & QUICKSET_HIDDEN) ? 1 : 0;
  EXPECT_EQ(hidden, 1) << "the user's copy of a printer-data name is not listed";
  // Deleting the user's quick set removes only the user's value.
  auto printerBefore = StoredValues();
  ASSERT_TRUE(m->DeleteFromStore(own));
  EXPECT_EQ(StoredValues(), printerBefore);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserKey(u"QXPresetRoot\\PresetPoolData").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_NE(RegQueryValueExW(key, u"PresetPool:0", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"PresetPool:1", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  // The user's values counted beyond the printer's built-ins are the user's own built-ins.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserKey().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD predefined = 4;
  ASSERT_EQ(RegSetValueExW(key, u"PredefinedQuicksetCount", 0, REG_DWORD, reinterpret_cast<BYTE*>(&predefined), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  m = Started();
  std::vector<DWORD> userFlags;
  for (const QuickSetEntry* e = m->Entries(); e; e = e->next) {
    if (e->flags & QUICKSET_HIDDEN) userFlags.push_back(e->flags);
  }
  EXPECT_EQ(userFlags, std::vector<DWORD>{QUICKSET_FIXED | QUICKSET_HIDDEN});
  // A sheet that may write the printer's store reads that store only.
  Open();
  m = Started();
  ASSERT_FALSE(m->IsRestricted());
  EXPECT_EQ(Names(m), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo"}));
}

TEST_F(QuickSetStoreTest, TwentyFivePrinterQuickSetsLeaveTheUsersUnread) {
  for (int i = 0; i < 25; ++i) StoreValue(i, Named(u"P" + Number(i)).Bytes());
  SetPrinterDword(u"PresetRegUpdated", 0);
  Open(true);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UserKey(u"QXPresetRoot\\PresetPoolData").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::vector<BYTE> v = Named(u"Own").Bytes();
  ASSERT_EQ(RegSetValueExW(key, u"PresetPool:0", 0, REG_BINARY, v.data(), DWORD(v.size())), ERROR_SUCCESS);
  RegCloseKey(key);
  HKEY root = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UserKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  RegSetValueExW(root, u"PresetRegUpdated", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
  RegCloseKey(root);
  CQuickSetManager* m = Started();
  EXPECT_EQ(m->EntryCount(), 25);
  EXPECT_EQ(Find(m, u"Own"), nullptr);
}

class QuickSetStoreBeforeVersion6 : public QuickSetFixture {
 protected:
  void SetUp() override { Install(PrinterModel::InkJet, 5); }
};

TEST_F(QuickSetStoreBeforeVersion6, RebuiltAtEachInstallPhaseOnly) {
  // Outside installation the stores are only read.
  CQuickSetManager* m = Started();
  EXPECT_EQ(m->EntryCount(), 0);
  EXPECT_TRUE(StoredValues().empty());
  // While installing the pool is rebuilt and nothing more is done.
  SetPrinterDword(u"InstallationComplete", 1);
  m = Started();
  EXPECT_EQ(StoredValues().size(), 3u);
  EXPECT_EQ(m->EntryCount(), 0);
  EXPECT_EQ(m->Entries(), nullptr);
  SetPrinterDword(u"InstallationComplete", 0);
  m = Started();
  EXPECT_EQ(m->EntryCount(), 3);
}

}  // namespace
