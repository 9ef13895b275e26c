// The device query's list appliers on the Device Settings tree of the large-format printer: the
// input slots and their display names, the device's media and output-bin names (and the change
// stamp they lead to), the rolls, from device values put straight into the user's QXBIDIInfo store.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CDeviceQuery.h"
#include "CHelperXmlRules.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::CoreDriverTree;

// Tests CDeviceQuery's list appliers against a temporary machine with one large-format printer,
// installed once for the whole suite. Before each test the fixture clears the per-user QXBIDIInfo
// registry store and the printer-data values the appliers write. It then builds a driver property
// tree and points the query at the printer handle, the printer name and the tree's parameters.
// Most tests follow one order: an applier is called with 0 to lay its placeholders, device answers
// are seeded into the store, and the applier is called again with 1. The tests then check what
// landed in the printer data, the store and the tree's items.
constexpr char16_t kListsPrinter[] = u"Wide";

// A multi-string's entries (up to its closing terminator).
std::vector<std::u16string> SplitMultiSz(const std::vector<BYTE>& bytes) {
  // Reads the bytes as little-endian UTF-16 units, two at a time, so a trailing odd byte is
  // ignored. Each null unit closes one entry. Characters after the last null are dropped, so
  // "A\0B\0" without terminators yields no entries.
  std::vector<std::u16string> entries;
  std::u16string current;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c) {
      current.push_back(c);
      continue;
    }
    // An empty entry is the closing double terminator, so reading stops even if more bytes follow.
    if (current.empty()) break;
    entries.push_back(current);
    current.clear();
  }
  return entries;
}

// A number as decimal text.
std::u16string ListNumber(int number) {
  // Digits and the minus sign are ASCII, so widening each char gives the same text in UTF-16.
  std::string narrow = std::to_string(number);
  return std::u16string(narrow.begin(), narrow.end());
}

// The text up to the first null unit, or the whole buffer when there is none. It is used to
// compare REG_SZ values read back from the store or the printer data.
std::u16string TextOf(const std::vector<BYTE>& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (!c) break;
    text.push_back(c);
  }
  return text;
}

