// The Color tab and its Color Settings sub-sheet on real printing preferences of the inkjet and the
// large-format printer, driven as a person does: what the tab shows, what its rules change, what
// reaches the devmode, the sheet's change marks and context help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CColorPage.h"
#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "DrvpanelTestSupport.h"
#include "PageLayoutFaults.h"
#include "PreviewCovers.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using namespace ColorIds;
using qxtest::LayoutFaults;
using qxtest::Press;
using qxtest::ShowPage;

// Reads the check state the control itself reports, so it holds for buttons checked in code as
// well as by a click.
bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// Reads the WS_VISIBLE style bit rather than IsWindowVisible, so a control counts as shown even
// while its page is not the one on top; a null handle counts as hidden.
bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }
bool Enabled(HWND w) { return w && IsWindowEnabled(w); }
// BM_CLICK makes the button send its own notification, so the page handles it as a real click.
void Push(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
// CB_SETCURSEL raises no notification, so the CBN_SELCHANGE the page reacts to is sent by hand
// after the exact-text lookup.
void Choose(HWND page, int id, const std::u16string& text) {
  HWND list = GetDlgItem(page, id);
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  // An ASSERT in a void helper returns only from the helper; the test goes on with the next line.
  ASSERT_NE(at, CB_ERR) << "no entry " << platform::Utf16ToUtf8(text);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
// The Apply button's enabled state is how these tests read the sheet's change mark.
bool ApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0; }

// The colour space offered on the tab (the inkjet keeps it out of sight).
const char kColorSpaceHidden[] =
    "*Feature: QXInputColorSpace\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: sRGB\n    *Option: sRGB\n    {\n    }\n"
    "    *Option: ICM\n    {\n    }\n}\n";
// Edit swaps text exactly, so this must match the inkjet's file byte for byte; the shown version
// names four options.
const char kColorSpaceShown[] =
    "*Feature: QXInputColorSpace\n{\n    *Name: \"Color Space\"\n    *DefaultOption: sRGB\n"
    "    *Option: sRGB\n    {\n        *Name: \"sRGB\"\n    }\n    *Option: ICM\n    {\n        *Name: \"ICM\"\n    }\n"
    "    *Option: MANAGEDBYAPPLN\n    {\n        *Name: \"Managed by Application\"\n    }\n"
    "    *Option: ADOBERGB\n    {\n        *Name: \"Adobe RGB\"\n    }\n}\n";
// The grayscale feature with its quality options.
const char kGrayOnOff[] = "    *Option: TRUE\n    {\n        *Name: \"On\"\n    }\n}\n\n*Feature: QXInputColorSpace";
// Replaces the TRUE option (and keeps the next feature's heading as anchor) with three named
// qualities, so the two-option grayscale feature becomes one of four options.
const char kGrayQualities[] =
    "    *Option: HighQuality\n    {\n        *Name: \"High Quality\"\n    }\n"
    "    *Option: BlackOnly\n    {\n        *Name: \"Black Only\"\n    }\n"
    "    *Option: PhotoCopy\n    {\n        *Name: \"Photo Copy\"\n    }\n}\n\n*Feature: QXInputColorSpace";

class ColorTab : public PreferencesSheetFixture {
 protected:
  // The private devmode sits at the end of the driver extra bytes, so it starts at dmSize +
  // dmDriverExtra - kSize; memcpy reads the field without relying on its alignment.
  template <typename T>
  T Field(const std::vector<BYTE>& dm, size_t offset) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    T v{};
    std::memcpy(&v, dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, sizeof(T));
    return v;
  }
  // The core driver's option of a feature in a devmode.
  std::string Setting(const std::vector<BYTE>& dm, const char* feature) {
    platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP, dm);
    return tree.Ok() ? tree.Setting(feature) : "?";
  }
  void Edit(const std::string& from, const std::string& to) {
    // Fails the test when `from` is not found, so a later expectation never runs on an unedited
    // file.
    ASSERT_TRUE(qxtest::EditFeatureFile(printer_, from, to)) << from;
  }
};

TEST_F(ColorTab, ShowsTheTabOnTheModels) {
  std::vector<BYTE> out;
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        EXPECT_EQ(platform::PageTemplateId(page), 101);
        EXPECT_TRUE(Visible(GetDlgItem(page, kAutomatic))) << "colour matching offered";
        EXPECT_TRUE(Checked(GetDlgItem(page, kAutomatic)));
        EXPECT_TRUE(Visible(GetDlgItem(page, kSettings)));
        EXPECT_FALSE(Visible(GetDlgItem(page, kHighQuality))) << "a FALSE/TRUE grayscale has no qualities";
        EXPECT_TRUE(Visible(GetDlgItem(page, kSepia)));
        EXPECT_TRUE(Visible(GetDlgItem(page, kAdvanced)));
        EXPECT_TRUE(Visible(GetDlgItem(page, kCmykInks)));
        EXPECT_FALSE(Visible(GetDlgItem(page, kColorSpace))) << "the inkjet's colour space is out of sight";
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/color_inkjet.png"));
        Press(sheet, IDCANCEL);
      },
      &out);

  // The large-format printer with a PostScript PDL: the large-format template and its controls.
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  // Switches the default PDL to PostScript before opening.
  Edit("*DefaultOption: PDL_QXGL2\n    *Option: PDL_QXGL2", "*DefaultOption: PDL_PS\n    *Option: PDL_PS");
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        EXPECT_EQ(platform::PageTemplateId(page), 395);
        EXPECT_TRUE(Visible(GetDlgItem(page, kAppManaged)));
        EXPECT_TRUE(Checked(GetDlgItem(page, kInputProfiles))) << "a new devmode starts with input profiles";
        EXPECT_TRUE(Checked(GetDlgItem(page, kPantone)));
        EXPECT_TRUE(Enabled(GetDlgItem(page, kQxCmyk)));
        EXPECT_FALSE(Enabled(GetDlgItem(page, kBlackPoint))) << "black point needs the relative intent";
        // App-managed colour disables the profile list; going back to Input Profiles enables it
        // again.
        Push(page, kAppManaged);
        EXPECT_FALSE(Enabled(GetDlgItem(page, kQxCmyk))) << "profiles only with Input Profiles";
        Push(page, kInputProfiles);
        EXPECT_TRUE(Enabled(GetDlgItem(page, kQxCmyk)));
        // Choosing the relative intent enables black point, which is then turned on while Pantone
        // is turned off.
        Choose(page, kIntent, u"Relative Colorimetric");
        EXPECT_TRUE(Enabled(GetDlgItem(page, kBlackPoint)));
        Push(page, kBlackPoint);
        Push(page, kPantone);
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/color_large.png"));
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(Field<DWORD>(out, 196), 1u);
  EXPECT_EQ(Field<DWORD>(out, 200), 1u);
  EXPECT_EQ(Field<DWORD>(out, 204), 0u);
  // The radio, intent and both toggles chosen above reach the core driver after OK.
  EXPECT_EQ(Setting(out, "QXZRNColorMgmt"), "InputProfiles");
  EXPECT_EQ(Setting(out, "QXIntent"), "RELCOLORIMETRIC");
  EXPECT_EQ(Setting(out, "QXBlackPoint"), "On");
  EXPECT_EQ(Setting(out, "QXPantone"), "Off");

  // Hebrew: the right-to-left twin.
  Install(qxtest::PrinterModel::InkJet, u"Hebrew", 0x040D);
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        EXPECT_EQ(platform::PageTemplateId(page), 175);
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/color_rtl.png"));
        Press(sheet, IDCANCEL);
      },
      &out);
}

