// prefsdemo effects: the Effects tab of the inkjet's printing preferences as a person uses it: Print
// Document On A4 with Scale to Fit, then a watermark made in Watermark Details (a new message, red,
// bold) and OK. Printed: the resizing and watermark fields of the devmode the sheet answered and the
// printer's stored watermark pool, read back; every page of the sheet and the dialog are written as
// PNG into C:\Preferences. A second sheet chooses a poster on the Finishing tab, then Print Document
// On on the Effects tab, and OK: what the tabs showed and what the returned DEVMODE holds (its pages
// per sheet, resizing and the core driver's poster option) are printed as read back.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogIds.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/CommonControls.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Drives the inkjet's printing preferences twice through modal hooks and prints what the driver
// returned. EffectsDemo recreates the printer and switches it to the jobproc print processor. It
// then installs a hook whose first call drives the Effects tab and whose later calls fill
// Watermark Details, which the sheet's Edit... click opens. OpenPreferences runs
// DocumentPropertiesW and clears the hook. Fields of the returned devmode are read at fixed
// offsets from its private block, the watermark pool is listed from printer data, and
// PosterEndedByPrintDocumentOn then repeats the cycle with its own hook.
constexpr char16_t kEffectsDemoPrinter[] = u"QX Effects Demo";
// This is the byte length of the driver's private block, which fills the end of the devmode's
// driver-extra area. Every offset read in this file counts from the block's start.
constexpr size_t kEffectsPrivateSize = 6224;

std::string EffectsUtf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Writes the failed step and the last Win32 error code to stderr and yields 1 for use as the exit
// code.
int EffectsFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo effects: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

