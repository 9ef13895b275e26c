// previewdemo: the page picture of the document tabs and the watermark list, on the current
// machine. Installs the inkjet test printer (drvpanel.dll as its plug-in), paints a gallery of
// sheets (n-up, booklet, finishing marks, covers, watermarks, posters, a roll) as a tab paints its
// preview buttons and writes each as PNG into C:\Preferences\preview; then builds the printer's
// watermark list printer-wide through a core driver tree, as the sheet does when it opens, and
// prints the list and the stored pool value by value.
//   QX_MACHINE_ROOT=<sandbox> QX_MODULE_DIR=<build>/modules QX_SOURCE_DIR=<source tree> previewdemo
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CPagePreview.h"
#include "CWaterMarkManager.h"
#include "PrinterFixture.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/WindowTesting.h"

// main sets g_module to the installed drvpanel.dll, loaded as a data file, before any picture is
// painted.
extern HMODULE g_module;

namespace {

// g_state and g_preview are shared between main, which fills the state for each picture, and
// TabProc, which paints from it.
PreviewState g_state;
CPagePreview g_preview;

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    g_preview.SetPreviewState(&g_state);
    g_preview.Paint();
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Prints the reason with the program's prefix and returns 1, so main can return the call directly.
int Fail(const char* what) {
  std::fprintf(stderr, "previewdemo: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  std::string why;
  // The printer is installed afresh: the preferences demo (or an earlier run) may have left one of
  // the same name on this machine.
  PRINTER_DEFAULTSW everything{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE old = nullptr;
  // Any printer of the same name is deleted and its handle closed before the fresh install. If it
  // does not open, the install simply goes ahead.
  if (OpenPrinterW(const_cast<LPWSTR>(u"QX InkJet 5200 MFP"), &old, &everything)) {
    DeletePrinter(old);
    ClosePrinter(old);
  }
  if (!qxtest::InstallPrinter(u"QX InkJet 5200 MFP", qxtest::PrinterModel::InkJet, &why)) return Fail(why.c_str());
  // The plug-in is loaded from the installed driver folder as a data file only: its code is not
  // run from this handle.
  g_module = LoadLibraryExW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\drvpanel.dll", nullptr,
                            LOAD_LIBRARY_AS_DATAFILE);
  // The output folder sits under the current machine's C drive root, and create_directories makes
  // any missing parents.
  std::filesystem::path folder = platform::CurrentMachine()->DriveRoot('C') / "Preferences" / "preview";
  std::filesystem::create_directories(folder);

  WNDCLASSW c{};
  c.lpfnWndProc = &TabProc;
  c.lpszClassName = u"QxPreviewDemoTab";
  // The button-face background brush fills the erased areas, so they show in the snapshots as a
  // tab's background.
  c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  RegisterClassW(&c);
  HWND tab = CreateWindowExW(0, u"QxPreviewDemoTab", u"", WS_POPUP | WS_VISIBLE, 0, 0, 190, 180, nullptr, nullptr,
                             nullptr, nullptr);
  HWND port = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 20, 150, 140, tab,
                              reinterpret_cast<HMENU>(intptr_t(442)), nullptr, nullptr);
  HWND land = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_OWNERDRAW, 20, 20, 150, 140, tab,
                              reinterpret_cast<HMENU>(intptr_t(441)), nullptr, nullptr);
  // The roll limits are set before any paint, so the last gallery picture draws against them.
  g_preview.SetRollSizes(u"8.5", u"42", u"36", u"11", u"600");

