// The watermark list: the stored form byte for byte, damaged values, the built-in names and sizes,
// and the printer-wide and per-user pools of an installed printer as administrator and as a
// restricted user.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CWaterMarkManager.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Registry.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"

namespace {

// Builds an editable entry with Arial as its font and shade and style 1. The color stays zero from
// the value-initialization. The strings are copied without their terminators, so the zeroed fields
// supply them. Name and text must be shorter than their fields.
WatermarkEntry Entry(const char16_t* name, const char16_t* text = u"Draft", DWORD angle = 52, DWORD size = 220) {
  WatermarkEntry e{};
  std::char_traits<char16_t>::copy(e.szName, name, std::char_traits<char16_t>::length(name));
  std::char_traits<char16_t>::copy(e.szText, text, std::char_traits<char16_t>::length(text));
  std::char_traits<char16_t>::copy(e.szFontName, u"Arial", 5);
  e.nAngle = angle;
  e.nSize = size;
  e.nShade = 1;
  e.nStyle = 1;
  e.dwFlags = WMENTRY_EDITABLE;
  return e;
}

// Appends a copy of `e` to the manager's list.
WatermarkEntry* Add(CWaterMarkManager& m, const WatermarkEntry& e) {
  // AppendEntry links a fresh node at the tail. Its link pointers are saved before the struct copy
  // overwrites them and restored afterwards. That keeps the list intact while every other field
  // comes from `e`.
  WatermarkEntry* added = m.AppendEntry(&m.m_pHead, &m.m_pTail);
  WatermarkEntry* next = added->pNext;
  WatermarkEntry* prev = added->pPrev;
  *added = e;
  added->pNext = next;
  added->pPrev = prev;
  return added;
}

// SerializeEntry must return 1. Exactly kWatermarkPoolValueSize bytes are copied out before the
// buffer is released with LocalFree, so the returned vector owns its data.
std::vector<BYTE> Serialize(CWaterMarkManager& m, const WatermarkEntry& e) {
  BYTE* data = nullptr;
  EXPECT_EQ(m.SerializeEntry(&data, &e), 1);
  std::vector<BYTE> bytes(data, data + kWatermarkPoolValueSize);
  LocalFree(data);
  return bytes;
}

// Each test gets its own temporary machine, whose profile some tests change, and a manager built
// with no string module.
class WatermarkTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
  CWaterMarkManager manager_;
};

// ---- The stored form ----

TEST_F(WatermarkTest, DraftStoredByteForByte) {
  // The expected value is built from zeros, with the string bytes and the fixed block laid over
  // them.
  std::vector<BYTE> bytes = Serialize(manager_, Entry(u"Draft"));
  std::vector<BYTE> expected(kWatermarkPoolValueSize, 0);
  // Each string is stored as UTF-16 with its terminator plus one more zero byte: 2*5+3 = 13 bytes
  // for a five-letter string. So the name, text and font start at 0, 13 and 26. Only the low byte
  // of each unit is set here; the high bytes of these ASCII letters stay zero.
  const char* strings[3] = {"Draft", "Draft", "Arial"};
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < 5; ++i) expected[size_t(13 * s + 2 * i)] = BYTE(strings[s][i]);
  }
  // The 23 bytes of fixed fields follow the three strings at 39. By the table rows below, the
  // angle is the little-endian DWORD at 39 and the size the one at 43.
  const BYTE fixed[] = {0x34, 0, 0, 0, 0xDC, 0, 0, 0, 0, 1, 1, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0};
  std::memcpy(expected.data() + 39, fixed, sizeof(fixed));
  EXPECT_EQ(bytes, expected);
}

// A case checks only the bytes it lists, starting at `offset` of the stored form. It then checks
// that parsing those bytes gives the entry's fields back.
struct RoundTripRow {
  const char* name;
  WatermarkEntry entry;
  size_t offset;           // where `bytes` must stand
  std::vector<BYTE> bytes;
};

class StoredRoundTrip : public WatermarkTest, public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(StoredRoundTrip, ReadsBackUnchanged) {
  std::vector<BYTE> bytes = Serialize(manager_, GetParam().entry);
  for (size_t i = 0; i < GetParam().bytes.size(); ++i) {
    EXPECT_EQ(bytes[GetParam().offset + i], GetParam().bytes[i]) << "byte " << GetParam().offset + i;
  }
  WatermarkEntry read{};
  // dwFlags is preset to a marker so the test can show that parsing never touches the flags.
  read.dwFlags = 0x77;
  ASSERT_EQ(manager_.ParseEntry(bytes.data(), DWORD(bytes.size()), &read), 1);
  const WatermarkEntry& e = GetParam().entry;
  EXPECT_EQ(std::u16string(read.szName), std::u16string(e.szName));
  EXPECT_EQ(std::u16string(read.szText), std::u16string(e.szText));
  EXPECT_EQ(std::u16string(read.szFontName), std::u16string(e.szFontName));
  EXPECT_EQ(read.nAngle, e.nAngle);
  EXPECT_EQ(read.nSize, e.nSize);
  EXPECT_EQ(read.nShade, e.nShade);
  EXPECT_EQ(read.nStyle, e.nStyle);
  EXPECT_EQ(read.nColor, e.nColor);
  EXPECT_EQ(read.dwFlags, 0x77u) << "flags are not stored";
}