TEST_F(ColorTab, GrayscaleReachesTheDevmodeAndTwoPreviewClicksLeaveTheTabUnchanged) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  std::u16string pairs;
  ASSERT_EQ(Open(
                [&](HWND sheet) {
                  HWND page = ShowPage(sheet, u"Color");
                  ASSERT_TRUE(page);
                  // A freshly opened sheet starts with Apply disabled.
                  EXPECT_FALSE(ApplyEnabled(sheet));
                  Push(page, kPreviewPort);
                  EXPECT_TRUE(ApplyEnabled(sheet));
                  Push(page, kPreviewLand);
                  // Portrait then landscape brings the orientation back to where it started, and
                  // the mark clears, so it follows the values rather than the number of clicks.
                  EXPECT_FALSE(ApplyEnabled(sheet)) << "back to the start: unchanged";
                  Push(page, kSepia);
                  EXPECT_TRUE(Checked(GetDlgItem(page, kSepia)));
                  // Checking sepia disables the Advanced button.
                  EXPECT_FALSE(Enabled(GetDlgItem(page, kAdvanced))) << "sepia takes the advanced values";
                  Push(page, kGrayscale);
                  EXPECT_FALSE(Checked(GetDlgItem(page, kSepia))) << "grayscale clears sepia";
                  // Clears the recorded UI calls so the HtmlHelp found below can only come from
                  // this WM_HELP.
                  platform::testing::ResetUiScript();
                  HELPINFO info{};
                  info.cbSize = sizeof(info);
                  info.iCtrlId = kGrayscale;
                  info.hItemHandle = GetDlgItem(page, kGrayscale);
                  SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                  for (const auto& c : platform::testing::UiCalls()) {
                    // The last HtmlHelp call wins; its detail holds the id pairs sent for context
                    // help.
                    if (c.kind == "HtmlHelp") pairs = c.detail;
                  }
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffPrintColorAsGray), 1u);
  EXPECT_EQ(Field<DWORD>(out, 192), 0u);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffStartPage), 798u);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmColor, DMCOLOR_MONOCHROME);
  EXPECT_EQ(Setting(out, "ColorMode"), "Mono");
  EXPECT_EQ(Setting(out, "QXPrintInGrayScale"), "TRUE");
  EXPECT_EQ(Setting(out, "QXPrintInSepia"), "Off");
  // An empty string counts no pairs; otherwise each ';' separates one more, so "a=b;c=d" counts 2.
  size_t count = pairs.empty() ? 0 : 1;
  for (char16_t c : pairs) count += c == u';';
  EXPECT_EQ(count, 46u) << "46 pairs before the end pair: " << platform::Utf16ToUtf8(pairs);
  EXPECT_NE(pairs.find(u"422=14013"), std::u16string::npos);
  EXPECT_NE(pairs.find(u"124=14012"), std::u16string::npos);
}