  // Resets every field and then sets one letter page in portrait. bNoWatermark stays 0 from the
  // memset, so every picture carries the "Confidential" watermark at size 140 unless its own
  // setter changes it.
  auto base = [&](PreviewState& s) {
    std::memset(&s, 0, sizeof(s));
    s.nOrientation = 1, s.nDuplex = 1, s.nPagesPerSheetCode = 1, s.nEconoMode = 2, s.nUiKind = 3, s.bColorDevice = 1;
    s.nPunchUnitCode = -1, s.bLetterOrA4 = 1, s.nScalePercent = 100, s.nDocPaperWidth = 2159, s.nDocPaperHeight = 2794;
    std::memcpy(s.szWatermarkText, u"Confidential", 26);
    std::memcpy(s.szWatermarkFont, u"Arial", 12);
    s.nWatermarkTextLength = 12, s.nWatermarkSize = 140, s.nWatermarkAngle = 52, s.nWatermarkShade = 4;
    s.nWatermarkStyle = 1, s.hwndPreviewPort = port, s.hwndPreviewLand = land;
  };
  // Each setter runs after base and changes only the fields it names; "1-letter" changes nothing,
  // so it shows base as it is.
  const struct {
    const char* name;
    std::function<void(PreviewState&)> set;
  } gallery[] = {
      {"1-letter", [](PreviewState&) {}},
      {"2-two-up-landscape-sheet", [](PreviewState& s) { s.nPagesPerSheetCode = 2, s.bPageBorders = 1; }},
      {"3-four-up-down-then-across", [](PreviewState& s) { s.nPagesPerSheetCode = 3, s.bPageBorders = 1, s.nPageOrder = 1; }},
      {"4-sixteen-up", [](PreviewState& s) { s.nPagesPerSheetCode = 6, s.bPageBorders = 1; }},
      {"5-booklet-right", [](PreviewState& s) { s.nBooklet = 2, s.nPagesPerSheetCode = 2, s.nDuplex = 2; }},
      {"6-two-sided-flip-up", [](PreviewState& s) { s.nDuplex = 3, s.bFlipPagesUp = 1; }},
      {"7-staples-punch", [](PreviewState& s) { s.nStapleCode = 2, s.nPunchCode = 3, s.nPunchUnitCode = 3; }},
      {"8-covers", [](PreviewState& s) { s.bFrontCover = s.bBackCover = s.bFrontCoverFromFeeder = 1; }},
      {"9-tri-fold", [](PreviewState& s) { s.nFoldCode = 1; }},
      {"10-watermark-red-first-page", [](PreviewState& s) {
         s.nPagesPerSheetCode = 3, s.bWatermarkFirstPageOnly = 1, s.nWatermarkColor = 1, s.nWatermarkShade = 9;
       }},
      {"11-poster-3x3", [](PreviewState& s) {
         s.bPoster = 1, s.nPosterOption = 1, s.nTilesPerSide = 3;
         // Marks 24 of the 25 tile slots as selected and leaves slot 4 clear.
         for (int i = 0; i < 25; ++i) s.abTileSelected[i] = i != 4;
       }},
      {"12-envelope", [](PreviewState& s) { s.bEnvelope = 1, s.nOrientation = 2, s.nDocPaperWidth = 1048, s.nDocPaperHeight = 2413; }},
      {"13-banner", [](PreviewState& s) { s.bBanner = 1; }},
      {"14-sepia-econo", [](PreviewState& s) { s.bSepia = 1, s.nEconoMode = 3; }},
      {"15-roll-with-cutter", [](PreviewState& s) {
         // 24 by 30 inches in tenths of a millimetre: 6096 by 7620.
         s.bLargeFormat = 1, s.bRollPaper = 1, s.bAutoCutter = 1, s.nDocPaperWidth = 24 * 254, s.nDocPaperHeight = 30 * 254;
       }},
  };
  std::printf("Page pictures in C:\\Preferences\\preview:\n");
  for (const auto& picture : gallery) {
    base(g_state);
    picture.set(g_state);
    // The paint is synchronous, so the snapshot taken next already holds this picture rather than
    // the previous one.
    RedrawWindow(tab, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::string file = std::string(picture.name) + ".png";
    // A failed snapshot is reported as NOT WRITTEN and the loop goes on with the next picture.
    bool written = platform::testing::SnapshotWindow(tab, (folder / file).string());
    std::printf("  %-32s %s\n", file.c_str(), written ? "written" : "NOT WRITTEN");
  }
  // The tab window is destroyed before the watermark part, which needs no window.
  DestroyWindow(tab);

  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(u"QX InkJet 5200 MFP"), &printer, &all)) return Fail("the printer does not open");
  // The driver's string resources are loaded as a data file and handed to the manager for its
  // texts.
  HMODULE strings = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  {
    // The inner block makes the core driver tree and the manager go out of scope before
    // ClosePrinter runs on the printer the tree was built on.
    platform::testing::CoreDriverTree tree(printer, OEMCUIP_DOCPROP);
    if (!tree.Ok()) return Fail("no core driver tree");
    CWaterMarkManager manager;
    manager.SetStringModule(strings);
    // FALSE as the per-user argument builds the list printer-wide, as the printout below says.
    manager.BuildList(tree.Param(), FALSE);
    std::printf("\nWatermark list built printer-wide:\n");
    // The list is singly linked from m_pHead through pNext; a null head prints an empty list.
    for (WatermarkEntry* e = manager.m_pHead; e; e = e->pNext) {
      std::printf("  %-16s font %-8s size %3u angle %2u style %d\n", Utf8(e->szName).c_str(), Utf8(e->szFontName).c_str(),
                  e->nSize, e->nAngle, e->nStyle);
    }
    std::printf("Stored pool (printer data QXPresetRoot\\WatermarkPoolData):\n");
    DWORD needed = 0, count = 0;
    // The first call only reports the bytes needed. The second fills the buffer and sets count to
    // the number of values under the pool key. A key with no data skips the printout.
    EnumPrinterDataExW(printer, u"QXPresetRoot\\WatermarkPoolData", nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed && EnumPrinterDataExW(printer, u"QXPresetRoot\\WatermarkPoolData", buffer.data(), needed, &needed,
                                     &count) == ERROR_SUCCESS) {
      auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) {
        WatermarkEntry e{};
        // Each stored value is parsed into a fresh, zeroed WatermarkEntry only so that its name
        // can be printed next to its size.
        manager.ParseEntry(values[i].pData, values[i].cbData, &e);
        std::printf("  %-16s %u bytes: %s\n", Utf8(values[i].pValueName).c_str(), values[i].cbData, Utf8(e.szName).c_str());
      }
    }
  }
  ClosePrinter(printer);
  return 0;
}
