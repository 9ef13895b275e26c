// The Paper/Quality tab's rules on its own objects, with an option tree made here: the dimensions
// text, the conversions between option indexes and media-type ids, the section labels, the section
// list with and without booklet printing and its drawing, and the roll status, marks and AutoRotate
// switch of the device's roll answers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "PrivateDevmode.h"
#include "platform/PrintOemUI.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "PrinterFixture.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using namespace PaperQualityIds;

// A document tree of two items: the media types (DMPUB_MEDIATYPE, three options) and QXCovers; a
// third, the paper source (DMPUB_DEFSOURCE, two options), counts when a test sets cDrvOptItems to 3.
struct Tree {
  CHAR coversKeyword[16] = "QXCovers";
  CHAR mediaKeyword[16] = "MediaType";
  CHAR sourceKeyword[16] = "InputBin";
  USERDATA coversData{sizeof(USERDATA), 0, coversKeyword, {}};
  USERDATA mediaData{sizeof(USERDATA), 0, mediaKeyword, {}};
  USERDATA sourceData{sizeof(USERDATA), 0, sourceKeyword, {}};
  std::vector<std::u16string> coverNames;
  std::vector<OPTPARAM> coverOptions, mediaOptions, sourceOptions;
  OPTTYPE coverType{}, mediaType{}, sourceType{};
  OPTITEM items[3]{};
  OEMCUIPPARAM param{};
  std::u16string media[3] = {u"Plain paper", u"Photo paper", u"Transparency"};
  std::u16string sources[2] = {u"Automatically Select", u"Roll 1"};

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
    for (auto& n : sources) sourceOptions.push_back(OPTPARAM{sizeof(OPTPARAM), 0, 0, n.data(), 0, 0, {}});
    sourceType.Count = 2;
    sourceType.pOptParam = sourceOptions.data();
    items[2].pOptType = &sourceType;
    items[2].DMPubID = DMPUB_DEFSOURCE;
    items[2].UserData = reinterpret_cast<ULONG_PTR>(&sourceData);
    param.cDrvOptItems = 2;
    param.pDrvOptItems = items;
  }
};

// The core driver's current options of the features a test names (DrvGetDriverSetting).
std::map<std::string, std::string> g_options;
BOOL APIENTRY CurrentOption(PVOID, PCSTR feature, PVOID out, DWORD size, PDWORD needed, PDWORD count) {
  auto it = g_options.find(feature);
  if (it == g_options.end()) return FALSE;
  *needed = static_cast<DWORD>(it->second.size() + 1);
  if (count) *count = 1;
  if (!out || size < *needed) return FALSE;
  std::memcpy(out, it->second.c_str(), *needed);
  return TRUE;
}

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
    g_options.clear();
    DestroyWindow(parent_);
  }
  // The core driver answers for the features of `g_options` from here on.
  void AnswerOptions() { tree_.param.poemuiobj = &driver_; }
  // The large-format printer "Large" with the device's roll answers kept in the user's store;
  // the key of those answers.
  HKEY InstallWithRollStore(HANDLE* printer) {
    std::string why;
    EXPECT_TRUE(qxtest::InstallPrinter(u"Large", qxtest::PrinterModel::LargeFormat, &why)) << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Large"), printer, &defaults));
    tree_.param.hPrinter = *printer;
    SetPrinterDataExW(*printer, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(kGuid)), sizeof(kGuid));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRollStore, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  static constexpr char16_t kGuid[] = u"0000abcd-0001-0002-0003-000400050006";
  static constexpr const char16_t* kRollStore =
      u"Software\\Corvane\\0000abcd-0001-0002-0003-000400050006\\QXBIDIInfo";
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
  OEMUIPROCS procs_{&CurrentOption, nullptr};
  OEMUIOBJ driver_{sizeof(OEMUIOBJ), &procs_};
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