WatermarkEntry WithColor(WatermarkEntry e, DWORD color) {
  e.nColor = color;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Watermark, StoredRoundTrip,
    ::testing::Values(
        // An empty text is three zero bytes: the font name follows at once.
        RoundTripRow{"EmptyText", Entry(u"Draft", u""), 13, {0, 0, 0, 'A', 0}},
        // An ideographic space in the name keeps the fields after it in place.
        RoundTripRow{"IdeographicSpace", Entry(u"A\u3000"), 0, {'A', 0, 0x00, 0x30, 0, 0, 0, 'D', 0}},
        RoundTripRow{"LargestAngleAndSize", Entry(u"Draft", u"Draft", 360, 999), 39, {0x68, 1, 0, 0, 0xE7, 3, 0, 0}},
        RoundTripRow{"Magenta", WithColor(Entry(u"Draft"), 6), 54, {6, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0}}),
    [](const ::testing::TestParamInfo<RoundTripRow>& info) { return std::string(info.param.name); });

// Values are written by others: one shorter than its fields or with a string that never ends is
// not read past its size, and the entry stays as it was.
struct DamagedRow {
  const char* name;
  std::vector<BYTE> bytes;
};

class DamagedValue : public WatermarkTest, public ::testing::WithParamInterface<DamagedRow> {};

// ParseEntry must return 0 and leave the target untouched, checked through its name. The empty row
// passes a null pointer with size 0 rather than the data of an empty vector.
TEST_P(DamagedValue, IsDropped) {
  WatermarkEntry e = Entry(u"Kept");
  std::vector<BYTE> bytes = GetParam().bytes;
  ASSERT_EQ(manager_.ParseEntry(bytes.empty() ? nullptr : bytes.data(), DWORD(bytes.size()), &e), 0);
  EXPECT_EQ(std::u16string(e.szName), u"Kept");
}

// Truncates a valid Draft value to `size` bytes. Cut(7) stops inside the name, which fills bytes 0
// to 12. Cut(39) keeps all three strings and no fixed field. Cut(39 + 22) keeps 22 of the 23 fixed
// bytes.
std::vector<BYTE> Cut(size_t size) {
  CWaterMarkManager m;
  std::vector<BYTE> b = Serialize(m, Entry(u"Draft"));
  b.resize(size);
  return b;
}

// The all-'A' row has no zero unit anywhere, so no string ends. The last row holds 256 nonzero
// units before its first zero unit: one more than the 255-unit name used in
// UniqueNamesAndSuffixes.
INSTANTIATE_TEST_SUITE_P(Watermark, DamagedValue,
                         ::testing::Values(DamagedRow{"Empty", {}}, DamagedRow{"InsideTheName", Cut(7)},
                                           DamagedRow{"BeforeTheFixedFields", Cut(39)},
                                           DamagedRow{"FixedFieldsCut", Cut(39 + 22)},
                                           DamagedRow{"NameWithoutTerminator", std::vector<BYTE>(1568, 'A')},
                                           DamagedRow{"NameOf256Units", [] {
                                                        // Only even offsets get 'A', so each unit is 'A'
                                                        // with a zero high byte. The bytes from 512 on are
                                                        // zero and end the name there.
                                                        std::vector<BYTE> b(1568, 0);
                                                        for (int i = 0; i < 256; ++i) b[size_t(2 * i)] = 'A';
                                                        return b;
                                                      }()}),
                         [](const ::testing::TestParamInfo<DamagedRow>& info) { return std::string(info.param.name); });

// ---- Names and defaults ----

// Chinese, Korean and Thai take the system's message font, Japanese its own face, the rest the text
// module's font (without one, Arial).
TEST_F(WatermarkTest, DefaultSizesAndFontFollowTheUsersLanguage) {
  // Each row holds a user locale (an LCID), the expected default sizes for kinds 0 to 2, and the
  // expected font. Kind 3 is expected to be 80 whatever the locale.
  const struct {
    LCID locale;
    int sizes[3];
    const char16_t* font;
  } rows[] = {{0x0411, {72, 72, 72}, u"MS UI Gothic"}, {0x0409, {90, 220, 140}, u"Arial"},
              {0x0436, {80, 80, 80}, u"Arial"},        {0x0804, {72, 72, 72}, u"Tahoma"},
              {0x0412, {72, 72, 72}, u"Tahoma"},       {0x041E, {110, 220, 130}, u"Tahoma"}};
  for (const auto& row : rows) {
    // The profile is copied, changed and set back, so each row changes only the locale. manager_
    // is reused across rows, so it must read the locale on every call rather than once.
    platform::MachineProfile p = machine_->Profile();
    p.userLocale = row.locale;
    machine_.SetProfile(p);
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(manager_.GetDefaultFontSize(kind), row.sizes[kind]) << row.locale;
    EXPECT_EQ(manager_.GetDefaultFontSize(3), 80);
    // The marker shows whether GetDefaultFontName wrote the buffer at all.
    WCHAR font[256] = u"unchanged";
    manager_.GetDefaultFontName(font);
    EXPECT_EQ(std::u16string(font), row.font) << row.locale;
  }
}

