// The roll paper of the large-format printer: the ten roll items in the OEM item array of the Device
// Settings tree, the custom widths checked against the helper XML's roll limits and stored twice,
// and the real roll width given to the private devmode and the page preview.
#include <cstring>
#include <string>
#include <vector>

#include "CHelperXmlRules.h"
#include "CPagePreview.h"
#include "FeatureModelTestSupport.h"
#include "PrivateDevmode.h"

namespace {

using qxtest::PrinterModel;

class RollsTest : public FeatureModelFixture {
 protected:
  void SetUp() override {
    Install(PrinterModel::LargeFormat);
    ASSERT_TRUE(model_ == nullptr);
    CTabData store;
    store.EnsureUserStoreGuid(u"Printer");
  }
  void TearDown() override {
    FeatureModelFixture::TearDown();
    if (heap_) HeapDestroy(heap_);
  }
  // The Device Settings tree with an OEM item array of ten items and an OEM heap.
  void OpenWithRollItems() {
    Open(OEMCUIP_PRNPROP);
    heap_ = HeapCreate(0, 0, 0);
    tree_->Param()->hOEMHeap = heap_;
    oemItems_.assign(10, OPTITEM{});
    tree_->Param()->pOEMOptItems = oemItems_.data();
    tree_->Param()->cOEMOptItems = 10;
    WCHAR* widths[] = {const_cast<WCHAR*>(u"24 in."), const_cast<WCHAR*>(u"36.5 in."), const_cast<WCHAR*>(u"Custom")};
    WCHAR* types[] = {const_cast<WCHAR*>(u"Glossy Roll"), const_cast<WCHAR*>(u"Matte Roll")};
    for (int roll = 1; roll <= 2; ++roll) {
      DWORD base = roll == 1 ? 0 : 5;
      WCHAR name[32];
      model_->AddRollGroupItem(base, roll == 1 ? 4922 : 4923, 0, &oiExt_);
      wsprintfW(name, u"Roll%dName", roll);
      model_->AddRollEditItems(base + 1, 4924, 0, &oiExt_, CFeatureModel::GetRollItemId(roll, u"Name"), name, FALSE);
      wsprintfW(name, u"Roll%dType", roll);
      model_->AddRollComboItems(base + 2, 4925, 0, &oiExt_, types, 2, CFeatureModel::GetRollItemId(roll, u"Type"),
                                name);
      wsprintfW(name, u"Roll%dWidth", roll);
      model_->AddRollComboItems(base + 3, 4926, 0, &oiExt_, widths, 3, CFeatureModel::GetRollItemId(roll, u"Width"),
                                name);
      wsprintfW(name, u"Roll%dCustomWidth", roll);
      model_->AddRollEditItems(base + 4, 4983, 0, &oiExt_, CFeatureModel::GetRollItemId(roll, u"CustomWidth"), name,
                               TRUE);
    }
  }
  void Store(const char16_t* name, const std::u16string& value) {
    CTabData store;
    ASSERT_TRUE(store.WriteUserSetting(printer_, TRUE, u"QXBIDIInfo", name, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * 2), REG_SZ));
  }
  std::u16string Stored(const char16_t* name) {
    CTabData store;
    BYTE* data = nullptr;
    DWORD size = 0;
    std::u16string value;
    if (store.ReadUserSetting(printer_, u"QXBIDIInfo", name, &data, &size) && data) {
      value.assign(reinterpret_cast<const char16_t*>(data), size / 2);
      while (!value.empty() && value.back() == 0) value.pop_back();
    }
    LocalFree(data);
    return value;
  }
  std::u16string PrinterText(const char16_t* name) {
    auto data = PrinterData(name);
    std::u16string value(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
    while (!value.empty() && value.back() == 0) value.pop_back();
    return value;
  }
  bool LoadRules() {
    WCHAR* path = nullptr;
    if (!model_->GetDriverFilePath(printer_, &path, u"qxlarge.xml")) return false;
    bool loaded = rules_.Load(path) == 1;
    LocalFree(path);
    return loaded;
  }
  // Rewrites one roll-width option of the printer's helper XML to another width.
  void ListWidthAs(const char16_t* option, const std::string& width) {
    WCHAR* path = nullptr;
    ASSERT_TRUE(model_->GetDriverFilePath(printer_, &path, u"qxlarge.xml"));
    std::u16string file = path;
    LocalFree(path);
    HANDLE f = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::string text(GetFileSize(f, nullptr), '\0');
    DWORD n = 0;
    ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
    std::string from(option, option + std::char_traits<char16_t>::length(option));
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "<bidi_value>" + width + "</bidi_value>");
    f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
  }
  OPTITEM& Oem(int index) { return oemItems_[static_cast<size_t>(index)]; }