// The section list draws its focus frame over the entry it paints: on the frame every other pixel
// is the background inverted, the ones between are the background.
TEST_F(PaperQualityRules, SectionEntryShowsItsFocusFrame) {
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Other Pages"));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 20);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const std::pair<int, int> onFrame[] = {{0, 0}, {2, 0}, {0, 10}, {119, 1}, {119, 19}, {11, 19}};
  const std::pair<int, int> between[] = {{1, 0}, {0, 1}, {119, 0}, {118, 19}};
  const struct {
    const char* name;
    UINT state;
    int background;
    bool frame;
  } rows[] = {
      {"focused_and_selected", ODS_FOCUS | ODS_SELECTED, COLOR_HIGHLIGHT, true},
      {"focused", ODS_FOCUS, COLOR_WINDOW, true},
      {"selected", ODS_SELECTED, COLOR_HIGHLIGHT, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = kSectionList;
    draw.itemID = 0;
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = r.state;
    draw.hwndItem = list_;
    draw.hDC = dc;
    draw.rcItem = {0, 0, 120, 20};
    ASSERT_TRUE(page_.DrawSectionItem(u"QXCovers", &draw, list_, &model_));
    COLORREF back = GetSysColor(r.background);
    COLORREF inverted = RGB(255 - GetRValue(back), 255 - GetGValue(back), 255 - GetBValue(back));
    for (auto [x, y] : onFrame) EXPECT_EQ(GetPixel(dc, x, y), r.frame ? inverted : back) << x << "," << y;
    for (auto [x, y] : between) EXPECT_EQ(GetPixel(dc, x, y), back) << x << "," << y;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// The media type shown for the selected section: the section's own, and Other Pages' when Use
// Different Paper/Covers is off, no entry is selected or the entry names no section.
TEST_F(PaperQualityRules, ShownSectionTypeFallsBackToOtherPages) {
  HWND check = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, parent_, nullptr,
                               nullptr, nullptr);
  page_.m_controls[kDifferentPaper] = check;
  for (const char16_t* label : {u"First Page", u"<< Back Cover", u"Special Paper"}) {
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  }
  page_.m_sections[kFirstPage].type = 4;
  page_.m_sections[kOtherPages].type = 5;
  page_.m_sections[kBackCover].type = 6;
  const struct {
    const char* name;
    bool different;
    int entry;
    int type;
  } rows[] = {
      {"first_page", true, 0, 4},       {"marked_back_cover", true, 1, 6}, {"unknown_label", true, 2, 5},
      {"no_selection", true, -1, 5},    {"different_paper_off", false, 0, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    SendMessageW(check, BM_SETCHECK, r.different ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(r.entry), 0);
    EXPECT_EQ(page_.GetShownSectionType(&context_), r.type);
  }
}

// The longest values the device's answers hold (255 characters), kept in the user's store or in
// the printer's own data: the roll status and the loaded-media mark stay inside their buffers and
// are cut at their last character.
TEST_F(PaperQualityRules, LongestRollAnswersStayInsideTheirBuffers) {
  HANDLE printer = nullptr;
  HKEY key = InstallWithRollStore(&printer);
  ASSERT_TRUE(key);
  g_options = {{"QXPrinterClass", "QXKarbelon"}, {"InstalledRolls", "2Rolls"}};
  AnswerOptions();
  tree_.param.hOEMHeap = GetProcessHeap();
  const std::u16string width(255, u'7'), type(255, u'T');
  tree_.media[1] = type;
  LPWSTR original = tree_.media[1].data();
  tree_.mediaOptions[1].pData = original;
  for (bool store : {true, false}) {
    SCOPED_TRACE(store ? "user store" : "printer data");
    auto set = [&](const char16_t* name, const std::u16string& value) {
      auto* data = reinterpret_cast<const BYTE*>(value.c_str());
      DWORD size = static_cast<DWORD>((value.size() + 1) * 2);
      if (store) {
        RegSetValueExW(key, name, 0, REG_SZ, data, size);
      } else {
        SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ, const_cast<BYTE*>(data), size);
      }
    };
    if (!store) {
      // Without the user's values the printer's own ones are read.
      RegCloseKey(key);
      ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kRollStore), ERROR_SUCCESS);
    }
    set(u"Roll1Name", u"Unknown");
    set(u"Roll1Width", u"Custom");
    set(u"Roll1CustomWidth", width);
    set(u"Roll2Type", type);
    WCHAR text[256] = {};
    bool roll1 = true, roll2 = true;
    page_.BuildRollStatusText(&context_, text, &roll1, &roll2);
    EXPECT_EQ(std::u16string(text), u"Roll 1: " + width.substr(0, 247));
    page_.MarkLoadedRollMedia(&context_);
    LPWSTR marked = tree_.mediaOptions[1].pData;
    ASSERT_NE(marked, original) << "the type of roll 2 is marked";
    EXPECT_EQ(std::u16string(marked), type) << "the mark is cut at the 255th character";
    tree_.mediaOptions[1].pData = original;
    HeapFree(GetProcessHeap(), 0, marked);
  }
  ClosePrinter(printer);
}