TEST_F(ColorTab, ColourSpaceAndGrayscaleQualityRules) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  Edit(kColorSpaceHidden, kColorSpaceShown);
  // After both edits the colour space is shown and grayscale offers High Quality, Black Only and
  // Photo Copy.
  Edit(kGrayOnOff, kGrayQualities);
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        ASSERT_TRUE(Visible(GetDlgItem(page, kColorSpace)));
        EXPECT_TRUE(Visible(GetDlgItem(page, kHighQuality)));
        // The qualities are shown but stay disabled until grayscale is on.
        EXPECT_FALSE(Enabled(GetDlgItem(page, kHighQuality))) << "grayscale off";
        Push(page, kGrayscale);
        // Turning grayscale on checks High Quality as the starting quality.
        EXPECT_TRUE(Checked(GetDlgItem(page, kHighQuality)));
        EXPECT_TRUE(Enabled(GetDlgItem(page, kBlackOnly)));
        Push(page, kBlackOnly);
        // The application manages colour: grayscale goes off and its controls grey out.
        Choose(page, kColorSpace, u"Managed by Application");
        EXPECT_FALSE(Checked(GetDlgItem(page, kGrayscale)));
        EXPECT_FALSE(Enabled(GetDlgItem(page, kGrayscale)));
        EXPECT_FALSE(Enabled(GetDlgItem(page, kBlackOnly)));
        EXPECT_FALSE(Enabled(GetDlgItem(page, kSepia)));
        // sRGB re-enables sepia so it can be checked before Adobe RGB is tried.
        Choose(page, kColorSpace, u"sRGB");
        Push(page, kSepia);
        Choose(page, kColorSpace, u"Adobe RGB");
        EXPECT_FALSE(Checked(GetDlgItem(page, kSepia))) << "Adobe RGB clears sepia";
        EXPECT_FALSE(Enabled(GetDlgItem(page, kSepia)));
        // ICM brings the intent list and the cartridge list into view.
        Choose(page, kColorSpace, u"ICM");
        EXPECT_TRUE(Visible(GetDlgItem(page, kIntent)));
        EXPECT_TRUE(Visible(GetDlgItem(page, kCartridges)));
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/color_icm.png"));
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(Setting(out, "QXInputColorSpace"), "ICM");
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffPrintColorAsGray), 0u);
  // Grayscale was turned off by the app-managed choice and nothing turned it back on; sepia was
  // cleared by Adobe RGB.
  EXPECT_EQ(Setting(out, "QXPrintInGrayScale"), "FALSE");
  EXPECT_EQ(Setting(out, "QXPrintInSepia"), "Off");

  // Black Only chosen, then printing on both sides: Black Only and Photo Copy give way.
  std::vector<BYTE> in = DefaultDevmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
  // Two-sided printing is set in the public devmode and, as a two-byte value, in the private one.
  pub->dmDuplex = DMDUP_VERTICAL;
  pub->dmFields |= DM_DUPLEX;
  short twoSided = 2;
  std::memcpy(in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + PrivateDevmode::kOffDuplex,
              &twoSided, 2);
  // Each flag starts opposite to what is expected, so a callback that never ran fails the test.
  bool blackOnly = true, photoCopy = true, highQuality = false;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        // Puts the colour space back to one that allows grayscale before turning it on.
        Choose(page, kColorSpace, u"sRGB");
        Push(page, kGrayscale);
        highQuality = Enabled(GetDlgItem(page, kHighQuality));
        blackOnly = Enabled(GetDlgItem(page, kBlackOnly));
        photoCopy = Enabled(GetDlgItem(page, kPhotoCopy));
        // Only the radio states matter, so the sheet is cancelled.
        Press(sheet, IDCANCEL);
      },
      &out, in);
  EXPECT_TRUE(highQuality);
  EXPECT_FALSE(blackOnly);
  EXPECT_FALSE(photoCopy);
}

// The grayscale quality radios once grayscale is turned on: each shown only where the feature
// offers it; Black Only needs no borderless printing and, where the printer says so, plain paper.
// The states are "v" shown, "e" enabled, "c" checked,
// "-" not; a hidden radio is "---".
TEST_F(ColorTab, GrayscaleQualityRadiosFollowThePaper) {
  const std::string blackOnlyWithPlain = "\n*Feature: QXBlackOnlyWithPlain\n{\n    *DefaultOption: TRUE\n"
                                         "    *Option: TRUE\n    {\n    }\n    *Option: FALSE\n    {\n    }\n}\n";
  // Replaces the first "TRUE", the default option's value, so the feature starts at FALSE while
  // keeping both options.
  const std::string blackOnlyWithAnyPaper =
      std::string(blackOnlyWithPlain).replace(blackOnlyWithPlain.find("TRUE"), 4, "FALSE");
  // Removing these two qualities leaves Photo Copy as the only quality option.
  const std::string photoCopyAlone = "    *Option: HighQuality\n    {\n        *Name: \"High Quality\"\n    }\n"
                                     "    *Option: BlackOnly\n    {\n        *Name: \"Black Only\"\n    }\n";
  const struct {
    const char* name;
    std::string removed;           // of the grayscale qualities
    std::string added;             // features added to the feature file
    const char16_t* type;          // the paper type chosen before
    bool borderless;               // turned on there
    const char *high, *black, *photo;
  } rows[] = {
      {"black only with plain paper", "", blackOnlyWithPlain, nullptr, false, "vec", "ve-", "ve-"},
      {"black only without plain paper", "", blackOnlyWithPlain, u"TRANSPARENCY", false, "vec", "v--", "ve-"},
      {"black only with any paper", "", blackOnlyWithAnyPaper, u"TRANSPARENCY", false, "vec", "ve-", "ve-"},
      {"borderless", "", "", nullptr, true, "vec", "v--", "ve-"},
      {"photo copy alone", photoCopyAlone, "", nullptr, false, "---", "---", "ve-"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh printer per row, named from the row's index ("Printer A" for the first), so the
    // edits of one row never reach the next.
    Install(qxtest::PrinterModel::InkJet, u"Printer " + std::u16string(1, char16_t(u'A' + (&r - rows))));
    Edit(kGrayOnOff, kGrayQualities);
    if (!r.removed.empty()) Edit(r.removed, "");
    if (!r.added.empty()) {
      ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, r.added));
    }
    std::vector<BYTE> out;
    std::string shown[3];
    Open(
        [&](HWND sheet) {
          HWND paper = ShowPage(sheet, u"Paper/Quality");
          ASSERT_TRUE(paper);
          // Borderless is set on Paper/Quality before the Color page is shown, so the page sees it
          // on activation.
          if (r.borderless) Push(paper, PaperQualityIds::kBorderless);
          HWND page = ShowPage(sheet, u"Color");
          ASSERT_TRUE(page);
          if (r.type) {
            // The type as the Advanced page would leave it in the document settings.
            CFeatureModel* model = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER))->featureModel;
            // Sets the media type in the model directly, as the Advanced page would, and asserts
            // that the selection returned 0.
            ASSERT_EQ(model->SelectOptionByKeyword(model->m_param, u"MediaType", r.type, OEMCUIP_DOCPROP), 0);
          }
          Push(page, kGrayscale);
          int i = 0;
          for (int id : {kHighQuality, kBlackOnly, kPhotoCopy}) {
            HWND radio = GetDlgItem(page, id);
            // A hidden radio is "---" whatever its other state; a shown one reports enabled and
            // checked in that order, e.g. "vec".
            shown[i++] = !Visible(radio) ? "---" : std::string("v") + (Enabled(radio) ? "e" : "-") + (Checked(radio) ? "c" : "-");
          }
          Press(sheet, IDCANCEL);
        },
        &out);
    EXPECT_EQ(shown[0], r.high);
    EXPECT_EQ(shown[1], r.black);
    EXPECT_EQ(shown[2], r.photo);
  }
}