// Works like the dialogs demo's naming, but without a prefix: a leading separator is dropped
// because name starts empty. A trailing one can remain, so "Paper/Quality" gives "paper-quality"
// and "Job (A)" gives "job-a-".
std::string FileName(const std::u16string& title) {
  std::string name;
  for (char c : EffectsUtf8(title)) {
    if (c >= 'A' && c <= 'Z') name += char(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    else if (!name.empty() && name.back() != '-') name += '-';
  }
  return name;
}

void ChooseText(HWND dialog, int id, const std::u16string& text, bool listBox = false) {
  HWND list = GetDlgItem(dialog, id);
  // With a start index of -1 the exact-match search covers the whole list from the top. When no
  // entry matches, the selection is left as is and no notification is sent.
  LRESULT at = SendMessageW(list, listBox ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(text.c_str()));
  if (at < 0) return;
  SendMessageW(list, listBox ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  // Setting the selection by message raises no notification, so the selection-change command is
  // sent to the dialog by hand, just as a person's choice would send it.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, listBox ? LBN_SELCHANGE : CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

// The index is not looked up or checked. The selection-change command is sent whatever
// CB_SETCURSEL did with it.
void ChooseIndex(HWND dialog, int id, int index) {
  HWND list = GetDlgItem(dialog, id);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Only BST_CHECKED counts; an indeterminate box reads as not checked.
bool Checked(HWND window) { return SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Reads at most 255 characters, and gives an empty string for a null window.
std::u16string WindowText(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Opens printing preferences over the printer's devmode (the modal hook set beforehand drives
// them), then clears the hook; the sheet's answer, and the devmode it returned in `devmode`.
LONG OpenPreferences(HANDLE printer, std::vector<BYTE>* devmode) {
  // The caller must have set the modal hook before this call. A non-positive size gives an empty
  // buffer and an answer of -1 without any sheet; in every case the hook is cleared on return.
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  devmode->assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(devmode->data()),
                                               nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                         : -1;
  platform::testing::SetModalHook(nullptr);
  return answer;
}

// A poster chosen on the Finishing tab, then Print Document On on the Effects tab, which a poster
// excludes, and OK. Prints what each tab showed and what the returned DEVMODE holds; 0 when the
// sheet answered and the DEVMODE could be read back.
int PosterEndedByPrintDocumentOn(HANDLE printer, const std::filesystem::path& folder,
                                 std::vector<std::string>* pictures) {
  std::u16string posterRow;
  bool tilesBefore = false, tilesAfter = true, printDocOn = false;
  bool seen = false;
  // The `seen` flag makes the hook act only on the first modal window, the sheet; any window
  // opened later is ignored.
  platform::testing::SetModalHook([&](HWND window) {
    if (seen) return;
    seen = true;
    HWND finishing = qxtest::ShowPage(window, u"Finishing");
    HWND pages = finishing ? GetDlgItem(finishing, IDC_CBO_PAGES_PER_SHEET) : nullptr;
    int rows = pages ? static_cast<int>(SendMessageW(pages, CB_GETCOUNT, 0, 0)) : 0;
    // With fewer than seven rows the poster row cannot be reached. The sheet is then cancelled, so
    // the answer is not IDOK and the function reports a failure.
    if (rows < 7) {
      qxtest::Press(window, IDCANCEL);
      return;
    }
    ChooseIndex(finishing, IDC_CBO_PAGES_PER_SHEET, rows - 3);  // the 3 x 3 poster
    posterRow = WindowText(pages);
    // Select Tiles is read right after the poster choice and again after Print Document On. The
    // Finishing page handle is kept across the page switch for the second read.
    tilesBefore = IsWindowEnabled(GetDlgItem(finishing, IDC_BTN_SELECT_TILES)) != 0;
    HWND page = qxtest::ShowPage(window, u"Effects");
    if (!page) {
      qxtest::Press(window, IDCANCEL);
      return;
    }
    SendMessageW(GetDlgItem(page, 499), BM_CLICK, 0, 0);  // Print Document On
    // The box is read back instead of assumed, because the click toggles it.
    printDocOn = Checked(GetDlgItem(page, 499));
    tilesAfter = IsWindowEnabled(GetDlgItem(finishing, IDC_BTN_SELECT_TILES)) != 0;
    if (platform::testing::SnapshotWindow(window, (folder / "effects-poster-then-print-document-on.png").string())) {
      pictures->push_back("effects-poster-then-print-document-on.png");
    }
    qxtest::Press(window, IDOK);
  });
  std::vector<BYTE> devmode;
  LONG answer = OpenPreferences(printer, &devmode);
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  std::printf("\n%s: printing preferences again: Finishing tab, pages per sheet \"%s\" (Select Tiles %s); Effects "
              "tab, Print Document On (%s; Select Tiles then %s); OK\n",
              EffectsUtf8(kEffectsDemoPrinter).c_str(), EffectsUtf8(posterRow).c_str(),
              tilesBefore ? "enabled" : "disabled", printDocOn ? "chosen" : "not chosen",
              tilesAfter ? "enabled" : "disabled");
  if (answer != IDOK) return EffectsFail("printing preferences did not answer IDOK the second time");
  // Same layout as the first sheet: for example, dmSize 220 and dmDriverExtra 8000 put the block
  // at 220 + 8000 - 6224 = 1996.
  const BYTE* pdm = devmode.data() + dm->dmSize + dm->dmDriverExtra - kEffectsPrivateSize;
  auto u32 = [&](size_t offset) {
    DWORD v = 0;
    // Copying four bytes reads a DWORD at any offset without needing it to be aligned.
    std::memcpy(&v, pdm + offset, 4);
    return static_cast<unsigned long>(v);
  };
  std::printf("the devmode answered (IDOK): dmPagesPerSheetCode %lu, dmFitToPaper %lu, dmDestPaper %lu\n", u32(1876),
              u32(1816), u32(1820));
  // The returned devmode is read back through the core driver's option tree in document-properties
  // mode, so the poster options come out by keyword as text.
  platform::testing::CoreDriverTree tree(printer, OEMCUIP_DOCPROP, devmode);
  if (!tree.Ok()) return EffectsFail("the returned DEVMODE's core options could not be read");
  std::string poster = tree.Setting("QXPosterPrinting"), size = tree.Setting("QXPosterPrintingOption");
  std::printf("  the core driver's options in it: QXPosterPrinting = %s, QXPosterPrintingOption = %s\n", poster.c_str(),
              size.c_str());
  // A poster setting of "TRUE" decides the outcome first. Only otherwise does a nonzero field at
  // 1816 pick the fitted wording.
  std::printf("  so the document prints %s\n",
              poster == "TRUE" ? "as a poster" : u32(1816) ? "fitted to the destination paper, without a poster"
                                                           : "without a poster");
  return 0;
}

}  // namespace

int EffectsDemo() {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  // An existing printer of this name is deleted so the run starts from a fresh install with
  // default settings.
  if (OpenPrinterW(const_cast<LPWSTR>(kEffectsDemoPrinter), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  if (!qxtest::InstallPrinter(kEffectsDemoPrinter, qxtest::PrinterModel::InkJet, &why)) {
    return EffectsFail("cannot install: " + why);
  }
  if (!OpenPrinterW(const_cast<LPWSTR>(kEffectsDemoPrinter), &printer, &all)) return EffectsFail("OpenPrinterW");
  // The driver's own print processor with the spooler's EMF features: the full interface.
  DWORD size = 0;
  // The first call only sizes the buffer. If the second call fails, the print processor stays
  // unchanged and the demo goes on.
  GetPrinterW(printer, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  if (GetPrinterW(printer, 2, info.data(), size, &size)) {
    // The pointer refers to a string literal that is read only during the SetPrinterW call that
    // follows; command 0 writes the level-2 data back.
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor = const_cast<LPWSTR>(u"jobproc");
    SetPrinterW(printer, 2, info.data(), 0);
  }
  BYTE caps[16] = {};
  caps[8] = 1;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, caps, sizeof(caps));

  auto machine = platform::CurrentMachine();
  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::vector<std::string> pictures;
  // Only files that were actually written are recorded; the count is checked at the end.
  auto snap = [&](HWND window, const std::string& name) {
    if (platform::testing::SnapshotWindow(window, (folder / name).string())) pictures.push_back(name);
  };
  std::u16string shownPercent, dialogList;
  bool sheetSeen = false;
  platform::testing::SetModalHook([&](HWND window) {
    // Once the sheet has been handled, every later modal window is treated as a dialog. Only one
    // containing control 203 is driven as Watermark Details; any other is ignored.
    if (sheetSeen) {
      // Watermark Details: a new watermark, typed, red and bold.
      if (!GetDlgItem(window, 203)) return;
      SendMessageW(GetDlgItem(window, 205), BM_CLICK, 0, 0);
      SetWindowTextW(GetDlgItem(window, 214), u"Demo Copy");
      ChooseIndex(window, 243, 1);
      ChooseIndex(window, 234, 1);
      HWND list = GetDlgItem(window, 203);
      int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
      // The list entries are joined with ", " after the new watermark has been made, so the
      // printout shows the list as it looked before OK.
      for (int i = 0; i < n; ++i) {
        WCHAR text[256] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        dialogList += (dialogList.empty() ? u"" : u", ") + std::u16string(text);
      }
      snap(window, "effects-watermark-details.png");
      // OK is sent as a command with no control handle, rather than as a click on the button.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return;
    }
    // The flag must be set before the Edit... click below. That click opens Watermark Details and
    // re-enters this hook, which has to take the dialog branch.
    sheetSeen = true;
    HWND page = qxtest::ShowPage(window, u"Effects");
    if (!page) {
      qxtest::Press(window, IDCANCEL);
      return;
    }
    SendMessageW(GetDlgItem(page, 499), BM_CLICK, 0, 0);  // Print Document On
    ChooseText(page, 197, u"A4");
    // BM_CLICK toggles a check box, so the box is clicked only when it is not already checked;
    // clicking a checked box would clear Scale to Fit.
    if (SendMessageW(GetDlgItem(page, 199), BM_GETCHECK, 0, 0) != BST_CHECKED) {
      SendMessageW(GetDlgItem(page, 199), BM_CLICK, 0, 0);  // Scale to Fit
    }
    // The percent edit is read after Scale to Fit is set, so it shows the value the tab displays
    // under that choice.
    shownPercent = WindowText(GetDlgItem(page, 181));
    SendMessageW(GetDlgItem(page, 188), BM_CLICK, 0, 0);  // Edit...
    // Every page as the person leaves the sheet.
    std::vector<std::u16string> titles = qxtest::TabTitles(window);
    size_t index = 0;
    for (const std::u16string& title : titles) {
      // The index grows only for pages that could be shown, so the numbers have no gaps. For
      // example, a second shown page titled "Paper/Quality" becomes
      // "effects-demo-2-paper-quality.png".
      if (qxtest::ShowPage(window, title)) snap(window, "effects-demo-" + std::to_string(++index) + "-" + FileName(title) + ".png");
    }
    // Effects is shown again before OK, so the sheet closes on the tab it was driven on.
    qxtest::ShowPage(window, u"Effects");
    qxtest::Press(window, IDOK);
  });
  std::vector<BYTE> devmode;
  LONG answer = OpenPreferences(printer, &devmode);
  // `dm` is dereferenced only after the IDOK check, because an empty buffer has nothing to point
  // at.
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  if (answer != IDOK) {
    ClosePrinter(printer);
    return EffectsFail("printing preferences did not answer IDOK");
  }
  const BYTE* pdm = devmode.data() + dm->dmSize + dm->dmDriverExtra - kEffectsPrivateSize;
  auto u32 = [&](size_t offset) {
    DWORD v = 0;
    std::memcpy(&v, pdm + offset, 4);
    return v;
  };
  auto text = [&](size_t offset) {
    WCHAR t[256] = {};
    // Copying 510 bytes fills 255 of the 256 characters, so the last one stays zero and the string
    // always ends inside the buffer.
    std::memcpy(t, pdm + offset, 510);
    return EffectsUtf8(t);
  };
  std::printf("%s: printing preferences, Effects tab: Print Document On A4, Scale to Fit (the percent edit showed %s),\n",
              EffectsUtf8(kEffectsDemoPrinter).c_str(), EffectsUtf8(shownPercent).c_str());
  std::printf("  Watermark Details: New, typed \"Demo Copy\", red, bold; the list then held %s; OK; the sheet's OK\n",
              EffectsUtf8(dialogList).c_str());
  std::printf("the devmode answered (IDOK):\n");
  std::printf("  resizing: dmFitToPaper %lu, dmDestPaper %lu (A4 is 9), dmScaleToFit %lu, dmScalePercent %lu\n",
              static_cast<unsigned long>(u32(1816)), static_cast<unsigned long>(u32(1820)),
              static_cast<unsigned long>(u32(1824)), static_cast<unsigned long>(u32(1828)));
  std::printf("  watermark: name \"%s\", text \"%s\", font \"%s\", size %lu, angle %lu, colour %lu, style %lu, on %lu\n",
              text(236).c_str(), text(748).c_str(), text(1260).c_str(), static_cast<unsigned long>(u32(1776)),
              static_cast<unsigned long>(u32(1772)), static_cast<unsigned long>(u32(1796)),
              static_cast<unsigned long>(u32(1788)), static_cast<unsigned long>(u32(1812)));
  std::printf("the printer's watermark pool (QXPresetRoot\\WatermarkPoolData), read back:\n");
  DWORD needed = 0, count = 0;
  // The first call reports the byte count needed; the buffer is given at least one byte so that
  // data() is never null for the second call.
  EnumPrinterDataExW(printer, u"QXPresetRoot\\WatermarkPoolData", nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (EnumPrinterDataExW(printer, u"QXPresetRoot\\WatermarkPoolData", buffer.data(), needed, &needed, &count) ==
      ERROR_SUCCESS) {
    const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      // Each value's data is printed as a UTF-16 string, and cbData is its stored size in bytes.
      std::printf("  %s: \"%s\" (%lu bytes)\n", EffectsUtf8(values[i].pValueName).c_str(),
                  EffectsUtf8(reinterpret_cast<const char16_t*>(values[i].pData)).c_str(),
                  static_cast<unsigned long>(values[i].cbData));
    }
  }
  // The poster sheet reuses the same printer and picture list. Its result is held until the
  // printer is closed and the pictures are listed.
  int posterResult = PosterEndedByPrintDocumentOn(printer, folder, &pictures);
  ClosePrinter(printer);
  std::printf("pictures (C:\\Preferences):");
  for (const std::string& p : pictures) std::printf(" %s", p.c_str());
  std::printf("\n");
  if (posterResult != 0) return posterResult;
  // Three or more written pictures are required; otherwise the demo reports a failure.
  return pictures.size() >= 3 ? 0 : EffectsFail("the pictures were not written");
}