// One machine and printer for the tests of a suite; each test starts from an empty store and without
// the values the appliers write to the printer data.
class DeviceListsTest : public ::testing::Test {
 protected:
  // Runs once before all tests of the suite. An install failure is kept in installError_ so that
  // every SetUp fails with the reason instead of crashing on a missing printer.
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine();
    installed_ = qxtest::InstallPrinter(kListsPrinter, qxtest::PrinterModel::LargeFormat, &installError_);
    CTabData store;
    // This runs only after a successful install; SetUp later reads QXRestrictedUserGuid from the
    // QXPresetRoot key to locate the store.
    if (installed_) store.EnsureUserStoreGuid(kListsPrinter);
  }
  // Runs after the last test, so the machine outlives every per-test printer handle.
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(installed_) << installError_;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kListsPrinter), &printer_, &defaults));
    // The buffer holds 260 units and starts zeroed. Passing sizeof guid - 2 (518 of 520 bytes)
    // keeps the last unit zero, so the GUID text stays terminated even at full length.
    WCHAR guid[260] = {};
    DWORD type = 0, size = 0;
    ASSERT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type,
                                reinterpret_cast<LPBYTE>(guid), sizeof guid - 2, &size),
              DWORD(ERROR_SUCCESS));
    // The store lives under HKEY_CURRENT_USER at Software\Corvane\<guid>\QXBIDIInfo; Seed and
    // Stored both use this path.
    storeKey_ = std::u16string(u"Software\\Corvane\\") + guid + u"\\QXBIDIInfo";
    // Removing the whole tree gives every test an empty store, whatever a previous test seeded.
    CTabData::DeleteUserKeyTree(storeKey_.c_str());
    // These printer-data values are deleted so that a test sees only what its own applier calls
    // write, not leftovers from other tests.
    for (const char16_t* name : {u"InputSlot", u"QXMInputSlotHCIMap", u"QXTrayCount", u"UserDefinedMedia",
                                 u"OutputBinNames", u"NotifyDate"}) {
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(name));
    }
    // Covers rolls 1 to 3 with four parts each, twelve names such as Roll2CustomWidth.
    for (int roll = 1; roll <= 3; ++roll) {
      for (const char16_t* part : {u"Name", u"Type", u"Width", u"CustomWidth"}) {
        std::u16string name = u"Roll" + ListNumber(roll) + part;
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()));
      }
    }
    // Builds the printer-properties tree; the query then shares the tree's parameter block, which
    // is why TearDown clears the pointer before the tree goes.
    tree_ = std::make_unique<CoreDriverTree>(printer_, OEMCUIP_PRNPROP);
    ASSERT_TRUE(tree_->Ok());
    query_.m_hPrinter = printer_;
    // lstrcpynW copies at most 255 units plus the terminator into the 256-unit name field.
    lstrcpynW(query_.m_printerName, kListsPrinter, 256);
    query_.m_param = tree_->Param();
  }
  // The query's pointers into the tree and the rules are cleared first, so the query never holds
  // pointers to objects being destroyed. The heap exists only when AddRollItems ran.
  void TearDown() override {
    query_.m_param = nullptr;
    query_.m_rules = nullptr;
    tree_.reset();
    if (heap_) HeapDestroy(heap_);
    if (printer_) ClosePrinter(printer_);
  }

  // ---- The store, as the session leaves it ----
  void Seed(const char16_t* name, DWORD type, const void* data, size_t size) {
    // The key is created on demand because SetUp deleted the store's tree. A failed ASSERT here
    // returns only from this helper, not from the calling test.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, storeKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void SeedText(const std::u16string& name, const std::u16string& text) {
    // The size includes the terminating null: "Card" is stored as 5 units, 10 bytes.
    Seed(name.c_str(), REG_SZ, text.c_str(), (text.size() + 1) * 2);
  }
  void SeedNumber(const std::u16string& name, DWORD value) { Seed(name.c_str(), REG_DWORD, &value, 4); }
  void SeedBytes(const std::u16string& name, const std::vector<BYTE>& bytes) {
    Seed(name.c_str(), REG_BINARY, bytes.data(), bytes.size());
  }
  // A stored value's bytes; `found` false when it is missing.
  std::vector<BYTE> Stored(const char16_t* name, bool* found = nullptr, DWORD* type = nullptr) {
    // Reads up to 4096 bytes. A missing key or value yields an empty vector with found false, and
    // the type is then left at 0.
    std::vector<BYTE> data(4096);
    DWORD size = static_cast<DWORD>(data.size()), kind = 0;
    HKEY key = nullptr;
    bool read = RegOpenKeyExW(HKEY_CURRENT_USER, storeKey_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS &&
                RegQueryValueExW(key, name, nullptr, &kind, data.data(), &size) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    // The vector is cut to the bytes actually returned, so a comparison against expected bytes
    // also checks the stored length.
    data.resize(read ? size : 0);
    if (found) *found = read;
    if (type) *type = kind;
    return data;
  }
  std::vector<BYTE> PrinterValue(const char16_t* name, bool* found = nullptr) {
    std::vector<BYTE> data(4096);
    DWORD type = 0, size = 0;
    // Like Stored but reads the printer data through the open printer handle; a value that cannot
    // be read gives an empty vector.
    bool read = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data.data(),
                                static_cast<DWORD>(data.size()), &size) == ERROR_SUCCESS;
    data.resize(read ? size : 0);
    if (found) *found = read;
    return data;
  }
  bool HasPrinterValue(const char16_t* name) {
    bool found = false;
    PrinterValue(name, &found);
    return found;
  }
  void SetPrinterText(const char16_t* name, DWORD type, const std::u16string& block) {
    // Writes exactly block.size() * 2 bytes, so a multi-string's terminators must be part of block
    // itself, as in u"Old\0\0" with length 5.
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(block.data())),
                              static_cast<DWORD>(block.size() * 2)),
              DWORD(ERROR_SUCCESS));
  }

  // ---- The roll items and a helper XML with roll nodes ----
  void AddRollItems() {
    // The heap is handed to the tree as its OEM heap before the items are prepared; TearDown
    // destroys it after the tree is reset.
    heap_ = HeapCreate(0, 0, 0);
    tree_->Param()->hOEMHeap = heap_;
    // Ten items are prepared: each of two rolls gets five consecutive items starting at index 0 or
    // 5 (group, name, type, width, custom width).
    tree_->PrepareOemItems(10);
    // The list order fixes the width selections the roll tests expect: 24 in. is 0, 33.11 in. is 1
    // and Custom is 2.
    WCHAR* widths[] = {const_cast<WCHAR*>(u"24 in."), const_cast<WCHAR*>(u"33.11 in."),
                       const_cast<WCHAR*>(u"Custom")};
    // Glossy Roll is selection 0 and Matte Roll is 1, which the roll test checks through the type
    // item's Sel.
    WCHAR* types[] = {const_cast<WCHAR*>(u"Glossy Roll"), const_cast<WCHAR*>(u"Matte Roll")};
    for (int roll = 1; roll <= 2; ++roll) {
      DWORD base = roll == 1 ? 0 : 5;
      WCHAR name[32];
      query_.AddRollGroupItem(base, roll == 1 ? 4922 : 4923, 0, nullptr);
      wsprintfW(name, u"Roll%dName", roll);
      // Each item is registered under the id GetRollItemId gives for its roll and part. RollItem
      // later finds it by the same id, and the value name is passed along with it.
      query_.AddRollEditItems(base + 1, 4924, 0, nullptr, CFeatureModel::GetRollItemId(roll, u"Name"), name, FALSE);
      wsprintfW(name, u"Roll%dType", roll);
      query_.AddRollComboItems(base + 2, 4925, 0, nullptr, types, 2, CFeatureModel::GetRollItemId(roll, u"Type"),
                               name);
      wsprintfW(name, u"Roll%dWidth", roll);
      query_.AddRollComboItems(base + 3, 4926, 0, nullptr, widths, 3, CFeatureModel::GetRollItemId(roll, u"Width"),
                               name);
      wsprintfW(name, u"Roll%dCustomWidth", roll);
      query_.AddRollEditItems(base + 4, 4983, 0, nullptr, CFeatureModel::GetRollItemId(roll, u"CustomWidth"), name,
                              TRUE);
    }
  }
  // Roll widths 24 and 33.11 inches and the custom width (-1); roll types 1 and 2; page widths of
  // 11 to 36 inches.
  void LoadRollRules() {
    std::u16string path = qxtest::WriteDriverSourceFile(u"lists-rolls.xml", R"(<?xml version="1.0"?>
<device><software><component><name>Tarvo</name><helper>
  <ZRNRollSheetData><MinJobPageWidth>11</MinJobPageWidth><MaxJobPageWidth>36</MaxJobPageWidth></ZRNRollSheetData>
  <ZRNDeviceSetting>
    <RollWidth>
      <Option><resource_id>140</resource_id><bidi_value>24</bidi_value></Option>
      <Option><resource_id>143</resource_id><bidi_value>33.11</bidi_value></Option>
      <Option><resource_id>5088</resource_id><bidi_value>-1</bidi_value></Option>
    </RollWidth>
    <RollType>
      <Option><resource_id>150</resource_id><bidi_value>1</bidi_value></Option>
      <Option><resource_id>151</resource_id><bidi_value>2</bidi_value></Option>
    </RollType>
  </ZRNDeviceSetting>
</helper></component></software></device>
)");
    // An empty path means the source file could not be written. Load must report 1 before the
    // query is given the rules; TearDown clears the pointer again.
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(rules_.Load(path.c_str()), 1);
    query_.m_rules = &rules_;
  }
  // Looks up the tree item by the same id AddRollItems used; the result is null when no such item
  // was added.
  POPTITEM RollItem(int roll, const char16_t* part) { return tree_->OemItem(CFeatureModel::GetRollItemId(roll, part)); }

  // The machine, the install result and its error are shared by every test of the suite, while the
  // fields below are rebuilt for each test.
  static inline platform::testing::TempMachine* machine_ = nullptr;
  static inline bool installed_ = false;
  static inline std::string installError_;
  HANDLE printer_ = nullptr;
  std::u16string storeKey_;
  std::unique_ptr<CoreDriverTree> tree_;
  CHelperXmlRules rules_;
  CDeviceQuery query_;
  // Non-null only after AddRollItems, so TearDown destroys a heap only when a test made one.
  HANDLE heap_ = nullptr;
};

