// The preview's document and sheet layout: sides, slots and page files of each layout, the page-turn
// rules, the sheet geometry, page files read and deleted, and the string loader.
#include <gtest/gtest.h>

#include <chrono>

#include <functional>
#include <vector>

#include "PreviewModule.h"
#include "PreviewSupport.h"
#include "platform/Platform.h"
#include "platform/testing/AllocationFailure.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using qxtest::PreviewJob;
using qxtest::PreviewLayout;

// One sheet as the pass painted it: slot, the page indices of its cells and the first cell's file.
struct Sheet {
  // Grid position PaintSheets gave the sheet, compared with dwSlot; in the two-sided cases it
  // skips or swaps positions.
  DWORD slot;
  // A value of -1 marks an empty cell, as a one-cell sheet's second entry always is and as the
  // five-page booklet's missing pages are.
  int first;
  int second;
  // The file number of the first cell that holds a page: cell 1's file when cell 0 is empty.
  DWORD file;
  // Compared with dwBinding; zero in every one-sided case here.
  DWORD binding;
};

// One row of the layout table: the page count and layout for MakePreviewJob, an optional edit of
// the request, the column count for the paint context, the sheets expected in paint order and the
// padded slot count.
struct LayoutCase {
  const char* name;
  DWORD pages;
  PreviewLayout layout;
  // Left null when the request stays as MakePreviewJob built it.
  std::function<void(PreviewRequest&)> change;
  int columns;
  std::vector<Sheet> sheets;
  // Expected SlotCount with padding on; it can exceed the sheet count, as six slots for four book
  // sheets.
  unsigned long long paddedSlots;
};