// The sub-sheet's page: its tree rows, depth first, indented by two spaces per level.
std::vector<std::u16string> Rows(HWND tree) {
  std::vector<std::u16string> rows;
  // std::function lets the lambda call itself for each item's children, one level deeper.
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      // Texts longer than 255 characters are cut to fit this buffer.
      WCHAR text[256] = {};
      TVITEMW tv{};
      tv.mask = TVIF_TEXT;
      tv.hItem = item;
      tv.pszText = text;
      tv.cchTextMax = 256;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      // Each level adds two spaces, so a setting under a group reads "  Adjust: Soft".
      rows.push_back(std::u16string(2 * depth, u' ') + text);
      walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
           depth + 1);
    }
  };
  walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
  return rows;
}

// True when `window` is the Color Settings sub-sheet (the modal hook hears it and the main sheet).
bool IsColorSettingsSheet(HWND window) {
  WCHAR caption[256] = {};
  GetWindowTextW(window, caption, 256);
  return std::u16string(caption) == u"Color Settings";
}

// Chooses option `text` of the setting row under group row `group` (0 first group).
void ChooseSetting(HWND page, int group, const std::u16string& text) {
  // Walks `group` siblings from the first root row and selects that group's first child as the
  // caret row before Choose looks `text` up in the page's combo with id 1507.
  HWND tree = GetDlgItem(page, 1500);
  auto row = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  for (int i = 0; i < group; ++i) {
    row = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(row)));
  }
  auto setting = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(row)));
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(setting));
  Choose(page, 1507, text);
}

TEST_F(ColorTab, ColorSettingsSubSheet) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  std::vector<std::u16string> rows, rowsAgain;
  bool manualAfterApply = false, automaticAfterCancel = false;
  // A change applied in the second group: Manual; the setting of the same name in the first group
  // keeps its choice.
  platform::testing::SetModalHook(nullptr);
  // Counts the sub-sheet's openings; the hook is called for the main sheet and for each opening of
  // the sub-sheet.
  int step = 0;
  Open(
      [&](HWND window) {
        if (IsColorSettingsSheet(window)) {
          HWND page = ShowPage(window, u"Color Settings");
          ASSERT_TRUE(page);
          if (step == 0) {
            // The first opening records the rows, picks High for the second group's setting and
            // confirms with OK.
            rows = Rows(GetDlgItem(page, 1500));
            ChooseSetting(page, 1, u"High");
            EXPECT_TRUE(platform::testing::SnapshotWindow(window, platform::testing::PictureFolder() +
                                                                      "/color_settings.png"));
            Press(window, IDOK);
          } else if (step == 1) {
            // The second opening must already show High; Normal is then chosen and cancelled, so
            // it is thrown away.
            rowsAgain = Rows(GetDlgItem(page, 1500));
            ChooseSetting(page, 1, u"Normal");
            Press(window, IDCANCEL);
          }
          ++step;
          return;
        }
        HWND page = ShowPage(window, u"Color");
        ASSERT_TRUE(page);
        // The first Push opens the sub-sheet (step 0) and the second opens it again (step 1); the
        // radio is read after each returns.
        Push(page, kSettings);
        manualAfterApply = Checked(GetDlgItem(page, kManual));
        Push(page, kSettings);
        automaticAfterCancel = Checked(GetDlgItem(page, kAutomatic));
        Press(window, IDOK);
      },
      &out);
  // Each setting row shows its current choice after a colon; the first group's Adjust keeps Soft
  // throughout.
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"Brightness", u"  Adjust: Soft", u"Contrast", u"  Adjust: Normal"}));
  EXPECT_EQ(rowsAgain, (std::vector<std::u16string>{u"Brightness", u"  Adjust: Soft", u"Contrast", u"  Adjust: High"}));
  EXPECT_TRUE(manualAfterApply);
  EXPECT_FALSE(automaticAfterCancel) << "cancelled: the applied change stands";
  // The field is 0 with Manual, matching the core driver's setting below.
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffTintwise), 0u);
  EXPECT_EQ(Setting(out, "QXTintwise"), "Manual");
  EXPECT_EQ(Setting(out, "QXTintwise_Contrast_Adjust"), "High");
  EXPECT_EQ(Setting(out, "QXTintwise_Brightness_Adjust"), "Soft");

  // Set back and applied: Automatic.
  step = 1;
  Open(
      [&](HWND window) {
        if (IsColorSettingsSheet(window)) {
          HWND page = ShowPage(window, u"Color Settings");
          ASSERT_TRUE(page);
          ChooseSetting(page, 1, u"Normal");
          Press(window, IDOK);
          return;
        }
        HWND page = ShowPage(window, u"Color");
        ASSERT_TRUE(page);
        EXPECT_TRUE(Checked(GetDlgItem(page, kManual)));
        Push(page, kSettings);
        EXPECT_TRUE(Checked(GetDlgItem(page, kAutomatic)));
        Press(window, IDOK);
      },
      &out, out);
  // Setting Contrast back to Normal makes the list match its defaults again, so the field is 1 and
  // the core driver gets Automatic.
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffTintwise), 1u);
  EXPECT_EQ(Setting(out, "QXTintwise"), "Automatic");
  EXPECT_EQ(Setting(out, "QXTintwise_Contrast_Adjust"), "Normal");
}

}  // namespace

