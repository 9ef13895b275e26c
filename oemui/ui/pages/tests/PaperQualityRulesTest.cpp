// The Paper/Quality tab's rules on its own objects, with an option tree made here: the dimensions
// text, the conversions between option indexes and media-type ids, the section labels and the
// section list with and without booklet printing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "PrivateDevmode.h"
#include "platform/PrintOemUI.h"
#include "platform/Windowing.h"
#include "PrinterFixture.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using namespace PaperQualityIds;

// A document tree of two items: the media types (DMPUB_MEDIATYPE, three options) and QXCovers.
struct Tree {
  CHAR coversKeyword[16] = "QXCovers";
  CHAR mediaKeyword[16] = "MediaType";
  USERDATA coversData{sizeof(USERDATA), 0, coversKeyword, {}};
  USERDATA mediaData{sizeof(USERDATA), 0, mediaKeyword, {}};
  std::vector<std::u16string> coverNames;
  std::vector<OPTPARAM> coverOptions, mediaOptions;
  OPTTYPE coverType{}, mediaType{};
  OPTITEM items[2]{};
  OEMCUIPPARAM param{};
  std::u16string media[3] = {u"Plain paper", u"Photo paper", u"Transparency"};

  explicit Tree(std::vector<std::u16string> covers) : coverNames(std::move(covers)) {
    for (auto& n : coverNames) coverOptions.push_back(OPTPARAM{sizeof(OPTPARAM), 0, 0, n.data(), 0, 0, {}});
    for (auto& n : media) mediaOptions.push_back(OPTPARAM{sizeof(OPTPARAM), 0, 0, n.data(), 0, 0, {}});
    coverType.Count = static_cast<WORD>(coverOptions.size());
    coverType.pOptParam = coverOptions.data();
    mediaType.Count = 3;
    mediaType.pOptParam = mediaOptions.data();
    items[0].pOptType = &mediaType;
    items[0].DMPubID = DMPUB_MEDIATYPE;
    items[0].UserData = reinterpret_cast<ULONG_PTR>(&mediaData);
    items[1].pOptType = &coverType;
    items[1].UserData = reinterpret_cast<ULONG_PTR>(&coversData);
    param.cDrvOptItems = 2;
    param.pDrvOptItems = items;
  }
};

class PaperQualityRules : public ::testing::Test {
 protected:
  void SetUp() override {
    model_.m_param = &tree_.param;
    settings_.mediaTypes = mediaIds_;
    settings_.mediaTypeCount = 3;
    context_.tab = &page_;
    context_.featureModel = &model_;
    context_.settings = &settings_;
    list_ = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | LBS_HASSTRINGS, 0, 0, 100, 100, parent_, nullptr,
                            nullptr, nullptr);
    page_.m_controls[kSectionList] = list_;
  }
  void TearDown() override {
    model_.m_param = nullptr;
    DestroyWindow(parent_);
  }
  std::vector<std::u16string> Sections() {
    std::vector<std::u16string> out;
    int n = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      SendMessageW(list_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  platform::testing::TempMachine machine_;
  Tree tree_{{u"First Page", u"Other Pages", u"Last Page", u"Back Cover", u"<< Front Cover",
              u"Back Cover from Feeder", u"Front Cover from Feeder"}};
  CPaperMediaPage page_;
  CFeatureModel model_;
  DWORD mediaIds_[3] = {1, 3, 2};
  SheetSettings settings_{};
  TabPageContext context_;
  HWND parent_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND list_ = nullptr;
};

TEST_F(PaperQualityRules, DimensionsTextRoundsMillimetresDownAtTheHalf) {
  const struct {
    LONG width, height;
    bool widthFirst;
    DWORD millimetres;
    std::u16string text;
  } rows[] = {
      {2794, 2100, true, 1, u"279 \u00d7 210 mm"},   // 279.4
      {2795, 2100, true, 1, u"279 \u00d7 210 mm"},   // 279.5: an exact half rounds down
      {2796, 2105, true, 1, u"280 \u00d7 210 mm"},   // 279.6 up, 210.5 down
      {2159, 2794, true, 0, u"8.5 \u00d7 11 inches"},
      {2159, 2794, false, 0, u"11 \u00d7 8.5 inches"},  // landscape: the height first
      {2159, 2794, false, 1, u"279 \u00d7 216 mm"},
  };
  for (const auto& r : rows) {
    WCHAR text[256] = {};
    page_.FormatPaperDimensions(r.width, r.height, r.widthFirst, r.millimetres, text);
    EXPECT_EQ(std::u16string(text), r.text) << r.width << " x " << r.height;
  }
}

// Unit names of the longest text a page loads: the dimensions text is cut to its 255 characters.
TEST_F(PaperQualityRules, DimensionsTextWithTheLongestUnitNameIsCutToItsBuffer) {
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"longtexts.dll", u"C:\\texts"));
  HMODULE texts = LoadLibraryExW(u"C:\\texts\\longtexts.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(texts, nullptr);
  page_.SetStringModule(texts);
  const std::u16string unit(255, u'U');
  for (DWORD millimetres : {1u, 0u}) {
    WCHAR text[256];
    page_.FormatPaperDimensions(2159, 2794, true, millimetres, text);
    const std::u16string expected = (millimetres ? u"216 \u00d7 279 " : u"8.5 \u00d7 11 ") + unit;
    EXPECT_EQ(std::u16string(text), expected.substr(0, 255)) << millimetres;
  }
  page_.SetStringModule(nullptr);
  FreeLibrary(texts);
}

