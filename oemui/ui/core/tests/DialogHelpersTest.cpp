// The helpers the tab pages share for their windows: the masked picture, the visibility style, the
// trackbar over a placeholder, combo-box lookups, paper sizes and angles, and directory checks.
#include <gtest/gtest.h>

#include <string>

#include "CTabData.h"
#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"
#include "platform/CommonControls.h"
#include "platform/Drawing.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "resource_ids.h"

namespace {

// Fixture for the helper tests. On top of the installed and opened Inkjet printer it keeps one
// hidden popup window, dialog_, which every test uses as the parent of the controls it creates.
class DialogHelpersTest : public DrvpanelFixture {
 protected:
  // The base SetUp runs first because the tests use the printer_ it opens. A failed assertion here
  // stops the test before its body runs.
  void SetUp() override {
    DrvpanelFixture::SetUp();
    dialog_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
  }
  // The popup is destroyed before the base TearDown closes the printer. Destroying it also
  // destroys every child a test made.
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    DrvpanelFixture::TearDown();
  }
  // The id is passed as the HMENU so that GetDlgItem(dialog_, id) finds the control. x, y, w and h
  // are client pixels of dialog_, and a style of 0 makes a child without WS_VISIBLE.
  HWND Child(LPCWSTR cls, int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | style, x, y, w, h, dialog_, reinterpret_cast<HMENU>(intptr_t(id)),
                           nullptr, nullptr);
  }
  HWND dialog_ = nullptr;
};

// A 48 x 40 blue surface receives the picture drawn for control 5, which sits at (10, 10) and is
// 20 pixels square. Each probe below lands inside the picture, in the mask's white half, or
// outside both.
TEST_F(DialogHelpersTest, MaskedPictureSitsOnTheControlsLowerEdge) {
  Child(u"Static", 5, 10, 10, 20, 20);
  WCHAR* module = nullptr;
  CDriverHelper helper;
  // The driver file path comes back allocated and is released with LocalFree as soon as the module
  // has been loaded from it.
  ASSERT_TRUE(helper.GetDriverFilePath(printer_, &module, u"uitexts.dll"));
  // Loaded as a data file, so only its bitmap resources are read.
  HMODULE pictures = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  LocalFree(module);
  ASSERT_NE(pictures, nullptr);

  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = 48;
  // A negative height gives a top-down DIB, so row 0 is the top of the surface.
  bi.bmiHeader.biHeight = -40;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(target, nullptr);
  // The DIB is selected into the memory DC so that the fill, the drawing and GetPixel all work on
  // it. The old bitmap is kept so it can be put back later.
  HGDIOBJ old = SelectObject(dc, target);
  RECT all{0, 0, 48, 40};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, blue);
  DeleteObject(blue);

  // Worked place: the control spans rows 10..29, so a 16-row picture aligned to its lower edge
  // covers rows 14..29, with its yellow rows at 26..29. It covers columns 10..25, and the mask's
  // black half is columns 10..17.
  CDriverHelper::DrawBitmapWithMask(dialog_, dc, IDB_SAMPLE, IDB_SAMPLE_MASK, 5, pictures);
  // The whole surface is also compared with the stored PNG picture.
  EXPECT_TRUE(platform::testing::SnapshotBitmap(target, platform::testing::PictureFolder() + "/masked_picture.png"));
  // The 16 x 16 picture (red, its last four rows yellow) shows through the mask's black left half;
  // its lower edge is the control's (10..29).
  EXPECT_EQ(GetPixel(dc, 12, 20), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 12, 29), RGB(255, 255, 0));
  // Row 12 lies above row 14, where the picture starts.
  EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 0, 255)) << "above the picture the background stays";
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(0, 0, 255)) << "the mask's white keeps the background";
  // Column 28 is past column 25, the picture's last.
  EXPECT_EQ(GetPixel(dc, 28, 20), RGB(0, 0, 255)) << "beyond the picture's width nothing is drawn";
  // Row 30 is just below the control's lower edge.
  EXPECT_EQ(GetPixel(dc, 12, 30), RGB(0, 0, 255));
  // The old bitmap goes back before target is deleted, because GDI does not delete a bitmap that
  // is still selected into a DC.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  FreeLibrary(pictures);
}