namespace {

// Opening the sheet, visiting Color (where there is one) and Advanced and closing with OK changes
// nothing of the public devmode.
TEST_F(ColorTab, AnUnchangedSheetKeepsThePublicDevmode) {
  const struct {
    qxtest::PrinterModel model;
    const char16_t* name;
  } models[] = {{qxtest::PrinterModel::InkJet, u"Inkjet"},
                {qxtest::PrinterModel::Laser, u"Laser"},
                {qxtest::PrinterModel::LargeFormat, u"Large"}};
  for (const auto& m : models) {
    SCOPED_TRACE(platform::Utf16ToUtf8(m.name));
    Install(m.model, m.name);
    // Every model starts from its default devmode, which is also the comparison point.
    std::vector<BYTE> before = DefaultDevmode(), out;
    ASSERT_EQ(Open(
                  [&](HWND sheet) {
                    // The Laser model may have no Color page, so the result of showing it is not
                    // checked.
                    ShowPage(sheet, u"Color");
                    ASSERT_TRUE(ShowPage(sheet, u"Advanced"));
                    ShowPage(sheet, u"Color");
                    Press(sheet, IDOK);
                  },
                  &out, before),
              IDOK);
    auto* a = reinterpret_cast<const DEVMODEW*>(before.data());
    auto* b = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(b->dmColor, a->dmColor);
    EXPECT_EQ(b->dmPaperSize, a->dmPaperSize);
    EXPECT_EQ(b->dmDefaultSource, a->dmDefaultSource);
    EXPECT_EQ(b->dmOrientation, a->dmOrientation);
    EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffPrintColorAsGray),
              Field<DWORD>(before, PrivateDevmode::kOffPrintColorAsGray));
  }
}

}  // namespace

namespace {

RECT ClientRect(HWND page, int id) {
  // GetWindowRect gives screen coordinates; MapWindowPoints treats the RECT as two POINTs and
  // turns both corners into the page's client coordinates.
  RECT r{};
  GetWindowRect(GetDlgItem(page, id), &r);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(ColorTab, LockedGrayscaleIcmAndCartridges) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  Edit(kColorSpaceHidden, kColorSpaceShown);
  const std::u16string lock = u"Lock";
  // The size is in bytes and counts the terminator: "Lock" is 4 characters plus 1, times 2, so 10
  // bytes.
  ASSERT_EQ(SetPrinterDataExW(printer_, u"DMCLockData\\Printing", u"PrintColorAsGray", REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(lock.c_str())),
                              static_cast<DWORD>((lock.size() + 1) * 2)),
            DWORD(ERROR_SUCCESS));
  // Removes the cartridge mark first, so finding it after OK shows it was written in this run.
  DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PrintCartrigesModified"));
  std::vector<BYTE> in = DefaultDevmode(), out;
  auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
  DWORD on = 1;
  // Starts with grayscale on in the private devmode, the value the lock then holds in place.
  std::memcpy(in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + PrivateDevmode::kOffPrintColorAsGray,
              &on, 4);
  std::u16string pairs, shown;
  ASSERT_EQ(Open(
                [&](HWND sheet) {
                  HWND page = ShowPage(sheet, u"Color");
                  ASSERT_TRUE(page);
                  EXPECT_TRUE(Checked(GetDlgItem(page, kGrayscale)));
                  // The lock keeps grayscale checked and disabled.
                  EXPECT_FALSE(Enabled(GetDlgItem(page, kGrayscale))) << "locked";
                  platform::testing::ResetUiScript();
                  HELPINFO info{};
                  info.cbSize = sizeof(info);
                  // Only the control's handle is set, so the page must find the control from
                  // hItemHandle.
                  info.hItemHandle = GetDlgItem(page, kGrayscale);
                  SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                  for (const auto& c : platform::testing::UiCalls()) {
                    if (c.kind == "HtmlHelp") pairs = c.detail;
                  }
                  // Locked on: the colour space goes back to its first choice.
                  Choose(page, kColorSpace, u"Managed by Application");
                  WCHAR text[64] = {};
                  GetWindowTextW(GetDlgItem(page, kColorSpace), text, 64);
                  int at = static_cast<int>(SendMessageW(GetDlgItem(page, kColorSpace), CB_GETCURSEL, 0, 0));
                  // CB_GETLBTEXT overwrites the window text with the current selection's list
                  // text, which is what `shown` keeps.
                  SendMessageW(GetDlgItem(page, kColorSpace), CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
                  shown = text;
                  EXPECT_TRUE(Checked(GetDlgItem(page, kGrayscale)));
                  Choose(page, kColorSpace, u"ICM");
                  EXPECT_TRUE(Checked(GetDlgItem(page, kGrayscale))) << "locked grayscale stays";
                  // Changing the cartridges writes the printer's cartridge mark as REG_DWORD 1,
                  // checked after OK.
                  Choose(page, kCartridges, u"Black");
                  Choose(page, kIntent, u"Saturation");
                  Press(sheet, IDOK);
                },
                &out, in),
            IDOK);
  EXPECT_NE(pairs.find(u"422=15147"), std::u16string::npos) << platform::Utf16ToUtf8(pairs);
  EXPECT_EQ(shown, u"sRGB");
  EXPECT_EQ(Setting(out, "QXInputColorSpace"), "sRGB") << "ICM is forced back too while grayscale is locked on";
  EXPECT_EQ(Setting(out, "QXInstalledPrintCartridges"), "Black");
  DWORD marked = 0, size = 4, type = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintCartrigesModified"), &type,
                            reinterpret_cast<LPBYTE>(&marked), size, &size),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(marked, 1u);
  EXPECT_EQ(type, DWORD(REG_DWORD));
}