  HANDLE heap_ = nullptr;
  std::vector<OPTITEM> oemItems_;
  OIEXT oiExt_{sizeof(OIEXT), 0, nullptr, nullptr, {}};
  CHelperXmlRules rules_;
};

TEST_F(RollsTest, ItemIds) {
  const struct {
    int roll;
    const char16_t* attribute;
    BYTE id;
  } rows[] = {{1, u"CustomWidth", 105}, {2, u"customwidth", 106}, {1, u"Width", 107}, {2, u"Width", 108},
              {1, u"Name", 109},        {2, u"NAME", 110},        {1, u"Type", 111},  {2, u"Type", 112},
              {3, u"Width", 255},       {0, u"Name", 255},        {1, u"Color", 255}};
  for (const auto& row : rows) {
    EXPECT_EQ(CFeatureModel::GetRollItemId(row.roll, row.attribute), row.id) << row.roll;
    EXPECT_EQ(CFeatureModel::GetRollValueName(row.roll, row.attribute), row.id) << row.roll;
  }
}

// The ten items over the stored device values; a stored name longer than the edit buffer is cut.
TEST_F(RollsTest, TenItemsFromTheDeviceValues) {
  Store(u"Roll1Name", std::u16string(300, u'n'));
  Store(u"Roll1Type", u"matte roll");
  Store(u"Roll1Width", u"36.5 in.");
  Store(u"Roll1CustomWidth", u"Unknown");
  Store(u"Roll2Width", u"Custom");
  Store(u"Roll2CustomWidth", u"30.00");
  OpenWithRollItems();
  EXPECT_EQ(Oem(0).Level, 2);
  EXPECT_EQ(Text(Oem(0).pName), u"Paper Loaded on Roll 1");
  EXPECT_EQ(Text(Oem(5).pName), u"Paper Loaded on Roll 2");
  EXPECT_EQ(Oem(0).pOptType, nullptr);
  EXPECT_NE(Oem(0).Flags & OPTIF_HAS_POIEXT, 0u);
  // Roll 1: the name cut at 255 characters, the stored type and width selected.
  EXPECT_EQ(Oem(1).DMPubID, 109);
  EXPECT_EQ(std::u16string(Oem(1).pSel), std::u16string(255, u'n'));
  EXPECT_EQ(HeapSize(heap_, 0, Oem(1).pSel), 512u);
  EXPECT_EQ(Oem(1).pOptType->Type, TVOT_EDITBOX);
  EXPECT_EQ(Oem(1).pOptType->pOptParam[1].IconID, 256u);
  EXPECT_EQ(Oem(2).Sel, 1);
  EXPECT_EQ(Oem(3).Sel, 1);
  EXPECT_EQ(Oem(3).pOptType->Type, TVOT_COMBOBOX);
  EXPECT_EQ(Text(Oem(3).pOptType->pOptParam[2].pData), u"Custom");
  // No units after an "Unknown" custom width, "inches" after a real one.
  EXPECT_EQ(Oem(4).pOptType->pOptParam[0].pData, nullptr);
  EXPECT_NE(Oem(4).Flags & OPTIF_DISABLED, 0u);
  EXPECT_EQ(Text(Oem(9).pOptType->pOptParam[0].pData), u"inches");
  EXPECT_EQ(std::u16string(Oem(9).pSel), u"30.00");
  // Roll 2 without a stored name or type: "Unknown" and the first type.
  EXPECT_EQ(std::u16string(Oem(6).pSel), u"Unknown");
  EXPECT_EQ(Oem(7).Sel, 0);
  EXPECT_EQ(Oem(8).Sel, 2);
  EXPECT_EQ(Text(Oem(1).pName), u"Name");
  EXPECT_EQ(Oem(1).Level, 3);
  EXPECT_NE(Oem(1).Flags & OPTIF_CALLBACK, 0u);
}

