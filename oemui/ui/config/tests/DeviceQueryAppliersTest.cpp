// The device query's appliers on the Device Settings tree: the placeholders that ask for the
// device's values, and the stored answers turned into installable options (memory, duplex unit,
// disk, output accessories with their bin maps, mailbox modes, finishing options, job retention),
// applied once per pending result; device texts and counts kept within their slots.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CDeviceQuery.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::CoreDriverTree;

// The user id is written to the printer data under QXPresetRoot/QXRestrictedUserGuid in
// SetUpTestSuite and is also part of kQueryStorePath, so the appliers and the tests read and write
// the same store key.
constexpr char16_t kQueryUserGuid[] = u"{6C1F2E3A-8B4D-4E5F-9A0B-1C2D3E4F5A6B}";
// The store lives under HKEY_CURRENT_USER. TearDown deletes this whole key after each test, so a
// test sees only the values it seeds itself.
const std::u16string kQueryStorePath = std::u16string(u"Software\\Corvane\\") + kQueryUserGuid + u"\\QXBIDIInfo";

// The result of one read. present stays false when the key or the value is missing or the second
// read fails; type and bytes are whatever the registry or the printer data returned.
struct StoredValue {
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

// The UTF-16 text with its terminator, as REG_SZ stores it: (n + 1) * 2 bytes. For example, the
// placeholder " " becomes 4 bytes: a space and a null.
std::vector<BYTE> TextBytes(const std::u16string& text) {
  std::vector<BYTE> bytes((text.size() + 1) * 2);
  std::memcpy(bytes.data(), text.c_str(), bytes.size());
  return bytes;
}
// A DWORD as its 4 bytes in the machine's order, the layout REG_DWORD values compare against.
std::vector<BYTE> NumberBytes(DWORD value) {
  std::vector<BYTE> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}
// The REG_MULTI_SZ layout: each text is followed by a null, then one more null ends the list.
// {"A", "B"} becomes "A\0B\0\0", 5 characters and 10 bytes; an empty list is a single null of 2
// bytes.
std::vector<BYTE> MultiTextBytes(const std::vector<std::u16string>& texts) {
  std::u16string all;
  for (const auto& t : texts) all += t + u'\0';
  // This extra null ends the list. Without it the bytes would not match the bin map the appliers
  // write.
  all += u'\0';
  std::vector<BYTE> bytes(all.size() * 2);
  std::memcpy(bytes.data(), all.data(), bytes.size());
  return bytes;
}

// One printer per suite (installing it is most of a test's time); each test starts from an empty
// store and without the printer-data values the appliers write.
class DeviceQueryAppliers : public ::testing::Test {
 protected:
  // The chain of && stops at the first step that fails, and ready_ keeps the result. Each test's
  // SetUp then reports the failure instead of running against a half-prepared printer. sizeof
  // kQueryUserGuid counts the array's terminator, so the REG_SZ value is stored with its null.
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine;
    std::string why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ready_ = qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why) &&
             OpenPrinterW(const_cast<LPWSTR>(u"Inkjet"), &printer_, &defaults) &&
             SetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                               reinterpret_cast<LPBYTE>(const_cast<char16_t*>(kQueryUserGuid)),
                               sizeof kQueryUserGuid) == ERROR_SUCCESS &&
             // Memory in the Device Settings tree with the lower bounds 32, 64 and 128 MB, the
             // PostScript core driver's memory feature with its help entry last, and the four
             // mailbox modes the device may report.
             qxtest::EditFeatureFile(
                 printer_, "*Feature: Memory\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: 128MB\n",
                 "*Feature: Memory\n{\n    *FeatureType: PRINTER_PROPERTY\n    *DefaultOption: 128MB\n"
                 "    *Option: 32MB\n    {\n    }\n") &&
             qxtest::AppendToFeatureFile(printer_,
                                         "*Feature: InstalledMemory\n{\n    *FeatureType: PRINTER_PROPERTY\n"
                                         "    *DefaultOption: 32MB\n    *Option: 32MB\n    {\n    }\n"
                                         "    *Option: 64MB\n    {\n    }\n    *Option: 128MB\n    {\n    }\n"
                                         "    *Option: HelpIndex\n    {\n    }\n}\n") &&
             qxtest::EditFeatureFile(
                 printer_, "    *Option: Stacker\n    {\n        *Name: \"Stacker\"\n    }\n",
                 "    *Option: Stacker\n    {\n        *Name: \"Stacker\"\n    }\n"
                 "    *Option: MailboxModeStacker\n    {\n    }\n    *Option: MailboxModeSeparator\n    {\n    }\n"
                 "    *Option: MailboxModeCollator\n    {\n    }\n    *Option: MailboxModeMailbox\n    {\n    }\n");
    // InstallPrinter may fail without explaining; the other steps never fill why. In either case a
    // generic message stands in.
    if (!ready_) setupError_ = why.empty() ? "the printer could not be prepared" : why;
  }
  // The printer handle is closed before the temporary machine it belongs to is deleted. Both
  // pointers are nulled so the statics hold no stale values.
  static void TearDownTestSuite() {
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    delete machine_;
    machine_ = nullptr;
  }
  // Every test stops here with the suite's setup error when the shared printer could not be
  // prepared.
  void SetUp() override { ASSERT_TRUE(ready_) << setupError_; }
  // The query is released before the tree because its m_param points at the tree's parameters.
  // Released the other way, the query would briefly hold a dangling pointer.
  void TearDown() override {
    query_.reset();
    tree_.reset();
    // When the printer was never opened there is no printer data or store to clean up.
    if (!printer_) return;
    RegDeleteTreeW(HKEY_CURRENT_USER, kQueryStorePath.c_str());
    // These are the printer-data values the appliers or the tests write. Deleting them keeps the
    // one shared printer neutral from test to test.
    for (const char16_t* name : {u"DEFAULT-DUPLEX-MODE", u"COLLATE-ORIGINALS-SUPPORT", u"C-O-S-Previous",
                                 u"TalvUpdateNow", u"TalvNewInstall", u"MailboxUnitA", u"QX_Office_4200-MailboxUnitB",
                                 u"QX_Office_4200"}) {
      // A name that was never written makes this call fail, which is harmless here, so its result
      // is not checked.
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(name));
    }
  }
  // The Device Settings tree and a query object working on it.
  void OpenTree(DWORD pdl = 0) {
    // A printer-properties (Device Settings) tree. The query object is wired by hand to its
    // parameters, the printer and the pdl; rows named for PostScript pass pdl 3.
    tree_ = std::make_unique<CoreDriverTree>(printer_, OEMCUIP_PRNPROP);
    ASSERT_TRUE(tree_->Ok());
    query_ = std::make_unique<CDeviceQuery>();
    query_->m_param = tree_->Param();
    query_->m_hPrinter = printer_;
    query_->m_pdl = pdl;
  }
  // Selects an option by its position as the core driver's own tree would, then forgets the report.
  void Start(const char16_t* feature, int option) {
    // HR_OK is expected from the position-based select. ClearUpdates then drops its report, so
    // UpdatesOf counts only what the apply side reports later.
    ASSERT_EQ(query_->SelectOptionByIndex(tree_->Param(), feature, option, OEMCUIP_PRNPROP), HR_OK);
    tree_->ClearUpdates();
  }
  static void SetPrinterDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
  }
  // The key is created when it is missing, so seeding works on the empty store TearDown leaves
  // behind.
  void Store(const char16_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kQueryStorePath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so the key below is always closed even when the write fails.
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void StoreText(const char16_t* name, const std::u16string& text) { Store(name, REG_SZ, TextBytes(text)); }
  void StoreNumber(const char16_t* name, DWORD value) { Store(name, REG_DWORD, NumberBytes(value)); }
  // The usual two-step read: the first call only learns the size and type, the second fills a
  // buffer of that size.
  StoredValue ReadStore(const char16_t* name) {
    StoredValue value;
    HKEY key = nullptr;
    // A missing key returns a value with present false and no bytes.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kQueryStorePath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
      value.bytes.resize(size);
      value.present = RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return value;
  }
  // The printer data is read the same way. The first call passes a zero-length buffer only to
  // learn the size.
  StoredValue ReadPrinter(const char16_t* name) {
    StoredValue value;
    DWORD size = 0;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &value.type, nullptr, 0, &size);
    // A needed size of zero is taken to mean the value does not exist.
    if (!size) return value;
    value.bytes.resize(size);
    value.present = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &value.type, value.bytes.data(), size, &size) ==
                    ERROR_SUCCESS;
    return value;
  }
  // Counts the reports made to the core driver for one feature name since the last ClearUpdates.
  size_t UpdatesOf(const char* feature) {
    size_t n = 0;
    for (const auto& u : tree_->Updates()) n += u.first == feature;
    return n;
  }

  // These are static so the whole suite shares one machine and one installed printer, since
  // installing one takes most of a test's time.
  static inline platform::testing::TempMachine* machine_ = nullptr;
  static inline HANDLE printer_ = nullptr;
  static inline bool ready_ = false;
  static inline std::string setupError_;
  // The tree and query are per test and are reset in TearDown.
  std::unique_ptr<CoreDriverTree> tree_;
  std::unique_ptr<CDeviceQuery> query_;
};

