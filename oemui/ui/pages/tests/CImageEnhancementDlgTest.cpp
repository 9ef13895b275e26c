// The image enhancement options dialog on the roll printer's real printing preferences, opened from
// the Paper/Quality tab's button 563: the choices loaded from the photo-fix features and their
// pictures, the Automatic boxes and sliders, both text sets, a device without red-eye removal, the
// option indexes selected on OK, the change mark, help, the title-bar close and PNGs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CImageEnhancementDlg.h"
#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::Press;
using qxtest::ShowPage;

// Copies at most 511 characters and the terminator into a zeroed buffer, so an empty or missing
// window gives an empty string.
std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}
// Reads only the window's own WS_VISIBLE bit, not whether its parents are shown; a null handle
// counts as hidden.
bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }
// Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// BM_CLICK runs the click synchronously; pumping afterwards lets any posted follow-up messages
// reach the dialog before the test checks its state.
void Click(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
  platform::testing::PumpMessages(dialog);
}

// Each test installs its own printer on a temporary machine; page_ and context_ are filled only
// once the sheet is shown, so Sel and Page work only inside the sheet callback.
class ImageEnhancement : public ::testing::Test {
 protected:
  // The language goes into the machine profile before installing so the driver's texts load in it:
  // 0x0409 by default, 0x0401 in the right-to-left test.
  void Install(LANGID language = 0x0409) {
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Large", qxtest::PrinterModel::LargeFormat, &why)) << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Large"), &printer_, &defaults));
    // The driver's own print processor with EMF: the imaging button is offered.
    ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  }
  // The hook is cleared first so no later modal window calls a lambda that captured a finished
  // test's locals; the printer is closed only if it was opened.
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  // Printing preferences: `onSheet` on the sheet, `onDialog` in each image enhancement dialog.
  std::vector<BYTE> Sheet(std::function<void(HWND)> onSheet, std::function<void(HWND, CImageEnhancementDlg*)> onDialog,
                          std::vector<BYTE> in = {}) {
    // Every modal window passes through here: the image enhancement dialog is known by its
    // contrast slider, and any other window is taken as the printing preferences sheet.
    platform::testing::SetModalHook([=, this](HWND window) {
      if (GetDlgItem(window, IDC_SLIDER_CONTRAST)) {
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(window, DWLP_USER));
        onDialog(window, context ? &static_cast<CPaperMediaPage*>(context->tab)->m_imageDlg : nullptr);
        // Ending with 99 after a fatal failure returns control to the sheet callback instead of
        // leaving the modal dialog open.
        if (HasFatalFailure()) EndDialog(window, 99);
        return;
      }
      // The tab is shown first because its DWLP_USER holds the context that Sel and Page read.
      page_ = ShowPage(window, u"Paper/Quality");
      context_ = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page_, DWLP_USER));
      onSheet(window);
      if (HasFatalFailure()) Press(window, IDCANCEL);
    });
    // A zero mode only asks for the size of the DEVMODE; a non-positive answer leaves the buffer
    // empty.
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> out(static_cast<size_t>(size > 0 ? size : 0));
    // DM_IN_PROMPT shows the sheet modally, so the hook runs inside this call; DM_IN_BUFFER merges
    // the stored bytes of an earlier run, and DM_OUT_BUFFER writes back what the sheet kept.
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                        in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()),
                        (in.empty() ? 0 : DM_IN_BUFFER) | DM_IN_PROMPT | DM_OUT_BUFFER);
    return out;
  }
  // The current option index of a core driver item on the open sheet.
  LONG Sel(const char16_t* feature) {
    // The item stays null when the keyword is not found, which gives -1.
    POPTITEM item = nullptr;
    context_->featureModel->FindOptItemByKeyword(context_->featureModel->m_param, feature, &item);
    return item ? item->Sel : -1;
  }
  CPaperMediaPage* Page() { return static_cast<CPaperMediaPage*>(context_->tab); }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  HWND page_ = nullptr;
  TabPageContext* context_ = nullptr;
};