// The colour space and the rendering intent reach the standard devmode's ICM method and intent at
// the tab's next activation, and with OK.
TEST_F(ColorTab, IcmWritesTheStandardDevmode) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  Edit(kColorSpaceHidden, kColorSpaceShown);
  const struct {
    const char16_t* space;
    const char16_t* intent;  // chosen while ICM shows the list
    DWORD method, icmIntent;
  } rows[] = {{u"ICM", u"Perceptual", DMICMMETHOD_SYSTEM, DMICM_CONTRAST},
              {u"ICM", u"Saturation", DMICMMETHOD_SYSTEM, DMICM_SATURATE},
              {u"ICM", u"Relative Colorimetric", DMICMMETHOD_SYSTEM, DMICM_COLORIMETRIC},
              {u"ICM", u"Absolute Colorimetric", DMICMMETHOD_SYSTEM, DMICM_ABS_COLORIMETRIC},
              {u"sRGB", nullptr, DMICMMETHOD_NONE, DMICM_ABS_COLORIMETRIC},
              {u"Adobe RGB", nullptr, DMICMMETHOD_NONE, DMICM_ABS_COLORIMETRIC},
              {u"ICM", u"Saturation", DMICMMETHOD_SYSTEM, DMICM_SATURATE}};
  std::vector<BYTE> out;
  ASSERT_EQ(Open(
                [&](HWND sheet) {
                  HWND page = ShowPage(sheet, u"Color");
                  ASSERT_TRUE(page);
                  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
                  // Points at the public devmode the sheet holds, not a copy, so each activation's
                  // write is seen at once.
                  const DEVMODEW* shown = static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams)->pPublicDM;
                  for (const auto& row : rows) {
                    SCOPED_TRACE(platform::Utf16ToUtf8(row.space) + " " +
                                 (row.intent ? platform::Utf16ToUtf8(row.intent) : ""));
                    Choose(page, kColorSpace, row.space);
                    // Only ICM shows the intent list, so the other rows choose no intent.
                    if (row.intent) Choose(page, kIntent, row.intent);
                    // The standard devmode follows at the next activation.
                    ShowPage(sheet, u"Paper/Quality");
                    ShowPage(sheet, u"Color");
                    EXPECT_TRUE(shown->dmFields & DM_ICMMETHOD);
                    EXPECT_EQ(shown->dmICMMethod, row.method);
                    EXPECT_TRUE(shown->dmFields & DM_ICMINTENT);
                    // After sRGB and Adobe RGB the method is none but the intent stays at the last
                    // ICM row's absolute colorimetric.
                    EXPECT_EQ(shown->dmICMIntent, row.icmIntent);
                  }
                  // The last row chose ICM with Saturation, which is what OK writes below.
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(Setting(out, "QXInputColorSpace"), "ICM");
  EXPECT_EQ(Setting(out, "QXIntent"), "SATURATION");
  EXPECT_EQ(dm->dmICMMethod, DWORD(DMICMMETHOD_SYSTEM));
  EXPECT_EQ(dm->dmICMIntent, DWORD(DMICM_SATURATE));
}

// The Help button asks for its own topic.
TEST_F(ColorTab, HelpButtonShowsItsTopic) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  std::u16string popupText;
  HWND owner = nullptr, button = nullptr;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        const BYTE* pdm = static_cast<const BYTE*>(static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams)->pOEMDM);
        // The help path is read from the OEM devmode and cut at "::", leaving only the file part.
        std::u16string path = reinterpret_cast<const char16_t*>(pdm + PrivateDevmode::kOffHelpPath);
        path = path.substr(0, path.find(u"::"));
        ASSERT_FALSE(path.empty());
        // Creates an empty file at that path so the help file exists when the button asks for it.
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
        platform::testing::ResetUiScript();
        // The handle is kept to check that HtmlHelp is called with the button as its owner.
        button = GetDlgItem(page, kHelp);
        Push(page, kHelp);
        for (const auto& c : platform::testing::UiCalls()) {
          if (c.kind == "HtmlHelp") owner = c.owner;
        }
        // The popup may not appear; then its text stays empty and the last expectation fails with
        // the text in its message.
        HWND popup = FindWindowW(u"QxHelpPopup", nullptr);
        if (popup) {
          WCHAR text[256] = {};
          GetWindowTextW(popup, text, 256);
          popupText = text;
        }
        // Closes every help window before the sheet is cancelled.
        HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(owner, button);
  EXPECT_NE(popupText.find(u"Help topic 15243 for control 409"), std::u16string::npos) << platform::Utf16ToUtf8(popupText);
}

// Automatic takes the colour settings back to their defaults.
TEST_F(ColorTab, AutomaticResetsTheColorSettings) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  bool manual = false;
  Open(
      [&](HWND window) {
        if (IsColorSettingsSheet(window)) {
          HWND page = ShowPage(window, u"Color Settings");
          ASSERT_TRUE(page);
          ChooseSetting(page, 1, u"High");
          Press(window, IDOK);
          return;
        }
        HWND page = ShowPage(window, u"Color");
        ASSERT_TRUE(page);
        // The sub-sheet's High makes the tab switch to Manual; Automatic then undoes it.
        Push(page, kSettings);
        manual = Checked(GetDlgItem(page, kManual));
        Push(page, kAutomatic);
        Press(window, IDOK);
      },
      &out);
  ASSERT_TRUE(manual);
  // Automatic returns the settings to their defaults: field 1, Automatic and Contrast back at
  // Normal.
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffTintwise), 1u);
  EXPECT_EQ(Setting(out, "QXTintwise"), "Automatic");
  EXPECT_EQ(Setting(out, "QXTintwise_Contrast_Adjust"), "Normal");
}