// ---- Input slots ----

struct InputSlotRow {
  const char* name;
  std::map<int, DWORD> inputTypes;              // prtInputType<n>; the others keep their placeholder 2
  std::map<int, std::u16string> phdModels;      // PHD<n>-MODEL of the devices of type 10
  // The expected entries of the InputSlot multi-string, in order.
  std::vector<std::u16string> slots;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const InputSlotRow& row, std::ostream* os) { *os << row.name; }

class InputSlotTest : public DeviceListsTest, public ::testing::WithParamInterface<InputSlotRow> {};

TEST_P(InputSlotTest, SlotsFromTheDeviceInputs) {
  const InputSlotRow& row = GetParam();
  // Phase 0 of both appliers lays the placeholders, which the phase-1 call of ApplyTrayCapacities
  // later reads back as the device's answers.
  query_.ApplyInputModels(0);
  query_.ApplyTrayCapacities(0);
  // PHD1 to PHD6 all start as type 2, so only the devices a row names below count as type 10.
  for (int n = 1; n <= 6; ++n) SeedNumber(u"PHD" + ListNumber(n) + u"-TYPE", 2);
  for (const auto& [n, type] : row.inputTypes) SeedNumber(u"prtInputType" + ListNumber(n), type);
  for (const auto& [n, model] : row.phdModels) {
    std::u16string phd = u"PHD" + ListNumber(n);
    SeedNumber(phd + u"-TYPE", 10);
    SeedText(phd + u"-MODEL", model);
  }
  // In the first row, after the leading Auto, input 1 of type 5 is expected as ManualFeed, the two
  // type-4 inputs as Tray1 and Tray2, and the single type-10 device as TrayExt1.
  query_.ApplyTrayCapacities(1);
  EXPECT_EQ(SplitMultiSz(PrinterValue(u"InputSlot")), row.slots);
  EXPECT_TRUE(HasPrinterValue(u"QXTrayCount")) << "the tray table is published again";
}