// One run stores the choices; a second run opened with those bytes checks they load back.
TEST_F(ImageEnhancement, LoadsChoosesAndSelectsTheOptionIndexes) {
  Install();
  bool applyAfter = false;
  int changedDuring = -1, changedAfter = -1;
  std::vector<LONG> selections;
  std::vector<BYTE> stored = Sheet(
      [&](HWND sheet) {
        HWND button = GetDlgItem(page_, PaperQualityIds::kImageEnhancement);
        ASSERT_TRUE(Visible(button) && IsWindowEnabled(button));
        // Clearing the mark before the click shows afterwards whether the tab read and cleared it.
        Page()->m_imageDlg.bChanged = 0;
        // The dialog runs modally inside this send, so onDialog has finished by the next line.
        SendMessageW(button, BM_CLICK, 0, 0);
        changedAfter = Page()->m_imageDlg.bChanged;
        applyAfter = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0;
        // Read after the dialog closed but while the sheet is still open, so these are the indexes
        // the OK selected.
        for (const char16_t* f : {u"QXRedEyeReduction", u"QXKeenedge", u"QXContrast", u"QXBrightfill",
                                  u"QXSharpness", u"QXSmoothing"}) {
          selections.push_back(Sel(f));
        }
        Press(sheet, IDOK);
      },
      [&](HWND dialog, CImageEnhancementDlg* self) {
        ASSERT_TRUE(self);
        // Photo texts (QXImagivo is not business printing).
        EXPECT_EQ(Text(dialog), u"QX Digital Photography Truvista technologies");
        EXPECT_EQ(Text(GetDlgItem(dialog, IDC_RED_EYE)), u"Automatic &red-eye removal");
        EXPECT_EQ(Text(GetDlgItem(dialog, IDC_BRIGHTFILL_GROUP)), u"A&daptive lighting");
        EXPECT_EQ(Text(GetDlgItem(dialog, IDC_CONTRAST_ENHANCEMENT)), u"Pho&to brightening");
        EXPECT_EQ(Text(GetDlgItem(dialog, IDC_SMOOTHING_HIGH)), u"High");
        // Every feature at "Off": Off selected, Automatic ticked with the third picture.
        EXPECT_TRUE(Checked(GetDlgItem(dialog, IDC_OFFREDEYE)));
        EXPECT_FALSE(Checked(GetDlgItem(dialog, IDC_ONREDEYE)));
        // With red-eye removal off the picture is 1601; switching it on changes it to 1602.
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kRedEye], 1601);
        EXPECT_TRUE(Checked(GetDlgItem(dialog, IDC_CONTRAST_AUTO)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SLIDER_CONTRAST)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CONTRAST_OFF)));
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kContrast], 1613);
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kSmoothing], 1653);
        EXPECT_EQ(self->nContrastLevel, 0);
        // Choices: red-eye on; contrast from its slider, one keyboard step at a time.
        Click(dialog, IDC_ONREDEYE);
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kRedEye], 1602);
        // Clearing Automatic enables the slider, and its position, not 0, becomes the level.
        Click(dialog, IDC_CONTRAST_AUTO);
        HWND slider = GetDlgItem(dialog, IDC_SLIDER_CONTRAST);
        EXPECT_TRUE(IsWindowEnabled(slider));
        EXPECT_EQ(self->nContrastLevel, 1) << "cleared, the slider's position counts";
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kContrast], 1611);
        SetFocus(slider);
        platform::testing::PressKey(VK_RIGHT, slider);
        platform::testing::PumpMessages(dialog);
        EXPECT_EQ(self->nContrastLevel, 2) << "one step, one level";
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kContrast], 1612);
        Click(dialog, IDC_SHARPNESS_AUTO);
        HWND sharp = GetDlgItem(dialog, IDC_SLIDER_SHARPNESS);
        SetFocus(sharp);
        // Five steps from level 1 would pass the end; the slider stops at 4.
        for (int i = 0; i < 5; ++i) platform::testing::PressKey(VK_RIGHT, sharp);
        platform::testing::PumpMessages(dialog);
        EXPECT_EQ(self->nSharpnessLevel, 4) << "the slider ends at High";
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kSharpness], 1644);
        // Ticking Automatic again takes the level back to 0 and the third picture.
        Click(dialog, IDC_BRIGHTFILL_AUTO);
        Click(dialog, IDC_BRIGHTFILL_AUTO);
        EXPECT_EQ(self->nBrightfillLevel, 0);
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kBrightfill], 1623);
        EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                  "/image_enhancement_photo.png"));
        // OK is sent as a command so bChanged can be read while the dialog object is still
        // current.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        changedDuring = self->bChanged;
      });
  EXPECT_EQ(changedDuring, 1) << "OK with changes marks the dialog changed";
  EXPECT_EQ(changedAfter, 0) << "the tab's change check reads and clears the mark";
  EXPECT_TRUE(applyAfter) << "PSM_CHANGED from the Paper/Quality tab";
  // Red-eye on gives 1, contrast and sharpness take their slider levels 2 and 4, and the untouched
  // features stay at 0.
  EXPECT_EQ(selections, (std::vector<LONG>{1, 0, 2, 0, 4, 0}));

  // The next opening shows what was stored; OK without a change leaves the mark as it was.
  int changed = -1;
  // Passing the stored bytes makes the sheet open with the first run's choices.
  Sheet(
      [&](HWND sheet) {
        Page()->m_imageDlg.bChanged = 0;
        SendMessageW(GetDlgItem(page_, PaperQualityIds::kImageEnhancement), BM_CLICK, 0, 0);
        // Cancel keeps this run from storing anything.
        Press(sheet, IDCANCEL);
      },
      [&](HWND dialog, CImageEnhancementDlg* self) {
        EXPECT_TRUE(Checked(GetDlgItem(dialog, IDC_ONREDEYE)));
        EXPECT_FALSE(Checked(GetDlgItem(dialog, IDC_CONTRAST_AUTO)));
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_SLIDER_CONTRAST), TBM_GETPOS, 0, 0), 2);
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kContrast], 1612);
        EXPECT_EQ(self->nSharpnessLevel, 4);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        changed = self->bChanged;
      },
      stored);
  EXPECT_EQ(changed, 0);
}