// The popup dialog_ is never shown, so IsWindowVisible would answer false for both buttons. The
// expected 1 and 0 therefore follow only each child's own WS_VISIBLE bit.
TEST_F(DialogHelpersTest, VisibilityStyleAndTrackbarOverItsPlaceholder) {
  HWND shown = Child(u"Button", 6, 5, 5, 80, 14);
  HWND hidden = Child(u"Button", 7, 5, 25, 80, 14, 0);
  EXPECT_EQ(CDriverHelper::IsWindowVisibleStyle(shown), 1);
  EXPECT_EQ(CDriverHelper::IsWindowVisibleStyle(hidden), 0);

  // Judging by the checks below, the record names the placeholder button, an empty slot for the
  // new trackbar, the id 731, the range 0..8 and the start position 3.
  TrackbarRecord record{shown, nullptr, 731, 0, 8, 3, 1, HWND_TOP};
  CDriverHelper::CreateTrackbar(dialog_, nullptr, &record);
  ASSERT_NE(record.trackbar, nullptr);
  EXPECT_EQ(GetDlgItem(dialog_, 731), record.trackbar);
  RECT placeholder, bar;
  GetWindowRect(shown, &placeholder);
  GetWindowRect(record.trackbar, &bar);
  // Only the left edges and the bottom edges, in screen coordinates, must match the placeholder's.
  EXPECT_EQ(placeholder.left, bar.left);
  EXPECT_EQ(placeholder.bottom, bar.bottom);
  EXPECT_EQ(SendMessageW(record.trackbar, TBM_GETPOS, 0, 0), 3);
  EXPECT_EQ(SendMessageW(record.trackbar, TBM_GETRANGEMAX, 0, 0), 8);
}

