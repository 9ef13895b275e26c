// prefsdemo output: the inkjet's Output tab after a stapler accessory is chosen on Device Settings.
// Installs the inkjet afresh, stores the bins the device reports for its standard output, chooses
// the stapler (StaplerUnitA) on the Device Settings page of the printer properties with OK, then
// opens printing preferences, shows the Output tab, chooses two staples and image shift, writes the
// tab as PNG to C:\Preferences\output-stapler.png and presses OK. What the tab offered and what the
// returned DEVMODE shows on reopening are printed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "COutputPage.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Name of the demo printer; any printer already under this name is deleted before it is installed
// again.
constexpr char16_t kOutputDemoPrinter[] = u"QX Output Demo";

// Prints the step that failed together with GetLastError to stderr and returns 1, so the demo can
// return it directly as its exit code.
int OutputDemoFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo output: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

// Reads at most 255 characters of the window text; longer captions are cut off.
std::string OutputDemoText(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return platform::Utf16ToUtf8(text);
}

// Joins every entry of the combo box with ", " in list order; an empty combo gives "".
std::string ComboEntries(HWND combo) {
  std::string all;
  int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    all += (i ? ", " : "") + platform::Utf16ToUtf8(text);
  }
  return all;
}

std::string ComboSelection(HWND page, int id) {
  HWND combo = GetDlgItem(page, id);
  // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, and the empty buffer then makes the
  // result "".
  int at = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  WCHAR text[256] = {};
  if (at >= 0) SendMessageW(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return platform::Utf16ToUtf8(text);
}

bool ComboChoose(HWND page, int id, const std::u16string& text) {
  HWND combo = GetDlgItem(page, id);
  // CB_FINDSTRINGEXACT with -1 searches the whole list from the start and matches without regard
  // to case.
  LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (at == CB_ERR) return false;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand to make the page
  // react as it would to a person's choice.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  return true;
}

// Tests only the control's own WS_VISIBLE bit, not its parents'; for a missing control
// GetWindowLongW yields 0, so it counts as hidden.
bool Shown(HWND page, int id) { return (GetWindowLongW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// The rows and choices the tab shows.
void PrintOutputTab(HWND page) {
  using namespace OutputIds;
  std::printf("  rows: staple %s, punch %s, fold %s, image shift %s; bin group %s\n", Shown(page, kStaple) ? "shown" : "hidden",
              Shown(page, kPunch) ? "shown" : "hidden", Shown(page, kFold) ? "shown" : "hidden",
              Shown(page, kImageShift) ? "shown" : "hidden", Shown(page, kBinGroup) ? "shown" : "hidden");
  std::printf("  %s %s (choices: %s)\n", OutputDemoText(GetDlgItem(page, kStapleLabel)).c_str(),
              ComboSelection(page, kStaple).c_str(), ComboEntries(GetDlgItem(page, kStaple)).c_str());
  std::printf("  %s %s (choices: %s)\n", OutputDemoText(GetDlgItem(page, kBinLabel)).c_str(),
              ComboSelection(page, kBin).c_str(), ComboEntries(GetDlgItem(page, kBin)).c_str());
  bool up = SendMessageW(GetDlgItem(page, kFaceUp), BM_GETCHECK, 0, 0) == BST_CHECKED;
  bool shift = SendMessageW(GetDlgItem(page, kImageShift), BM_GETCHECK, 0, 0) == BST_CHECKED;
  // Prints the face-down caption whenever the face-up button is not checked.
  std::printf("  delivery: %s; image shift %s\n", OutputDemoText(GetDlgItem(page, up ? kFaceUp : kFaceDown)).c_str(),
              shift ? "on" : "off");
}

}  // namespace

int OutputDemo() {
  const std::u16string name = kOutputDemoPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  // InstallPrinter reports the reason for a failure through why.
  if (!qxtest::InstallPrinter(name, qxtest::PrinterModel::InkJet, &why)) return OutputDemoFail("cannot install: " + why);
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) return OutputDemoFail("OpenPrinterW");
  std::printf("installed %s (drvpanel.dll as its plug-in)\n", platform::Utf16ToUtf8(name).c_str());
  // The bins the device reported for its standard output, as the device query stores them.
  static const char16_t kBins[] = u"Upper\0Lower\0Rear_FaceUp\0";
  // The REG_MULTI_SZ list ends in a double null: the explicit final "\0" plus the literal's own
  // terminator. sizeof counts both, in bytes.
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"Standard"), REG_MULTI_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(kBins)), sizeof(kBins));

  // Device Settings: the stapler.
  std::u16string chosen;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND settings = qxtest::ShowPage(sheet, u"Device Settings");
    // Tries options 0 to 19 of the row until it shows StaplerUnitA or ChooseOption fails. If no
    // option matches, whichever option was last chosen is the one confirmed with OK.
    for (int i = 0; settings && i < 20 && qxtest::ChooseOption(settings, u"Accessory Output Bins", i); ++i) {
      if (qxtest::OptionText(settings, u"Accessory Output Bins") == u"StaplerUnitA") break;
    }
    // Records what the row shows when OK is pressed, which may differ from StaplerUnitA.
    chosen = qxtest::OptionText(settings, u"Accessory Output Bins");
    qxtest::Press(sheet, IDOK);
  });
  PrinterPropertiesW(nullptr, printer);
  std::u16string stored;
  // A second properties sheet reads back what the first one stored and is cancelled, so it changes
  // nothing.
  platform::testing::SetModalHook([&](HWND sheet) {
    stored = qxtest::OptionText(qxtest::ShowPage(sheet, u"Device Settings"), u"Accessory Output Bins");
    qxtest::Press(sheet, IDCANCEL);
  });
  PrinterPropertiesW(nullptr, printer);
  std::printf("printer properties, Device Settings: Accessory Output Bins chosen \"%s\", stored \"%s\"\n",
              platform::Utf16ToUtf8(chosen).c_str(), platform::Utf16ToUtf8(stored).c_str());

  auto machine = platform::CurrentMachine();
  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string picture = (folder / "output-stapler.png").string();

  // Printing preferences: the Output tab.
  bool written = false, shown = false;
  std::string tabs;
  platform::testing::SetModalHook([&](HWND sheet) {
    // The tab titles are collected before anything else, so the failure message can list them when
    // there is no Output tab.
    for (const std::u16string& t : qxtest::TabTitles(sheet)) tabs += (tabs.empty() ? "" : ", ") + platform::Utf16ToUtf8(t);
    HWND page = qxtest::ShowPage(sheet, u"Output");
    shown = page != nullptr;
    if (!page) return qxtest::Press(sheet, IDCANCEL);
    std::printf("printing preferences, tabs: %s\nthe Output tab as it opens:\n", tabs.c_str());
    PrintOutputTab(page);
    // The bin is chosen before the staple, so the second print shows how choosing a staple changes
    // the bin.
    ComboChoose(page, OutputIds::kBin, u"Face-down Bin");
    ComboChoose(page, OutputIds::kStaple, u"2left");
    SendMessageW(GetDlgItem(page, OutputIds::kImageShift), BM_CLICK, 0, 0);
    std::printf("after choosing the face-down bin, then two staples (the staple takes the first bin) and image shift:\n");
    PrintOutputTab(page);
    written = platform::testing::SnapshotWindow(sheet, picture);
    qxtest::Press(sheet, IDOK);
  });
  // A size query, made with no buffers and flags 0; out and again are both given this size.
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  std::vector<BYTE> out(static_cast<size_t>(size > 0 ? size : 0)), again(out.size());
  LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                               nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                         : -1;
  // The hook is still installed on this path, so it is removed before the printer is closed.
  if (!shown) {
    platform::testing::SetModalHook(nullptr);
    ClosePrinter(printer);
    return OutputDemoFail("the Output tab was not shown (tabs: " + tabs + ")");
  }
  std::printf("printing preferences answered %s\n", answer == IDOK ? "IDOK" : "something else");
  // The returned DEVMODE opened again.
  platform::testing::SetModalHook([&](HWND sheet) {
    std::printf("reopened over the returned DEVMODE, the Output tab shows:\n");
    PrintOutputTab(qxtest::ShowPage(sheet, u"Output"));
    qxtest::Press(sheet, IDCANCEL);
  });
  // DM_IN_BUFFER makes the sheet start from the devmode returned by OK. The sheet is cancelled,
  // and the contents of again are not used.
  DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(again.data()),
                      reinterpret_cast<DEVMODEW*>(out.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  if (!written) return OutputDemoFail("the picture was not written");
  std::printf("picture: C:\\Preferences\\output-stapler.png\n");
  // Success also needs the preferences to have answered IDOK and the properties to have stored
  // StaplerUnitA; the picture was already checked above.
  return answer == IDOK && stored == u"StaplerUnitA" ? 0 : OutputDemoFail("a step did not do its work");
}