TEST_F(ImageEnhancement, BusinessTextsMissingRedEyeHelpAndClosing) {
  Install();
  // Renaming the feature in the feature file leaves the device without red-eye removal.
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Feature: QXRedEyeReduction", "*Feature: QXRedEyeWithdrawn"));
  INT_PTR end = 0;
  std::vector<LONG> before, after;
  Sheet(
      [&](HWND sheet) {
        // Choosing business printing switches the dialog to its business texts.
        context_->featureModel->SelectOptionByKeyword(context_->featureModel->m_param, u"QXImagivo",
                                                      u"QXBusinessPrinting", OEMCUIP_DOCPROP);
        for (const char16_t* f : {u"QXKeenedge", u"QXContrast"}) before.push_back(Sel(f));
        // The dialog as the tab opens it, for its end code.
        end = DialogBoxParamW(GetModuleHandleW(u"drvpanel.dll"), MAKEINTRESOURCEW(202), page_,
                              &ImageEnhancementDlgProc, reinterpret_cast<LPARAM>(context_));
        for (const char16_t* f : {u"QXKeenedge", u"QXContrast"}) after.push_back(Sel(f));
        Press(sheet, IDCANCEL);
      },
      [&](HWND dialog, CImageEnhancementDlg* self) {
        EXPECT_EQ(Text(dialog), u"QX Imagivo Options");
        EXPECT_EQ(Text(GetDlgItem(dialog, IDC_BRIGHTFILL_GROUP)), u"&Brightfill");
        EXPECT_EQ(Text(GetDlgItem(dialog, IDC_CONTRAST_ENHANCEMENT)), u"Con&trast Enhancement");
        EXPECT_EQ(self->anPicture[CImageEnhancementDlg::kRedEye], 194);
        for (int id : {IDC_ONREDEYE, IDC_OFFREDEYE, IDC_RED_EYE}) EXPECT_FALSE(Visible(GetDlgItem(dialog, id))) << id;
        // The zeroed table ends at the first zero control id, so the lookup returns 0 for a
        // control without an entry.
        DWORD table[CImageEnhancementDlg::kHelpPairs * 2] = {};
        self->FillHelpIds(reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER)), table);
        auto help = [&](int control) {
          for (int i = 0; table[i * 2]; ++i) {
            if (table[i * 2] == DWORD(control)) return static_cast<int>(table[i * 2 + 1]);
          }
          return 0;
        };
        // Controls whose topic the dialog leaves unset read -1.
        EXPECT_EQ(help(IDC_REDEYE), -1) << "picture 194 has no topic";
        EXPECT_EQ(help(IDC_RED_EYE), 15437) << "the fallback of a feature without an item";
        EXPECT_EQ(help(IDC_ONKEENEDGE), 15434);
        EXPECT_EQ(help(IDC_CONTRAST_AUTO), 15436);
        EXPECT_EQ(help(IDC_CONTRAST_OFF), -1);
        EXPECT_EQ(help(202), -1);
        EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                  "/image_enhancement_business.png"));
        // Changes made before the close must not reach the selections.
        Click(dialog, IDC_ONKEENEDGE);
        Click(dialog, IDC_CONTRAST_AUTO);
        // WM_CLOSE stands for the title-bar close button.
        SendMessageW(dialog, WM_CLOSE, 0, 0);
      });
  EXPECT_EQ(end, IDCANCEL) << "the title bar cancels";
  EXPECT_EQ(before, after) << "closing selects nothing";
}

TEST_F(ImageEnhancement, RightToLeftUnderArabic) {
  Install(0x0401);
  Sheet(
      [&](HWND sheet) {
        SendMessageW(GetDlgItem(page_, PaperQualityIds::kImageEnhancement), BM_CLICK, 0, 0);
        Press(sheet, IDCANCEL);
      },
      [&](HWND dialog, CImageEnhancementDlg*) {
        // Under Arabic the dialog loads from template 270, which lays out right to left.
        EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) << "template 270";
        Click(dialog, IDC_SMOOTHING_AUTO);
        EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                  "/image_enhancement_arabic.png"));
        // Cancel leaves the stored settings unchanged.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      });
}

}  // namespace