// The "(loaded on printer)" marks of the media types loaded on the counted rolls, and when the
// AutoRotate switch is available: not while both rolls are empty or the job goes as a 24-bit
// bitmap outside the driver's print processor, not for an empty roll chosen as the source; the
// paper-source item's first option allows it.
TEST_F(PaperQualityRules, RollMarksAndAutoRotateFollowTheLoadedRolls) {
  HANDLE printer = nullptr;
  HKEY key = InstallWithRollStore(&printer);
  ASSERT_TRUE(key);
  AnswerOptions();
  tree_.param.hOEMHeap = GetProcessHeap();
  auto set = [&](const char16_t* name, const std::u16string& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
  };
  set(u"Roll1Type", u"photo PAPER");
  set(u"Roll2Type", u"Unknown");
  set(u"Roll3Type", u"Transparency");
  const struct {
    const char* name;
    const char* printerClass;
    const char* rolls;
    std::vector<std::u16string> media;
  } marks[] = {
      {"two_rolls", "QXKarbelon", "2Rolls", {u"Plain paper", u"photo PAPER (loaded on printer)", u"Transparency"}},
      {"three_rolls", "QXKarbelon", "BOTH",
       {u"Plain paper", u"photo PAPER (loaded on printer)", u"Transparency (loaded on printer)"}},
      {"not_large_format", "QXOther", "BOTH", {u"Plain paper", u"Photo paper", u"Transparency"}},
  };
  for (const auto& r : marks) {
    SCOPED_TRACE(r.name);
    g_options = {{"QXPrinterClass", r.printerClass}, {"InstalledRolls", r.rolls}};
    page_.MarkLoadedRollMedia(&context_);
    std::vector<std::u16string> shown;
    for (int i = 0; i < 3; ++i) {
      shown.push_back(tree_.mediaOptions[i].pData);
      if (tree_.mediaOptions[i].pData != tree_.media[i].data()) {
        HeapFree(GetProcessHeap(), 0, tree_.mediaOptions[i].pData);
        tree_.mediaOptions[i].pData = tree_.media[i].data();
      }
    }
    EXPECT_EQ(shown, r.media);
  }

  HWND autorotate = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, parent_, nullptr,
                                    nullptr, nullptr);
  page_.m_controls[kAutorotate] = autorotate;
  std::vector<BYTE> pdm(PrivateDevmode::kSize);
  tree_.param.pOEMDM = pdm.data();
  const struct {
    const char* name;
    const char16_t *roll1, *roll2;
    const char* source;     // InputBin's option
    int sourceItem;         // the paper-source item's selection; -1 without the item
    const char* bitmapJob;  // QXSendJobAsBitmap's option
    DWORD emfMode;
    bool enabled;
  } rows[] = {
      {"both_loaded", u"24 in.", u"36 in.", "Roll2", -1, "Off", 1, true},
      {"both_empty", u"Unloaded", u"unknown", "AnyRoll", -1, "Off", 1, false},
      {"empty_roll_1_chosen", u"UNLOADED", u"36 in.", "Roll1", -1, "Off", 1, false},
      {"loaded_roll_2_chosen", u"Unloaded", u"36 in.", "Roll2", -1, "Off", 1, true},
      {"empty_roll_2_chosen", u"24 in.", u"Unknown", "Roll2", -1, "Off", 1, false},
      {"any_roll", u"24 in.", u"Unknown", "AnyRoll", -1, "Off", 1, true},
      {"bitmap_job", u"24 in.", u"36 in.", "Roll1", -1, "GlidorMode24bpp", 1, false},
      {"bitmap_job_own_processor", u"24 in.", u"36 in.", "Roll1", -1, "GlidorMode24bpp", 3, true},
      {"source_item_first_option", u"Unloaded", u"36 in.", "Roll1", 0, "Off", 1, true},
      {"source_item_other_option", u"24 in.", u"36 in.", "Roll1", 1, "Off", 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    g_options = {{"QXPrinterClass", "QXKarbelon"}, {"InstalledRolls", "2Rolls"}, {"InputBin", r.source},
                 {"QXSendJobAsBitmap", r.bitmapJob}};
    set(u"Roll1Width", r.roll1);
    set(u"Roll2Width", r.roll2);
    std::memcpy(pdm.data() + 36, &r.emfMode, 4);
    tree_.param.cDrvOptItems = r.sourceItem < 0 ? 2 : 3;
    tree_.items[2].Sel = r.sourceItem;
    EnableWindow(autorotate, !r.enabled);
    page_.DrawRollStatus(&context_);
    EXPECT_EQ(IsWindowEnabled(autorotate) != 0, r.enabled);
  }
  RegCloseKey(key);
  ClosePrinter(printer);
}