struct CustomWidthRow {
  const char* name;
  const char16_t* typed;
  bool limits;  // the helper XML (11 to 36 in.) is loaded
  const char16_t* edit;    // the edit box afterwards
  const char16_t* stored;
  bool changed;
};

class CustomWidthTest : public RollsTest, public ::testing::WithParamInterface<CustomWidthRow> {};

// Roll 1 on "Custom": the typed width checked, stored for the user and in printer data.
TEST_P(CustomWidthTest, CheckedAndStored) {
  const CustomWidthRow& row = GetParam();
  OpenWithRollItems();
  if (row.limits) {
    ASSERT_TRUE(LoadRules());
  }
  Oem(3).Sel = 2;
  lstrcpynW(Oem(4).pSel, row.typed, 256);
  lstrcpynW(Oem(1).pSel, u"", 256);
  model_->ValidateRollCustomWidths(&rules_);
  EXPECT_EQ(std::u16string(Oem(4).pSel), row.edit);
  EXPECT_EQ((Oem(4).Flags & OPTIF_CHANGED) != 0, row.changed);
  model_->SaveRollSettings();
  EXPECT_EQ(Stored(u"Roll1CustomWidth"), row.stored);
  EXPECT_EQ(PrinterText(u"Roll1CustomWidth"), row.stored);
  EXPECT_EQ(Stored(u"Roll1Width"), u"Custom");
  EXPECT_EQ(Stored(u"Roll1Name"), u"Unknown") << "an empty name";
  EXPECT_EQ(Stored(u"Roll1Type"), u"Glossy Roll");
  // Roll 2 on a listed width: its custom width is "Unknown" whatever the edit box holds.
  EXPECT_EQ(Stored(u"Roll2Width"), u"24 in.");
  EXPECT_EQ(Stored(u"Roll2CustomWidth"), u"Unknown");
}

INSTANTIATE_TEST_SUITE_P(Widths, CustomWidthTest,
                         ::testing::Values(CustomWidthRow{"WithinTheLimits", u"12.5", true, u"12.5", u"12.5", false},
                                           CustomWidthRow{"NotANumber", u"abc", false, u"0.00", u"0.00", false},
                                           CustomWidthRow{"AboveTheMaximum", u"40", true, u"36.00", u"36.00", true},
                                           CustomWidthRow{"BelowTheMinimum", u"2", true, u"36.00", u"36.00", true},
                                           CustomWidthRow{"EmptyText", u"", false, u"", u"Unknown", false}),
                         [](const ::testing::TestParamInfo<CustomWidthRow>& info) {
                           return std::string(info.param.name);
                         });

struct RollWidthRow {
  const char* name;
  const char* source;
  const char16_t* width;   // the stored Roll<n>Width
  const char16_t* custom;  // the stored Roll<n>CustomWidth
  DWORD field;
  double shown;
  const char* listed = nullptr;  // the width the helper XML lists "44 in." with instead of 44.0
};

class RollWidthTest : public RollsTest, public ::testing::WithParamInterface<RollWidthRow> {};