// A quick set picked on the tab brings its colour choices back and marks the sheet changed.
TEST_F(ColorTab, AQuickSetPickBringsItsChoicesBack) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  bool grayAfterPick = false, applyAfterPick = false;
  // Starts opposite to the expected {0, 0}, so a pick that left the Minimize Margin choice alone
  // fails.
  std::pair<DWORD, int> minimizeAfterPick{1, 1};
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        // A quick set saved with grayscale, then grayscale off and applied.
        Push(page, kGrayscale);
        HWND combo = GetDlgItem(page, kQuickSetCombo);
        // The combo's child with id 1001 takes the typed name; it is cleared first so only "Gray
        // set" is saved.
        HWND typed = GetDlgItem(combo, 1001);
        SetFocus(typed);
        SetWindowTextW(typed, u"");
        platform::testing::TypeText(u"Gray set", typed);
        // Pumps messages so the typed characters reach the edit before Save reads the name.
        platform::testing::PumpMessages(page);
        Push(page, kQuickSetSave);
        Push(page, kGrayscale);
        ASSERT_FALSE(Checked(GetDlgItem(page, kGrayscale)));
        // Apply with grayscale off clears the mark, so the mark after the pick comes only from the
        // pick.
        Press(sheet, ID_APPLY_NOW);
        ASSERT_FALSE(ApplyEnabled(sheet));
        // A Minimize Margin choice made on another tab gives way to the quick set's.
        CFeatureModel* model = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER))->featureModel;
        model->m_bMinimizeMarginsChosen = 1;
        model->m_nMinimizeMarginsValue = 1;
        // Picking the saved set brings grayscale back, sets the change mark and clears the
        // Minimize Margin choice.
        Choose(page, kQuickSetCombo, u"Gray set");
        minimizeAfterPick = {model->m_bMinimizeMarginsChosen, model->m_nMinimizeMarginsValue};
        grayAfterPick = Checked(GetDlgItem(page, kGrayscale));
        applyAfterPick = ApplyEnabled(sheet);
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_TRUE(grayAfterPick);
  EXPECT_TRUE(applyAfterPick);
  EXPECT_EQ(minimizeAfterPick, (std::pair<DWORD, int>{0, 0}));
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffPrintColorAsGray), 1u);
}

// The preview shows the cover sheets of the document's cover sections: each cover flag as its own
// cover, and none while the page sections are off.
TEST_F(ColorTab, ThePreviewShowsTheCoverSections) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  for (const qxtest::CoverRow& r : qxtest::kCoverRows) {
    SCOPED_TRACE(r.name);
    std::vector<BYTE> out;
    PreviewState state{};
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Color");
          ASSERT_TRUE(page);
          auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
          // Writes the row's cover flags into the working devmode behind the page's back.
          qxtest::WriteCoverRow(context->featureModel->m_workingDevmode, r);
          InvalidateRect(page, nullptr, TRUE);
          // UpdateWindow repaints at once, so the preview state read next follows this row's
          // flags.
          UpdateWindow(page);
          state = static_cast<CColorPage*>(context->tab)->m_previewState;
          Press(sheet, IDCANCEL);
        },
        &out);
    qxtest::ExpectCovers(state, r);
  }
}

TEST_F(ColorTab, LayoutWithoutColourMatchingOrInks) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  RECT automatic{}, grayBefore{}, sepia{}, space{}, intent{};
  std::vector<BYTE> out;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        // The first run records where Automatic and grayscale sit with all features present.
        automatic = ClientRect(page, kAutomatic);
        grayBefore = ClientRect(page, kGrayscale);
        Press(sheet, IDCANCEL);
      },
      &out);
  // Renamed features are no longer found under their old names, so the printer lacks colour
  // matching and the CMYK inks.
  Edit("*Feature: QXTintwise\n{", "*Feature: QXNoTintwise\n{");
  Edit("*Feature: CMYKInks\n{", "*Feature: QXNoInks\n{");
  Edit(kColorSpaceHidden, kColorSpaceShown);
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Color");
        ASSERT_TRUE(page);
        EXPECT_FALSE(Visible(GetDlgItem(page, kAutomatic)));
        EXPECT_FALSE(Visible(GetDlgItem(page, kSettings)));
        RECT gray = ClientRect(page, kGrayscale);
        EXPECT_EQ(gray.top, automatic.top) << "the grayscale box takes the Automatic button's place";
        sepia = ClientRect(page, kSepia);
        space = ClientRect(page, kColorSpace);
        // ICM shows the intent list so its place can be measured.
        Choose(page, kColorSpace, u"ICM");
        intent = ClientRect(page, kIntent);
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() +
                                                                 "/color_without_matching_or_inks.png"));
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(space.left, sepia.left) << "the colour space moves under the sepia box";
  EXPECT_EQ(intent.right, space.right) << "the intent list ends where the colour space ends";
  EXPECT_EQ(sepia.top, grayBefore.top) << "a two-option grayscale box leaves the sepia box in its old place";
}