TEST_F(WatermarkTest, UniqueNamesAndSuffixes) {
  // With "Draft" and "Draft #2" already listed, the next free suffix for "Draft" is 3.
  for (const char16_t* name : {u"Draft", u"Draft #2"}) Add(manager_, Entry(name));
  WCHAR name[256] = u"Draft";
  manager_.MakeUniqueName(name);
  EXPECT_EQ(std::u16string(name), u"Draft #3");
  // A name at the field's limit stays within it.
  WCHAR longName[256];
  // 255 'x' units plus the terminator fill the 256-unit buffer. Whatever suffix MakeUniqueName
  // picks, the result must still be 255 units.
  for (int i = 0; i < 255; ++i) longName[i] = u'x';
  longName[255] = 0;
  manager_.MakeUniqueName(longName);
  EXPECT_EQ(std::u16string(longName).size(), 255u);
  // StripNumberSuffix removes only a final " #<digits>". "#5" has no space before it and stays, "a
  // #b #3" loses just " #3", and an empty string stays empty.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } strips[] = {{u"Untitled #12", u"Untitled"}, {u"#5", u"#5"}, {u"Plain", u"Plain"}, {u"", u""}, {u"a #b #3", u"a #b"}};
  for (const auto& row : strips) {
    // The buffer is zeroed because the copy below writes no terminator.
    WCHAR text[32] = {};
    std::char_traits<char16_t>::copy(text, row.in, std::char_traits<char16_t>::length(row.in));
    CWaterMarkManager::StripNumberSuffix(text);
    EXPECT_EQ(std::u16string(text), row.out);
  }
  // The thirty names the dialog offers: "Untitled", then "Untitled #2" to "Untitled #30", none in use.
  for (WatermarkNameSlot& slot : manager_.m_aNameSlots) slot.bInUse = 1;
  // Every slot was just marked in use, so a passing test shows InitNameSlots clears the flag as
  // well as setting the names.
  manager_.InitNameSlots();
  ASSERT_EQ(std::size(manager_.m_aNameSlots), 30u);
  for (size_t i = 0; i < 30; ++i) {
    // Slot i holds "Untitled" for i = 0 and otherwise "Untitled #" followed by i+1. For example,
    // slot 1 is "Untitled #2" and slot 29 is "Untitled #30".
    std::u16string expected = i == 0 ? u"Untitled" : u"Untitled #" + platform::Utf8ToUtf16(std::to_string(i + 1));
    EXPECT_EQ(std::u16string(manager_.m_aNameSlots[i].szName), expected) << i;
    EXPECT_EQ(manager_.m_aNameSlots[i].bInUse, 0) << i;
  }
}

// ---- Pools of an installed printer ----