class SheetSequence : public ::testing::TestWithParam<LayoutCase> {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_P(SheetSequence, PaintsEachSideInItsSlotWithItsPagesAndFiles) {
  const LayoutCase& c = GetParam();
  // Without dwForwardNumbering the file numbers count back from the end: three pages give files 3,
  // 2 and 1 for pages 0, 1 and 2.
  PreviewJob job = qxtest::MakePreviewJob(c.pages, c.layout);
  if (c.change) c.change(job.request);
  auto document = pptest::Build(job);
  ASSERT_TRUE(document);
  pptest::MemoryTarget target(400, 300);
  // The third argument is the resolution (10 dpi here), the fourth the grid's columns.
  SheetPaintContext context = pptest::ContextFor(target, *document, 10, c.columns, kSheetOutline);
  std::vector<PaintedSheet> painted;
  // PaintSheets records each sheet it paints into this vector, so the order of entries is the
  // paint order.
  context.pPainted = &painted;
  PaintSheets(*document, context);
  // Sizes must agree before the loop, or indexing c.sheets by painted's index would run past its
  // end.
  ASSERT_EQ(painted.size(), c.sheets.size());
  for (size_t i = 0; i < painted.size(); ++i) {
    SCOPED_TRACE("sheet " + std::to_string(i));
    EXPECT_EQ(painted[i].dwSlot, c.sheets[i].slot);
    EXPECT_EQ(painted[i].nPageIndex[0], c.sheets[i].first);
    EXPECT_EQ(painted[i].nPageIndex[1], c.sheets[i].second);
    // Reads cell 1's file when cell 0 is empty: in the five-page booklet, slots 0 and 2 have only
    // a second cell and their file comes from there.
    EXPECT_EQ(painted[i].dwFileNumber[painted[i].nPageIndex[0] >= 0 ? 0 : 1], c.sheets[i].file);
    EXPECT_EQ(painted[i].dwBinding, c.sheets[i].binding);
  }
  EXPECT_EQ(SlotCount(*document, true), c.paddedSlots);
}

// In the booklet cases, eight pages fill four two-cell sheets as (7,0), (1,6), (5,2) and (3,4);
// with five pages every index of 5 or more becomes -1, giving (-1,0), (1,-1), (-1,2) and (3,4).
INSTANTIATE_TEST_SUITE_P(
    Layouts, SheetSequence,
    ::testing::Values(
        LayoutCase{"ThreePagesCountBackFromTheEnd", 3, PreviewLayout::Normal, nullptr, 2,
                   {{0, 0, -1, 3, 0}, {1, 1, -1, 2, 0}, {2, 2, -1, 1, 0}}, 3},
        LayoutCase{"ThreePagesForward", 3, PreviewLayout::Normal, [](PreviewRequest& r) { r.dwForwardNumbering = 1; }, 2,
                   {{0, 0, -1, 1, 0}, {1, 1, -1, 2, 0}, {2, 2, -1, 3, 0}}, 3},
        LayoutCase{"ReverseOrder", 3, PreviewLayout::Normal,
                   [](PreviewRequest& r) { r.dwReverseOrder = 1, r.dwForwardNumbering = 1; }, 2,
                   {{0, 2, -1, 1, 0}, {1, 1, -1, 2, 0}, {2, 0, -1, 3, 0}}, 3},
        LayoutCase{"BookTwoSidedLeavesSlotZeroBlank", 4, PreviewLayout::Normal,
                   [](PreviewRequest& r) { r.dwDuplex = 2, r.dwForwardNumbering = 1; }, 2,
                   {{1, 0, -1, 2, 17}, {2, 1, -1, 3, 2}, {3, 2, -1, 4, 1}, {4, 3, -1, 5, 18}}, 6},
        LayoutCase{"TabletTwoSidedRunsDownTheColumns", 4, PreviewLayout::Normal,
                   [](PreviewRequest& r) { r.dwDuplex = 3, r.dwForwardNumbering = 1; }, 2,
                   {{2, 0, -1, 3, 19}, {1, 1, -1, 2, 4}, {3, 2, -1, 4, 3}, {4, 3, -1, 5, 20}}, 6},
        LayoutCase{"CopiesNotCollatedRepeatEachSide", 2, PreviewLayout::Normal,
                   [](PreviewRequest& r) { r.dwCopies = 2, r.dwForwardNumbering = 1; }, 2,
                   {{0, 0, -1, 1, 0}, {1, 0, -1, 2, 0}, {2, 1, -1, 3, 0}, {3, 1, -1, 4, 0}}, 4},
        LayoutCase{"CopiesCollatedRepeatTheSequence", 2, PreviewLayout::Normal,
                   [](PreviewRequest& r) { r.dwCopies = 2, r.dwCollate = 1, r.dwForwardNumbering = 1; }, 2,
                   {{0, 0, -1, 1, 0}, {1, 1, -1, 2, 0}, {2, 0, -1, 3, 0}, {3, 1, -1, 4, 0}}, 4},
        LayoutCase{"NoCopiesShowOneCopy", 2, PreviewLayout::Normal,
                   [](PreviewRequest& r) { r.dwCopies = 0, r.dwForwardNumbering = 1; }, 2,
                   {{0, 0, -1, 1, 0}, {1, 1, -1, 2, 0}}, 2},
        LayoutCase{"EightPageBooklet", 8, PreviewLayout::Booklet, nullptr, 2,
                   {{0, 7, 0, 4, 0}, {1, 1, 6, 3, 0}, {2, 5, 2, 2, 0}, {3, 3, 4, 1, 0}}, 4},
        LayoutCase{"BookletOrderPutsTheEvenSideFirst", 8, PreviewLayout::Booklet,
                   [](PreviewRequest& r) { r.dwBookletOrder = 1; }, 2,
                   {{0, 0, 7, 4, 0}, {1, 6, 1, 3, 0}, {2, 2, 5, 2, 0}, {3, 4, 3, 1, 0}}, 4},
        LayoutCase{"FivePageBookletHasEmptyCells", 5, PreviewLayout::Booklet, nullptr, 2,
                   {{0, -1, 0, 4, 0}, {1, 1, -1, 3, 0}, {2, -1, 2, 2, 0}, {3, 3, 4, 1, 0}}, 4},
        LayoutCase{"PosterTilesEachPage", 2, PreviewLayout::Poster, nullptr, 2,
                   {{0, 0, -1, 1, 0}, {1, 0, -1, 2, 0}, {2, 0, -1, 3, 0}, {3, 0, -1, 4, 0},
                    {4, 1, -1, 5, 0}, {5, 1, -1, 6, 0}, {6, 1, -1, 7, 0}, {7, 1, -1, 8, 0}}, 8},
        LayoutCase{"PagesPerSheetShowTheFirstPage", 4, PreviewLayout::PagesPerSheet, nullptr, 2,
                   {{0, 0, -1, 1, 0}}, 1}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Inputs to TurnFor and its expected result; orientation 1 is tall and 2 wide in the case names,
// and turn takes -1, 0, 1 or 2.
struct TurnCase {
  const char* name;
  DWORD orientation, pagesPerSheet, a, b, c, d, e, duplex, side;
  int turn;
};

// No machine fixture: the document is built by hand and no file is read.
class PageTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(PageTurn, FollowsTheFirstRuleThatMatches) {
  const TurnCase& t = GetParam();
  // A default document with only the pages per sheet, the five layout flags and duplex set, so
  // each case tests TurnFor's rules alone.
  CPreviewDocument document;
  document.dwPagesPerSheet = t.pagesPerSheet;
  document.dwLayoutFlagA = t.a, document.dwLayoutFlagB = t.b, document.dwLayoutFlagC = t.c;
  document.dwLayoutFlagD = t.d, document.dwLayoutFlagE = t.e, document.dwDuplex = t.duplex;
  // The side's parity matters when two-sided: wide with A set turns 1 on side 2 and -1 on side 3,
  // and with A clear and E set the signs swap.
  EXPECT_EQ(document.TurnFor(t.orientation, t.side), t.turn);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PageTurn,
    ::testing::Values(TurnCase{"WideTwoUpTurnsClockwise", 2, 2, 0, 0, 0, 0, 0, 1, 0, -1},
                      TurnCase{"WideSixUpWithBTurnsClockwise", 2, 6, 0, 1, 1, 0, 0, 1, 0, -1},
                      TurnCase{"WidePlainTurnsAnticlockwise", 2, 1, 0, 0, 0, 0, 0, 1, 0, 1},
                      TurnCase{"WideTwoUpWithETurnsAnticlockwise", 2, 2, 0, 1, 1, 0, 1, 1, 0, 1},
                      TurnCase{"WideWithBAndOneUp", 2, 1, 0, 1, 1, 0, 0, 1, 0, 1},
                      TurnCase{"WideTwoSidedDFourUp", 2, 4, 0, 0, 0, 1, 0, 2, 0, 1},
                      TurnCase{"WideTwoSidedAEvenSide", 2, 2, 1, 0, 1, 0, 0, 2, 2, 1},
                      TurnCase{"WideTwoSidedAOddSide", 2, 2, 1, 0, 1, 0, 0, 2, 3, -1},
                      TurnCase{"WideTwoSidedNoAEvenSide", 2, 2, 0, 0, 1, 0, 1, 2, 2, -1},
                      TurnCase{"WideTwoSidedNoAOddSide", 2, 2, 0, 0, 1, 0, 1, 2, 3, 1},
                      TurnCase{"WideOneSidedWithCStays", 2, 2, 0, 0, 1, 0, 1, 1, 2, 0},
                      TurnCase{"TallTwoSidedEvenSideTwoUp", 1, 2, 0, 0, 0, 0, 0, 2, 2, 2},
                      TurnCase{"TallTwoSidedOddSideStays", 1, 2, 0, 0, 0, 0, 0, 2, 1, 0},
                      TurnCase{"TallWithBEvenSide", 1, 4, 0, 1, 0, 0, 0, 1, 4, 2},
                      TurnCase{"TallTwoSidedOneUpWithD", 1, 1, 0, 0, 0, 1, 0, 2, 2, 2},
                      TurnCase{"TallTwoUpAWithCOddSide", 1, 2, 1, 0, 1, 0, 0, 2, 1, 2},
                      TurnCase{"TallOneSidedStays", 1, 1, 0, 0, 0, 0, 0, 1, 2, 0}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

class PreviewDocumentTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

// Shows the booklet geometry as numbers: the 5100 x 6600 page gives a sheet 6600 wide and 5100
// high with two columns, a 150 margin each side and no gap, so the cells are (6600 - 2 x 150) / 2
// = 3150 wide.
TEST_F(PreviewDocumentTest, SheetGeometryOfNormalAndBookletSheets) {
  PreviewJob job = qxtest::MakePreviewJob(8, PreviewLayout::Booklet);
  auto booklet = pptest::Build(job);
  ASSERT_TRUE(booklet);
  SheetLayout b = LayOutSheet(*booklet, 5100, 6600);
  EXPECT_EQ(b.nSheetWidth, 6600);
  EXPECT_EQ(b.nSheetHeight, 5100);
  EXPECT_EQ(b.nColumns, 2);
  EXPECT_EQ(b.nRows, 1);
  EXPECT_EQ(b.nGapX, 0);
  EXPECT_EQ(b.nCellWidth, 3150);
  // 6600 x 3150 / 5100 is 4076.47, truncated to 4076.
  EXPECT_EQ(b.nCellHeight, 4076);  // 6600 x 3150 / 5100: the page's proportions
  EXPECT_EQ(b.nMarginX, 150);
  // The leftover height split in two: (5100 - 4076) / 2 = 512.
  EXPECT_EQ(b.nMarginY, 512);
  PreviewJob plain = qxtest::MakePreviewJob(1);
  auto normal = pptest::Build(plain);
  // A normal one-page sheet has no margins and its single cell is the page itself.
  SheetLayout n = LayOutSheet(*normal, 5100, 6600);
  EXPECT_EQ(n.nMarginX, 0);
  EXPECT_EQ(n.nMarginY, 0);
  EXPECT_EQ(n.nCellWidth, 5100);
  EXPECT_EQ(n.nCellHeight, 6600);
  int w = 0, h = 0;
  LargestPage(*booklet, &w, &h);  // booklet pages lie on their side
  EXPECT_EQ(w, 6600);
  EXPECT_EQ(h, 5100);
}

TEST_F(PreviewDocumentTest, ScaleDrawsThePageFromTheCellsCorner) {
  PreviewJob job = qxtest::MakePreviewJob(1);
  // At 50 percent the cell is half the sheet in each direction, anchored at the sheet's top-left
  // corner, not centred.
  job.request.dwScale = 50;
  auto document = pptest::Build(job);
  pptest::MemoryTarget target(200, 200);
  SheetPaintContext context = pptest::ContextFor(target, *document, 12, 1, 0);
  std::vector<PaintedSheet> painted;
  context.pPainted = &painted;
  PaintSheets(*document, context);
  ASSERT_EQ(painted.size(), 1u);
  const RECT& sheet = painted[0].rcSheet;
  const RECT& cell = painted[0].rcCell[0];
  EXPECT_EQ(cell.left, sheet.left);
  EXPECT_EQ(cell.top, sheet.top);
  EXPECT_EQ(cell.right - cell.left, (sheet.right - sheet.left) / 2);
  EXPECT_EQ(cell.bottom - cell.top, (sheet.bottom - sheet.top) / 2);
}

// The number of grey shadow columns past the right edge follows 1 + (width - 1) / 200: 200 gives
// 1, 201 and 400 give 2, and 401 gives 3.
TEST_F(PreviewDocumentTest, ShadowLinesGrowWithTheSheetsWidth) {
  // Sheet widths of 200, 201 and 401 pixels at 60 dpi.
  for (auto [width, lines] : {std::pair<int, int>{200, 1}, {201, 2}, {400, 2}, {401, 3}}) {
    SCOPED_TRACE(width);
    PreviewJob job = qxtest::MakePreviewJob(1);
    // Page units are ten times the 60 dpi pixels, so 200 pixels means a width of 2000 and the
    // height of 1000 paints 100 rows.
    job.pages[0].fWidth = float(width * 10);
    job.pages[0].fHeight = 1000;
    auto document = pptest::Build(job);
    pptest::MemoryTarget target(500, 200);
    SheetPaintContext context = pptest::ContextFor(target, *document, 60, 1, kSheetOutline);
    PaintSheets(*document, context);
    // The sheet starts 8 pixels into the target, so its right edge is at 8 + width, and y = 8 + 50
    // is halfway down the 100-row sheet.
    int right = 8 + width, y = 8 + 50;
    // Four columns are checked so that one shadow line too many also fails.
    for (int o = 0; o < 4; ++o) EXPECT_EQ(target.At(right + o, y), o < lines ? RGB(85, 85, 85) : RGB(255, 255, 255)) << o;
  }
}

// The same 85 x 110 page must paint alike at 24 and 32 bits and with rows stored either top-down
// or bottom-up.
TEST_F(PreviewDocumentTest, PageFilesAreReadAtEitherDepthAndInEitherRowOrder) {
  struct File {
    int bits;
    bool topDown;
  };
  for (File f : {File{24, false}, File{32, false}, File{24, true}, File{32, true}}) {
    SCOPED_TRACE(std::to_string(f.bits) + (f.topDown ? " top-down" : " bottom-up"));
    PreviewJob job = qxtest::MakePreviewJob(1);
    // Forward numbering makes the only page use file 1, the file written below for job 7.
    job.request.dwForwardNumbering = 1;
    ASSERT_TRUE(qxtest::WritePageFile(7, 1, 85, 110, f.bits, f.topDown, RGB(0, 0, 255)));
    auto document = pptest::Build(job);
    pptest::MemoryTarget target(120, 140);
    SheetPaintContext context = pptest::ContextFor(target, *document, 10, 1, 0);
    PaintSheets(*document, context);
    // The page's blue, the arrow's shaft across the middle and the digit's top bar at the top.
    EXPECT_EQ(target.At(8 + 80, 8 + 100), RGB(0, 0, 255));
    EXPECT_EQ(target.At(8 + 30, 8 + 55), RGB(0, 0, 0));
    EXPECT_EQ(target.At(8 + 17, 8 + 15), RGB(0, 0, 0));  // the upper stroke of the digit 1
    EXPECT_EQ(target.At(8 + 10, 8 + 100), RGB(0, 0, 255));
  }
}

// Writes a page file whose headers are changed by `change` (offsets into the 54 header bytes).
void WriteChangedPage(const std::function<void(std::vector<BYTE>&)>& change) {
  // A well-formed 85 x 110 page for job 7, file 1, which the reads below then alter.
  ASSERT_TRUE(qxtest::WritePageFile(7, 1, 85, 110));
  std::u16string path = qxtest::PageFilePath(7, 1);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  std::vector<BYTE> bytes(GetFileSize(f, nullptr));
  DWORD read = 0;
  ReadFile(f, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  CloseHandle(f);
  change(bytes);
  // CREATE_ALWAYS truncates, so a change that shrinks the vector also shortens the file on disk.
  f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  CloseHandle(f);
}

// Stores value little-endian in four bytes; a negative value goes in as its two's complement, so
// -85 becomes AB FF FF FF.
void Put32(std::vector<BYTE>& b, size_t at, long value) {
  for (int i = 0; i < 4; ++i) b[at + i] = BYTE(static_cast<unsigned long>(value) >> (8 * i));
}

struct BadFile {
  const char* name;
  std::function<void(std::vector<BYTE>&)> change;
};

// Each case alters one header field or the file's length; offsets follow the standard bitmap
// layout (0 signature, 10 pixel offset, 14 info header size, 18 width, 22 height, 28 bit count, 30
// compression).
class MalformedPageFile : public ::testing::TestWithParam<BadFile> {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_P(MalformedPageFile, LeavesTheCellWhite) {
  WriteChangedPage(GetParam().change);
  PreviewJob job = qxtest::MakePreviewJob(1);
  // Forward numbering points page 0 at file 1, the file WriteChangedPage altered.
  job.request.dwForwardNumbering = 1;
  auto document = pptest::Build(job);
  pptest::MemoryTarget target(120, 140);
  SheetPaintContext context = pptest::ContextFor(target, *document, 10, 1, 0);
  PaintSheets(*document, context);
  // The first two points are where a good file shows the page's blue and the arrow's black, so
  // neither the page nor the marks over it may be drawn.
  for (auto [x, y] : {std::pair{88, 108}, {38, 63}, {18, 20}}) EXPECT_EQ(target.At(x, y), RGB(255, 255, 255));
}

// TooManyPixels needs 60000 x 3 bytes per row over 60000 rows, about 1.08e10 bytes, past 2^32;
// LowestHeight holds the one 32-bit value whose negation does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedPageFile,
    ::testing::Values(BadFile{"NotABitmap", [](std::vector<BYTE>& b) { b[0] = 'X'; }},
                      BadFile{"EightBits", [](std::vector<BYTE>& b) { b[28] = 8; }},
                      BadFile{"Compressed", [](std::vector<BYTE>& b) { Put32(b, 30, 1); }},
                      BadFile{"InfoHeaderOfAnotherSize", [](std::vector<BYTE>& b) { Put32(b, 14, 108); }},
                      BadFile{"NoWidth", [](std::vector<BYTE>& b) { Put32(b, 18, 0); }},
                      BadFile{"NegativeWidth", [](std::vector<BYTE>& b) { Put32(b, 18, -85); }},
                      BadFile{"NoHeight", [](std::vector<BYTE>& b) { Put32(b, 22, 0); }},
                      BadFile{"HeightBeyondBounds", [](std::vector<BYTE>& b) { Put32(b, 22, 0x7FFFFFFF); }},
                      BadFile{"LowestHeight", [](std::vector<BYTE>& b) { Put32(b, 22, long(-0x7FFFFFFF) - 1); }},
                      BadFile{"TooManyPixels", [](std::vector<BYTE>& b) { Put32(b, 18, 60000), Put32(b, 22, 60000); }},
                      BadFile{"PixelsBeyondTheFile", [](std::vector<BYTE>& b) { Put32(b, 10, 0x7FFFFFF0); }},
                      BadFile{"PixelsInsideTheHeaders", [](std::vector<BYTE>& b) { Put32(b, 10, 20); }},
                      // A header claiming more rows than the file holds: 20 of the page's rows.
                      BadFile{"RowsPastTheFilesEnd", [](std::vector<BYTE>& b) { b.resize(54 + 88 * 3 * 20); }},
                      // 85 pixels: each row ends with one byte of padding, and the last row loses
                      // that byte and a pixel's byte.
                      BadFile{"LastRowCutShort", [](std::vector<BYTE>& b) { b.resize(b.size() - 2); }},
                      // 60 bytes claiming 65535 x 2048 at 32 bits.
                      BadFile{"HugePageInATinyFile",
                              [](std::vector<BYTE>& b) {
                                // Claims 65535 x 2048 x 4 bytes, about 537 million, against the 60
                                // bytes that remain.
                                Put32(b, 18, 65535), Put32(b, 22, 2048), b[28] = 32;
                                b.resize(60);
                              }}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Three pages share one page record: each takes its 6600 x 5100 size, and orientation 2 makes the
// paper landscape.
TEST_F(PreviewDocumentTest, OnePageInfoServesEveryPage) {
  PreviewJob job = qxtest::MakePreviewJob(1);
  job.request.dwPageCount = 3;
  job.pages[0].fWidth = 6600, job.pages[0].fHeight = 5100, job.pages[0].dwOrientation = 2;
  auto document = pptest::Build(job);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->pages.size(), 3u);
  for (const CPreviewPage* page : document->pages) {
    EXPECT_EQ(page->nWidth, 6600);
    EXPECT_EQ(page->nHeight, 5100);
  }
  EXPECT_EQ(document->pPaper->dwOrientation, 2u);
  EXPECT_TRUE(IsLandscape(*document));
  // The request's first-page pointer still points at the caller's own record after Build.
  EXPECT_EQ(job.request.pFirstPage, &job.pages[0]);  // the caller's record is not written
}

TEST_F(PreviewDocumentTest, PageSizesFromOutsideAreBounded) {
  PreviewJob job = qxtest::MakePreviewJob(3);
  // NaN and a negative width both become 0, while 1e30 is held to 1000000.
  job.pages[0].fWidth = std::numeric_limits<float>::quiet_NaN();
  job.pages[1].fWidth = -5;
  job.pages[2].fWidth = 1e30f;
  auto document = pptest::Build(job);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->pages[0]->nWidth, 0);
  EXPECT_EQ(document->pages[1]->nWidth, 0);
  EXPECT_EQ(document->pages[2]->nWidth, 1000000);
  pptest::MemoryTarget target(100, 100);
  SheetPaintContext context = pptest::ContextFor(target, *document, 10, 1, kSheetOutline);
  PaintSheets(*document, context);  // no division by a zero size
}

// Build must return null wherever the allocation fails: after 0, 1 or 3 successful allocations.
TEST_F(PreviewDocumentTest, DocumentThatCannotBeAllocatedIsNone) {
  PreviewJob job = qxtest::MakePreviewJob(4);
  // Link's result is copied once, and context keeps pointing at this copy for every pass of the
  // loop.
  PreviewRequest copy = *job.Link();
  PreviewThreadContext context;
  context.pRequest = &copy;
  for (size_t allowed : {0, 1, 3}) {
    // Each pass restores the request by assigning over the same object, so context.pRequest stays
    // valid and each attempt starts from equal input.
    copy = job.request;
    platform::testing::FailAllocationsAfter fail(allowed);
    EXPECT_EQ(CPreviewDocument::Build(&context), nullptr) << allowed;
  }
}

// Two pages, two copies and four tiles make 16 files, so file 17 must survive the delete.
TEST_F(PreviewDocumentTest, PosterDeletesEveryTileOfEveryCopy) {
  for (DWORD n = 1; n <= 17; ++n) ASSERT_TRUE(qxtest::WritePageFile(7, n, 8, 8));
  PreviewJob job = qxtest::MakePreviewJob(2, PreviewLayout::Poster);
  job.request.dwCopies = 2;
  job.request.dwTileFiles = 4;
  auto document = pptest::Build(job);
  EXPECT_EQ(document->PageFileCount(), 16u);
  document->DeletePageFiles();
  for (DWORD n = 1; n <= 17; ++n)
    EXPECT_EQ(GetFileAttributesW(qxtest::PageFilePath(7, n).c_str()) != INVALID_FILE_ATTRIBUTES, n == 17) << n;
  // Counts beyond 32 bits are counted in 64.
  document->dwPageCount = 0x10000, document->dwCopies = 0x10000, document->dwTileFiles = 2;
  // 0x10000 x 0x10000 x 2 is 2^33, which overflows 32 bits.
  EXPECT_EQ(document->PageFileCount(), 0x200000000ull);
  document->dwPageCount = 0xFFFFFFFF, document->dwCopies = 0xFFFFFFFF, document->dwTileFiles = 0xFFFFFFFF;
  // The true product passes 64 bits, and the count stops at the largest 64-bit value.
  EXPECT_EQ(document->PageFileCount(), ~0ull);
  document->dwPageCount = 3, document->dwCopies = 0, document->dwTileFiles = 2;
  EXPECT_EQ(document->PageFileCount(), 3u * 2);  // no copies delete one copy's files, times the tiles
}

// Counts from the sender cost no more than the files that exist: 2^32-1 copies delete the job's
// page files at once, each within the count once, and leave other jobs' files and other names.
TEST_F(PreviewDocumentTest, HugeCopyCountsDeleteTheFilesThatExistAtOnce) {
  // Files 1 to 3 and 100 of job 9 must all go; job 19's file and the odd name in the same folder
  // must stay.
  for (DWORD n : {1u, 2u, 3u, 100u}) ASSERT_TRUE(qxtest::WritePageFile(9, n, 8, 8));
  ASSERT_TRUE(qxtest::WritePageFile(19, 1, 8, 8));
  const std::u16string path = qxtest::PageFilePath(9, 1);
  const std::u16string folder = path.substr(0, path.rfind(u'\\') + 1);
  // Shares job 9's prefix but its page part is not a number.
  const std::u16string stray = folder + u"[j0009]-[p4x].bmp";
  HANDLE file = CreateFileW(stray.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  PreviewJob job = qxtest::MakePreviewJob(2, PreviewLayout::Poster, 9);
  job.request.dwCopies = 0xFFFFFFFF;
  job.request.dwTileFiles = 0xFFFFFFFF;
  auto document = pptest::Build(job);
  ASSERT_TRUE(document);
  auto start = std::chrono::steady_clock::now();
  document->DeletePageFiles();
  // All 2^32 - 1 copies and tiles would mean far more names than could be tried, so the delete
  // must finish within five seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  for (DWORD n : {1u, 2u, 3u, 100u}) EXPECT_EQ(GetFileAttributesW(qxtest::PageFilePath(9, n).c_str()), INVALID_FILE_ATTRIBUTES) << n;
  EXPECT_NE(GetFileAttributesW(qxtest::PageFilePath(19, 1).c_str()), INVALID_FILE_ATTRIBUTES) << "another job's";
  EXPECT_NE(GetFileAttributesW(stray.c_str()), INVALID_FILE_ATTRIBUTES) << "not a page file's name";
  // Two pages and one copy: the third page's file is not this preview's.
  ASSERT_TRUE(qxtest::WritePageFile(9, 2, 8, 8));
  ASSERT_TRUE(qxtest::WritePageFile(9, 3, 8, 8));
  document->dwCopies = 1;
  // With dwLayout cleared, dwTileFiles still holds 2^32 - 1 but must not count, since two pages
  // and one copy reach file 2 and stop before file 3.
  document->dwLayout = 0;
  document->DeletePageFiles();
  EXPECT_EQ(GetFileAttributesW(qxtest::PageFilePath(9, 2).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(qxtest::PageFilePath(9, 3).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Job 42 is written with four digits, and file 100 takes three where smaller numbers take two.
TEST_F(PreviewDocumentTest, PageFileNamesWidenPastTwoDigits) {
  PreviewJob job = qxtest::MakePreviewJob(1, PreviewLayout::Normal, 42);
  auto document = pptest::Build(job);
  std::u16string path = document->PageFilePath(100);
  EXPECT_EQ(path.substr(path.rfind(u'\\') + 1), u"[j0042]-[p100].bmp");
  EXPECT_EQ(path, qxtest::PageFilePath(42, 100));
}

}  // namespace

namespace {

// The string loader over the printer's status texts (English, German and French).
class PreviewStrings : public ::testing::Test {
 protected:
  // LoadResString reads its texts from the module held in g_hTextModule, loaded here as data only.
  void SetUp() override {
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"statres.dll", u"C:\\qxdriver"));
    g_hTextModule = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hTextModule, nullptr);
  }
  // Nulling the global keeps the next test from using a freed module.
  void TearDown() override {
    FreeLibrary(g_hTextModule);
    g_hTextModule = nullptr;
  }
  // Changes only the profile's UI language; LoadResString is expected to pick its texts from it.
  void SetLanguage(LANGID language) {
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
  }
  platform::testing::TempMachine machine_;
};

TEST_F(PreviewStrings, LongStringsAreCutToTheBufferAndTo255) {
  WCHAR buffer[400];
  // The return value is the text's full length, over 255, while the buffer gets at most 255
  // characters.
  int length = LoadResString(900 /* the long status text */, buffer, 400);
  EXPECT_GT(length, 255);
  EXPECT_EQ(std::u16string(buffer).size(), 255u);
  WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LoadResString(4340, small, 5), 5);  // "&File": four characters and the terminator fit
  EXPECT_EQ(std::u16string(small), u"&Fil");
  WCHAR untouched[8] = u"keep";
  // An id absent from the module returns 0 and leaves the buffer's old contents as they were.
  EXPECT_EQ(LoadResString(4345, untouched, 8), 0);  // not in the module
  EXPECT_EQ(std::u16string(untouched), u"keep");
}

struct LanguageCase {
  const char* name;
  LANGID ui;
  const char16_t* file;
  LANGID lookup;
};

class PreviewStringLanguage : public PreviewStrings, public ::testing::WithParamInterface<LanguageCase> {};

// 0x0C07 shares the primary language 0x07 with 0x0407 and so takes German; 0x0411 has no texts and
// falls back to 1033, which is 0x0409.
TEST_P(PreviewStringLanguage, FallsBackWithinThePrimaryLanguageThenToEnglish) {
  SetLanguage(GetParam().ui);
  WCHAR buffer[256] = {};
  ASSERT_GT(LoadResString(4340, buffer, 256), 0);
  EXPECT_EQ(std::u16string(buffer), GetParam().file);
  // g_wLookupLanguage records the language whose texts were actually used.
  EXPECT_EQ(g_wLookupLanguage, GetParam().lookup);
}

INSTANTIATE_TEST_SUITE_P(Languages, PreviewStringLanguage,
                         ::testing::Values(LanguageCase{"English", 0x0409, u"&File", 0x0409},
                                           LanguageCase{"German", 0x0407, u"&Datei", 0x0407},
                                           LanguageCase{"AustrianGermanTakesGerman", 0x0C07, u"&Datei", 0x0407},
                                           LanguageCase{"JapaneseTakesEnglish", 0x0411, u"&File", 1033}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

}  // namespace
