// prefsdemo advcolor: the Advanced Color Settings and image enhancement dialogs of the roll
// printer. Installs the large-format printer afresh with the driver's own print processor, opens
// printing preferences, opens Advanced Color Settings from the Color tab as its button does, moves
// sliders and types amounts, presses OK; opens the image enhancement options from the Paper/Quality
// tab's button, sets red-eye removal, contrast and sharpness, presses OK; then OK on the sheet. Prints
// the seven colour values stored in the devmode and the options the core driver then has, and
// writes a PNG of each dialog into the machine's C:\Preferences.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CAdvColorSettingDlg.h"
#include "CColorPage.h"
#include "CImageEnhancementDlg.h"
#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Prints the reason with the demo's prefix and returns 1, the demo's failure exit code.
int AdvFail(const std::string& why) {
  std::fprintf(stderr, "advcolor demo: %s\n", why.c_str());
  return 1;
}

// Focus followed by EM_SETSEL over the whole text means the typed text replaces the edit's
// contents instead of being added to them. Pumping afterwards lets the dialog handle the change
// before the next step.
void TypeNumber(HWND dialog, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(dialog, id);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  platform::testing::TypeText(text, edit);
  platform::testing::PumpMessages(dialog);
}

// The trackbar a row's placeholder carries.
HWND RowTrackbar(HWND dialog, int id) {
  // Only direct children of the dialog are checked. A child with the right ID but a different
  // class is skipped, and nullptr comes back when nothing matches.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR cls[64] = {};
    GetClassNameW(child, cls, 64);
    if (GetDlgCtrlID(child) == id && std::u16string(cls) == u"msctls_trackbar32") return child;
  }
  return nullptr;
}

// Does nothing when slider is null, so a missing row is skipped instead of failing. Otherwise it
// presses key count times and then pumps once.
void Steps(HWND dialog, HWND slider, UINT key, int count) {
  if (!slider) return;
  SetFocus(slider);
  for (int i = 0; i < count; ++i) platform::testing::PressKey(key, slider);
  platform::testing::PumpMessages(dialog);
}

}  // namespace