TEST_F(PaperQualityRules, TypeIndexesAndMediaIdsStayInsideTheDeviceList) {
  const struct {
    int index;
    DWORD id;
  } rows[] = {{0, 1}, {1, 3}, {2, 2}, {3, 1}, {100, 1}, {-1, 1}};
  for (const auto& r : rows) EXPECT_EQ(page_.TypeIndexToMediaId(r.index, &context_), r.id) << r.index;
  EXPECT_EQ(page_.MediaIdToTypeIndex(3, &context_), 1);
  EXPECT_EQ(page_.MediaIdToTypeIndex(99, &context_), 0);
  // Without the media-type item: the first id.
  model_.m_param = nullptr;
  EXPECT_EQ(page_.TypeIndexToMediaId(2, &context_), 1u);
}

TEST_F(PaperQualityRules, SectionLabelsWithOrWithoutTheMarker) {
  const struct {
    const char16_t* label;
    int section;
  } rows[] = {{u"First Page", 0},        {u"Other Pages", 1},
              {u"Last Page", 2},         {u"<< Back Cover", 3},
              {u"Front Cover", 4},       {u"Back Cover from Feeder", 5},
              {u"<< Front Cover from Feeder", 6}, {u"Cover", 0}};
  for (const auto& r : rows) EXPECT_EQ(page_.GetSectionIndex(r.label, &model_), r.section);
}

TEST_F(PaperQualityRules, SectionListFollowsBookletAndCoverFlags) {
  using namespace PrivateDevmode;
  BYTE* work = model_.m_workingDevmode;
  auto put = [&](size_t offset, DWORD v) { std::memcpy(work + offset, &v, 4); };
  const struct {
    const char* name;
    DWORD booklet, backCover, backFeeder;
    std::vector<std::u16string> listed;
  } rows[] = {
      {"no_booklet", 0, 0, 0,
       {u"First Page", u"Other Pages", u"Last Page", u"Back Cover", u"<< Front Cover", u"Back Cover from Feeder",
        u"Front Cover from Feeder"}},
      {"booklet", 1, 0, 0, {u"First Page", u"Other Pages", u"<< Front Cover", u"Front Cover from Feeder"}},
      {"booklet_back_covers_on", 2, 1, 1,
       {u"First Page", u"Other Pages", u"Back Cover", u"<< Front Cover", u"Back Cover from Feeder",
        u"Front Cover from Feeder"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    put(kOffDiffFirstPage, 1);
    put(kOffBooklet, r.booklet);
    put(kOffBackCover, r.backCover);
    put(5656, r.backFeeder);
    page_.FillCoverList(&model_, 1);
    EXPECT_EQ(Sections(), r.listed);
  }
  // An option under the warning mark is not listed.
  tree_.coverOptions[2].Flags = OPTPF_OVERLAY_WARNING_ICON;
  put(kOffBooklet, 0);
  page_.FillCoverList(&model_, 1);
  EXPECT_EQ(Sections().size(), 6u);
  // Use Different Paper/Covers off: the cover flags are cleared, the list left alone.
  put(kOffDiffFirstPage, 0);
  put(5660, 1);
  page_.FillCoverList(&model_, 1);
  DWORD front = 7;
  std::memcpy(&front, work + 5660, 4);
  EXPECT_EQ(front, 0u);
}

TEST_F(PaperQualityRules, RollStatusTextOfTheDevicesAnswers) {
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Large", qxtest::PrinterModel::LargeFormat, &why)) << why;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Large"), &printer, &defaults));
  tree_.param.hPrinter = printer;
  // The device's answers as the device query keeps them: the user's store of the printer.
  const std::u16string guid = u"0000abcd-0001-0002-0003-000400050006";
  SetPrinterDataExW(printer, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(guid.c_str())),
                    static_cast<DWORD>((guid.size() + 1) * 2));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (u"Software\\Corvane\\" + guid + u"\\QXBIDIInfo").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const struct {
    const char* name;
    std::vector<std::pair<std::u16string, std::u16string>> values;
    std::u16string text;
    bool roll1Empty, roll2Empty;
  } rows[] = {
      {"named_custom_width_and_type",
       {{u"Roll1Name", u"Glossy Roll"}, {u"Roll1Width", u"24 in."}, {u"Roll2Name", u"Unknown"},
        {u"Roll2Type", u"Matte Roll"}, {u"Roll2Width", u"Custom"}, {u"Roll2CustomWidth", u"30"}},
       u"Roll 1: Glossy Roll, 24 in.\nRoll 2: Matte Roll, 30 inches\nRoll 3: Unknown\n", false, false},
      {"unknown_and_unloaded",
       {{u"Roll1Name", u"Unknown"}, {u"Roll1Width", u"Unknown"}, {u"Roll2Name", u"Unloaded"},
        {u"Roll2Width", u"Unloaded"}, {u"Roll2Type", u"Unloaded"}, {u"Roll2CustomWidth", u""}},
       u"Roll 1: Unknown\nRoll 2: Unloaded\nRoll 3: Unknown\n", true, true},
      {"width_only",
       {{u"Roll1Name", u"unknown"}, {u"Roll1Width", u"36.5 in."}, {u"Roll1Type", u"Unknown"},
        {u"Roll2Name", u"Paper"}, {u"Roll2Width", u"UNLOADED"}, {u"Roll2Type", u""}},
       u"Roll 1: 36.5 in.\nRoll 2: Paper\nRoll 3: Unknown\n", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& [name, value] : row.values) {
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * 2));
    }
    WCHAR text[256] = {};
    bool roll1 = false, roll2 = false;
    page_.BuildRollStatusText(&context_, text, &roll1, &roll2);
    EXPECT_EQ(std::u16string(text), row.text);
    EXPECT_EQ(roll1, row.roll1Empty);
    EXPECT_EQ(roll2, row.roll2Empty);
  }
  RegCloseKey(key);
  ClosePrinter(printer);
}

}  // namespace