TEST_F(DialogHelpersTest, ComboEntriesAndOptionTexts) {
  HWND combo = Child(u"ComboBox", 8, 5, 5, 80, 100, WS_VISIBLE | CBS_DROPDOWNLIST);
  for (LPCWSTR text : {u"Letter", u"A4", u"Legal"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // The match ignores case: "a4" finds "A4" at index 1. A text with no entry answers -1.
  EXPECT_EQ(CDriverHelper::FindComboItemByText(u"a4", combo), 1);
  EXPECT_EQ(CDriverHelper::FindComboItemByText(u"A5", combo), -1);

  // Each option's pData holds its display text. A null pData ends the list even though Count says
  // 3.
  WCHAR letter[] = u"Letter", a4[] = u"A4";
  OPTPARAM params[3] = {};
  params[0].pData = a4;
  params[1].pData = nullptr;  // the list ends here
  params[2].pData = letter;
  OPTTYPE type{};
  type.Count = 3;
  type.pOptParam = params;
  OPTITEM item{};
  item.pOptType = &type;
  // The first argument is a combo index: entry 1, "A4", matches option 0.
  EXPECT_EQ(CDriverHelper::FindComboItemOption(1, combo, &item), 0);
  EXPECT_EQ(CDriverHelper::FindComboItemOption(0, combo, &item), -1) << "Letter lies after the unnamed option";
  // Index 9 is past the combo's three entries, and a null combo also answers -1.
  EXPECT_EQ(CDriverHelper::FindComboItemOption(9, combo, &item), -1);
  EXPECT_EQ(CDriverHelper::FindComboItemOption(0, nullptr, &item), -1);
}

// sizes holds a width and a height for each paper, in the order of papers: Letter is 2159 x 2794,
// A4 is 2100 x 2970, and paper 300 is 0 x 1000.
TEST_F(DialogHelpersTest, PaperDimensionsAndDiagonal) {
  WORD papers[] = {DMPAPER_LETTER, DMPAPER_A4, 300};
  LONG sizes[] = {2159, 2794, 2100, 2970, 0, 1000};
  SheetSettings settings{};
  settings.papers = papers;
  settings.paperSizes = sizes;
  settings.paperCount = 3;
  LONG w = 0, h = 0;
  EXPECT_EQ(CTabData::LookupPaperDimensions(DMPAPER_A4, &w, &h, &settings), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(h, 2970);
  // Paper 300 is in the list yet still answers 0, because its width is 0.
  EXPECT_EQ(CTabData::LookupPaperDimensions(300, &w, &h, &settings), 0) << "one side is 0";
  EXPECT_EQ(CTabData::LookupPaperDimensions(DMPAPER_A5, &w, &h, &settings), 0);

  // GetPaperDiagonalAngle takes the paper from the public devmode and the orientation and fit-to
  // settings from the private block, both reached through m_sheetParams.
  DEVMODEW dm{};
  BYTE pdm[PrivateDevmode::kSize] = {};
  OEMUIPSPARAM params{};
  params.pPublicDM = &dm;
  params.pOEMDM = pdm;
  CTabData tab;
  tab.m_sheetParams = &params;
  struct Row {
    short paper, orientation;
    DWORD fit, target;
    int angle;
  };
  // The expected angles are the arctangent of height over width, truncated. Letter portrait is
  // atan(2794 / 2159) = 52.3 degrees, landscape swaps the sides to give 37.7, and fitting to A4
  // gives atan(2970 / 2100) = 54.7. A5, which is not in the list, expects the same 52 as Letter,
  // and the zero-width paper 300 expects 90.
  for (const Row& r : {Row{DMPAPER_LETTER, 1, 0, 0, 52}, Row{DMPAPER_LETTER, 2, 0, 0, 37},
                       Row{DMPAPER_LETTER, 1, 1, DMPAPER_A4, 54}, Row{DMPAPER_A5, 1, 0, 0, 52},
                       Row{300, 1, 0, 0, 90}}) {
    dm.dmPaperSize = r.paper;
    // Each private field is written at its offset with its own size: two bytes for the orientation
    // and four for each fit setting.
    std::memcpy(pdm + PrivateDevmode::kOffOrientation, &r.orientation, 2);
    std::memcpy(pdm + PrivateDevmode::kOffFitToOther, &r.fit, 4);
    std::memcpy(pdm + PrivateDevmode::kOffFitPaper, &r.target, 4);
    EXPECT_EQ(tab.GetPaperDiagonalAngle(&settings), r.angle) << r.paper << " " << r.orientation << " " << r.fit;
  }
  // Cleared so that tab keeps no pointer to params once this scope ends.
  tab.m_sheetParams = nullptr;
}

TEST_F(DialogHelpersTest, DriverRecordByNameAndDirectoryCheck) {
  DRIVER_INFO_3W* info = nullptr;
  CDriverHelper helper;
  // A lookup by printer name returns 1 and an allocated DRIVER_INFO_3W whose driver name is the
  // InkJet model's. The caller frees it with LocalFree.
  ASSERT_EQ(helper.GetDriverInfo3ByName(nullptr, u"Inkjet", nullptr, &info), 1);
  EXPECT_EQ(std::u16string(info->pName), qxtest::DriverName(qxtest::PrinterModel::InkJet));
  LocalFree(info);
  // An unknown printer answers 0 and leaves info null.
  EXPECT_EQ(helper.GetDriverInfo3ByName(nullptr, u"No such printer", nullptr, &info), 0);
  EXPECT_EQ(info, nullptr);

  // 260 is MAX_PATH. The current directory is read before and after, to show that RunInDirectory
  // puts it back.
  WCHAR before[260] = {}, after[260] = {};
  GetCurrentDirectoryW(260, before);
  WCHAR* driverDir = nullptr;
  // With no file name, the helper gives the driver directory itself.
  ASSERT_TRUE(helper.GetDriverFilePath(printer_, &driverDir, nullptr));
  EXPECT_EQ(CTabData::RunInDirectory(driverDir), 1);
  GetCurrentDirectoryW(260, after);
  EXPECT_EQ(std::u16string(before), std::u16string(after));
  // A subdirectory that does not exist answers 0.
  EXPECT_EQ(CTabData::RunInDirectory((std::u16string(driverDir) + u"\\missing").c_str()), 0);
  LocalFree(driverDir);
}

TEST_F(DialogHelpersTest, TransparentPictureTakesItsCornerColourAsBackground) {
  WCHAR* module = nullptr;
  CDriverHelper helper;
  ASSERT_TRUE(helper.GetDriverFilePath(printer_, &module, u"uitexts.dll"));
  HMODULE pictures = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  LocalFree(module);
  HBITMAP sample = LoadBitmapW(pictures, MAKEINTRESOURCEW(IDB_SAMPLE));
  ASSERT_NE(sample, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  // Fields in order: header size, width 24, height -24 (top-down), one plane and 32 bits. The
  // remaining fields are zero, which means BI_RGB compression.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 24, -24, 1, 32, 0, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, target);
  RECT all{0, 0, 24, 24};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, blue);
  DeleteObject(blue);
  // The sample is red with four yellow rows at the bottom: red is its corner colour.
  CTabData::DrawTransparentBitmap(dc, sample, 2, 2);
  // Worked place: drawn at (2, 2), the 16-pixel picture covers 2..17 in each direction, with
  // yellow rows at 14..17. (5, 5) is red in the picture, so it shows the blue background.
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 5, 16), RGB(255, 255, 0));
  // Column 20 is past column 17, the picture's last.
  EXPECT_EQ(GetPixel(dc, 20, 16), RGB(0, 0, 255)) << "nothing beyond the picture";
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  DeleteObject(sample);
  FreeLibrary(pictures);
}

TEST_F(DialogHelpersTest, TextsGeometryTreeAndDropWidth) {
  CTabData tab;
  // The status resource module of the Inkjet printer supplies the texts that SetWindowTextById
  // looks up.
  tab.LoadStatusResourceDll(u"Inkjet");
  HWND text = Child(u"Static", 9, 5, 5, 100, 12);
  // String 832 exists, so its text replaces the one given. For 9999 no string is found, and the
  // given "Fallback" is shown instead.
  EXPECT_TRUE(tab.SetWindowTextById(832, text, u"Paper"));
  WCHAR shown[64] = {};
  GetWindowTextW(text, shown, 64);
  EXPECT_EQ(std::u16string(shown), u"Paper/Quality");
  EXPECT_TRUE(tab.SetWindowTextById(9999, text, u"Fallback"));
  GetWindowTextW(text, shown, 64);
  EXPECT_EQ(std::u16string(shown), u"Fallback");

  RECT r;
  int w = 0, h = 0;
  // GetControlRect gives the control's rectangle in dialog_'s client coordinates, along with its
  // width and height.
  CTabData::GetControlRect(dialog_, text, &r, &w, &h);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(w, 100);
  // The new top is a double: 31.8 lands at 31. The size passed in keeps the height at 12.
  CTabData::MoveControl(text, &r, w, h, 31.8);
  CTabData::GetControlRect(dialog_, text, &r, &w, &h);
  EXPECT_EQ(r.top, 31) << "the top is truncated";
  EXPECT_EQ(h, 12);

  HWND combo = Child(u"ComboBox", 10, 5, 50, 40, 100, WS_VISIBLE | CBS_DROPDOWNLIST);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
  // The drop width is measured again after each added entry. The long envelope name must widen it,
  // and even "A4" alone must leave it wider than a vertical scroll bar.
  CTabData::FitComboDropWidth(combo);
  LRESULT narrow = SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Envelope #10 (4 1/8 x 9 1/2 in)"));
  CTabData::FitComboDropWidth(combo);
  LRESULT wide = SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0);
  EXPECT_GT(wide, narrow);
  EXPECT_GT(narrow, GetSystemMetrics(SM_CXVSCROLL));

  HWND tree = Child(WC_TREEVIEWW, 11, 5, 5, 100, 100);
  // The third argument is the depth. An item goes under the last item inserted one level higher,
  // and depth 1 makes a root, as the parent checks show.
  HTREEITEM a = CTabData::InsertTreeItem(tree, u"Paper", 1);
  HTREEITEM a1 = CTabData::InsertTreeItem(tree, u"Size", 2);
  HTREEITEM a1x = CTabData::InsertTreeItem(tree, u"Letter", 3);
  HTREEITEM b = CTabData::InsertTreeItem(tree, u"Finishing", 1);
  // TVGN_PARENT gives null for a root item.
  auto parent = [tree](HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
  };
  EXPECT_EQ(parent(a1), a);
  EXPECT_EQ(parent(a1x), a1);
  EXPECT_EQ(parent(b), nullptr);
}