// Each row's name becomes the test's name; rows differ only in input types, external devices and
// the expected slots.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InputSlotTest,
    ::testing::Values(
        InputSlotRow{"ExternalTrayTakesTheLastInput",
                     {{1, 5}, {2, 4}, {3, 4}},
                     {{2, u"Stacker 500"}},
                     {u"Auto", u"ManualFeed", u"Tray1", u"Tray2", u"TrayExt1"}},
        InputSlotRow{"EnvelopeFeederWithoutInputOne", {{2, 4}, {3, 4}, {4, 4}}, {}, {u"Auto", u"Tray2", u"Tray3", u"EnvFeed"}},
        InputSlotRow{"EnvelopeDeviceIsTheFeeder",
                     {{1, 5}, {2, 3}, {4, 4}},
                     {{1, u"Envelope Feeder"}},
                     {u"Auto", u"ManualFeed", u"Tray1", u"Tray2", u"EnvFeed"}},
        InputSlotRow{"EnvelopeDeviceWithoutTheFeederIsExternal",
                     {{2, 3}, {3, 3}},
                     {{1, u"envelope feeder"}},
                     {u"Auto", u"Tray2", u"TrayExt1"}},
        InputSlotRow{"OtherInputTypesDoNotCount", {{1, 2}, {2, 6}, {3, 1}}, {{1, u"Stacker"}}, {u"Auto"}},
        InputSlotRow{"MoreExternalTraysThanInputs",
                     {{2, 3}},
                     {{1, u"A"}, {2, u"B"}, {3, u"C"}},
                     {u"Auto", u"TrayExt1", u"TrayExt2", u"TrayExt3"}}),
    [](const ::testing::TestParamInfo<InputSlotRow>& info) { return std::string(info.param.name); });

// Display names: a last word 0 to 10 gives that tray's status text (which may be longer than the
// device's name), a last word that is no number gives that of tray 0, a name without a blank stays.
TEST_F(DeviceListsTest, TrayNamesThroughTheStatusTexts) {
  query_.ApplyInputModels(0);
  // The stale map is 5 characters plus two terminators (7 units); the test expects it to be
  // replaced, not extended.
  SetPrinterText(u"QXMInputSlotHCIMap", REG_MULTI_SZ, std::u16string(u"Stale\0\0", 7));
  const struct {
    int n;
    DWORD type;
    std::u16string name, description;
  } inputs[] = {
      {1, 5, u" ", u" "},                       // manual feed without a name
      {2, 4, u"Lower Drawer 3", u" "},          // tray 3's text
      {3, 4, u"Big Drawer", u" "},              // tray 0's text
      {5, 3, u"Cassette", u" "},                // no blank
      {6, 3, u" ", u" "},                       // "Tray 6", then tray 6's text
      {7, 3, u"", u"Side Bin 12"},              // the description; 12 is no tray number
      {8, 3, std::u16string(300, u'x'), u" "},  // cut to its slot
  };
  // Input 4 is not seeded, so it adds no entry; the seven seeded inputs plus the leading entry
  // make eight expected names.
  for (const auto& input : inputs) {
    std::u16string n = ListNumber(input.n);
    SeedNumber(u"prtInputType" + n, input.type);
    SeedText(u"prtInputName" + n, input.name);
    SeedText(u"prtInputDescription" + n, input.description);
  }
  // Unlike the other appliers this one takes no phase argument and reads the answers directly.
  query_.ApplyInputTrays();
  // Traced: first the automatic entry, then input 1's blank name becomes Manual Feed. "Lower
  // Drawer 3" ends in 3, giving tray 3's text, and "Big Drawer" gives tray 0's. "Cassette" has no
  // blank and stays. Input 6's blank name becomes "Tray 6". Input 7's empty name falls back to its
  // description. The 300 x's are cut to 255.
  std::vector<std::u16string> expected{u"Automatically Select",
                                       u"Manual Feed",
                                       u"Tray 3 (500-sheet cassette)",
                                       u"Automatically Select",
                                       u"Cassette",
                                       u"Tray 6",
                                       u"Side Bin 12",
                                       std::u16string(255, u'x')};
  EXPECT_EQ(SplitMultiSz(PrinterValue(u"QXMInputSlotHCIMap")), expected);
  // The module holding the status texts must be released once the names are built.
  EXPECT_EQ(query_.StringModule(), nullptr) << "the status text module is unloaded";
}

TEST_F(DeviceListsTest, InputModelsAndCapacities) {
  query_.ApplyInputModels(0);
  query_.ApplyTrayCapacities(0);
  SeedText(u"prtInputModel2", u"Cassette 500");
  SeedText(u"prtInputModel3", std::u16string(400, u'm'));
  SeedNumber(u"prtInputMaxCapacity2", 500);
  SeedNumber(u"prtInputMaxCapacity3", 32);  // the text " " read as a number
  query_.ApplyInputModels(1);
  query_.ApplyTrayCapacities(1);
  // Slot 0 of the lists holds input 1, so indices run one below the input numbers.
  ASSERT_NE(query_.m_inputModels[0], nullptr);
  EXPECT_EQ(std::u16string(query_.m_inputModels[0]), u" ") << "an unanswered model keeps its placeholder";
  ASSERT_NE(query_.m_inputModels[1], nullptr);
  EXPECT_EQ(std::u16string(query_.m_inputModels[1]), u"Cassette 500");
  ASSERT_NE(query_.m_inputModels[2], nullptr);
  // A 400-character model answer is cut to 255 characters.
  EXPECT_EQ(std::u16string(query_.m_inputModels[2]), std::u16string(255, u'm'));
  EXPECT_EQ(query_.m_inputCapacities[0], 0u);
  EXPECT_EQ(query_.m_inputCapacities[1], 500u);
  // A capacity of 32 is expected to be treated like the placeholder and reported as 0, the same as
  // the unanswered capacity of input 1.
  EXPECT_EQ(query_.m_inputCapacities[2], 0u);
  // Releases the model strings the phase-1 call allocated once the checks are done.
  query_.FreeDeviceLists();
}