// The order of the dimensions text: width first in portrait and height first in landscape; on a
// large-format printer only GL/2 turns it in landscape, and its rotation (1860) turns it again.
TEST_F(PaperQualityRules, DimensionsTextFollowsOrientationAndRotation) {
  AnswerOptions();
  WORD papers[1] = {DMPAPER_LETTER};
  LONG sizes[2] = {2159, 2794};
  settings_.papers = papers;
  settings_.paperSizes = sizes;
  settings_.paperCount = 1;
  DEVMODEW devmode{};
  devmode.dmPaperSize = DMPAPER_LETTER;
  page_.m_devmode = &devmode;
  std::vector<BYTE> pdm(PrivateDevmode::kSize);
  tree_.param.pOEMDM = pdm.data();
  BYTE* work = model_.m_workingDevmode;
  const std::u16string widthFirst = u"8.5 \u00d7 11 inches", heightFirst = u"11 \u00d7 8.5 inches";
  const struct {
    const char* name;
    const char* printerClass;
    short orientation;
    DWORD pdl, rotation;
    const std::u16string& text;
  } rows[] = {
      {"portrait", "QXOther", 1, 2, 0, widthFirst},
      {"landscape", "QXOther", 2, 2, 0, heightFirst},
      {"landscape_rotation_counts_only_on_large", "QXOther", 2, 2, 1, heightFirst},
      {"large_gl2_portrait", "QXKarbelon", 1, 5, 0, widthFirst},
      {"large_gl2_landscape", "QXKarbelon", 2, 5, 0, heightFirst},
      {"large_other_language_landscape", "QXKarbelon", 2, 2, 0, widthFirst},
      {"large_gl2_landscape_rotated", "QXKarbelon", 2, 5, 1, widthFirst},
      {"large_gl2_portrait_rotated", "QXKarbelon", 1, 5, 1, heightFirst},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    g_options = {{"QXPrinterClass", r.printerClass}};
    std::memcpy(work + PrivateDevmode::kOffOrientation, &r.orientation, 2);
    std::memcpy(work + 1860, &r.rotation, 4);
    std::memcpy(pdm.data() + PrivateDevmode::kOffPdl, &r.pdl, 4);
    page_.UpdatePaperDimensionsText(&context_);
    EXPECT_EQ(std::u16string(page_.m_dimensionsText), r.text);
  }
}