class WatermarkPoolTest : public WatermarkTest {
 protected:
  // Installs an ink-jet printer, opens it with full access and loads statres.dll as a data file
  // for its strings. Each step asserts, so a failure stops the test before it uses a missing
  // handle.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", qxtest::PrinterModel::InkJet, &why)) << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &admin_, &defaults));
    strings_ = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings_, nullptr);
  }
  void TearDown() override {
    // The driver tree is dropped before the printer handles it may have been built on are closed.
    tree_.reset();
    if (user_) ClosePrinter(user_);
    if (admin_) ClosePrinter(admin_);
    if (strings_) FreeLibrary(strings_);
  }
  // Managers made here read their texts from the fixture's string module. The fixture's own
  // manager_ is not given it.
  std::unique_ptr<CWaterMarkManager> NewManager() {
    auto m = std::make_unique<CWaterMarkManager>();
    m->SetStringModule(strings_);
    return m;
  }
  // A core driver tree over the printer, as administrator or as a restricted user.
  POEMCUIPPARAM Open(bool restricted) {
    // Any earlier tree is released first, so only one tree exists at a time.
    tree_.reset();
    HANDLE h = admin_;
    if (restricted) {
      // user_ is opened once per test. The user store's GUID is set up while the profile is still
      // administrator; then the profile loses administrator rights and the printer is opened for
      // use only. Later calls reuse the handle.
      if (!user_) {
        CTabData().EnsureUserStoreGuid(u"Printer");
        platform::MachineProfile p = machine_->Profile();
        p.isAdministrator = false;
        machine_.SetProfile(p);
        PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
        EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &user_, &use));
      }
      h = user_;
    }
    tree_ = std::make_unique<platform::testing::CoreDriverTree>(h, OEMCUIP_DOCPROP);
    EXPECT_TRUE(tree_->Ok());
    return tree_->Param();
  }
  // Writes watermarks named `names` as printer-wide values 0, 1, ... (as administrator).
  void StorePrinterPool(const std::vector<std::u16string>& names) {
    auto m = NewManager();
    for (size_t i = 0; i < names.size(); ++i) {
      WatermarkEntry e = Entry(names[i].c_str());
      // FALSE stores printer-wide through admin_, at index i. Stored shows these as the values
      // "WatermarkPool:<i>".
      ASSERT_EQ(m->StoreEntry(&e, FALSE, admin_, int(i)), 1);
    }
  }
  void StoreUserPool(const std::vector<std::u16string>& names) {
    auto m = NewManager();
    for (size_t i = 0; i < names.size(); ++i) {
      WatermarkEntry e = Entry(names[i].c_str());
      // TRUE stores in the user's pool through user_, so Open(true) must have run first to open
      // that handle.
      ASSERT_EQ(m->StoreEntry(&e, TRUE, user_, int(i)), 1);
    }
  }
  // The stored values by name: the printer-wide pool, or the user's.
  std::map<std::u16string, std::u16string> Stored(bool user) {
    std::map<std::u16string, std::u16string> out;
    auto m = NewManager();
    // A value ParseEntry rejects is kept in the map as "<damaged>" under its value name, so
    // damaged values are counted, not skipped.
    auto add = [&](LPCWSTR valueName, const BYTE* data, DWORD size) {
      WatermarkEntry e{};
      out[valueName] = m->ParseEntry(data, size, &e) ? std::u16string(e.szName) : u"<damaged>";
    };
    if (!user) {
      DWORD needed = 0, count = 0;
      // The first call passes no buffer to learn the needed size. Any result other than
      // ERROR_MORE_DATA, such as a missing key, yields an empty map.
      if (EnumPrinterDataExW(admin_, u"QXPresetRoot\\WatermarkPoolData", nullptr, 0, &needed, &count) != ERROR_MORE_DATA) {
        return out;
      }
      std::vector<BYTE> buffer(needed);
      EnumPrinterDataExW(admin_, u"QXPresetRoot\\WatermarkPoolData", buffer.data(), needed, &needed, &count);
      // The buffer starts with `count` PRINTER_ENUM_VALUESW records, whose name and data pointers
      // point further into the same buffer.
      auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) add(values[i].pValueName, values[i].pData, values[i].cbData);
      return out;
    }
    WCHAR guid[260] = {};
    DWORD type = 0, needed = 0;
    // The user pool lives under HKEY_CURRENT_USER at a path built from the GUID the printer keeps
    // in QXRestrictedUserGuid. Passing two bytes less than the buffer leaves the last unit zero,
    // so the GUID string always ends.
    GetPrinterDataExW(admin_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<BYTE*>(guid),
                      sizeof(guid) - 2, &needed);
    std::u16string path = u"Software\\Corvane\\" + std::u16string(guid) + u"\\QXPresetRoot\\WatermarkPoolData";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    // Values are read by index until RegEnumValueW reports anything but success. The name length
    // and data size are reset on each pass because the call overwrites them.
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      DWORD nameLength = 256, size = 4096;
      std::vector<BYTE> data(size);
      if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
      add(name, data.data(), size);
    }
    RegCloseKey(key);
    return out;
  }
  // Walks the list in order. Passing false leaves out entries flagged WMENTRY_HIDDEN.
  static std::vector<std::u16string> Names(CWaterMarkManager& m, bool withHidden = true) {
    std::vector<std::u16string> names;
    for (WatermarkEntry* e = m.m_pHead; e; e = e->pNext) {
      if (withHidden || !(e->dwFlags & WMENTRY_HIDDEN)) names.push_back(e->szName);
    }
    return names;
  }
  // Keeps only the watermark names, so value names and duplicate names are lost.
  static std::set<std::u16string> Values(const std::map<std::u16string, std::u16string>& stored) {
    std::set<std::u16string> names;
    for (const auto& [value, name] : stored) names.insert(name);
    return names;
  }

  HANDLE admin_ = nullptr;
  HANDLE user_ = nullptr;
  HMODULE strings_ = nullptr;
  std::unique_ptr<platform::testing::CoreDriverTree> tree_;
};