// The placeholder sides give each value the type its answer is decoded against.
TEST_F(DeviceListsTest, PlaceholdersAskForTheValues) {
  // Only the phase-0 placeholders are written here; the rows list each placeholder's exact bytes
  // and registry type.
  query_.ApplyInputModels(0);
  query_.ApplyTrayCapacities(0);
  query_.ApplyMediaNames(0);
  query_.ApplyOutputBinNames(0);
  query_.ApplyTrayMedia();
  const struct {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  } rows[] = {
      {u"prtInputModel15", REG_SZ, {' ', 0, 0, 0}},
      {u"prtInputType1", REG_DWORD, {2, 0, 0, 0}},
      {u"prtInputDescription7", REG_SZ, {' ', 0, 0, 0}},
      {u"prtInputMaxCapacity15", REG_DWORD, {0x00, 0x19, 0, 0}},
      {u"MEDIA26-NAME", REG_SZ, {0, 0}},
      {u"MEDIA-NAMES-AVAILABLE", REG_BINARY, {0}},
      {u"prtOutputName14", REG_SZ, {' ', 0, 0, 0}},
      {u"TRAY3-MEDIA-VENDOR", REG_SZ, {0, 0}},
      {u"TRAY3-CUSTOM-MEDIA-WIDTH", REG_DWORD, {0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    bool found = false;
    DWORD type = 0;
    // The label narrows each unit to a char, which is exact for these ASCII value names.
    EXPECT_EQ(Stored(row.name, &found, &type), row.bytes) << std::string(row.name, row.name + lstrlenW(row.name));
    EXPECT_EQ(type, row.type);
  }
  // found starts true so the check proves Stored reset it: output names stop at prtOutputName14
  // while input values go on to 15.
  bool found = true;
  Stored(u"prtOutputName15", &found);
  EXPECT_FALSE(found);
}

// ---- Media and output-bin names ----

struct MediaNamesRow {
  const char* name;
  // The text selected for QXMediaPMLRange, such as "13-26"; it bounds which MEDIA<e>-NAME values
  // are read.
  const char* range;  // the option of QXMediaPMLRange
  // Seeded as REG_BINARY under MEDIA-NAMES-AVAILABLE.
  std::vector<BYTE> available;
  std::map<int, std::u16string> names;  // MEDIA<e>-NAME; the others keep the empty placeholder
  std::vector<std::u16string> kept;     // none: the printer-data value is deleted
};

void PrintTo(const MediaNamesRow& row, std::ostream* os) { *os << row.name; }

class MediaNamesTest : public DeviceListsTest, public ::testing::WithParamInterface<MediaNamesRow> {};

TEST_P(MediaNamesTest, UserDefinedMedia) {
  const MediaNamesRow& row = GetParam();
  // The range selection must be in place before phase 0, since the placeholders and the read names
  // follow it.
  ASSERT_TRUE(tree_->Select("QXMediaPMLRange", row.range));
  query_.ApplyMediaNames(0);
  SeedBytes(u"MEDIA-NAMES-AVAILABLE", row.available);
  for (const auto& [e, name] : row.names) SeedText(u"MEDIA" + ListNumber(e) + u"-NAME", name);
  // An old printer-data list is set so the test can see it replaced by the new list or deleted.
  SetPrinterText(u"UserDefinedMedia", REG_MULTI_SZ, std::u16string(u"Old\0\0", 5));
  query_.ApplyMediaNames(1);
  bool stored = false;
  DWORD type = 0;
  std::vector<BYTE> list = Stored(u"UserDefinedMedia", &stored, &type);
  if (row.kept.empty()) {
    EXPECT_FALSE(stored);
    EXPECT_FALSE(HasPrinterValue(u"UserDefinedMedia"));
    return;
  }
  ASSERT_TRUE(stored);
  EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
  EXPECT_EQ(SplitMultiSz(list), row.kept);
  // Each name takes its characters plus a terminator and the list one more: {"Card", "Vellum"} is
  // 1 + 5 + 7 = 13 units, 26 bytes.
  size_t units = 1;
  for (const auto& name : row.kept) units += name.size() + 1;
  EXPECT_EQ(list.size(), units * 2) << "the names and one closing terminator";
}

std::map<int, std::u16string> ManyMediaNames() {
  std::map<int, std::u16string> names;
  // Fourteen names for media 13 to 26, each 70 copies of one letter from 'a' to 'n'.
  for (int e = 13; e <= 26; ++e) names[e] = std::u16string(70, char16_t(u'a' + e - 13));
  return names;
}

std::vector<std::u16string> TwelveCutNames() {
  std::vector<std::u16string> names;
  // The expected result: only the first twelve names (letters 'a' to 'l'), each cut to 63
  // characters.
  for (int e = 13; e < 25; ++e) names.push_back(std::u16string(63, char16_t(u'a' + e - 13)));
  return names;
}

// Empty set {0}: Card and Vellum kept, the blank name for 16 dropped. {0x00, 0x01} keeps neither
// name, so the list is deleted. {0x00, 0x00, 0x40, 0x00} keeps only Vellum (media 15). A five-byte
// value acts like no bit set. Range "20-15" keeps media 15 and 20 but not 13.
INSTANTIATE_TEST_SUITE_P(
    BitSets, MediaNamesTest,
    ::testing::Values(
        MediaNamesRow{"EmptyBitSetKeepsEveryAnsweredName", "13-26", {0}, {{13, u"Card"}, {15, u"Vellum"}, {16, u" "}},
                      {u"Card", u"Vellum"}},
        MediaNamesRow{"BitZeroIsMediaOne", "13-26", {0x00, 0x01}, {{13, u"Card"}, {15, u"Vellum"}}, {}},
        MediaNamesRow{"BitsChooseTheNames", "13-26", {0x00, 0x00, 0x40, 0x00}, {{13, u"Card"}, {15, u"Vellum"}},
                      {u"Vellum"}},
        MediaNamesRow{"FiveBytesAreNoBitSet", "13-26", {0, 0, 0, 0x40, 0}, {{13, u"Card"}, {15, u"Vellum"}},
                      {u"Card", u"Vellum"}},
        MediaNamesRow{"ReversedRange", "20-15", {0}, {{13, u"Card"}, {15, u"Vellum"}, {20, u"Canvas"}},
                      {u"Vellum", u"Canvas"}},
        MediaNamesRow{"TwelveNamesOf63Characters", "13-26", {0}, ManyMediaNames(), TwelveCutNames()}),
    [](const ::testing::TestParamInfo<MediaNamesRow>& info) { return std::string(info.param.name); });

struct OutputBinsRow {
  const char* name;
  const char* accessory;
  std::map<int, std::u16string> names;     // prtOutputName<f>; the range is 2 to 5
  // False when the applier must leave both the stored list and the printer-data value as they
  // were.
  bool written;
  std::vector<std::u16string> kept;
};

void PrintTo(const OutputBinsRow& row, std::ostream* os) { *os << row.name; }

class OutputBinNamesTest : public DeviceListsTest, public ::testing::WithParamInterface<OutputBinsRow> {};

TEST_P(OutputBinNamesTest, OnlyForAMailbox) {
  const OutputBinsRow& row = GetParam();
  // The accessory selection decides whether the applier touches the list at all.
  ASSERT_TRUE(tree_->Select("AccessoryOutputBins", row.accessory));
  query_.ApplyOutputBinNames(0);
  for (const auto& [f, name] : row.names) SeedText(u"prtOutputName" + ListNumber(f), name);
  std::u16string old(u"Old\0\0", 5);
  Seed(u"OutputBinNames", REG_MULTI_SZ, old.data(), old.size() * 2);
  // The same five-unit "Old" list goes into the store and the printer data, so an untouched list
  // can be recognised in both.
  SetPrinterText(u"OutputBinNames", REG_MULTI_SZ, old);
  query_.ApplyOutputBinNames(1);
  bool stored = false;
  std::vector<std::u16string> list = SplitMultiSz(Stored(u"OutputBinNames", &stored));
  if (!row.written) {
    EXPECT_EQ(list, std::vector<std::u16string>{u"Old"});
    EXPECT_TRUE(HasPrinterValue(u"OutputBinNames"));
    return;
  }
  if (row.kept.empty()) {
    EXPECT_FALSE(HasPrinterValue(u"OutputBinNames"));
  } else {
    EXPECT_EQ(list, row.kept);
  }
}

// With names for bins 1 to 6, only 2, 4 and 5 fall in the range and are answered. The long name is
// cut to 17 characters, "A very long outpu". A mailbox with no names deletes the printer value,
// and "NONE" leaves everything.
INSTANTIATE_TEST_SUITE_P(
    Accessories, OutputBinNamesTest,
    ::testing::Values(
        OutputBinsRow{"MailboxNamesInTheRangeCut",
                      "MailboxUnitB",
                      {{1, u"Top"}, {2, u"Bin Two"}, {4, u"A very long output bin name"}, {5, u"Five"}, {6, u"Six"}},
                      true,
                      {u"Bin Two", u"A very long outpu", u"Five"}},
        OutputBinsRow{"MailboxWithoutNames", "MailboxUnitB", {}, true, {}},
        OutputBinsRow{"NoMailboxLeavesTheList", "NONE", {{2, u"Bin Two"}}, false, {}}),
    [](const ::testing::TestParamInfo<OutputBinsRow>& info) { return std::string(info.param.name); });

// The change stamp around a new answer: the same names in another case are no change.
TEST_F(DeviceListsTest, NotifyDateOnlyForOtherNames) {
  const struct {
    std::u16string answer;
    bool stamped;
  } rows[] = {{u"card stock", false}, {u"Vellum", true}};
  for (const auto& row : rows) {
    // Each row starts again from the placeholders and the pair Card Stock and Canvas, so the rows
    // do not depend on each other.
    query_.ApplyMediaNames(0);
    SeedText(u"MEDIA13-NAME", u"Card Stock");
    SeedText(u"MEDIA14-NAME", u"Canvas");
    query_.ApplyMediaNames(1);
    // The stamp is deleted after the first list is written, so only StampMediaNotifyDate can bring
    // it back.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"NotifyDate"));
    WCHAR *oldList = nullptr, *newList = nullptr;
    DWORD oldCount = 0, newCount = 0;
    // The lists are returned in buffers the caller releases with LocalFree, as done after the
    // stamp.
    ASSERT_TRUE(query_.ReadUserDefinedMedia(printer_, &oldList, &oldCount));
    SeedText(u"MEDIA13-NAME", row.answer);
    query_.ApplyMediaNames(1);
    ASSERT_TRUE(query_.ReadUserDefinedMedia(printer_, &newList, &newCount));
    EXPECT_EQ(oldCount, 2u);
    EXPECT_EQ(newCount, 2u);
    query_.StampMediaNotifyDate(oldList, newList, oldCount, newCount);
    LocalFree(oldList);
    LocalFree(newList);
    EXPECT_EQ(HasPrinterValue(u"NotifyDate"), row.stamped) << std::string(row.answer.begin(), row.answer.end());
  }
}

// ---- Rolls ----

struct RollRow {
  const char* name;
  DWORD loaded;  // TRAY1-MEDIA-SIZE-LOADED
  DWORD type;
  // Widths are compared against the rule options after dividing by 720: 23832 is 33.1 inches,
  // 17280 is 24, 25000 is about 34.72 and 30000 about 41.67.
  DWORD width;   // 1/720 inch
  // Expected values (null: not written); the width item's selection and whether the custom width
  // can be typed.
  const char16_t* rollName;
  const char16_t* rollType;
  const char16_t* rollWidth;
  const char16_t* customWidth;
  LONG widthSel;
  bool customEnabled;
};

void PrintTo(const RollRow& row, std::ostream* os) { *os << row.name; }

class RollMediaTest : public DeviceListsTest, public ::testing::WithParamInterface<RollRow> {};

TEST_P(RollMediaTest, ValuesAndItems) {
  const RollRow& row = GetParam();
  // Items and rules come first, then ApplyTrayMedia lays the tray placeholders before the device
  // answers for tray 1 are seeded.
  AddRollItems();
  LoadRollRules();
  query_.ApplyTrayMedia();
  SeedNumber(u"TRAY1-MEDIA-SIZE-LOADED", row.loaded);
  SeedText(u"TRAY1-MEDIA-VENDOR", u"Acme");
  SeedText(u"TRAY1-MEDIA-NAME", u"Satin 200");
  SeedNumber(u"TRAY1-MEDIA-TYPE", row.type);
  SeedNumber(u"TRAY1-CUSTOM-MEDIA-WIDTH", row.width);
  SeedNumber(u"TRAY2-MEDIA-SIZE-LOADED", 7);  // neither loaded nor empty: left alone
  query_.ApplyRolls();
  const struct {
    const char16_t* value;
    const char16_t* expected;
  } values[] = {{u"Roll1Name", row.rollName},
                {u"Roll1Type", row.rollType},
                {u"Roll1Width", row.rollWidth},
                {u"Roll1CustomWidth", row.customWidth},
                {u"Roll2Name", nullptr}};
  for (const auto& value : values) {
    bool stored = false, printerData = false;
    std::u16string inStore = TextOf(Stored(value.value, &stored));
    std::u16string inPrinter = TextOf(PrinterValue(value.value, &printerData));
    std::string label(value.value, value.value + lstrlenW(value.value));
    // Each Roll1 value must appear both in the store and in the printer data, or in neither when
    // no value is expected.
    EXPECT_EQ(stored, value.expected != nullptr) << label;
    EXPECT_EQ(printerData, value.expected != nullptr) << label;
    if (!value.expected) continue;
    EXPECT_EQ(inStore, value.expected) << label;
    EXPECT_EQ(inPrinter, value.expected) << label;
  }
  POPTITEM name = RollItem(1, u"Name");
  POPTITEM type = RollItem(1, u"Type");
  POPTITEM width = RollItem(1, u"Width");
  POPTITEM custom = RollItem(1, u"CustomWidth");
  ASSERT_TRUE(name && type && width && custom);
  EXPECT_EQ(std::u16string(name->pSel), row.rollName);
  // Matte Roll is expected as selection 1, and every other type, Unknown included, as 0.
  EXPECT_EQ(type->Sel, _wcsicmp(row.rollType, u"Matte Roll") == 0 ? 1 : 0);
  EXPECT_EQ(width->Sel, row.widthSel);
  EXPECT_EQ(std::u16string(custom->pSel), row.customWidth);
  EXPECT_EQ((custom->Flags & OPTIF_DISABLED) == 0, row.customEnabled);
  EXPECT_EQ(std::u16string(RollItem(2, u"Name")->pSel), u"Unknown") << "roll 2 keeps what the tree showed";
}

// 33.1 inches matches the 33.11 option (selection 1), and 24 matches 24 in. A width matching no
// option becomes Custom with its inches typed in; past the 36-inch page limit it stays at 36.00.
// Type 9 is not in the rule list and reads Unknown. A load state of 0 still writes Unknown values.
INSTANTIATE_TEST_SUITE_P(
    Rolls, RollMediaTest,
    ::testing::Values(
        RollRow{"StandardWidth", 32766, 2, 23832, u"Acme Satin 200", u"Matte Roll", u"33.11 in.", u"Unknown", 1, false},
        RollRow{"CustomWidth", 32766, 1, 25000, u"Acme Satin 200", u"Glossy Roll", u"Custom", u"34.72", 2, true},
        RollRow{"CustomWidthBeyondTheRollLimit", 32766, 1, 30000, u"Acme Satin 200", u"Glossy Roll", u"Custom",
                u"36.00", 2, true},
        RollRow{"TypeTheDeviceDoesNotList", 32766, 9, 17280, u"Acme Satin 200", u"Unknown", u"24 in.", u"Unknown", 0,
                false},
        RollRow{"NothingLoaded", 0, 2, 23832, u"Unknown", u"Unknown", u"Unknown", u"Unknown", 0, false}),
    [](const ::testing::TestParamInfo<RollRow>& info) { return std::string(info.param.name); });

// A device's vendor and media names together are cut to the roll's name slot.
TEST_F(DeviceListsTest, RollNameCutToItsSlot) {
  // No rules are loaded here, so only the name is checked.
  AddRollItems();
  query_.ApplyTrayMedia();
  SeedNumber(u"TRAY1-MEDIA-SIZE-LOADED", 32766);
  SeedText(u"TRAY1-MEDIA-VENDOR", std::u16string(200, u'v'));
  SeedText(u"TRAY1-MEDIA-NAME", std::u16string(200, u'n'));
  query_.ApplyRolls();
  // 200 vendor characters, one blank and 54 name characters make the 255 characters the name slot
  // holds.
  std::u16string expected = std::u16string(200, u'v') + u" " + std::u16string(54, u'n');
  EXPECT_EQ(TextOf(Stored(u"Roll1Name")), expected);
  EXPECT_EQ(TextOf(PrinterValue(u"Roll1Name")), expected);
  EXPECT_EQ(std::u16string(RollItem(1, u"Name")->pSel), expected);
}

// InstalledRolls follows the three trays; then every roll the option counts is read.
TEST_F(DeviceListsTest, InstalledRollsFromTheTrays) {
  const struct {
    std::vector<BYTE> installed[3];
    const char* option;
  } rows[] = {{{{2}, {2}, {2, 0, 0, 0}}, "BOTH"}, {{{2}, {2}, {1}}, "ROLL1"}, {{{2}, {2}, {}}, "ROLL1"}};
  for (const auto& row : rows) {
    // The option is reset to NONE in every row, so each expected setting comes from
    // UpdateRollMedia alone.
    ASSERT_TRUE(tree_->Select("InstalledRolls", "NONE"));
    query_.ApplyTrayMedia();
    for (int n = 0; n < 3; ++n) {
      std::u16string value = u"TRAY" + ListNumber(n + 1) + u"-INSTALLED";
      // An empty entry means the value is deleted, not stored empty. Trays 1 and 2 are seeded
      // before tray 3, so the key always exists when it is opened here.
      if (row.installed[n].empty()) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, storeKey_.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        RegDeleteValueW(key, value.c_str());
        RegCloseKey(key);
      } else {
        SeedBytes(value, row.installed[n]);
      }
    }
    // Tray 3 is seeded as not loaded and its old name removed, so the Unknown read back afterwards
    // was written by this update.
    SeedNumber(u"TRAY3-MEDIA-SIZE-LOADED", 0);
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"Roll3Name"));
    EXPECT_TRUE(query_.UpdateRollMedia());
    EXPECT_EQ(tree_->Setting("InstalledRolls"), row.option);
    EXPECT_EQ(TextOf(PrinterValue(u"Roll3Name")), u"Unknown") << "three rolls unless the option says two";
  }
}

}  // namespace