// ---- Placeholders ----

struct PlaceholderRow {
  // The test's name in the output.
  const char* name;
  // Calls the asking side of one applier, with argument 0.
  std::function<void(CDeviceQuery&)> write;
  // The value name the placeholder is expected under.
  const char16_t* value;
  // Chooses where to look: the printer data when true, the query store when false.
  bool inPrinterData;
  // The registry type the session later decodes the value by.
  DWORD type;
  // The exact bytes expected.
  std::vector<BYTE> bytes;
};
void PrintTo(const PlaceholderRow& row, std::ostream* os) { *os << row.name; }

class PlaceholderSide : public DeviceQueryAppliers, public ::testing::WithParamInterface<PlaceholderRow> {};

TEST_P(PlaceholderSide, WritesTheValueWithTheTypeTheSessionDecodesBy) {
  const PlaceholderRow& row = GetParam();
  OpenTree();
  row.write(*query_);
  // Where the placeholder lands depends on the row: DEFAULT-DUPLEX-MODE and
  // COLLATE-ORIGINALS-SUPPORT go to the printer data, the rest to the store.
  StoredValue value = row.inPrinterData ? ReadPrinter(row.value) : ReadStore(row.value);
  ASSERT_TRUE(value.present);
  EXPECT_EQ(value.type, row.type);
  EXPECT_EQ(value.bytes, row.bytes);
}

// The text placeholders are " ", the number placeholders are 6400, the device types 2, device
// memory a single zero byte, and collation 0xFFFFFFFF. Only the end slots are checked: disks 2 and
// 4, device models 1 and 6.
INSTANTIATE_TEST_SUITE_P(
    Appliers, PlaceholderSide,
    ::testing::Values(
        PlaceholderRow{"ModelName", [](CDeviceQuery& q) { EXPECT_TRUE(q.ApplyModelName(0, nullptr)); }, u"MODEL_NAME",
                       false, REG_SZ, TextBytes(u" ")},
        PlaceholderRow{"SerialNumber", [](CDeviceQuery& q) { q.ApplySerialNumber(0); }, u"SERIAL_NUMBER", false, REG_SZ,
                       TextBytes(u" ")},
        PlaceholderRow{"Memory", [](CDeviceQuery& q) { q.ApplyMemory(0); }, u"hrMemorySize", false, REG_DWORD,
                       NumberBytes(6400)},
        PlaceholderRow{"DuplexDefaultMode", [](CDeviceQuery& q) { q.ApplyDuplexUnit(0); }, u"DEFAULT-DUPLEX-MODE", true,
                       REG_DWORD, NumberBytes(6400)},
        PlaceholderRow{"DuplexMediaPath", [](CDeviceQuery& q) { q.ApplyDuplexUnit(0); }, u"prtMediaPathType2", false,
                       REG_DWORD, NumberBytes(6400)},
        PlaceholderRow{"DuplexConsoleLocalization", [](CDeviceQuery& q) { q.ApplyDuplexUnit(0); },
                       u"prtConsoleLocalization", false, REG_DWORD, NumberBytes(6400)},
        PlaceholderRow{"FirstDisk", [](CDeviceQuery& q) { q.ApplyHardDisk(0); }, u"hrDiskStorageMedia2", false,
                       REG_DWORD, NumberBytes(6400)},
        PlaceholderRow{"LastDisk", [](CDeviceQuery& q) { q.ApplyHardDisk(0); }, u"hrDiskStorageMedia4", false,
                       REG_DWORD, NumberBytes(6400)},
        PlaceholderRow{"FirstDeviceModel", [](CDeviceQuery& q) { q.ApplyPaperHandlingDevices(0); }, u"PHD1-MODEL",
                       false, REG_SZ, TextBytes(u" ")},
        PlaceholderRow{"LastDeviceModel", [](CDeviceQuery& q) { q.ApplyPaperHandlingDevices(0); }, u"PHD6-MODEL",
                       false, REG_SZ, TextBytes(u" ")},
        PlaceholderRow{"DeviceType", [](CDeviceQuery& q) { q.ApplyPaperHandlingDevices(0); }, u"PHD3-TYPE", false,
                       REG_DWORD, NumberBytes(2)},
        PlaceholderRow{"DeviceMemory", [](CDeviceQuery& q) { q.ApplyPaperHandlingDevices(0); }, u"PHD6-DEVICE-MEMORY",
                       false, REG_BINARY, std::vector<BYTE>{0}},
        PlaceholderRow{"Collation", [](CDeviceQuery& q) { q.ApplyCollation(0); }, u"COLLATE-ORIGINALS-SUPPORT", true,
                       REG_DWORD, NumberBytes(0xFFFFFFFF)}),
    [](const auto& info) { return std::string(info.param.name); });