// The recent media types of the type pop-up: a new type fills the first free slot, a fourth one
// drops the oldest; a type already in the short list or in a slot changes nothing.
TEST_F(PaperQualityRules, RecentMediaTypesDropTheOldest) {
  page_.m_mediaTypePopup = 1;
  HWND types = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, parent_, nullptr,
                               nullptr, nullptr);
  page_.m_controls[kType] = types;
  BYTE* work = model_.m_workingDevmode;
  auto slots = [&] {
    std::vector<std::u16string> out;
    for (int s = 0; s < 3; ++s) out.push_back(reinterpret_cast<const char16_t*>(work + 3664 + 100 * s));
    return out;
  };
  const struct {
    const char16_t* added;
    std::vector<std::u16string> slots;
  } steps[] = {
      {u"Photo paper", {u"Photo paper", u"", u""}},
      {u"Transparency", {u"Photo paper", u"Transparency", u""}},
      {u"Photo paper", {u"Photo paper", u"Transparency", u""}},  // in the short list already
      {u"Plain paper", {u"Photo paper", u"Transparency", u""}},  // the current type, listed first
      {u"Glossy", {u"Photo paper", u"Transparency", u"Glossy"}},
      {u"Glossy", {u"Photo paper", u"Transparency", u"Glossy"}},  // in a slot, though not listed
      {u"Matte", {u"Transparency", u"Glossy", u"Matte"}},
  };
  for (const auto& step : steps) {
    page_.AddRecentMediaType(&context_, step.added);
    EXPECT_EQ(slots(), step.slots) << platform::Utf16ToUtf8(step.added);
  }
}

// With Use Different Paper/Covers on, First Page, Other Pages and Last Page count as changed when
// their source or their type differs from the document's default ones; a feeder cover shown
// leaves the marks as they are.
TEST_F(PaperQualityRules, SectionsDifferFromTheDefaultSourceAndType) {
  tree_.param.cDrvOptItems = 3;
  WORD bins[2] = {7, 259};
  WCHAR binNames[48] = {};
  lstrcpynW(binNames, u"Automatically Select", 24);
  lstrcpynW(binNames + 24, u"Roll 1", 24);
  settings_.bins = bins;
  settings_.binNames = binNames;
  settings_.binCount = 2;
  HWND check = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, parent_, nullptr,
                               nullptr, nullptr);
  page_.m_controls[kDifferentPaper] = check;
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  for (const char16_t* label : {u"First Page", u"Back Cover from Feeder"}) {
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  }
  // The defaults: bin 259 ("Roll 1", source option 1) and media id 3 (type option 1).
  BYTE* work = model_.m_workingDevmode;
  DWORD source = 259, media = 3;
  std::memcpy(work + 3060, &source, 4);
  std::memcpy(work + 3064, &media, 4);
  const struct {
    const char* name;
    int shown;
    PaperSection first, other, last;
    std::vector<DWORD> differs;
  } rows[] = {
      {"all_default", 0, {1, 1, 3}, {1, 1, 3}, {1, 1, 3}, {0, 0, 0}},
      {"first_page_source", 0, {0, 1, 3}, {1, 1, 3}, {1, 1, 3}, {1, 0, 0}},
      {"other_pages_source", 0, {1, 1, 3}, {0, 1, 3}, {1, 1, 3}, {0, 1, 0}},
      {"last_page_type", 0, {1, 1, 3}, {1, 1, 3}, {1, 2, 2}, {0, 0, 1}},
      {"feeder_cover_shown", 1, {1, 1, 3}, {1, 1, 3}, {1, 1, 3}, {0, 0, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(r.shown), 0);
    page_.m_sections[kFirstPage] = r.first;
    page_.m_sections[kOtherPages] = r.other;
    page_.m_sections[kLastPage] = r.last;
    page_.UpdateSectionChangeFlags(&context_);
    EXPECT_EQ(std::vector<DWORD>(page_.m_sectionDiffers, page_.m_sectionDiffers + 3), r.differs);
  }
}

}  // namespace