TEST_F(WatermarkPoolTest, PrinterWideListBuiltOnceAndStoredWithNoneFirst) {
  StorePrinterPool({u"Draft", u"Company"});
  POEMCUIPPARAM param = Open(false);
  auto m = NewManager();
  // The second BuildList must not add the entries again. The list below holds each name once.
  ASSERT_EQ(m->BuildList(param, FALSE), 1);
  ASSERT_EQ(m->BuildList(param, FALSE), 1);
  // Order: the none entry, then the built-ins Confidential, Draft and SAMPLE, then the stored
  // Company. The stored Draft is not listed a second time.
  EXPECT_EQ(Names(*m), (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"SAMPLE", u"Company"}));
  // The sheet's watermark is " [none]" without a font: it falls back to Arial.
  EXPECT_EQ(std::u16string(m->m_pHead->szFontName), u"Arial");
  // The pool is rewritten in list order, five values: none at index 0 and Company at index 4.
  auto stored = Stored(false);
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[u"WatermarkPool:0"], u" [none]");
  EXPECT_EQ(stored[u"WatermarkPool:4"], u"Company");
  // The built-in Draft keeps its defaults: its stored form is the one of the table.
  BYTE data[kWatermarkPoolValueSize];
  DWORD type = 0, needed = 0;
  // Draft is third in the list, so it is read back from index 2.
  ASSERT_EQ(GetPrinterDataExW(admin_, u"QXPresetRoot\\WatermarkPoolData", u"WatermarkPool:2", &type, data, sizeof(data),
                              &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(std::vector<BYTE>(data, data + needed), Serialize(*m, Entry(u"Draft")));
  // Per-user mode builds nothing.
  auto other = NewManager();
  // Per-user mode and a null parameter both make BuildList return 0.
  EXPECT_EQ(other->BuildList(param, TRUE), 0);
  EXPECT_EQ(other->m_pHead, nullptr);
  EXPECT_EQ(other->BuildList(nullptr, FALSE), 0);
}

TEST_F(WatermarkPoolTest, NoneNameOfAnyLanguageBecomesTheCurrentOne) {
  POEMCUIPPARAM param = Open(false);
  // The private devmode is treated as raw bytes at fixed offsets.
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  auto set = [&](const char16_t* name) {
    // 1024 bytes of the name field are cleared before each write, because the name is copied
    // without its terminator.
    std::memset(pdm + PrivateDevmode::kOffWatermarkName, 0, 1024);
    std::memcpy(pdm + PrivateDevmode::kOffWatermarkName, name, std::char_traits<char16_t>::length(name) * 2);
  };
  auto name = [&](size_t offset) { return std::u16string(reinterpret_cast<const char16_t*>(pdm + offset)); };
  auto m = NewManager();
  for (const char16_t* variant : {u" [NONE]", u" [kein]", u" [なし]"}) {
    set(variant);
    // Each variant, whether in another letter case or another language's word, returns 1. It
    // rewrites both the name and the text fields to the current " [none]".
    EXPECT_EQ(m->NormalizeNoneName(pdm), 1);
    EXPECT_EQ(name(PrivateDevmode::kOffWatermarkName), u" [none]");
    EXPECT_EQ(name(PrivateDevmode::kOffWatermarkText), u" [none]");
    // The table and the status texts agree on what a none text is.
    EXPECT_EQ(CTabData::IsNoneText(variant, strings_), 1);
  }
  set(u"Draft");
  // A name that is not a none text returns 0 and is left as it was.
  EXPECT_EQ(m->NormalizeNoneName(pdm), 0);
  EXPECT_EQ(name(PrivateDevmode::kOffWatermarkName), u"Draft");
}

TEST_F(WatermarkPoolTest, UserPoolKeepsHiddenValuesAndDropsDeletedOnes) {
  StorePrinterPool({u" [none]", u"Alpha", u"Beta"});
  POEMCUIPPARAM param = Open(true);
  // Beta is in both pools, so the list has to settle which copy a lookup finds.
  StoreUserPool({u"Beta", u"Mine", u"Gone"});
  auto before = Stored(false);
  auto m = NewManager();
  ASSERT_EQ(m->LoadStoredEntries(param, TRUE), 1);
  // There are five visible names with Beta once, plus one hidden entry.
  EXPECT_EQ(Names(*m, false), (std::vector<std::u16string>{u" [none]", u"Alpha", u"Beta", u"Mine", u"Gone"}));
  EXPECT_EQ(m->CountHiddenEntries(), 1);
  WatermarkEntry* beta = m->FindWatermark(u"Beta");
  ASSERT_NE(beta, nullptr);
  // For a restricted user, printer-wide entries are read-only. The none entry is the only one here
  // that is editable.
  EXPECT_EQ(beta->dwFlags, WMENTRY_READONLY) << "lookups find the printer-wide entry";
  EXPECT_EQ(m->FindWatermark(u" [none]")->dwFlags, WMENTRY_EDITABLE);
  WatermarkEntry* gone = m->FindWatermark(u"Gone");
  // A deletion is recorded by name on the deletions list and the entry is removed. SyncUserPool
  // reads that list to drop the stored value.
  lstrcpyW(m->AppendDeletion(&m->m_pDeletionsHead, &m->m_pDeletionsTail)->szName, u"Gone");
  m->RemoveEntry(gone);
  ASSERT_EQ(m->SyncUserPool(param), 1);
  // After the sync, the user pool holds Beta and Mine, and Gone is gone. The printer-wide values
  // are unchanged.
  EXPECT_EQ(Values(Stored(true)), (std::set<std::u16string>{u"Beta", u"Mine"}));
  EXPECT_EQ(Stored(false), before) << "a restricted user writes no printer data";
  // Reopened, the deleted watermark does not come back from the user's old values.
  auto again = NewManager();
  // A fresh manager reloads from the store, so this checks what was written, not the old list.
  again->LoadStoredEntries(param, TRUE);
  EXPECT_EQ(again->FindWatermark(u"Gone"), nullptr);
  EXPECT_EQ(again->CountHiddenEntries(), 1);
}

TEST_F(WatermarkPoolTest, AUserSyncFailingPartWayLeavesEachNameOnce) {
  StorePrinterPool({u" [none]", u"Alpha"});
  POEMCUIPPARAM param = Open(true);
  StoreUserPool({u"Mine", u"Gone", u"Kept"});
  auto m = NewManager();
  ASSERT_EQ(m->LoadStoredEntries(param, TRUE), 1);
  WatermarkEntry* gone = m->FindWatermark(u"Gone");
  ASSERT_NE(gone, nullptr);
  lstrcpyW(m->AppendDeletion(&m->m_pDeletionsHead, &m->m_pDeletionsTail)->szName, u"Gone");
  m->RemoveEntry(gone);
  {
    // The second value write of the sync fails: the store keeps old values beside new ones.
    platform::testing::FailRegistryValueWrites failing(2, ERROR_ACCESS_DENIED);
    // The failed write makes the sync return 0.
    EXPECT_EQ(m->SyncUserPool(param), 0);
  }
  EXPECT_FALSE(Stored(true).empty()) << "the stored watermarks are not lost";
  auto again = NewManager();
  ASSERT_EQ(again->LoadStoredEntries(param, TRUE), 1);
  std::vector<std::u16string> names = Names(*again, false);
  // Comparing the set's size with the list's size detects any duplicate name.
  EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()).size(), names.size()) << "no name twice";
  EXPECT_NE(again->FindWatermark(u"Mine"), nullptr);
  EXPECT_NE(again->FindWatermark(u"Kept"), nullptr);
}