// The collation support the device reported last is kept aside before it is asked again.
TEST_F(DeviceQueryAppliers, CollationKeepsThePreviousAnswer) {
  // No collation value exists yet, so the first ask has nothing to keep aside.
  OpenTree();
  query_->ApplyCollation(0);
  EXPECT_FALSE(ReadPrinter(u"C-O-S-Previous").present) << "nothing to keep before the first query";
  // This stands in for an answer of 1 from the device.
  SetPrinterDword(u"COLLATE-ORIGINALS-SUPPORT", 1);
  // The second ask copies the 1 into C-O-S-Previous as a REG_DWORD, then writes the 0xFFFFFFFF
  // placeholder over the current value.
  query_->ApplyCollation(0);
  StoredValue previous = ReadPrinter(u"C-O-S-Previous");
  EXPECT_EQ(previous.type, DWORD(REG_DWORD));
  EXPECT_EQ(previous.bytes, NumberBytes(1));
  EXPECT_EQ(ReadPrinter(u"COLLATE-ORIGINALS-SUPPORT").bytes, NumberBytes(0xFFFFFFFF));
}

// A device reporting more option models than the six slots is asked for six; the count is written
// back so the apply side reads six too.
TEST_F(DeviceQueryAppliers, OptionCountsAreBoundedToTheSixSlots) {
  // PHD2 reports 9 option models and PHD3 reports 2. PHD1 has no count stored at all.
  OpenTree();
  StoreNumber(u"PHD2-NUMBER-OF-OPTIONS", 9);
  StoreNumber(u"PHD3-NUMBER-OF-OPTIONS", 2);
  // The count 9 is cut to 6 and written back. Placeholders go into slots 1 to 6 and nothing goes
  // into 7. PHD3's 2 stays 2, with slots 1 and 2 filled.
  query_->ApplyFinisherOptions(0);
  EXPECT_EQ(ReadStore(u"PHD2-NUMBER-OF-OPTIONS").bytes, NumberBytes(6));
  EXPECT_EQ(ReadStore(u"PHD2-OPTIONS-MODEL-6").bytes, TextBytes(u" "));
  EXPECT_FALSE(ReadStore(u"PHD2-OPTIONS-MODEL-7").present);
  EXPECT_EQ(ReadStore(u"PHD3-NUMBER-OF-OPTIONS").bytes, NumberBytes(2));
  EXPECT_EQ(ReadStore(u"PHD3-OPTIONS-MODEL-2").bytes, TextBytes(u" "));
  EXPECT_FALSE(ReadStore(u"PHD3-OPTIONS-MODEL-3").present);
  // A device without a stored count gets no option-model slots.
  EXPECT_FALSE(ReadStore(u"PHD1-OPTIONS-MODEL-1").present);
}

// ---- Apply sides: stored answers to the tree ----

struct SeedValue {
  // One value to seed into the store before the tree opens: its name, registry type and raw bytes.
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> bytes;
};
// Builders for the three value types the rows seed: numbers, texts and binary device memory.
SeedValue Num(const char16_t* name, DWORD value) { return {name, REG_DWORD, NumberBytes(value)}; }
SeedValue Txt(const char16_t* name, const char16_t* text) { return {name, REG_SZ, TextBytes(text)}; }
SeedValue Bin(const char16_t* name, std::vector<BYTE> bytes) { return {name, REG_BINARY, std::move(bytes)}; }

// One apply-side case. Store values and printer-data DWORDs are seeded first; the `start`
// selections are made by position; then `apply` runs, and every `expected` feature must show the
// given option keyword.
struct ApplyRow {
  const char* name;
  std::vector<SeedValue> store;
  std::vector<std::pair<const char16_t*, DWORD>> printerData;
  std::vector<std::pair<const char16_t*, int>> start;  // options selected before, by position
  std::function<void(CDeviceQuery&)> apply;
  std::vector<std::pair<const char*, const char*>> expected;
  // The pdl handed to the query object; 3 in the PostScript rows.
  DWORD pdl = 0;
  // When given: how often this feature was reported to the core driver by the apply side.
  const char* reported = nullptr;
  // The report count compared for `reported`. It is only checked when `reported` is set.
  size_t reports = 0;
  // When given: the printer-data multi-string of the output bins written under this name.
  const char16_t* binMap = nullptr;
  // The expected texts of the bin map, compared byte for byte through MultiTextBytes.
  std::vector<std::u16string> bins = {};
};
void PrintTo(const ApplyRow& row, std::ostream* os) { *os << row.name; }

class ApplySide : public DeviceQueryAppliers, public ::testing::WithParamInterface<ApplyRow> {};