// The same fixture under its own suite name.
class PrintedOnTest : public DialogHelpersTest {};

// Worked numbers: the sizes are in tenths of a millimetre. Letter 2159 x 2794 divided by 254 is
// 8.5 x 11 inches, and A4 2100 x 2970 is 210 x 297 mm. At 50 percent, A4 is 105 x 148.5, which is
// shown as 148.
TEST_F(PrintedOnTest, PaperSizeInTheUsersUnits) {
  CTabData tab;
  tab.LoadStatusResourceDll(u"Inkjet");
  WORD papers[] = {DMPAPER_LETTER, DMPAPER_A4};
  LONG sizes[] = {2159, 2794, 2100, 2970};
  SheetSettings settings{};
  settings.papers = papers;
  settings.paperSizes = sizes;
  settings.paperCount = 2;
  DEVMODEW dm{};
  BYTE pdm[PrivateDevmode::kSize] = {};
  OEMUIPSPARAM params{};
  params.pPublicDM = &dm;
  params.pOEMDM = pdm;
  tab.m_sheetParams = &params;
  HWND line = Child(u"Static", 12, 5, 5, 200, 12);
  struct Row {
    short paper;
    DWORD metric, scale, rotate;
    const char16_t* text;
  };
  for (const Row& r : {Row{DMPAPER_LETTER, 0, 100, 0, u"Printed on: 8.5 \u00D7 11 inches"},
                       Row{DMPAPER_LETTER, 0, 100, 1, u"Printed on: 11 \u00D7 8.5 inches"},
                       Row{DMPAPER_A4, 1, 100, 0, u"Printed on: 210 \u00D7 297 mm"},
                       Row{DMPAPER_A4, 1, 50, 0, u"Printed on: 105 \u00D7 148 mm"}}) {
    dm.dmPaperSize = r.paper;
    // Going by the rows above, the A4-region value picks millimetres over inches, the scale is a
    // percentage, and a rotate value of 1 swaps the two sides.
    std::memcpy(pdm + PrivateDevmode::kOffA4Region, &r.metric, 4);
    std::memcpy(pdm + PrivateDevmode::kOffScalePercent, &r.scale, 4);
    std::memcpy(pdm + PrivateDevmode::kOffRotate90, &r.rotate, 4);
    EXPECT_TRUE(tab.ShowPrintedOnText(pdm, &settings, line));
    WCHAR shown[128] = {};
    GetWindowTextW(line, shown, 128);
    EXPECT_EQ(std::u16string(shown), std::u16string(r.text));
  }
  dm.dmPaperSize = DMPAPER_A5;
  // A5 is absent from settings, so nothing is shown and the call answers 0.
  EXPECT_EQ(tab.ShowPrintedOnText(pdm, &settings, line), 0) << "a paper not in the list";
  // Cleared so that tab keeps no pointer to params once this scope ends.
  tab.m_sheetParams = nullptr;
}

}  // namespace