TEST_F(WatermarkPoolTest, UserPoolHoldsThirtyValuesAndNeverNone) {
  POEMCUIPPARAM param = Open(true);
  auto m = NewManager();
  // The list holds the none entry plus 35 editable marks, "Mark 0" to "Mark 34", which is more
  // than the user pool takes.
  m->EnsureNoneEntry();
  for (int i = 0; i < 35; ++i) {
    WatermarkEntry* e = m->AppendEntry(&m->m_pHead, &m->m_pTail);
    wsprintfW(e->szName, u"Mark %d", i);
    e->dwFlags = WMENTRY_EDITABLE;
  }
  ASSERT_EQ(m->SyncUserPool(param), 1);
  auto stored = Stored(true);
  // Only 30 values are written, and none of them is the none entry.
  EXPECT_EQ(stored.size(), 30u);
  EXPECT_EQ(Values(stored).count(u" [none]"), 0u);
}

TEST_F(WatermarkPoolTest, ThePrinterPoolLeavesRoomForUserValues) {
  // With 31 printer-wide values, no user value is loaded. With 25, only 6 of the 10 user values
  // are loaded. In both cases the list stays within 31 entries.
  for (auto [printerValues, userValues] : {std::pair{31, 0}, std::pair{25, 6}}) {
    std::vector<std::u16string> printer, user;
    for (int i = 0; i < printerValues; ++i) printer.push_back(u"P" + std::u16string(1, char16_t(u'A' + i)));
    for (int i = 0; i < 10; ++i) user.push_back(u"U" + std::u16string(1, char16_t(u'A' + i)));
    // The printer-wide key is deleted so the second pass does not inherit the first pass's 31
    // values.
    DeletePrinterKeyW(admin_, u"QXPresetRoot\\WatermarkPoolData");
    StorePrinterPool(printer);
    POEMCUIPPARAM param = Open(true);
    StoreUserPool(user);
    auto m = NewManager();
    EXPECT_EQ(m->LoadStoredEntries(param, TRUE), 1);
    int users = 0;
    // User watermarks are the names that start with 'U'; printer ones start with 'P'.
    for (WatermarkEntry* e = m->m_pHead; e; e = e->pNext) users += e->szName[0] == u'U';
    EXPECT_EQ(users, userValues) << printerValues;
    EXPECT_LE(m->CountEntries(), 31);
  }
}

// A store that a failed rewrite left with a name twice lists that name once.
TEST_F(WatermarkPoolTest, UserValueNamedTwiceIsListedOnce) {
  POEMCUIPPARAM param = Open(true);
  StoreUserPool({u"Mine", u"Other", u"Mine"});
  auto m = NewManager();
  m->LoadStoredEntries(param, TRUE);
  // The second "Mine" is dropped, and the first occurrence keeps its place.
  EXPECT_EQ(Names(*m), (std::vector<std::u16string>{u"Mine", u"Other"}));
}