// The order matters: the store and printer data are seeded before the tree opens, and the starting
// selections come before the apply side runs.
TEST_P(ApplySide, SetsTheTreeFromTheStoredAnswers) {
  const ApplyRow& row = GetParam();
  // Seeding SERIAL_NUMBER makes the store key exist even for rows that seed nothing.
  StoreNumber(u"SERIAL_NUMBER", 6400);  // the store exists
  for (const SeedValue& seed : row.store) Store(seed.name, seed.type, seed.bytes);
  for (const auto& [name, value] : row.printerData) SetPrinterDword(name, value);
  OpenTree(row.pdl);
  for (const auto& [feature, option] : row.start) Start(feature, option);
  row.apply(*query_);
  for (const auto& [feature, option] : row.expected) {
    EXPECT_EQ(tree_->Setting(feature), option) << feature;
  }
  if (row.reported) {
    EXPECT_EQ(UpdatesOf(row.reported), row.reports);
  }
  // After any apply side, every m_optionModels entry must be null again.
  for (WCHAR* model : query_->m_optionModels) EXPECT_EQ(model, nullptr) << "option models live for one device only";
  // Releases the device lists the apply side may still hold, such as m_phdModels, before the test
  // ends.
  query_->FreeDeviceLists();
  // The bin map is read back from the printer data under the name the row gives and must be a
  // REG_MULTI_SZ value.
  if (row.binMap) {
    StoredValue bins = ReadPrinter(row.binMap);
    ASSERT_TRUE(bins.present);
    EXPECT_EQ(bins.type, DWORD(REG_MULTI_SZ));
    EXPECT_EQ(bins.bytes, MultiTextBytes(row.bins));
  }
}

// Memory with argument 1 (the apply side). With options 32MB, 64MB and 128MB, hrMemorySize 65536
// selects 64MB, 16384 falls to the first option and 524288 to the last. The 6400 placeholder
// leaves the option selected before, 64MB. On the InstalledMemory feature with pdl 3, 524288 ends
// on 128MB, not on the HelpIndex entry that follows it.
const auto kApplyMemory = [](CDeviceQuery& q) { q.ApplyMemory(1); };
// Duplex cases. Without prtMediaPathType2 nothing is reported, even when the mode is 1. A 6400
// media path, with the 6400 mode or no mode, gives NOT_INSTALLED with one report. A mode of 1, or
// a media path of 4, gives INSTALLED. When INSTALLED is already selected there is no report.
const auto kApplyDuplex = [](CDeviceQuery& q) { q.ApplyDuplexUnit(1); };
// Disk cases. hrDiskStorageMedia3 of 8 or hrDiskStorageMedia4 of 3 gives INSTALLED, even next to a
// 6400 placeholder. Values of 4 and 5, a placeholder alone, or nothing stored give NOT_INSTALLED.
const auto kApplyDisk = [](CDeviceQuery& q) { q.ApplyHardDisk(1); };
// Device cases. Device memory {1, m} picks the mth of the four mailbox modes added in setup: 3 is
// Collator, 4 is Mailbox. m of 5, a first byte of 2, or only one byte leave the plain Mailbox
// option. A later device (PHD3 "MB80") still selects MailboxUnitB.
const auto kApplyDevices = [](CDeviceQuery& q) { q.ApplyPaperHandlingDevices(1); };
// Finisher cases. A punch unit and an inserter are found in the option models. A count of 200 is
// cut to 6, so "PU4H" in slot 6 is read and "PI50" in slot 7 is not. Unknown parts set both
// features to NotInstalled.
const auto kApplyFinisher = [](CDeviceQuery& q) { q.ApplyFinisherOptions(1); };
// The two-state flag cases. "TRUE" in either case already counts as installed and is not reported
// again. Moving from FALSE to TRUE, or from lower-case true to FALSE, makes one report.
const auto kInstallAutoOff = [](CDeviceQuery& q) { q.SetInstalledFlag(u"QXHardwareAutoOff", TRUE); };
const auto kRemoveAutoOff = [](CDeviceQuery& q) { q.SetInstalledFlag(u"QXHardwareAutoOff", FALSE); };

