// prefsdemo finishing: the Finishing tab of the inkjet with the driver's own print processor (all
// layout choices offered). First sheet: four pages per sheet with page borders, OK. Second sheet: a
// 3 x 3 poster whose corner tiles are removed in the tile selection dialog, OK. After each OK the
// private devmode fields the tab wrote are printed as read back from the devmode; every page and the
// tile dialog are written as PNG into C:\Preferences.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogIds.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Recreates the inkjet with the jobproc print processor and drives its Finishing tab through two
// DocumentPropertiesW calls, each with a modal hook set just before it. The first sheet starts
// from the printer's own devmode. Its output is copied into `in` and passed with DM_IN_BUFFER to
// the second call, so the poster sheet opens over the four-up choices. FinishingField reads
// private-block fields at PrivateDevmode offsets, and the two print functions format them after
// each OK. A failed snapshot does not stop the run but makes the exit code 1.
constexpr char16_t kFinishingDemoPrinter[] = u"QX Finishing Demo";

int FinishingDemoFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo finishing: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

template <typename T>
T FinishingField(const std::vector<BYTE>& dm, size_t offset) {
  auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  T v{};
  // The field sits `offset` bytes into the private block, which fills the last
  // PrivateDevmode::kSize bytes of the driver-extra area. sizeof(T) decides how many bytes are
  // read, so 4-byte INT and 2-byte short fields must be asked for with their own type.
  std::memcpy(&v, dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, sizeof(T));
  return v;
}

// Selects a row by index with no check, then sends the selection-change command that CB_SETCURSEL
// does not raise on its own.
void FinishingChoose(HWND page, int id, int row) {
  HWND list = GetDlgItem(page, id);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

std::string FinishingRowText(HWND page, int id) {
  HWND list = GetDlgItem(page, id);
  // With no selection (-1), the buffer stays zero and an empty string is returned.
  int row = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  WCHAR text[256] = {};
  if (row >= 0) SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
  return platform::Utf16ToUtf8(text);
}

void PrintFinishingFields(const std::vector<BYTE>& dm) {
  using namespace PrivateDevmode;
  std::printf("  dmPagesPerSheetCode %d, dmPageBorders %d, dmPageOrder %d, dmBooklet %d, dmDuplex %d, dmOrientation %d\n",
              FinishingField<INT>(dm, kOffPagesPerSheet), FinishingField<INT>(dm, 1852), FinishingField<INT>(dm, 1856),
              FinishingField<INT>(dm, kOffBooklet), FinishingField<short>(dm, kOffDuplex),
              FinishingField<short>(dm, kOffOrientation));
  std::string tiles;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 5; ++column) {
      // The flags are 4-byte INTs stored one after another. Row 1, column 2 is flag 7, at
      // kOffFinishingFlags + 28.
      tiles += std::to_string(FinishingField<INT>(dm, kOffFinishingFlags + 4 * (row * 5 + column)));
    }
    // Each group of five is followed by a space except the last one.
    tiles += row < 4 ? " " : "";
  }
  std::printf("  dmTileSelected (25 flags, five to a group) %s\n", tiles.c_str());
}

// The first n x n tile flags as the rows of the poster's grid.
void PrintTileGrid(const std::vector<BYTE>& dm, int n) {
  std::string grid;
  for (int i = 0; i < n * n; ++i) {
    // Flag i belongs to row i / n. A " / " follows each row except the last. For n = 3, flags 0 1
    // 0 1 1 1 0 1 0 print ".X. / XXX / .X.".
    grid += FinishingField<INT>(dm, PrivateDevmode::kOffFinishingFlags + 4 * i) ? "X" : ".";
    if (i % n == n - 1 && i + 1 < n * n) grid += " / ";
  }
  std::printf("  the %d x %d poster prints (X printed, . left out, row by row): %s\n", n, n, grid.c_str());
}

}  // namespace