// A user value the rewrite cannot read as a watermark (another program's, or a damaged one) is kept
// as it was stored, beside the watermarks written back.
TEST_F(WatermarkPoolTest, RewriteKeepsUserValuesItCannotRead) {
  POEMCUIPPARAM param = Open(true);
  StoreUserPool({u"One", u"Two"});
  WCHAR guid[260] = {};
  DWORD type = 0, needed = 0;
  GetPrinterDataExW(admin_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<BYTE*>(guid),
                    sizeof(guid) - 2, &needed);
  std::u16string path = u"Software\\Corvane\\" + std::u16string(guid) + u"\\QXPresetRoot\\WatermarkPoolData";
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
  // The name "Dam" ends at byte 6, leaving no room for the text, font and fixed fields, so
  // ParseEntry rejects this value.
  const BYTE damaged[10] = {'D', 0, 'a', 0, 'm', 0};
  ASSERT_EQ(RegSetValueExW(key, u"WatermarkPool:2", 0, REG_BINARY, damaged, sizeof damaged), ERROR_SUCCESS);
  RegCloseKey(key);
  auto m = NewManager();
  ASSERT_EQ(m->LoadStoredEntries(param, TRUE), 1);
  // The unreadable value adds nothing to the list.
  EXPECT_EQ(Names(*m), (std::vector<std::u16string>{u"One", u"Two"}));
  m->RemoveEntry(m->FindWatermark(u"One"));
  lstrcpyW(m->AppendDeletion(&m->m_pDeletionsHead, &m->m_pDeletionsTail)->szName, u"One");
  ASSERT_EQ(m->SyncUserPool(param), 1);
  auto stored = Stored(true);
  // After the rewrite, One is gone, Two is written back and the damaged value is still there.
  EXPECT_EQ(Values(stored), (std::set<std::u16string>{u"Two", u"<damaged>"}));
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  bool kept = false;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    BYTE data[4096];
    DWORD nameLength = 256, size = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // A value counts as kept only with the same type and the exact same bytes.
    kept = kept || (type == REG_BINARY && std::vector<BYTE>(data, data + size) ==
                                              std::vector<BYTE>(damaged, damaged + sizeof damaged));
  }
  RegCloseKey(key);
  EXPECT_TRUE(kept) << "byte for byte";
}

// The rewrite writes the new values over the old indexes, then removes the indexes past them (a
// failed write stops it before anything is removed); printer-wide the same.
TEST_F(WatermarkPoolTest, RewriteReplacesValuesInPlaceAndDropsTheRest) {
  POEMCUIPPARAM param = Open(true);
  StoreUserPool({u"One", u"Two", u"Three", u"Four", u"Five"});
  auto m = NewManager();
  m->LoadStoredEntries(param, TRUE);
  for (const char16_t* name : {u"Two", u"Four"}) {
    m->RemoveEntry(m->FindWatermark(name));
    lstrcpyW(m->AppendDeletion(&m->m_pDeletionsHead, &m->m_pDeletionsTail)->szName, name);
  }
  ASSERT_EQ(m->SyncUserPool(param), 1);
  // The three remaining watermarks fill indexes 0 to 2 in order, and indexes 3 and 4 are gone.
  EXPECT_EQ(Stored(true), (std::map<std::u16string, std::u16string>{
                              {u"WatermarkPool:0", u"One"}, {u"WatermarkPool:1", u"Three"}, {u"WatermarkPool:2", u"Five"}}));
  // A successful sync empties the deletions list.
  EXPECT_EQ(m->m_pDeletionsHead, nullptr) << "the deletions are written";
}

// A printer-data write failing part-way through a rewrite of the printer-wide pool leaves every
// stored watermark in place; the next rewrite that succeeds drops the removed one.
TEST_F(WatermarkPoolTest, FailedPrinterWideRewriteKeepsTheOldPool) {
  StorePrinterPool({u" [none]", u"Alpha", u"Beta", u"Gamma"});
  POEMCUIPPARAM param = Open(false);
  auto m = NewManager();
  // Loaded printer-wide, so SyncUserPool below rewrites the printer-wide pool through the
  // administrator handle.
  ASSERT_EQ(m->LoadStoredEntries(param, FALSE), 1);
  m->RemoveEntry(m->FindWatermark(u"Alpha"));
  const auto before = Stored(false);
  {
    // The guard fails the printer's second data write with ERROR_DISK_FULL until the block ends.
    platform::testing::FailPrinterDataWrites failing(u"Printer", 2, ERROR_DISK_FULL);
    EXPECT_EQ(m->SyncUserPool(param), 0);
  }
  // The pool, including the removed Alpha, matches what was stored before the failed sync.
  EXPECT_EQ(Stored(false), before);
  ASSERT_EQ(m->SyncUserPool(param), 1);
  // The next sync succeeds: Beta and Gamma move down to 1 and 2, and index 3 is removed.
  EXPECT_EQ(Stored(false), (std::map<std::u16string, std::u16string>{{u"WatermarkPool:0", u" [none]"},
                                                                     {u"WatermarkPool:1", u"Beta"},
                                                                     {u"WatermarkPool:2", u"Gamma"}}));
}

