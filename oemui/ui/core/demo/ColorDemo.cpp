// prefsdemo color: the inkjet's Color tab. A printer "QX Color Demo" of the inkjet is installed;
// printing preferences open on the Color tab, its Color Settings sub-sheet is opened, the Contrast
// group's setting is changed and the sub-sheet applied, then print in grayscale is checked and the
// sheet closed with OK. Printed: the sub-sheet's rows before and after, Automatic or Manual on the
// tab, and what the returned DEVMODE holds (read back: dmColor, the plug-in's grayscale and colour
// matching words, the core driver's colour features). PNGs of the tab and the sub-sheet in
// C:\Preferences.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CColorPage.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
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

// One name serves the install, the open and the DocumentPropertiesW calls.
constexpr char16_t kColorDemoPrinter[] = u"QX Color Demo";

// Adds GetLastError's value at the time of the call to the message and returns 1.
int ColorDemoFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo color: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

// The rows of the sub-sheet's tree, depth first ("  " per level).
std::vector<std::string> ColorDemoRows(HWND tree) {
  std::vector<std::string> rows;
  // Each item's text is recorded, then its children are walked before the next sibling. For
  // example, a top item "A" with child "B" yields "A", then "  B". Text longer than 255 characters
  // is cut off.
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      WCHAR text[256] = {};
      TVITEMW tv{};
      tv.mask = TVIF_TEXT;
      tv.hItem = item;
      tv.pszText = text;
      tv.cchTextMax = 256;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      rows.push_back(std::string(2 * depth, ' ') + platform::Utf16ToUtf8(text));
      walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
           depth + 1);
    }
  };
  walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
  return rows;
}

// True only for BST_CHECKED. Unchecked and indeterminate both give false.
bool ColorDemoChecked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

int ColorDemo() {
  auto machine = platform::CurrentMachine();
  // Without a current machine there is no C: root for the pictures, so the demo stops here.
  if (!machine) return ColorDemoFail("no machine (QX_MACHINE_ROOT)");
  std::string why;
  if (!qxtest::InstallPrinter(kColorDemoPrinter, qxtest::PrinterModel::InkJet, &why)) {
    return ColorDemoFail("cannot install: " + why);
  }
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(kColorDemoPrinter), &printer, &all)) return ColorDemoFail("OpenPrinterW");
  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);

  std::vector<std::string> before, after;
  bool manual = false, pictures = true;
  int subSheets = 0;
  // The caption tells the Color Settings sub-sheet apart from the main sheet. The sub-sheet opens
  // from the main sheet's Settings click, so its branch runs and finishes inside that click before
  // the main branch continues.
  platform::testing::SetModalHook([&](HWND window) {
    WCHAR caption[256] = {};
    GetWindowTextW(window, caption, 256);
    if (std::u16string(caption) == u"Color Settings") {
      HWND page = qxtest::ShowPage(window, u"Color Settings");
      if (!page) return;
      HWND tree = GetDlgItem(page, 1500);
      before = ColorDemoRows(tree);
      // The Contrast group's setting: its last choice.
      auto group = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
      group = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(group)));
      auto setting =
          reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(group)));
      SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(setting));
      HWND choices = GetDlgItem(page, 1507);
      // The index of the last entry is CB_GETCOUNT minus 1.
      int last = static_cast<int>(SendMessageW(choices, CB_GETCOUNT, 0, 0)) - 1;
      SendMessageW(choices, CB_SETCURSEL, static_cast<WPARAM>(last), 0);
      // CB_SETCURSEL does not send CBN_SELCHANGE, so the notification is sent by hand for the page
      // to act on the new choice.
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(1507, CBN_SELCHANGE), reinterpret_cast<LPARAM>(choices));
      // The rows are read again after the change and before OK, so both lists come from the same
      // open sub-sheet.
      after = ColorDemoRows(tree);
      pictures = platform::testing::SnapshotWindow(window, (folder / "color-settings-sub-sheet.png").string()) && pictures;
      ++subSheets;
      qxtest::Press(window, IDOK);
      return;
    }
    HWND page = qxtest::ShowPage(window, u"Color");
    if (!page) return;
    SendMessageW(GetDlgItem(page, ColorIds::kSettings), BM_CLICK, 0, 0);
    // Read after the sub-sheet has closed, so it shows Automatic or Manual as that sheet left the
    // tab.
    manual = ColorDemoChecked(page, ColorIds::kManual);
    // Grayscale is checked after the sub-sheet work and before the snapshot, so the picture shows
    // it.
    SendMessageW(GetDlgItem(page, ColorIds::kGrayscale), BM_CLICK, 0, 0);
    pictures = platform::testing::SnapshotWindow(window, (folder / "color-tab.png").string()) && pictures;
    qxtest::Press(window, IDOK);
  });
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kColorDemoPrinter), nullptr, nullptr, 0);
  // A size of 0 or less gives an empty buffer and an answer of -1. The IDOK check then fails
  // before dm is read.
  std::vector<BYTE> devmode(static_cast<size_t>(size > 0 ? size : 0));
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  const LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kColorDemoPrinter), dm,
                                                     nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                               : -1;
  platform::testing::SetModalHook(nullptr);
  // The printer is closed on this early return as well as at the end.
  if (answer != IDOK) {
    ClosePrinter(printer);
    return ColorDemoFail("printing preferences did not answer IDOK");
  }
  std::printf("Color Settings sub-sheet opened %d time(s); its rows as it opened:\n", subSheets);
  for (const std::string& row : before) std::printf("  %s\n", row.c_str());
  std::printf("after the Contrast setting was changed (then OK):\n");
  for (const std::string& row : after) std::printf("  %s\n", row.c_str());
  std::printf("the Color tab then shows %s\n", manual ? "Manual" : "Automatic");

  // Reads a 4-byte word at offset within the plug-in's block, which is the last
  // PrivateDevmode::kSize bytes of the devmode's private part.
  auto field = [&](size_t offset) {
    DWORD v = 0;
    std::memcpy(&v, devmode.data() + dm->dmSize + dm->dmDriverExtra - PrivateDevmode::kSize + offset, 4);
    return v;
  };
  std::printf("the DEVMODE returned: dmColor %d, print in grayscale %lu, colour matching automatic %lu\n", dm->dmColor,
              static_cast<unsigned long>(field(PrivateDevmode::kOffPrintColorAsGray)),
              static_cast<unsigned long>(field(PrivateDevmode::kOffTintwise)));
  {
    // The tree is built from the returned devmode to read the core driver's settings. The
    // enclosing block destroys it before ClosePrinter.
    platform::testing::CoreDriverTree tree(printer, OEMCUIP_DOCPROP, devmode);
    if (tree.Ok()) {
      for (const char* feature : {"ColorMode", "QXPrintInGrayScale", "QXTintwise", "QXTintwise_Brightness_Adjust",
                                  "QXTintwise_Contrast_Adjust"}) {
        std::printf("  %s = %s\n", feature, tree.Setting(feature).c_str());
      }
    }
  }
  ClosePrinter(printer);
  std::printf("pictures: C:\\Preferences\\color-tab.png, C:\\Preferences\\color-settings-sub-sheet.png\n");
  // Returns 0 only when both pictures were written.
  return pictures ? 0 : ColorDemoFail("a picture was not written");
}