TEST_P(RollWidthTest, IntoTheDevmodeAndThePreview) {
  const RollWidthRow& row = GetParam();
  Open(OEMCUIP_DOCPROP);
  if (row.listed) {
    ASSERT_NO_FATAL_FAILURE(ListWidthAs(u"<bidi_value>44.0</bidi_value>", row.listed));
  }
  ASSERT_TRUE(LoadRules());
  for (const char16_t* roll : {u"Roll1", u"Roll2"}) {
    if (row.width) Store((std::u16string(roll) + u"Width").c_str(), row.width);
    if (row.custom) Store((std::u16string(roll) + u"CustomWidth").c_str(), row.custom);
  }
  ASSERT_TRUE(tree_->Select("InputBin", row.source));
  SetOemDword(PrivateDevmode::kOffPdl, PrivateDevmode::PDL_QXGL2);
  SetOemDword(3120, 99);
  CPagePreview preview;
  model_->ApplyRollWidth(&preview, &rules_);
  EXPECT_EQ(OemDword(3120), row.field);
  EXPECT_DOUBLE_EQ(preview.dRollWidth, row.shown);
  EXPECT_DOUBLE_EQ(preview.dRollWidthShown, row.shown);
  EXPECT_DOUBLE_EQ(preview.dMinPageWidth, 11.0);
  EXPECT_DOUBLE_EQ(preview.dMaxPageWidth, 36.0);
  EXPECT_DOUBLE_EQ(preview.dMaxPageLength, 600.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, RollWidthTest,
    ::testing::Values(RollWidthRow{"ListedWidthOnRoll1", "ROLL1", u"44 in.", nullptr, 44, 44.0},
                      RollWidthRow{"UnlistedTextTakesTheFirstWidth", "ROLL1", u"50 in.", nullptr, 24, 24.0},
                      RollWidthRow{"CustomWidthOnRoll2", "ROLL2", u"Custom", u"30.75", 30, 30.75},
                      RollWidthRow{"SheetSourceTakesTheRealWidth", "MANUAL", u"44 in.", nullptr, 36, 36.5},
                      RollWidthRow{"NothingStoredKeepsTheRealWidth", "ROLL1", nullptr, nullptr, 36, 36.5},
                      // A listed width of 0.0 counts on roll 1 but leaves roll 2 on the real width.
                      RollWidthRow{"ZeroListedWidthOnRoll1", "ROLL1", u"44 in.", nullptr, 0, 0.0, "0.0"},
                      RollWidthRow{"ZeroListedWidthOnRoll2KeepsTheRealWidth", "ROLL2", u"44 in.", nullptr, 36, 36.5,
                                   "0.0"},
                      // A listed width that fits no whole inches of the devmode leaves its field as it was.
                      RollWidthRow{"HugeListedWidthLeavesTheField", "ROLL1", u"44 in.", nullptr, 99, double(1e30f),
                                   "1e30"},
                      // A custom width the device answers that is no width at all counts as none.
                      RollWidthRow{"HugeCustomWidth", "ROLL2", u"Custom", u"1e30", 36, 36.5},
                      RollWidthRow{"CustomWidthPastTheField", "ROLL2", u"Custom", u"2147483648", 36, 36.5},
                      RollWidthRow{"NegativeCustomWidth", "ROLL2", u"Custom", u"-12.5", 36, 36.5},
                      RollWidthRow{"NaNCustomWidth", "ROLL1", u"Custom", u"nan", 36, 36.5},
                      RollWidthRow{"InfiniteCustomWidth", "ROLL1", u"Custom", u"-inf", 36, 36.5},
                      RollWidthRow{"LargestCustomWidthTheFieldHolds", "ROLL2", u"Custom", u"2147483647.5", 2147483647,
                                   2147483647.5},
                      RollWidthRow{"ZeroCustomWidth", "ROLL2", u"Custom", u"0", 0, 0.0}),
    [](const ::testing::TestParamInfo<RollWidthRow>& info) { return std::string(info.param.name); });

}  // namespace