TEST_F(WatermarkPoolTest, LegacyValuesRemoved) {
  POEMCUIPPARAM param = Open(false);
  // A count of 3 covers the values numbered 0 to 2, while the values 0 to 3 are created.
  DWORD count = 3;
  ASSERT_EQ(SetPrinterDataW(admin_, const_cast<LPWSTR>(u"QXWMREGDATA"), REG_DWORD, reinterpret_cast<BYTE*>(&count), 4),
            DWORD(ERROR_SUCCESS));
  for (const char16_t* name : {u"QXWATERMARKDATA0", u"QXWATERMARKDATA1", u"QXWATERMARKDATA2", u"QXWATERMARKDATA3"}) {
    ASSERT_EQ(SetPrinterDataW(admin_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE*>(&count), 4),
              DWORD(ERROR_SUCCESS));
  }
  auto m = NewManager();
  EXPECT_EQ(m->RemoveLegacyWatermarks(param), DWORD(ERROR_SUCCESS));
  auto present = [&](const char16_t* name) {
    DWORD type = 0, needed = 0;
    // The size query passes no buffer. Any result other than ERROR_FILE_NOT_FOUND counts as
    // present.
    return GetPrinterDataW(admin_, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
  };
  EXPECT_FALSE(present(u"QXWMREGDATA"));
  EXPECT_FALSE(present(u"QXWATERMARKDATA0"));
  EXPECT_FALSE(present(u"QXWATERMARKDATA2"));
  EXPECT_TRUE(present(u"QXWATERMARKDATA3")) << "past the count";
  // The count value is gone after the first call, so a second call reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(m->RemoveLegacyWatermarks(param), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(WatermarkPoolTest, LegacyCountStopsWhereValueNamesEndAtFourDigits) {
  POEMCUIPPARAM param = Open(false);
  // The largest possible count. Removal must still stop at the last four-digit number, 9999.
  DWORD count = 0xFFFFFFFF;
  ASSERT_EQ(SetPrinterDataW(admin_, const_cast<LPWSTR>(u"QXWMREGDATA"), REG_DWORD, reinterpret_cast<BYTE*>(&count), 4),
            DWORD(ERROR_SUCCESS));
  for (const char16_t* name : {u"QXWATERMARKDATA9999", u"QXWATERMARKDATA10000"}) {
    ASSERT_EQ(SetPrinterDataW(admin_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE*>(&count), 4),
              DWORD(ERROR_SUCCESS));
  }
  auto m = NewManager();
  EXPECT_EQ(m->RemoveLegacyWatermarks(param), DWORD(ERROR_SUCCESS));
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"QXWATERMARKDATA9999"), &type, nullptr, 0, &needed),
            DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"QXWATERMARKDATA10000"), &type, nullptr, 0, &needed),
            DWORD(ERROR_FILE_NOT_FOUND))
      << "a name of five digits is past what the legacy store could name";
}

TEST_F(WatermarkPoolTest, NoneEntryRefreshedFromTheStoredOne) {
  // The stored none entry differs from the defaults: its name is in upper case, its angle is 45,
  // its size 300 and its color 3.
  WatermarkEntry none = Entry(u" [NONE]", u" [NONE]", 45, 300);
  none.nColor = 3;
  auto writer = NewManager();
  ASSERT_EQ(writer->StoreEntry(&none, FALSE, admin_, 0), 1);
  POEMCUIPPARAM param = Open(false);
  auto m = NewManager();
  m->LoadNoneText();
  m->EnsureNoneEntry();
  // With only the none entry in the list, the reload returns 0.
  EXPECT_EQ(m->ReloadNoneEntry(param->hPrinter, param->pPrinterName, param->pPublicDM), 0) << "no successor";
  WatermarkEntry* draft = m->AppendEntry(&m->m_pHead, &m->m_pTail);
  lstrcpyW(draft->szName, u"Draft");
  // With Draft after it, the reload returns 1 and copies in the stored none entry.
  EXPECT_EQ(m->ReloadNoneEntry(param->hPrinter, param->pPrinterName, param->pPublicDM), 1);
  EXPECT_EQ(std::u16string(m->m_pHead->szName), u" [NONE]") << "a case variant of the none text stays";
  EXPECT_EQ(m->m_pHead->nAngle, 45u);
  EXPECT_EQ(m->m_pHead->nColor, 3u);
  // The defaults come back: " [none]" first, followed by Confidential at size 90.
  m->ResetDefaultEntries();
  EXPECT_EQ(std::u16string(m->m_pHead->szName), u" [none]");
  EXPECT_EQ(std::u16string(m->m_pHead->pNext->szName), u"Confidential");
  EXPECT_EQ(m->m_pHead->pNext->nSize, 90u);
}

// The stored none value is read within its own size: one whose name has no terminator there is
// dropped and the first entry stays as it was.
TEST_F(WatermarkPoolTest, ShortStoredNoneValueIsDropped) {
  // Four characters with no zero unit, so the name has no terminator within the value's eight
  // bytes.
  const BYTE cut[] = {'A', 0, 'B', 0, 'C', 0, 'D', 0};
  ASSERT_EQ(SetPrinterDataExW(admin_, u"QXPresetRoot\\WatermarkPoolData", u"WatermarkPool:0", REG_BINARY,
                              const_cast<BYTE*>(cut), sizeof(cut)),
            DWORD(ERROR_SUCCESS));
  POEMCUIPPARAM param = Open(false);
  auto m = NewManager();
  m->LoadNoneText();
  m->EnsureNoneEntry();
  lstrcpyW(m->AppendEntry(&m->m_pHead, &m->m_pTail)->szName, u"Draft");
  // The reload returns 0. The first entry keeps what EnsureNoneEntry gave it: " [none]", Arial and
  // size 80.
  EXPECT_EQ(m->ReloadNoneEntry(param->hPrinter, param->pPrinterName, param->pPublicDM), 0);
  EXPECT_EQ(std::u16string(m->m_pHead->szName), u" [none]");
  EXPECT_EQ(std::u16string(m->m_pHead->szFontName), u"Arial");
  EXPECT_EQ(m->m_pHead->nSize, 80u);
}

}  // namespace