// The moves the tab makes at WM_INITDIALOG for the features a printer lacks land in free space, for
// every mix of the features they depend on: with and without the CMYK inks, with and without colour
// matching, a grayscale feature of two, three or four options, and the Advanced Color Settings
// feature at its first option or not. The colour space is shown with ICM chosen, so that every
// control of the Color Management box is visible.
TEST_F(ColorTab, LayoutLeavesNoControlsOverlapping) {
  const char kGrayTwoQualities[] =
      "    *Option: HighQuality\n    {\n        *Name: \"High Quality\"\n    }\n"
      "    *Option: BlackOnly\n    {\n        *Name: \"Black Only\"\n    }\n}\n\n*Feature: QXInputColorSpace";
  // The Advanced Color Settings feature at its second option: a feature the printer's devmode does
  // not know yet starts at its default.
  const std::string kAdvancedSecond =
      "*Feature: QXAdvancedColorSetting\n{\n    *Name: \"Advanced Color Settings\"\n    *DefaultOption: Hidden\n"
      "    *Option: Shown\n    {\n        *Name: \"Shown\"\n    }\n"
      "    *Option: Hidden\n    {\n        *Name: \"Hidden\"\n    }\n}";
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  Edit(kColorSpaceHidden, kColorSpaceShown);
  for (bool inks : {true, false}) {
    for (bool tintwise : {true, false}) {
      // 2 × 2 × 3 × 2 = 24 printer mixes, each opened once.
      for (int grayOptions : {2, 3, 4}) {
        for (bool advancedFirst : {true, false}) {
          SCOPED_TRACE(std::string(inks ? "inks" : "no inks") + (tintwise ? ", colour matching" : ", no matching") +
                       ", grayscale of " + std::to_string(grayOptions) +
                       (advancedFirst ? ", advanced shown" : ", advanced hidden"));
          // Each row edits the model's file and puts it back afterwards.
          std::vector<std::pair<std::string, std::string>> edits;
          if (!inks) edits.emplace_back("*Feature: CMYKInks\n{", "*Feature: QXNoInks\n{");
          if (!tintwise) edits.emplace_back("*Feature: QXTintwise\n{", "*Feature: QXNoTintwise\n{");
          // Three options: the TRUE option gives way to High Quality and Black Only.
          if (grayOptions == 3) edits.emplace_back(kGrayOnOff, kGrayTwoQualities);
          if (grayOptions == 4) edits.emplace_back(kGrayOnOff, kGrayQualities);
          if (!advancedFirst) {
            // The model's own feature is renamed out of the way and a replacement whose default is
            // its second option is appended.
            edits.emplace_back("*Feature: QXAdvancedColorSetting\n{", "*Feature: QXAdvancedColorSettingOfTheModel\n{");
          }
          // Applied in order; each pair is undone after the run.
          for (const auto& [from, to] : edits) Edit(from, to);
          if (!advancedFirst) {
            ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, kAdvancedSecond));
          }
          std::vector<BYTE> out;
          Open(
              [&](HWND sheet) {
                HWND page = ShowPage(sheet, u"Color");
                ASSERT_TRUE(page);
                EXPECT_EQ(Visible(GetDlgItem(page, kCmykInks)), inks);
                EXPECT_EQ(Visible(GetDlgItem(page, kAutomatic)), tintwise);
                EXPECT_EQ(Visible(GetDlgItem(page, kPhotoCopy)), grayOptions == 4);
                EXPECT_EQ(Visible(GetDlgItem(page, kAdvanced)), advancedFirst);
                Choose(page, kColorSpace, u"ICM");
                // LayoutFaults reports overlapping controls as text; an empty string means none.
                EXPECT_EQ(LayoutFaults(page), "");
                if (!inks && !tintwise && grayOptions == 4 && advancedFirst) {
                  EXPECT_TRUE(platform::testing::SnapshotWindow(
                      sheet, platform::testing::PictureFolder() + "/color_layout_fewest_features.png"));
                }
                Press(sheet, IDCANCEL);
              },
              &out);
          // Removes the appended feature first, then turns each edit back so the next mix starts
          // from the unedited file.
          if (!advancedFirst) Edit("\n" + kAdvancedSecond + "\n", "");
          for (const auto& [from, to] : edits) Edit(to, from);
        }
      }
    }
  }

  // The large-format printer's PDL that takes the standard template, and the right-to-left twin.
  const struct {
    qxtest::PrinterModel model;
    const char16_t* name;
    LANGID language;
    int template_;
  } printers[] = {{qxtest::PrinterModel::LargeFormat, u"Large", 0x0409, 101},
                  {qxtest::PrinterModel::InkJet, u"Hebrew", 0x040D, 175}};
  for (const auto& printer : printers) {
    SCOPED_TRACE(platform::Utf16ToUtf8(printer.name));
    Install(printer.model, printer.name, printer.language);
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Color");
          ASSERT_TRUE(page);
          EXPECT_EQ(platform::PageTemplateId(page), printer.template_);
          EXPECT_EQ(LayoutFaults(page), "");
          Press(sheet, IDCANCEL);
        },
        &out);
  }
}

}  // namespace

namespace {

// The Advanced Color Settings button opens its dialog, the right-to-left twin for Hebrew; after OK
// the tab checks itself again and marks the sheet changed when a value changed, after Cancel it
// does nothing.
TEST_F(ColorTab, AdvancedButtonOpensItsDialogByLanguage) {
  const struct {
    LANGID language;
    bool rightToLeft;
    const char16_t* name;
    int end;  // how the dialog is left: IDOK after a new brightness, IDCANCEL after one
    bool changed;
  } rows[] = {{0x0409, false, u"English", IDOK, true}, {0x040D, true, u"Hebrew", IDCANCEL, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.language);
    Install(qxtest::PrinterModel::InkJet, row.name, row.language);
    // The dialog offers the brightness row.
    ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Feature: QXAdvancedColorSetting",
                                        "*Feature: QXAdvancedColorSettingOfTheModel"));
    ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, "\n*Feature: QXAdvancedColorSetting\n{\n"
                                                      "    *Name: \"Advanced Color\"\n"
                                                      "    *DefaultOption: Brightness\n"
                                                      "    *Option: Brightness\n    {\n        *Name: \"Brightness\"\n    }\n}\n"));
    std::vector<BYTE> out;
    int dialogs = 0;
    // Each flag starts opposite to what is expected, so it must be set by the callback to pass.
    bool mirrored = false, before = true, after = !row.changed;
    Open(
        [&](HWND window) {
          // A window without a Color page is the Advanced dialog; the callback handles both.
          if (!qxtest::ShowPage(window, u"Color")) {
            ++dialogs;
            mirrored = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
            HWND edit = GetDlgItem(window, IDC_EDIT_BRIGHTNESS);
            SetFocus(edit);
            // Selecting all the text first makes "20" replace the old brightness.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            platform::testing::TypeText(u"20", edit);
            platform::testing::PumpMessages(window);
            // Moves focus off the edit before ending, as a click on OK would.
            SetFocus(GetDlgItem(window, IDOK));
            platform::testing::PumpMessages(window);
            // Ends the dialog with IDOK or IDCANCEL as the row says.
            SendMessageW(window, WM_COMMAND, row.end, 0);
            return;
          }
          HWND page = ShowPage(window, u"Color");
          ASSERT_TRUE(page);
          before = ApplyEnabled(window);
          Push(page, kAdvanced);
          after = ApplyEnabled(window);
          Press(window, IDCANCEL);
        },
        &out);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(mirrored, row.rightToLeft);
    EXPECT_FALSE(before);
    // OK with a new brightness sets the change mark; Cancel leaves it off.
    EXPECT_EQ(after, row.changed) << "the sheet's change mark after the dialog";
  }
}

}  // namespace