// Memory options 32MB, 64MB, 128MB (lower bounds in MB); two-state options NOT_INSTALLED, INSTALLED.
INSTANTIATE_TEST_SUITE_P(
    Appliers, ApplySide,
    ::testing::Values(
        ApplyRow{"MemorySixtyFourMegabytes", {Num(u"hrMemorySize", 65536)}, {}, {{u"Memory", 2}}, kApplyMemory,
                 {{"Memory", "64MB"}}},
        ApplyRow{"MemoryBelowTheFirstBound", {Num(u"hrMemorySize", 16384)}, {}, {{u"Memory", 2}}, kApplyMemory,
                 {{"Memory", "32MB"}}},
        ApplyRow{"MemoryAboveTheLastBound", {Num(u"hrMemorySize", 524288)}, {}, {{u"Memory", 0}}, kApplyMemory,
                 {{"Memory", "128MB"}}},
        ApplyRow{"MemoryUnanswered", {Num(u"hrMemorySize", 6400)}, {}, {{u"Memory", 1}}, kApplyMemory,
                 {{"Memory", "64MB"}}},
        ApplyRow{"MemoryPostScriptLeavesTheHelpEntryOut", {Num(u"hrMemorySize", 524288)}, {}, {{u"InstalledMemory", 0}},
                 kApplyMemory, {{"InstalledMemory", "128MB"}}, 3},
        ApplyRow{"DuplexNothingAsked", {}, {{u"DEFAULT-DUPLEX-MODE", 1}}, {{u"DuplexUnit", 0}}, kApplyDuplex,
                 {{"DuplexUnit", "NOT_INSTALLED"}}, 0, "DuplexUnit", 0},
        ApplyRow{"DuplexUnansweredWithThePlaceholderMode", {Num(u"prtMediaPathType2", 6400)},
                 {{u"DEFAULT-DUPLEX-MODE", 6400}}, {{u"DuplexUnit", 1}}, kApplyDuplex, {{"DuplexUnit", "NOT_INSTALLED"}},
                 0, "DuplexUnit", 1},
        ApplyRow{"DuplexUnansweredWithoutTheMode", {Num(u"prtMediaPathType2", 6400)}, {}, {{u"DuplexUnit", 1}},
                 kApplyDuplex, {{"DuplexUnit", "NOT_INSTALLED"}}, 0, "DuplexUnit", 1},
        ApplyRow{"DuplexModeAnswered", {Num(u"prtMediaPathType2", 6400)}, {{u"DEFAULT-DUPLEX-MODE", 1}},
                 {{u"DuplexUnit", 0}}, kApplyDuplex, {{"DuplexUnit", "INSTALLED"}}, 0, "DuplexUnit", 1},
        ApplyRow{"DuplexMediaPathAnswered", {Num(u"prtMediaPathType2", 4)}, {}, {{u"DuplexUnit", 0}}, kApplyDuplex,
                 {{"DuplexUnit", "INSTALLED"}}, 0, "DuplexUnit", 1},
        ApplyRow{"DuplexAlreadyInstalled", {Num(u"prtMediaPathType2", 4)}, {}, {{u"DuplexUnit", 1}}, kApplyDuplex,
                 {{"DuplexUnit", "INSTALLED"}}, 0, "DuplexUnit", 0},
        // QXHardwareAutoOff's options FALSE, TRUE, true: "TRUE" in any case counts as installed.
        ApplyRow{"InstalledUpperCaseTrue", {}, {}, {{u"QXHardwareAutoOff", 1}}, kInstallAutoOff,
                 {{"QXHardwareAutoOff", "TRUE"}}, 0, "QXHardwareAutoOff", 0},
        ApplyRow{"InstalledLowerCaseTrue", {}, {}, {{u"QXHardwareAutoOff", 2}}, kInstallAutoOff,
                 {{"QXHardwareAutoOff", "true"}}, 0, "QXHardwareAutoOff", 0},
        ApplyRow{"FalseToInstalled", {}, {}, {{u"QXHardwareAutoOff", 0}}, kInstallAutoOff,
                 {{"QXHardwareAutoOff", "TRUE"}}, 0, "QXHardwareAutoOff", 1},
        ApplyRow{"LowerCaseTrueToNotInstalled", {}, {}, {{u"QXHardwareAutoOff", 2}}, kRemoveAutoOff,
                 {{"QXHardwareAutoOff", "FALSE"}}, 0, "QXHardwareAutoOff", 1},
        ApplyRow{"DiskRam", {Num(u"hrDiskStorageMedia2", 6400), Num(u"hrDiskStorageMedia3", 8)}, {},
                 {{u"PrinterHardDisk", 0}}, kApplyDisk, {{"PrinterHardDisk", "INSTALLED"}}},
        ApplyRow{"DiskHard", {Num(u"hrDiskStorageMedia4", 3)}, {}, {{u"PrinterHardDisk", 0}}, kApplyDisk,
                 {{"PrinterHardDisk", "INSTALLED"}}},
        ApplyRow{"DiskOtherMedia", {Num(u"hrDiskStorageMedia2", 4), Num(u"hrDiskStorageMedia3", 5)}, {},
                 {{u"PrinterHardDisk", 1}}, kApplyDisk, {{"PrinterHardDisk", "NOT_INSTALLED"}}},
        ApplyRow{"DiskUnanswered", {Num(u"hrDiskStorageMedia3", 6400)}, {}, {{u"PrinterHardDisk", 1}}, kApplyDisk,
                 {{"PrinterHardDisk", "NOT_INSTALLED"}}},
        ApplyRow{"DiskNothingStored", {}, {}, {{u"PrinterHardDisk", 1}}, kApplyDisk,
                 {{"PrinterHardDisk", "NOT_INSTALLED"}}},
        // The mailbox mode from the first device's memory: 01 m, m from 1 to 4.
        ApplyRow{"MailboxCollator", {Txt(u"PHD1-MODEL", u"MB40 Mailbox"), Bin(u"PHD1-DEVICE-MEMORY", {1, 3})}, {}, {},
                 kApplyDevices, {{"AccessoryOutputBins", "MailboxUnitA"}, {"MailboxModes", "MailboxModeCollator"}}},
        ApplyRow{"MailboxModeOutOfRange", {Txt(u"PHD1-MODEL", u"MB40 Mailbox"), Bin(u"PHD1-DEVICE-MEMORY", {1, 5})}, {},
                 {}, kApplyDevices, {{"AccessoryOutputBins", "MailboxUnitA"}, {"MailboxModes", "Mailbox"}}},
        ApplyRow{"MailboxNotAMode", {Txt(u"PHD1-MODEL", u"MB40 Mailbox"), Bin(u"PHD1-DEVICE-MEMORY", {2, 3})}, {}, {},
                 kApplyDevices, {{"MailboxModes", "Mailbox"}}},
        ApplyRow{"MailboxOneByte", {Txt(u"PHD1-MODEL", u"MB40 Mailbox"), Bin(u"PHD1-DEVICE-MEMORY", {1})}, {}, {},
                 kApplyDevices, {{"MailboxModes", "Mailbox"}}},
        ApplyRow{"MailboxOfALaterDevice",
                 {Txt(u"PHD1-MODEL", u"Tray Unit"), Bin(u"PHD1-DEVICE-MEMORY", {0}), Txt(u"PHD3-MODEL", u"MB80"),
                  Bin(u"PHD3-DEVICE-MEMORY", {1, 4})},
                 {},
                 {},
                 kApplyDevices,
                 {{"AccessoryOutputBins", "MailboxUnitB"}, {"MailboxModes", "MailboxModeMailbox"}}},
        // The bins of the accessory found, or of the printer model, reach the printer data as the
        // multi-string the document properties read by the map's option.
        ApplyRow{"BinMapOfTheAccessory",
                 {Txt(u"MODEL_NAME", u" "), Txt(u"PHD1-MODEL", u"MB40 MAILBOX")},
                 {},
                 {},
                 kApplyDevices,
                 {{"AccessoryOutputBins", "MailboxUnitA"},
                  {"QXMOutputBinHCOMap", "MailboxUnitA"},
                  {"QXOutputBinPMLRange", "TwoToFive"}},
                 0,
                 nullptr,
                 0,
                 u"MailboxUnitA",
                 {u"Top Bin", u"Mailbox 1", u"Mailbox 2", u"Mailbox 3", u"Mailbox 4"}},
        ApplyRow{"BinMapOfModelAndAccessory",
                 {Txt(u"MODEL_NAME", u"QX Office 4200 "), Txt(u"PHD1-MODEL", u"MB80")},
                 {},
                 {},
                 kApplyDevices,
                 {{"AccessoryOutputBins", "MailboxUnitB"},
                  {"QXMOutputBinHCOMap", "QX_Office_4200-MailboxUnitB"},
                  {"QXOutputBinPMLRange", "Single"}},
                 0,
                 nullptr,
                 0,
                 u"QX_Office_4200-MailboxUnitB",
                 {u"Top Bin", u"Bin 1", u"Bin 2"}},
        ApplyRow{"BinMapOfTheModelWithoutAccessory",
                 {Txt(u"MODEL_NAME", u"QX Office 4200"), Txt(u"PHD1-MODEL", u" ")},
                 {},
                 {},
                 kApplyDevices,
                 {{"AccessoryOutputBins", "None"}, {"QXMOutputBinHCOMap", "QX_Office_4200"}},
                 0,
                 nullptr,
                 0,
                 u"QX_Office_4200",
                 {u"Top Bin", u"Face Down Bin"}},
        // Punch unit and inserter from the option models of a device (QX2HolePunch and Installed
        // before).
        ApplyRow{"FinisherPunchAndInserter",
                 {Num(u"PHD2-NUMBER-OF-OPTIONS", 2), Txt(u"PHD2-OPTIONS-MODEL-1", u"3-Hole Punch PU3H"),
                  Txt(u"PHD2-OPTIONS-MODEL-2", u"Post Inserter PI50")},
                 {},
                 {{u"QXPunchUnitType", 1}, {u"QXPostInsertionKit", 1}},
                 kApplyFinisher,
                 {{"QXPunchUnitType", "QX3HolePunch"}, {"QXPostInsertionKit", "Installed"}}},
        // A punch unit on one device and an inserter on the next: the second device's pass keeps
        // the first one's punch unit.
        ApplyRow{"FinisherOptionsOnTwoDevices",
                 {Num(u"PHD2-NUMBER-OF-OPTIONS", 1), Txt(u"PHD2-OPTIONS-MODEL-1", u"3-Hole Punch PU3H"),
                  Num(u"PHD3-NUMBER-OF-OPTIONS", 1), Txt(u"PHD3-OPTIONS-MODEL-1", u"Post Inserter PI50")},
                 {},
                 {{u"QXPunchUnitType", 0}, {u"QXPostInsertionKit", 0}},
                 kApplyFinisher,
                 {{"QXPunchUnitType", "QX3HolePunch"}, {"QXPostInsertionKit", "Installed"}}},
        ApplyRow{"FinisherUnknownParts",
                 {Num(u"PHD2-NUMBER-OF-OPTIONS", 1), Txt(u"PHD2-OPTIONS-MODEL-1", u"Punch PU9H")},
                 {},
                 {{u"QXPunchUnitType", 1}, {u"QXPostInsertionKit", 1}},
                 kApplyFinisher,
                 {{"QXPunchUnitType", "NotInstalled"}, {"QXPostInsertionKit", "NotInstalled"}}},
        ApplyRow{"FinisherCountBeyondTheSlots",
                 {Num(u"PHD2-NUMBER-OF-OPTIONS", 200), Txt(u"PHD2-OPTIONS-MODEL-6", u"PU4H"),
                  Txt(u"PHD2-OPTIONS-MODEL-7", u"PI50")},
                 {},
                 {{u"QXPunchUnitType", 1}, {u"QXPostInsertionKit", 1}},
                 kApplyFinisher,
                 {{"QXPunchUnitType", "QX4HolePunch"}, {"QXPostInsertionKit", "NotInstalled"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AccessoryRow {
  const char* name;
  const char16_t* accessory;
  const char16_t* model;
  bool matched;
};
void PrintTo(const AccessoryRow& row, std::ostream* os) { *os << row.name; }

class AccessoryMatch : public DeviceQueryAppliers, public ::testing::WithParamInterface<AccessoryRow> {};

// An accessory matches a model holding its part number; an "MBM" accessory also needs the model
// and the accessory to name the same kind of device.
TEST_P(AccessoryMatch, MatchesTheModelsPartNumber) {
  // The model sits in the second of the six slots and the others are null, so the matcher has to
  // skip empty slots to find it.
  const AccessoryRow& row = GetParam();
  OpenTree();
  std::u16string model = row.model;
  WCHAR* models[6] = {nullptr, model.data(), nullptr, nullptr, nullptr, nullptr};
  // ApplyOutputAccessories returns a BOOL; any nonzero value counts as a match.
  EXPECT_EQ(query_->ApplyOutputAccessories(models, row.accessory) != FALSE, row.matched);
}

// The part number matches in any case. Another part number, or the " " placeholder, does not. An
// MBM accessory also needs the model to name the same kind (MAILBOX or STACKER): "MB95" alone and
// "MB95 MAILBOX" for MBMStacker both fail.
INSTANTIATE_TEST_SUITE_P(
    Appliers, AccessoryMatch,
    ::testing::Values(AccessoryRow{"PartNumberInAnyCase", u"MailboxUnitA", u"mb40 mailbox", true},
                      AccessoryRow{"OtherPartNumber", u"MailboxUnitB", u"MB40 MAILBOX", false},
                      AccessoryRow{"UnansweredModel", u"MailboxUnitA", u" ", false},
                      AccessoryRow{"MbmWithItsDevice", u"MBMMailbox", u"MB95 MAILBOX", true},
                      AccessoryRow{"MbmWithoutADevice", u"MBMMailbox", u"MB95", false},
                      AccessoryRow{"MbmWithAnotherDevice", u"MBMStacker", u"MB95 MAILBOX", false},
                      AccessoryRow{"MbmStacker", u"MBMStacker", u"MB95 STACKER", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts of the device are kept within their 256-character slots.
TEST_F(DeviceQueryAppliers, LongDeviceTextsAreCutToTheirSlots) {
  // 400 characters, starting with "QX Long", so the cut point lands well inside the X run.
  std::u16string longName(400, u'X');
  longName.replace(0, 7, u"QX Long");
  StoreText(u"MODEL_NAME", longName);
  StoreText(u"PHD1-MODEL", longName);
  OpenTree();
  WCHAR* copy = nullptr;
  // The copy holds at most 255 characters plus its terminator. It is allocated for the caller, who
  // frees it with LocalFree.
  ASSERT_TRUE(query_->ApplyModelName(1, &copy));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), longName.substr(0, 255));
  LocalFree(copy);
  // 256 WCHARs: 255 characters and a terminator.
  WCHAR keyword[256];
  ASSERT_TRUE(query_->GetModelKeyword(keyword));
  // The keyword turns the space into an underscore and is cut to 255 characters: "QX_Long" is 7
  // characters plus 248 X's.
  EXPECT_EQ(std::u16string(keyword), u"QX_Long" + longName.substr(7, 248));
  query_->ApplyPaperHandlingDevices(1);
  // Device model texts are cut to 255 characters the same way.
  ASSERT_NE(query_->m_phdModels[0], nullptr);
  EXPECT_EQ(std::u16string(query_->m_phdModels[0]), longName.substr(0, 255));
  // FreeDeviceLists frees each model and nulls its slot.
  query_->FreeDeviceLists();
  EXPECT_EQ(query_->m_phdModels[0], nullptr);
}

struct ModelNameRow {
  const char* name;
  const char16_t* stored;  // null: nothing stored
  bool answered;
};
void PrintTo(const ModelNameRow& row, std::ostream* os) { *os << row.name; }

class ModelNameCheck : public DeviceQueryAppliers, public ::testing::WithParamInterface<ModelNameRow> {};

// hrMemorySize is seeded so the store exists even in the Missing row.
TEST_P(ModelNameCheck, AnswersWhetherTheDeviceNamedItself) {
  const ModelNameRow& row = GetParam();
  StoreNumber(u"hrMemorySize", 6400);
  if (row.stored) StoreText(u"MODEL_NAME", row.stored);
  OpenTree();
  WCHAR* copy = nullptr;
  // Only a real name answers. A " " placeholder, an empty text, or no value returns FALSE and
  // leaves the copy null.
  EXPECT_EQ(query_->ApplyModelName(1, &copy) != FALSE, row.answered);
  EXPECT_EQ(copy ? std::u16string(copy) : std::u16string(u"<none>"), row.answered ? row.stored : u"<none>");
  LocalFree(copy);
}

INSTANTIATE_TEST_SUITE_P(Appliers, ModelNameCheck,
                         ::testing::Values(ModelNameRow{"Answered", u"QX Office 4200", true},
                                           ModelNameRow{"Placeholder", u" ", false},
                                           ModelNameRow{"Empty", u"", false}, ModelNameRow{"Missing", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Job retention and the helper features ----

struct RetentionRow {
  // The test's name in the output.
  const char* name;
  // The pdl handed to the query object; 3 in the PostScript row.
  DWORD pdl;
  // Positions of the DeviceIsMopier options to mark disabled before the walk.
  std::vector<int> disabledMopierOptions;
  // The JobRetention selection expected at the end.
  LONG jobRetention;
  // The DeviceIsMopier selection expected at the end.
  LONG mopier;
  std::vector<LONG> mopierPrevious;  // the previous selection of each report, in order
};
void PrintTo(const RetentionRow& row, std::ostream* os) { *os << row.name; }

class JobRetention : public DeviceQueryAppliers, public ::testing::WithParamInterface<RetentionRow> {};

TEST_P(JobRetention, WalksTheEnabledOptionsAndEndsOnTheLast) {
  const RetentionRow& row = GetParam();
  OpenTree(row.pdl);
  POPTITEM mopier = tree_->Item("DeviceIsMopier");
  ASSERT_NE(mopier, nullptr);
  // The options are disabled, and the report list cleared, before the walk, so only
  // ApplyJobRetention's reports are counted.
  for (int o : row.disabledMopierOptions) mopier->pOptType->pOptParam[o].Flags |= OPTPF_DISABLED;
  tree_->ClearUpdates();
  query_->ApplyJobRetention();
  EXPECT_EQ(tree_->Item("JobRetention")->Sel, row.jobRetention);
  std::vector<LONG> previous;
  for (const auto& u : tree_->Updates()) {
    // Each report carries the selection that was in place before it.
    if (u.first == "DeviceIsMopier") previous.push_back(u.second);
  }
  EXPECT_EQ(previous, row.mopierPrevious);
  EXPECT_EQ(mopier->Sel, row.mopier) << "ends on the last enabled option";
  // The last selection must leave the item marked changed, so the core driver picks it up.
  EXPECT_TRUE(mopier->Flags & OPTIF_CHANGED);
}

// With all four options enabled, the walk selects 0, 1, 2 and 3, reporting previous selections 0,
// 0, 1, 2. With 1 and 3 disabled it selects 0 and 2 (previous 0, 0) and ends on 2. With pdl 3 the
// last option is left out: 0, 1, 2 (previous 0, 0, 1), and JobRetention ends on 0.
INSTANTIATE_TEST_SUITE_P(Appliers, JobRetention,
                         ::testing::Values(RetentionRow{"EveryOption", 0, {}, 1, 3, {0, 0, 1, 2}},
                                           RetentionRow{"DisabledOptionsSkipped", 0, {1, 3}, 1, 2, {0, 0}},
                                           RetentionRow{"PostScriptLeavesTheLastOut", 3, {}, 0, 2, {0, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The printer properties' CommonUIProp hides the helper features and applies pending results.
TEST_F(DeviceQueryAppliers, PrinterPropertiesHideTheHelperFeatures) {
  // This goes through the full CommonUIProp path rather than calling the query object directly.
  CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  for (const char* helper : {"QXInstallableHCO", "QXInstallableFinisher", "QXMOutputBinHCOMap", "QXMOutputBinHCOPMLMap",
                             "QXOutputBinPMLRange"}) {
    ASSERT_NE(tree.Item(helper), nullptr) << helper;
    EXPECT_TRUE(tree.Item(helper)->Flags & OPTIF_HIDE) << helper;
  }
  // The visible accessory feature checks that hiding reaches only the helpers.
  EXPECT_FALSE(tree.Item("AccessoryOutputBins")->Flags & OPTIF_HIDE);
}

// ---- Pending results ----

struct PendingRow {
  // The test's name in the output.
  const char* name;
  // The DevSetUpdate number in the store; -1 stores nothing.
  long devSetUpdate;  // -1: not stored
  // TalvUpdateNow in the printer data.
  DWORD updateNow;
  // TalvNewInstall in the printer data.
  DWORD newInstall;
  // Whether the stored answers are expected to reach the tree.
  bool applied;
};
void PrintTo(const PendingRow& row, std::ostream* os) { *os << row.name; }

class PendingResults : public DeviceQueryAppliers, public ::testing::WithParamInterface<PendingRow> {};

// The disk and mailbox answers make an applied pass visible in two features. The disk is set to
// NOT_INSTALLED first, so a change can only come from the apply.
TEST_P(PendingResults, AreAppliedOnceAndMarkedDone) {
  const PendingRow& row = GetParam();
  StoreNumber(u"hrDiskStorageMedia3", 8);
  StoreText(u"PHD1-MODEL", u"MB40 Mailbox");
  if (row.devSetUpdate >= 0) StoreNumber(u"DevSetUpdate", static_cast<DWORD>(row.devSetUpdate));
  SetPrinterDword(u"TalvUpdateNow", row.updateNow);
  SetPrinterDword(u"TalvNewInstall", row.newInstall);
  OpenTree();
  ASSERT_TRUE(tree_->Select("PrinterHardDisk", "NOT_INSTALLED"));
  // When the results are applied, DevSetUpdate is set to 0 as done. Otherwise it is left as it
  // was: present only when the row stored it.
  query_->ApplyQueryResults();
  EXPECT_EQ(tree_->Setting("PrinterHardDisk"), row.applied ? "INSTALLED" : "NOT_INSTALLED");
  EXPECT_EQ(tree_->Setting("AccessoryOutputBins"), row.applied ? "MailboxUnitA" : "None");
  StoredValue pending = ReadStore(u"DevSetUpdate");
  if (row.applied) {
    EXPECT_EQ(pending.type, DWORD(REG_DWORD));
    EXPECT_EQ(pending.bytes, NumberBytes(0));
  } else {
    EXPECT_EQ(pending.present, row.devSetUpdate >= 0);
  }
  // The device models the pass read are freed before it returns.
  for (WCHAR* model : query_->m_phdModels) EXPECT_EQ(model, nullptr);

  // Once done, a second call changes nothing unless forced.
  ASSERT_TRUE(tree_->Select("PrinterHardDisk", "NOT_INSTALLED"));
  // A second pass applies again only when TalvUpdateNow and TalvNewInstall are both nonzero.
  query_->ApplyQueryResults();
  EXPECT_EQ(tree_->Setting("PrinterHardDisk"), row.updateNow && row.newInstall ? "INSTALLED" : "NOT_INSTALLED");
}

// A pending result is exactly DevSetUpdate 1; 0, 2 or no value are not pending. A new install
// forces the apply only together with update-now; update-now alone does not.
INSTANTIATE_TEST_SUITE_P(Appliers, PendingResults,
                         ::testing::Values(PendingRow{"Pending", 1, 0, 0, true},
                                           PendingRow{"Done", 0, 0, 0, false},
                                           PendingRow{"NeverQueried", -1, 0, 0, false},
                                           PendingRow{"OtherValue", 2, 0, 0, false},
                                           PendingRow{"ForcedByANewInstall", -1, 1, 1, true},
                                           PendingRow{"UpdateNowAlone", -1, 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the core driver's tree (a bare query object) the apply sides change nothing and fail
// nothing.
TEST_F(DeviceQueryAppliers, WithoutATreeNothingIsSelected) {
  StoreNumber(u"hrDiskStorageMedia3", 8);
  StoreNumber(u"DevSetUpdate", 1);
  // A bare query object with no tree parameters, only the printer.
  CDeviceQuery bare;
  bare.m_hPrinter = printer_;
  // Even with no tree to select in, the pending result is marked done: DevSetUpdate becomes 0.
  bare.ApplyQueryResults();
  bare.ApplyJobRetention();
  bare.HideHelperFeatures();
  // With no tree parameters, SelectTreeOption returns 5, the same code as an out-of-range position
  // further below.
  EXPECT_EQ(bare.SelectTreeOption(nullptr, u"PrinterHardDisk", 1, OEMCUIP_PRNPROP), 5);
  EXPECT_EQ(ReadStore(u"DevSetUpdate").bytes, NumberBytes(0));
}

// Selecting an option the core driver disabled works for the moment and leaves it disabled.
TEST_F(DeviceQueryAppliers, SelectTreeOptionKeepsTheDisabledMark) {
  OpenTree();
  POPTITEM disk = tree_->Item("PrinterHardDisk");
  ASSERT_TRUE(tree_->Select("PrinterHardDisk", "NOT_INSTALLED"));
  // The option is disabled and the changed flag and reports are cleared, so what follows shows
  // only this select's effect.
  disk->pOptType->pOptParam[1].Flags |= OPTPF_DISABLED;
  disk->Flags &= ~static_cast<DWORD>(OPTIF_CHANGED);
  tree_->ClearUpdates();
  // 0 means selected: the selection moves to position 1 and the item is marked changed.
  EXPECT_EQ(query_->SelectTreeOption(tree_->Param(), u"PrinterHardDisk", 1, OEMCUIP_PRNPROP), 0);
  EXPECT_EQ(disk->Sel, 1);
  EXPECT_TRUE(disk->Flags & OPTIF_CHANGED);
  // The disabled mark set above is still there after the select.
  EXPECT_TRUE(disk->pOptType->pOptParam[1].Flags & OPTPF_DISABLED);
  ASSERT_EQ(tree_->Updates().size(), 1u);
  // One report, carrying the previous selection 0 (NOT_INSTALLED).
  EXPECT_EQ(tree_->Updates()[0], std::make_pair(std::string("PrinterHardDisk"), LONG(0)));
  // This two-state feature has no position 2, so the call returns 5.
  EXPECT_EQ(query_->SelectTreeOption(tree_->Param(), u"PrinterHardDisk", 2, OEMCUIP_PRNPROP), 5);
  // An unknown feature name returns 2.
  EXPECT_EQ(query_->SelectTreeOption(tree_->Param(), u"NoSuchFeature", 0, OEMCUIP_PRNPROP), 2);
}

}  // namespace