int AdvColorDemo() {
  const std::u16string name = u"QX Advanced Color Demo";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  // Any printer left by an earlier run is deleted first, so the install below starts fresh.
  if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  if (!qxtest::InstallPrinter(name, qxtest::PrinterModel::LargeFormat, &why)) return AdvFail("cannot install: " + why);
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) return AdvFail("OpenPrinterW");
  // The driver's own print processor with EMF: the Paper/Quality tab offers the imaging options.
  DWORD size = 0;
  // The first call only gets the needed size. The second fills the PRINTER_INFO_2W that is then
  // changed and written back with command 0.
  GetPrinterW(printer, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (!GetPrinterW(printer, 2, info.data(), size, &size)) return AdvFail("GetPrinterW");
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor = const_cast<LPWSTR>(u"jobproc");
  SetPrinterW(printer, 2, info.data(), 0);
  BYTE caps[16] = {};
  caps[8] = 1;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, caps, sizeof(caps));
  std::printf("installed %s (the roll printer: cyan, magenta, yellow and black rows, ranges -25..25)\n",
              platform::Utf16ToUtf8(name).c_str());

  std::filesystem::path folder = platform::CurrentMachine()->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Each snapshot result is ANDed in, so one failed picture makes the demo's result a failure.
  bool pictures = true;
  // Both values stay 0 unless the matching dialog is reached. The checks after DocumentPropertiesW
  // rely on that.
  INT_PTR colorEnd = 0, imagingEnd = 0;
  std::vector<std::pair<std::string, std::string>> options;
  // The hook runs for each modal window. It tells the windows apart by a control each one has:
  // IDC_PREVIEW for Advanced Color Settings, IDC_SLIDER_CONTRAST for image enhancement, and
  // anything else is treated as the sheet. Because the sheet is the fallback, the two dialog
  // checks must come first.
  platform::testing::SetModalHook([&](HWND window) {
    if (GetDlgItem(window, IDC_PREVIEW)) {
      // Advanced Color Settings: cyan down with the keyboard, black typed, magenta by the slider's end.
      Steps(window, RowTrackbar(window, IDC_SLIDER_CYAN), VK_LEFT, 5);
      TypeNumber(window, IDC_EDIT_BLACK, u"12");
      Steps(window, RowTrackbar(window, IDC_SLIDER_MAGENTA), VK_END, 1);
      TypeNumber(window, IDC_EDIT_YELLOW, u"-8");
      pictures = platform::testing::SnapshotWindow(window, (folder / "advcolor-advanced-color-settings.png").string()) &&
                 pictures;
      // OK is sent as a button click so the dialog's own OK handling stores the values, which ends
      // DialogBoxParamW with IDOK.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return;
    }
    if (GetDlgItem(window, IDC_SLIDER_CONTRAST)) {
      // Red-eye removal and the two Auto buttons are clicked before the contrast and sharpness
      // sliders are stepped.
      SendMessageW(GetDlgItem(window, IDC_ONREDEYE), BM_CLICK, 0, 0);
      SendMessageW(GetDlgItem(window, IDC_CONTRAST_AUTO), BM_CLICK, 0, 0);
      Steps(window, GetDlgItem(window, IDC_SLIDER_CONTRAST), VK_RIGHT, 2);
      SendMessageW(GetDlgItem(window, IDC_SHARPNESS_AUTO), BM_CLICK, 0, 0);
      Steps(window, GetDlgItem(window, IDC_SLIDER_SHARPNESS), VK_END, 1);
      pictures = platform::testing::SnapshotWindow(window, (folder / "advcolor-image-enhancement.png").string()) &&
                 pictures;
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      return;
    }
    // The sheet: the Color tab's button opens the dialog with the tab's page block.
    HWND color = qxtest::ShowPage(window, u"Color");
    // The page's context lives in DWLP_USER. It is null when the Color tab is not found, and then
    // the dialog is not opened.
    auto* context = color ? reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(color, DWLP_USER)) : nullptr;
    if (context) {
      auto* page = static_cast<CColorPage*>(context->tab);
      // The dialog object gets the page's string module, heap cell and sheet parameters before it
      // runs, so its procedure works with the same data as the tab.
      page->m_advancedDlg.SetStringModule(page->StringModule());
      page->m_advancedDlg.m_heapCell = page->m_heapCell;
      page->m_advancedDlg.m_sheetParams = page->m_sheetParams;
      WORD id = context->featureModel->m_rightToLeft ? IDD_DLG_ADV_COLOR_SETTING_RTL : IDD_DLG_ADV_COLOR_SETTING;
      // The dialog is modal, so the hook runs for it and takes the IDC_PREVIEW branch. colorEnd
      // then holds the value the dialog ended with.
      colorEnd = DialogBoxParamW(GetModuleHandleW(u"drvpanel.dll"), MAKEINTRESOURCEW(id), color,
                                 &AdvColorSettingDlgProc, reinterpret_cast<LPARAM>(context));
    }
    HWND paper = qxtest::ShowPage(window, u"Paper/Quality");
    HWND button = paper ? GetDlgItem(paper, PaperQualityIds::kImageEnhancement) : nullptr;
    // imagingEnd is set to IDOK before the click because the click's dialog result is not returned
    // here. If the button is missing or disabled it stays 0, and the demo reports the button as
    // not offered.
    if (button && IsWindowEnabled(button)) {
      imagingEnd = IDOK;
      SendMessageW(button, BM_CLICK, 0, 0);
    }
    auto* paperContext = paper ? reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(paper, DWLP_USER)) : nullptr;
    // These features are read after both dialogs have closed, so the list shows the options they
    // left behind.
    for (const char16_t* f : {u"QXCyanBrightness", u"QXMagentaBrightness", u"QXYellowBrightness", u"QXBlackBrightness",
                              u"QXRedEyeReduction", u"QXContrast", u"QXSharpness", u"QXBrightfill"}) {
      WCHAR* option = nullptr;
      // A return of 0 with a non-null option counts as readable, and that option is released with
      // LocalFree. Anything else is listed as "(not readable)".
      if (paperContext &&
          paperContext->featureModel->GetFeatureOption(paperContext->featureModel->m_param, f, &option) == 0 &&
          option) {
        options.emplace_back(platform::Utf16ToUtf8(f), platform::Utf16ToUtf8(option));
        LocalFree(option);
      } else {
        options.emplace_back(platform::Utf16ToUtf8(f), "(not readable)");
      }
    }
    // Pressing OK closes the sheet, which lets the DocumentPropertiesW call below return.
    qxtest::Press(window, IDOK);
  });
  LONG dmSize = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), nullptr, nullptr, 0);
  // A size of 0 or less gives an empty buffer and an answer of -1, so the demo fails at the IDOK
  // check without touching out.
  std::vector<BYTE> out(static_cast<size_t>(dmSize > 0 ? dmSize : 0));
  LONG answer = dmSize > 0 ? DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()),
                                                 reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                                 DM_IN_PROMPT | DM_OUT_BUFFER)
                           : -1;
  // The hook is cleared and the printer closed before any of the result checks can return early.
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  if (answer != IDOK) return AdvFail("printing preferences did not answer IDOK");
  if (colorEnd != IDOK) return AdvFail("Advanced Color Settings did not answer IDOK");
  if (imagingEnd != IDOK) return AdvFail("the image enhancement button was not offered");
  auto* pub = reinterpret_cast<const DEVMODEW*>(out.data());
  // The plug-in's block is the last PrivateDevmode::kSize bytes of the devmode's private part. For
  // example, with dmSize 220, dmDriverExtra 1000 and a kSize of 300, the block starts at byte 920.
  const BYTE* block = out.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  static const char* const kNames[7] = {"brightness", "saturation", "colour tone", "cyan", "magenta", "yellow", "black"};
  std::printf("the seven colour values stored in the devmode (bytes 208-232 of the plug-in's block):\n");
  for (int row = 0; row < 7; ++row) {
    int32_t v = 0;
    // memcpy reads each 4-byte value without relying on the buffer's alignment. The seven values
    // sit at block offsets 208, 212 and so on up to 232.
    std::memcpy(&v, block + 208 + 4 * row, 4);
    std::printf("  %s: %d\n", kNames[row], v);
  }
  std::printf("the core driver's options after both dialogs:\n");
  for (const auto& [feature, option] : options) std::printf("  %s: %s\n", feature.c_str(), option.c_str());
  std::printf("pictures: C:\\Preferences\\advcolor-advanced-color-settings.png, "
              "C:\\Preferences\\advcolor-image-enhancement.png\n");
  // Returns 0 only when both pictures were written. All earlier checks have already passed by this
  // point.
  return pictures ? 0 : AdvFail("a picture was not written");
}