int FinishingDemo() {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE old = nullptr;
  // An existing printer of this name is deleted, so the run starts from a fresh install with
  // default settings.
  if (OpenPrinterW(const_cast<LPWSTR>(kFinishingDemoPrinter), &old, &all)) {
    DeletePrinter(old);
    ClosePrinter(old);
  }
  std::string why;
  if (!qxtest::InstallPrinter(kFinishingDemoPrinter, qxtest::PrinterModel::InkJet, &why)) {
    return FinishingDemoFail("cannot install: " + why);
  }
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kFinishingDemoPrinter), &printer, &all)) return FinishingDemoFail("OpenPrinterW");
  // The driver's own print processor with the spooler's EMF features: UI kind 3.
  DWORD size = 0;
  GetPrinterW(printer, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  // Here a failure to read or write the printer's level-2 data stops the demo.
  if (!GetPrinterW(printer, 2, info.data(), size, &size)) return FinishingDemoFail("GetPrinterW");
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor = const_cast<LPWSTR>(u"jobproc");
  if (!SetPrinterW(printer, 2, info.data(), 0)) return FinishingDemoFail("SetPrinterW");
  BYTE caps[16] = {};
  caps[8] = 1;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, caps, sizeof(caps));
  std::printf("installed %s with the driver's print processor\n", platform::Utf16ToUtf8(kFinishingDemoPrinter).c_str());

  const std::filesystem::path folder = platform::CurrentMachine()->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  bool written = true;
  auto snapshot = [&](HWND window, const std::string& file) {
    bool ok = platform::testing::SnapshotWindow(window, (folder / file).string());
    // A failed snapshot is reported on its line and remembered, but the run continues.
    written = ok && written;
    std::printf("picture: C:\\Preferences\\%s%s\n", file.c_str(), ok ? "" : " (not written)");
  };
  // The size is read once, and `out` is reused as the output buffer for both sheets.
  LONG dmSize = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  if (dmSize <= 0) return FinishingDemoFail("DocumentPropertiesW size");
  std::vector<BYTE> out(static_cast<size_t>(dmSize)), in;

  // Four pages per sheet with page borders.
  std::printf("\n-- sheet 1: Finishing, pages per sheet 4 with page borders, OK\n");
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Finishing");
    if (!page) return;
    FinishingChoose(page, IDC_CBO_PAGES_PER_SHEET, 2);
    // The click toggles the box, so its state is read back for the printout instead of assumed.
    SendMessageW(GetDlgItem(page, IDC_CHK_PAGE_BORDER), BM_CLICK, 0, 0);
    std::printf("  chosen: row \"%s\", page borders %s\n", FinishingRowText(page, IDC_CBO_PAGES_PER_SHEET).c_str(),
                SendMessageW(GetDlgItem(page, IDC_CHK_PAGE_BORDER), BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked"
                                                                                                   : "clear");
    snapshot(sheet, "finishing-1-four-up-with-borders.png");
    qxtest::Press(sheet, IDOK);
  });
  // Without DM_IN_BUFFER the sheet starts from the printer's current devmode.
  LONG answer = DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                    DM_IN_PROMPT | DM_OUT_BUFFER);
  std::printf("  answer %ld\n", static_cast<long>(answer));
  PrintFinishingFields(out);

  // A 3 x 3 poster with its four corner tiles removed.
  std::printf("\n-- sheet 2: a 3 x 3 poster, Select Tiles: the corner tiles removed, OK, then OK\n");
  in = out;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Finishing");
    if (!page) return;
    HWND list = GetDlgItem(page, IDC_CBO_PAGES_PER_SHEET);
    int rows = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    // rows - 3 counts back from the end of the list to the 3 x 3 poster row.
    FinishingChoose(page, IDC_CBO_PAGES_PER_SHEET, rows - 3);
    std::printf("  chosen: row \"%s\", Select Tiles %s\n", FinishingRowText(page, IDC_CBO_PAGES_PER_SHEET).c_str(),
                IsWindowEnabled(GetDlgItem(page, IDC_BTN_SELECT_TILES)) ? "enabled" : "disabled");
    snapshot(sheet, "finishing-2-poster.png");
    // The inner hook replaces the sheet hook while the sheet hook is still running. It drives the
    // tile dialog that the Select Tiles click below opens.
    platform::testing::SetModalHook([&](HWND dialog) {
      // The tiles are numbered row by row, so 0 and 2 end the top row and 6 and 8 end the bottom
      // row of the 3 x 3 grid.
      for (int tile : {0, 2, 6, 8}) SendMessageW(GetDlgItem(dialog, IDC_TILE_BASE + tile), BM_CLICK, 0, 0);
      SetFocus(GetDlgItem(dialog, IDC_TILE_BASE + 4));
      snapshot(dialog, "finishing-3-tile-selection.png");
      WCHAR count[256] = {};
      GetWindowTextW(GetDlgItem(dialog, IDC_STA_TILE_SELECTED), count, 256);
      std::printf("  tile dialog: %s\n", platform::Utf16ToUtf8(count).c_str());
      SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    SendMessageW(GetDlgItem(page, IDC_BTN_SELECT_TILES), BM_CLICK, 0, 0);
    // Clearing the hook here stops any later modal window from being driven by the tile dialog's
    // hook.
    platform::testing::SetModalHook(nullptr);
    snapshot(sheet, "finishing-4-poster-tiles-picked.png");
    qxtest::Press(sheet, IDOK);
  });
  // `in` holds a copy of sheet 1's output, so it is unchanged while the driver writes the new
  // result into `out`.
  answer = DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  platform::testing::SetModalHook(nullptr);
  std::printf("  answer %ld\n", static_cast<long>(answer));
  PrintFinishingFields(out);
  PrintTileGrid(out, 3);
  ClosePrinter(printer);
  // The exit code is 1 if any picture failed to write, even though both sheets ran.
  return written ? 0 : FinishingDemoFail("a picture was not written");
}
