// The page picture: the state copy's rules, the geometry read back from the painted pixels, the
// finishing and poster marks drawn one by one, and no drawing object left after a paint.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PreviewTestSupport.h"
#include "PrivateDevmode.h"
#include "CTabData.h"

namespace {

class PagePreviewTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

// ---- State copy ----

struct StateRow {
  const char* name;
  std::function<void(PreviewState&)> set;
  std::function<void(const CPagePreview&)> check;
};

class StateRules : public PagePreviewTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(StateRules, CopiedAsThePictureUsesIt) {
  PreviewState state{};
  state.nOrientation = 1;
  state.nDuplex = 1;
  state.nPagesPerSheetCode = 1;
  state.nUiKind = 3;
  state.nScalePercent = 100;
  GetParam().set(state);
  CPagePreview preview;
  preview.SetPreviewState(&state);
  GetParam().check(preview);
}

const StateRow kStateRows[] = {
    {"UiKind1ShowsOnePlainPage",
     [](PreviewState& s) {
       s.nUiKind = 1, s.nPagesPerSheetCode = 5, s.bPageBorders = 1, s.nBooklet = 1, s.nPageOrder = 2;
       s.nScalePercent = 50;
     },
     [](const CPagePreview& p) {
       EXPECT_EQ(p.nPagesPerSheetCode, 1);
       EXPECT_EQ(p.bPageBorders, 0);
       EXPECT_EQ(p.nBooklet, 0);
       EXPECT_EQ(p.nPageOrder, 0);
       EXPECT_EQ(p.nScalePercent, 100);
     }},
    {"UiKind1LargeFormatKeepsTheScale", [](PreviewState& s) { s.nUiKind = 1, s.bLargeFormat = 1, s.nScalePercent = 50; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 50); }},
    {"UiKind2AlwaysBordersInOrder0", [](PreviewState& s) { s.nUiKind = 2, s.nPageOrder = 3; },
     [](const CPagePreview& p) {
       EXPECT_EQ(p.bPageBorders, 1);
       EXPECT_EQ(p.nPageOrder, 0);
     }},
    {"UiKind3KeepsTheOrder", [](PreviewState& s) { s.nPageOrder = 3; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nPageOrder, 3); }},
    {"Code0IsOnePage", [](PreviewState& s) { s.nPagesPerSheetCode = 0; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nPagesPerSheetCode, 1); }},
    {"Scale10RaisedTo25", [](PreviewState& s) { s.nScalePercent = 10; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 25); }},
    {"Scale500CutTo400", [](PreviewState& s) { s.nScalePercent = 500; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 400); }},
    {"Scale500StaysOnLargeFormat", [](PreviewState& s) { s.nScalePercent = 500, s.bLargeFormat = 1; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 500); }},
    {"Scale1200CutTo1000OnLargeFormat", [](PreviewState& s) { s.nScalePercent = 1200, s.bLargeFormat = 1; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 1000); }},
    {"LetterFittedOnA4",
     [](PreviewState& s) {
       s.bFitToPaper = 1, s.bScaleToFit = 1, s.nDocPaperWidth = 2159, s.nDocPaperHeight = 2794;
       s.nDestPaperWidth = 2100, s.nDestPaperHeight = 2970;
     },
     [](const CPagePreview& p) {
       EXPECT_EQ(p.nScalePercent, 97);
       EXPECT_EQ(p.bFitIsActualSize, 0);
     }},
    // A 25.6 mm page on a 10 m one would be 39,062 %: a fit is cut like any scale.
    {"TinyPageFittedOnTenMetresCutTo400",
     [](PreviewState& s) {
       s.bFitToPaper = 1, s.bScaleToFit = 1, s.nDocPaperWidth = s.nDocPaperHeight = 256;
       s.nDestPaperWidth = s.nDestPaperHeight = 100000;
     },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 400); }},
    {"LetterOnA4WithoutScaleToFit",
     [](PreviewState& s) {
       s.bFitToPaper = 1, s.nDocPaperWidth = 2159, s.nDocPaperHeight = 2794;
       s.nDestPaperWidth = 2100, s.nDestPaperHeight = 2970, s.nScalePercent = 70;
     },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 100); }},
    {"LetterOnA4OnLargeFormat",
     [](PreviewState& s) {
       s.bFitToPaper = 1, s.bScaleToFit = 1, s.bLargeFormat = 1, s.nDocPaperWidth = 2159, s.nDocPaperHeight = 2794;
       s.nDestPaperWidth = 2100, s.nDestPaperHeight = 2970;
     },
     [](const CPagePreview& p) { EXPECT_EQ(p.nScalePercent, 100); }},
    {"SameSizeIsActualSize",
     [](PreviewState& s) {
       s.bFitToPaper = 1, s.bScaleToFit = 1, s.nDocPaperWidth = s.nDestPaperWidth = 2100;
       s.nDocPaperHeight = s.nDestPaperHeight = 2970;
     },
     [](const CPagePreview& p) {
       EXPECT_EQ(p.nScalePercent, 100);
       EXPECT_EQ(p.bFitIsActualSize, 1);
     }},
    // A document paper missing from the paper table has no size: the copied scale stays.
    {"MissingDocumentPaperKeepsTheScale",
     [](PreviewState& s) {
       s.bFitToPaper = 1, s.bScaleToFit = 1, s.nScalePercent = 80, s.nDestPaperWidth = 2100, s.nDestPaperHeight = 2970;
     },
     [](const CPagePreview& p) {
       EXPECT_EQ(p.nScalePercent, 80);
       EXPECT_EQ(p.bFitIsActualSize, 0);
     }},
    {"SixBySixTilesCopy25",
     [](PreviewState& s) {
       s.nTilesPerSide = 6;
       for (int& f : s.abTileSelected) f = 0;
     },
     [](const CPagePreview& p) {
       for (int i = 0; i < 25; ++i) EXPECT_EQ(p.abTileSelected[i], 0) << i;
     }},
    {"NoGridCopiesNoTile",
     [](PreviewState& s) {
       s.nTilesPerSide = 0;
       for (int& f : s.abTileSelected) f = 0;
     },
     [](const CPagePreview& p) {
       for (int i = 0; i < 25; ++i) EXPECT_EQ(p.abTileSelected[i], 1) << i;
     }},
    {"TextCutAt255FaceAt31",
     [](PreviewState& s) {
       for (int i = 0; i < 300; ++i) s.szWatermarkText[i] = u'a' + i % 26;
       for (int i = 0; i < 40; ++i) s.szWatermarkFont[i] = u'F';
       s.nWatermarkTextLength = 300;
     },
     [](const CPagePreview& p) {
       EXPECT_EQ(std::u16string(p.szWatermarkText).size(), 255u);
       EXPECT_EQ(std::u16string(p.szWatermarkFont).size(), 31u);
       EXPECT_EQ(p.nWatermarkTextLength, 255);
     }},
    // The shade indexes a ten-entry table; an application's devmode may hold anything.
    {"ShadeAbove9Clamped", [](PreviewState& s) { s.nWatermarkShade = 12; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nWatermarkShade, 9); }},
    {"NegativeShadeClamped", [](PreviewState& s) { s.nWatermarkShade = -3; },
     [](const CPagePreview& p) { EXPECT_EQ(p.nWatermarkShade, 0); }},
};

INSTANTIATE_TEST_SUITE_P(PagePreview, StateRules, ::testing::ValuesIn(kStateRows),
                         [](const ::testing::TestParamInfo<StateRow>& info) { return std::string(info.param.name); });

// ---- The watermark copied from the devmode ----

struct DiagonalRow {
  const char* name;
  short orientation;
  short paper;
  int angle;
};

class DiagonalAngle : public PagePreviewTest, public ::testing::WithParamInterface<DiagonalRow> {};

TEST_P(DiagonalAngle, FollowsThePaper) {
  WORD papers[1] = {1};
  LONG sizes[2] = {2159, 2794};
  SheetSettings settings{};
  settings.papers = papers;
  settings.paperSizes = sizes;
  settings.paperCount = 1;
  DEVMODEW pub{};
  pub.dmPaperSize = GetParam().paper;
  std::vector<BYTE> oem(PrivateDevmode::kSize, 0);
  std::memcpy(oem.data() + PrivateDevmode::kOffOrientation, &GetParam().orientation, 2);
  OEMUIPSPARAM params{};
  params.pPublicDM = &pub;
  params.pOEMDM = oem.data();
  CTabData tab;
  tab.m_sheetParams = &params;
  DevmodeWatermark watermark{};
  for (int i = 0; i < 256; ++i) watermark.szText[i] = u'x';  // no terminator within the field
  std::char_traits<char16_t>::copy(watermark.szFontName, u"Arial", 6);
  watermark.nAngle = 10;
  watermark.nShade = 3;
  watermark.nColor = 5;
  PreviewState state{};
  tab.FillPreviewState(&state, &settings, watermark);
  EXPECT_EQ(state.nWatermarkAngle, GetParam().angle);
  EXPECT_EQ(state.nWatermarkTextLength, 255);
  EXPECT_EQ(state.nWatermarkShade, 3);
  EXPECT_EQ(state.nWatermarkColor, 5);
}

INSTANTIATE_TEST_SUITE_P(PagePreview, DiagonalAngle,
                         ::testing::Values(DiagonalRow{"LetterPortrait", 1, 1, 52}, DiagonalRow{"LetterLandscape", 2, 1, 37},
                                           DiagonalRow{"PaperNotInTable", 1, 70, 52}),
                         [](const ::testing::TestParamInfo<DiagonalRow>& info) { return std::string(info.param.name); });

// ---- Geometry of the painted picture ----

TEST_F(PagePreviewTest, LetterFillsItsShareOfTheButtonCentred) {
  PreviewHost host(150, 140);
  host.Paint();
  const RECT& paper = host.preview.rcPaper;
  EXPECT_EQ(paper.right - paper.left, 72);
  EXPECT_EQ(paper.bottom - paper.top, 79);
  EXPECT_EQ(paper.left, (150 - 72) / 2);
  EXPECT_EQ(paper.top, (140 - 79) / 2);
  EXPECT_EQ(host.Pixel(paper.left, paper.top + 40), RGB(0, 0, 0));
  EXPECT_EQ(host.Pixel(paper.right - 1, paper.top + 40), RGB(0, 0, 0));
  EXPECT_NE(host.Pixel(paper.left - 1, paper.top + 40), RGB(0, 0, 0));
}

// A sheet of 100 x 130 pixels (11 x 17 paper on a 161 x 149 button): four pages with gap 8.
TEST_F(PagePreviewTest, FourUpCellsAndGaps) {
  PreviewHost host(161, 149);
  host.state.nDocPaperWidth = 2794;
  host.state.nDocPaperHeight = 4318;
  host.state.nPagesPerSheetCode = 3;
  host.state.bPageBorders = 1;
  host.Paint();
  const CPagePreview& p = host.preview;
  ASSERT_EQ(p.rcSheet.right - p.rcSheet.left, 100);
  ASSERT_EQ(p.rcSheet.bottom - p.rcSheet.top, 130);
  EXPECT_EQ(p.nGap, 8);
  EXPECT_EQ(p.nCellHeight, 53);
  EXPECT_EQ(p.nCellWidth, 40);
  EXPECT_EQ(p.nRowGap, 8);
  EXPECT_EQ(p.nColumnGap, 6);
  // The border of the second page's cell (row 1, column 2).
  int left = p.rcSheet.left + 2 * 6 + 40, top = p.rcSheet.top + 8;
  EXPECT_EQ(host.Pixel(left, top + 20), RGB(0, 0, 0));
  EXPECT_EQ(host.Pixel(left + 39, top + 20), RGB(0, 0, 0));
  EXPECT_EQ(host.Pixel(left + 20, top), RGB(0, 0, 0));
}

struct ButtonRow {
  const char* name;
  short orientation;
  int code;
  bool landscapeShown;
};

class VisibleButton : public PagePreviewTest, public ::testing::WithParamInterface<ButtonRow> {};

TEST_P(VisibleButton, TurnsForTwoAndSixPages) {
  PreviewHost host;
  host.state.nOrientation = GetParam().orientation;
  host.state.nPagesPerSheetCode = GetParam().code;
  host.Paint();
  EXPECT_EQ(IsWindowVisible(host.land) != 0, GetParam().landscapeShown);
  EXPECT_EQ(IsWindowVisible(host.port) != 0, !GetParam().landscapeShown);
}

INSTANTIATE_TEST_SUITE_P(PagePreview, VisibleButton,
                         ::testing::Values(ButtonRow{"PortraitTwoUp", 1, 2, true}, ButtonRow{"PortraitSixUp", 1, 4, true},
                                           ButtonRow{"PortraitFourUp", 1, 3, false},
                                           ButtonRow{"PortraitSixteenUp", 1, 6, false},
                                           ButtonRow{"LandscapeTwoUp", 2, 2, false},
                                           ButtonRow{"LandscapeSixUp", 2, 4, false},
                                           ButtonRow{"LandscapeNineUp", 2, 5, true}),
                         [](const ::testing::TestParamInfo<ButtonRow>& info) { return std::string(info.param.name); });

// Page order 3 numbers down the right column first: the first page's figure is top right.
TEST_F(PagePreviewTest, PageOrderThreeStartsTopRight) {
  PreviewHost host;
  host.state.nPagesPerSheetCode = 4;
  host.state.nPageOrder = 3;
  host.state.bGrayscale = 1;
  host.state.bNoWatermark = 1;
  host.Paint();
  const RECT& s = host.preview.rcSheet;
  int third = (s.right - s.left) / 3, half = (s.bottom - s.top) / 2;
  const COLORREF figure = RGB(64, 64, 64);
  EXPECT_GT(host.Count(figure, RECT{s.right - third, s.top, s.right, s.top + half}), 0);
  EXPECT_EQ(host.Count(figure, RECT{s.left, s.top, s.left + third, s.top + half}), 0);
}

TEST_F(PagePreviewTest, EconoModeWashesEveryColour) {
  PreviewHost host;
  host.state.nEconoMode = 3;
  host.state.nPagesPerSheetCode = 3;
  host.state.bPageBorders = 1;
  host.Paint();
  const CPagePreview& p = host.preview;
  EXPECT_EQ(p.Wash(RGB(255, 255, 255)), RGB(255, 255, 255));
  EXPECT_EQ(p.Wash(RGB(0, 0, 0)), RGB(128, 128, 128));
  int left = p.rcSheet.left + p.nColumnGap, top = p.rcSheet.top + p.nRowGap;
  EXPECT_EQ(host.Pixel(left, top + p.nCellHeight / 2), RGB(128, 128, 128)) << "washed page border";
  EXPECT_EQ(host.Count(RGB(0, 0, 255), p.rcSheet), 0) << "no unwashed blue";
}

struct RollRow {
  const char* name;
  double inches;
  int scale;
  int pixels;
};

class RollWidth : public PagePreviewTest, public ::testing::WithParamInterface<RollRow> {};

TEST_P(RollWidth, PageSizedByTheWidthMap) {
  PreviewHost host(150, 140);
  host.state.bLargeFormat = 1;
  host.state.nDocPaperWidth = static_cast<int>(GetParam().inches * 254);
  host.state.nDocPaperHeight = 2794;
  host.state.nScalePercent = GetParam().scale;
  host.Paint();
  EXPECT_EQ(host.preview.rcPaper.right - host.preview.rcPaper.left, GetParam().pixels);
  EXPECT_EQ(host.preview.rcPaper.left, 0);
}

INSTANTIATE_TEST_SUITE_P(PagePreview, RollWidth,
                         ::testing::Values(RollRow{"Width24", 24, 100, 68}, RollRow{"Width8p5", 8.5, 100, 50},
                                           RollRow{"Width42", 42, 100, 90}, RollRow{"Width24At200", 24, 200, 97},
                                           RollRow{"NarrowerThanTheMapsZero", -40, 100, 0}),
                         [](const ::testing::TestParamInfo<RollRow>& info) { return std::string(info.param.name); });

TEST_F(PagePreviewTest, RollImageWidthFollowsTheLoadedRoll) {
  PreviewHost host(150, 140);
  host.state.bLargeFormat = 1;
  host.state.bRollPaper = 1;
  host.preview.SetRollSizes(u"8.5", u"42", u"36", u"11", u"600");
  host.Paint();
  EXPECT_EQ(host.preview.GetRollImageWidth(), 82);
}

// The roll is sized by the width map as the page is, and bounded as the page is: a roll narrower
// than the map's zero has no width, and none is wider than eight times the button's larger side.
// On limits a ten-thousandth of an inch apart a roll of 0, 1 or 10 in was -1,000,000 pixels wide,
// and the strip left of it a bitmap a million pixels wide (seconds and most of a gigabyte to
// paint); a roll width near the largest number made the sheet area a million pixels wide.
struct RollStripRow {
  const char* name;
  const char16_t* minWidth;
  const char16_t* maxWidth;
  const char16_t* rollWidth;
  int rollPaper;
  short orientation;
  int cutter;
  int image;  // the roll's width in the picture
};

class RollStrip : public PagePreviewTest, public ::testing::WithParamInterface<RollStripRow> {};

TEST_P(RollStrip, BoundedByTheButton) {
  const RollStripRow& row = GetParam();
  PanelModule panel;  // the cutter's pictures
  ASSERT_TRUE(panel.Ok());
  PreviewHost host(150, 140);
  host.preview.SetRollSizes(row.minWidth, row.maxWidth, row.rollWidth, u"", u"");
  host.state.bLargeFormat = 1;
  host.state.bRollPaper = row.rollPaper;
  host.state.nOrientation = row.orientation;
  host.state.bAutoCutter = row.cutter;
  host.state.nDocPaperWidth = 24 * 254;
  host.state.nDocPaperHeight = 8 * 254;
  host.Paint();
  EXPECT_EQ(host.preview.GetRollImageWidth(), row.image);
  const RECT& roll = host.preview.rcRollPaper;
  if (row.rollPaper) {
    EXPECT_EQ(roll.right - roll.left, row.image);
    EXPECT_LE(roll.left, 150) << "the strip left of the roll's paper is no wider than the button";
  } else {
    EXPECT_EQ(roll.right, row.image) << "the sheet area";
  }
}

INSTANTIATE_TEST_SUITE_P(
    PagePreview, RollStrip,
    ::testing::Values(RollStripRow{"OneInchRollBelowTheMapsZero", u"20", u"20.0001", u"1", 1, 1, 0, 0},
                      RollStripRow{"NoRollWidthBelowTheMapsZero", u"20", u"20.0001", u"0", 1, 1, 0, 0},
                      RollStripRow{"TenInchRollBelowTheMapsZero", u"20", u"20.0001", u"10", 1, 1, 0, 0},
                      RollStripRow{"BelowTheMapsZeroWithTheCutter", u"20", u"20.0001", u"1", 1, 1, 1, 0},
                      RollStripRow{"BelowTheMapsZeroLandscape", u"20", u"20.0001", u"1", 1, 2, 0, 0},
                      RollStripRow{"TenInchLandscapeWithTheCutter", u"20", u"20.0001", u"10", 1, 2, 1, 0},
                      RollStripRow{"RollFarWiderThanTheButton", u"8.5", u"42", u"1e6", 1, 1, 1, 1200},
                      RollStripRow{"SheetAreaOfTheLargestRoll", u"8.5", u"42", u"1e307", 0, 1, 0, 1200},
                      RollStripRow{"UsualRoll", u"8.5", u"42", u"36", 1, 1, 1, 82},
                      RollStripRow{"UsualSheetArea", u"8.5", u"42", u"36", 0, 1, 0, 90}),
    [](const ::testing::TestParamInfo<RollStripRow>& info) { return std::string(info.param.name); });

// With the cutter on, the scissors sit left of the roll's paper at the cut and the dashed line
// runs across; with it off there is neither.
TEST_F(PagePreviewTest, CutterMarksTheCut) {
  PanelModule panel;
  ASSERT_TRUE(panel.Ok());
  PreviewHost host(150, 140);
  host.state.bLargeFormat = 1;
  host.state.bRollPaper = 1;
  host.state.nDocPaperWidth = 24 * 254;
  host.state.nDocPaperHeight = 8 * 254;
  host.state.bNoWatermark = 1;
  host.state.bAutoCutter = 1;
  host.Paint();
  const RECT& roll = host.preview.rcRollPaper;
  const COLORREF ink = RGB(40, 40, 40);
  int scissors = host.Count(ink, RECT{0, roll.top, roll.left, roll.bottom});
  int dashes = host.Count(ink, RECT{roll.left, roll.top, 150, roll.bottom});
  EXPECT_GT(scissors, 10);
  EXPECT_GT(dashes, 10);
  host.state.bAutoCutter = 0;
  host.Paint();
  EXPECT_EQ(host.Count(ink, RECT{0, 0, 150, 140}), 0);
}

// Limits that give the width map no slope, or a roll width of 0, keep the sizes the picture had.
TEST_F(PagePreviewTest, DegenerateRollLimitsKeepThePreviousSizes) {
  PreviewHost host(150, 140);
  host.state.bLargeFormat = 1;
  host.state.nDocPaperWidth = 24 * 254;
  host.Paint();
  RECT before = host.preview.rcPaper;
  int imageBefore = host.preview.GetRollImageWidth();
  host.preview.SetRollSizes(u"20", u"20", u"wide", u"", u"");
  host.Paint();
  EXPECT_TRUE(EqualRect(&before, &host.preview.rcPaper));
  EXPECT_EQ(host.preview.GetRollImageWidth(), imageBefore);
  host.state.bRollPaper = 1;
  host.Paint();
  EXPECT_EQ(host.preview.GetRollImageWidth(), imageBefore);
}

struct WatermarkColourRow {
  const char* name;
  int shade;
  int color;
  COLORREF expected;
};

class WatermarkColour : public PagePreviewTest, public ::testing::WithParamInterface<WatermarkColourRow> {};

TEST_P(WatermarkColour, ShadeAndColourMixed) {
  PreviewHost host;
  host.SetWatermark(u"WWWW", GetParam().shade, GetParam().color, 900, 0);
  host.Paint();
  EXPECT_GT(host.Count(GetParam().expected, host.preview.rcPaper), 20);
}

INSTANTIATE_TEST_SUITE_P(PagePreview, WatermarkColour,
                         ::testing::Values(WatermarkColourRow{"Shade9Red", 9, 1, RGB(255, 0, 0)},
                                           WatermarkColourRow{"Shade0Blue", 0, 5, RGB(215, 215, 255)}),
                         [](const ::testing::TestParamInfo<WatermarkColourRow>& info) {
                           return std::string(info.param.name);
                         });

// The watermark's text box is centred on the page: its pixels are spread evenly about the centre.
TEST_F(PagePreviewTest, WatermarkCentredOnThePage) {
  for (int angle : {0, 52}) {
    PreviewHost host;
    host.SetWatermark(u"WWWWW", 0, 5, 140, angle);
    host.Paint();
    const RECT& cell = host.preview.rcPaper;
    HDC dc = GetDC(host.Visible());
    long sumX = 0, sumY = 0, n = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x)
        if (GetPixel(dc, x, y) == RGB(215, 215, 255)) sumX += x, sumY += y, ++n;
    ReleaseDC(host.Visible(), dc);
    ASSERT_GT(n, 20) << angle;
    EXPECT_NEAR(double(sumX) / n, (cell.left + cell.right) / 2.0, 4.0) << angle;
    EXPECT_NEAR(double(sumY) / n, (cell.top + cell.bottom) / 2.0, 6.0) << angle;
  }
}

// A watermark of size 9 or less is one pixel high at most; with UI kind 1 none is drawn.
TEST_F(PagePreviewTest, TinyOrHiddenWatermarkDrawsAlmostNothing) {
  const COLORREF pale = RGB(215, 215, 255);
  PreviewHost host;
  host.SetWatermark(u"WWWW", 0, 5, 900, 0);
  host.Paint();
  int large = host.Count(pale, host.preview.rcPaper);
  host.state.nWatermarkSize = 9;
  host.Paint();
  int tiny = host.Count(pale, host.preview.rcPaper);
  EXPECT_LT(tiny * 10, large);
  int rows = 0;
  for (int y = host.preview.rcPaper.top; y < host.preview.rcPaper.bottom; ++y) {
    RECT row{host.preview.rcPaper.left, y, host.preview.rcPaper.right, y + 1};
    rows += host.Count(pale, row) > 0;
  }
  EXPECT_LE(rows, 1) << "a font one pixel high";
  host.state.nWatermarkSize = 900;
  host.state.nUiKind = 1;
  host.Paint();
  EXPECT_EQ(host.Count(pale, host.preview.rcPaper), 0);
  host.state.bEnvelope = 1;  // envelopes carry it whatever the UI kind
  host.Paint();
  EXPECT_GT(host.Count(pale, host.preview.rcPaper), 0);
}

// A 16-up sheet numbers its pages in weight 500, other n-up sheets in 700: the numbers carry the
// ink of the same numbers drawn in that weight at the page number's height. Blue drawn over grey
// of any level leaves blue minus red equal to its coverage, so the page content does not count.
TEST_F(PagePreviewTest, SixteenUpNumbersItsPagesLighter) {
  auto blueInk = [](HDC dc, int width, int height) {
    long sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        sum += std::max(0, int(GetBValue(c)) - int(std::max(GetRValue(c), GetGValue(c))));
      }
    return sum;
  };
  struct {
    int code, pages, weight;
  } sheets[] = {{6, 16, 500}, {5, 9, 700}};
  for (const auto& sheet : sheets) {
    PreviewHost host;
    host.state.nPagesPerSheetCode = sheet.code;
    host.state.bColorDevice = 0;  // the page content in greys: only the numbers are blue
    host.state.bNoWatermark = 1;
    host.Paint();
    HDC button = GetDC(host.Visible());
    const long painted = blueInk(button, 150, 140);
    ReleaseDC(host.Visible(), button);
    const RECT& cell = host.preview.rcCell;
    const RECT& paper = host.preview.rcSheet;
    int height = 400 * 96 / 72;
    height = height * std::min(cell.right - cell.left, cell.bottom - cell.top) /
             std::min(paper.right - paper.left, paper.bottom - paper.top) / 11;
    auto drawn = [&](int weight) {
      MemoryPicture picture(60, 60);
      HFONT font = CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
      HGDIOBJ old = SelectObject(picture.dc, font);
      SetBkMode(picture.dc, TRANSPARENT);
      SetTextColor(picture.dc, RGB(0, 0, 255));
      long sum = 0;
      for (int page = 1; page <= sheet.pages; ++page) {
        picture.Fill(RGB(255, 255, 255));
        std::u16string text = page < 10 ? std::u16string(1, char16_t(u'0' + page))
                                        : u"1" + std::u16string(1, char16_t(u'0' + page - 10));
        TextOutW(picture.dc, 10, 10, text.c_str(), int(text.size()));
        sum += blueInk(picture.dc, 60, 60);
      }
      SelectObject(picture.dc, old);
      DeleteObject(font);
      return sum;
    };
    const long regular = drawn(500), bold = drawn(700);
    ASSERT_GT(bold, regular + regular / 4) << "the weights differ in ink";
    EXPECT_NEAR(painted, sheet.weight == 500 ? regular : bold, regular / 10) << sheet.pages << " up";
  }
}

// On a display of 8 bits per pixel the watermark is drawn between two pattern inverts of its
// colour: they cancel everywhere but under the text, which turns black (cyan inverted by cyan)
// where the inverted area, the cell's size from the picture's corner, covers it.
TEST_F(PagePreviewTest, EightBitDisplayDrawsTheWatermarkBetweenTwoInverts) {
  PreviewHost host;
  auto pixels = [&] {
    std::vector<COLORREF> out;
    HDC dc = GetDC(host.Visible());
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < 150; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(host.Visible(), dc);
    return out;
  };
  host.state.bNoWatermark = 1;
  host.Paint();
  const std::vector<COLORREF> plain = pixels();
  host.state.bNoWatermark = 0;
  host.SetWatermark(u"WWWWW", 9, 4, 900, 0);  // pure cyan, a colour the page content lacks
  host.Paint();
  const std::vector<COLORREF> deep = pixels();
  platform::MachineProfile p = machine_->Profile();
  p.screenBitsPerPixel = 8;
  machine_.SetProfile(p);
  host.Paint();
  const std::vector<COLORREF> eightBit = pixels();
  host.Snapshot("preview_watermark_8bit");
  // The text's pixels and their neighbours (glyph edges of almost no coverage round to the page).
  auto nearText = [&](int x, int y) {
    for (int v = std::max(0, y - 1); v <= std::min(139, y + 1); ++v)
      for (int u = std::max(0, x - 1); u <= std::min(149, x + 1); ++u)
        if (deep[size_t(v * 150 + u)] != plain[size_t(v * 150 + u)]) return true;
    return false;
  };
  int text = 0, blackened = 0, elsewhere = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    text += deep[i] != plain[i];
    if (eightBit[i] == deep[i]) continue;
    elsewhere += !nearText(int(i % 150), int(i / 150));
    blackened += deep[i] == RGB(0, 255, 255) && eightBit[i] == RGB(0, 0, 0);
  }
  ASSERT_GT(text, 100) << "the watermark is drawn";
  EXPECT_GT(blackened, 20) << "the 8-bit branch ran";
  EXPECT_EQ(elsewhere, 0) << "the inverts cancel outside the text";
}

// Every pen, brush, font, region, bitmap and context of a paint is gone when it ends: handles
// are numbered in order, so everything made during the paint lies between two probes.
TEST_F(PagePreviewTest, NoDrawingObjectOutlivesAPaint) {
  PreviewHost host;
  host.state.nPagesPerSheetCode = 6;
  host.state.bPageBorders = 1;
  host.state.nStapleCode = 3;
  host.state.nPunchCode = 1;
  host.state.nPunchUnitCode = 2;
  host.state.bFrontCover = host.state.bBackCover = host.state.bFrontCoverFromFeeder = host.state.bBackCoverFromFeeder = 1;
  host.state.nDuplex = 2;
  host.Paint();  // first paint: window contexts and caches settle
  auto probe = [] {
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    auto result = std::make_pair(reinterpret_cast<uintptr_t>(pen), reinterpret_cast<uintptr_t>(bitmap));
    DeleteObject(pen);
    DeleteObject(bitmap);
    return result;
  };
  auto before = probe();
  host.Paint();
  host.state.bLargeFormat = 1;
  host.state.bRollPaper = 1;
  host.state.bAutoCutter = 1;
  host.Paint();
  auto after = probe();
  ASSERT_GT(after.first, before.first + 4) << "the paint made objects";
  int live = 0;
  for (uintptr_t h = before.first + 4; h < after.first; h += 4) live += GetObjectType(reinterpret_cast<HGDIOBJ>(h)) != 0;
  for (uintptr_t h = before.second + 4; h < after.second; h += 4) live += GetObjectType(reinterpret_cast<HGDIOBJ>(h)) != 0;
  EXPECT_EQ(live, 0);
}

TEST_F(PagePreviewTest, FocusOnAPreviewButtonDrawsTheFocusRectangleOnlyThen) {
  PreviewHost host;
  HWND other = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host.dialog, nullptr, nullptr,
                               nullptr);
  SetFocus(other);
  host.Paint();
  RECT r = host.preview.rcSheet;
  InflateRect(&r, 9, 9);
  const COLORREF background = host.Pixel(2, 2);
  auto marked = [&] {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) n += host.Pixel(r.left, y) != background;
    return n;
  };
  EXPECT_EQ(marked(), 0);
  SetFocus(host.port);
  host.Paint();
  EXPECT_GT(marked(), 10);
}

TEST_F(PagePreviewTest, UpdateAreaCoversBothButtons) {
  PreviewHost host(150, 140);
  RECT r{};
  CPagePreview::GetUpdateRect(host.dialog, 442, 441, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 180);
  EXPECT_EQ(r.bottom, 170);
}

// An orientation that is neither portrait nor landscape leaves the sheet empty: the page numbers,
// sized by the sheet's smaller side, are not drawn, and nothing divides by it.
TEST_F(PagePreviewTest, NoSheetNoPageNumbers) {
  PreviewHost host;
  host.state.nOrientation = 3;
  host.state.nPagesPerSheetCode = 3;
  host.state.bNoWatermark = 1;
  host.state.bGrayscale = 1;
  host.Paint();
  EXPECT_TRUE(IsRectEmpty(&host.preview.rcSheet));
  EXPECT_EQ(host.Count(RGB(0, 0, 255), RECT{0, 0, 150, 140}), 0);
}

// ---- Finishing and poster marks, drawn one by one into a memory picture ----

class PagePreviewMarksTest : public PagePreviewTest {
 protected:
  // A page at (10, 10) of `width` x `height`.
  void Page(MemoryPicture& picture, int width, int height) {
    preview.hdcMem = picture.dc;
    preview.rcPaper = RECT{10, 10, 10 + width, 10 + height};
    preview.rcSheet = preview.rcPaper;
    preview.nSheetOrientation = 1;
    preview.nOrientation = 1;
  }
  // Black runs down column `x` from `top` to `bottom`.
  static int Runs(const MemoryPicture& picture, int x, int top, int bottom) {
    int runs = 0;
    bool in = false;
    for (int y = top; y < bottom; ++y) {
      bool black = picture.At(x, y) == RGB(0, 0, 0);
      runs += black && !in;
      in = black;
    }
    return runs;
  }
  CPagePreview preview;
};

TEST_F(PagePreviewMarksTest, TwoStaplesOnLetterLeftOnLegalTop) {
  MemoryPicture picture(120, 140);
  Page(picture, 80, 100);
  preview.nStapleCode = 2;
  preview.bLetterOrA4 = 1;
  preview.DrawStapleMarks();
  EXPECT_EQ(picture.At(10 + 3, 10 + 50), RGB(0, 255, 0)) << "left strip";
  EXPECT_EQ(picture.At(10 + 4, 10 + 25 + 2), RGB(0, 0, 0)) << "staple a quarter down";
  EXPECT_EQ(picture.At(10 + 40, 10 + 3), RGB(255, 255, 255));
  MemoryPicture legal(120, 140);
  Page(legal, 80, 100);
  preview.bLetterOrA4 = 0;
  preview.DrawStapleMarks();
  EXPECT_EQ(legal.At(10 + 40, 10 + 3), RGB(0, 255, 0)) << "top strip";
  EXPECT_EQ(legal.At(10 + 3 + 20 + 2, 10 + 4), RGB(0, 0, 0)) << "staple a quarter in";
  EXPECT_EQ(legal.At(10 + 3, 10 + 50), RGB(255, 255, 255));
}

TEST_F(PagePreviewMarksTest, SixStaplesFitThePageHeight) {
  for (auto [height, staples] : {std::pair{60, 5}, std::pair{100, 6}, std::pair{20, 2}}) {
    MemoryPicture picture(80, 140);
    Page(picture, 40, height);
    preview.nStapleCode = 6;
    preview.DrawStapleMarks();
    EXPECT_EQ(Runs(picture, 10 + 4, 10, 10 + height), staples) << height;
  }
}

TEST_F(PagePreviewMarksTest, CornerStapleMovesWithRotation) {
  MemoryPicture picture(80, 80);
  Page(picture, 40, 50);
  preview.nStapleCode = 10;
  preview.bRotate180 = 1;
  preview.DrawStapleMarks();
  EXPECT_EQ(picture.At(10 + 4, 10 + 50 - 5), RGB(0, 255, 0)) << "bottom-left marker";
  EXPECT_EQ(picture.At(10 + 40 - 4, 10 + 5), RGB(255, 255, 255));
}

TEST_F(PagePreviewMarksTest, PunchStripLeftOutUnderSideStaples) {
  MemoryPicture picture(80, 120);
  Page(picture, 50, 100);
  preview.nPunchCode = 1;
  preview.nPunchUnitCode = 1;
  preview.nStapleCode = 2;
  preview.DrawPunchMarks();
  EXPECT_EQ(picture.At(10 + 5, 10 + 50), RGB(255, 255, 255)) << "no strip";
  EXPECT_EQ(picture.At(10 + 2, 10 + 25 + 8), RGB(255, 0, 0)) << "hole";
  MemoryPicture other(80, 120);
  Page(other, 50, 100);
  preview.nStapleCode = 11;
  preview.nPunchUnitCode = 0;
  preview.DrawPunchMarks();
  EXPECT_EQ(other.At(10 + 5, 10 + 50), RGB(0, 255, 0)) << "strip";
  EXPECT_EQ(other.At(10 + 2, 10 + 25 + 8), RGB(0, 255, 0)) << "no holes without a unit";
}

TEST_F(PagePreviewMarksTest, ZFoldDrawsLinesAndNoBand) {
  MemoryPicture picture(80, 80);
  Page(picture, 40, 50);
  preview.nFoldCode = 3;
  preview.DrawFoldMarks();
  EXPECT_EQ(picture.At(10 + 20, 10), RGB(0, 0, 0));
  EXPECT_EQ(picture.At(10 + 20, 10 + 25), RGB(0, 0, 0)) << "diagonal";
  EXPECT_EQ(Runs(picture, 10 + 30, 10, 61), 3);
  MemoryPicture none(80, 80);
  Page(none, 40, 50);
  preview.nFoldCode = 4;
  preview.DrawFoldMarks();
  EXPECT_EQ(Runs(none, 10 + 30, 0, 80), 0);
}

TEST_F(PagePreviewMarksTest, TwoByTwoPosterGrid) {
  const COLORREF page = RGB(0, 0, 255);
  MemoryPicture picture(130, 160);
  picture.Fill(page);
  preview.hdcMem = picture.dc;
  preview.rcSheet = RECT{10, 20, 103, 141};
  preview.nPosterOption = 0;
  preview.DrawPosterTiles();
  EXPECT_EQ(picture.At(55, 50), RGB(128, 128, 128));
  EXPECT_EQ(picture.At(56, 50), RGB(128, 128, 128));
  EXPECT_EQ(picture.At(57, 50), RGB(0, 0, 0)) << "second tile's outline";
  EXPECT_EQ(picture.At(30, 79), RGB(128, 128, 128));
  EXPECT_EQ(picture.At(30, 80), RGB(128, 128, 128));
  EXPECT_EQ(picture.At(10, 50), RGB(0, 0, 0)) << "tile outline";
  EXPECT_EQ(picture.At(13, 50), RGB(255, 255, 255)) << "frame at x 13";
  EXPECT_EQ(picture.At(30, 23), RGB(255, 255, 255)) << "frame at y 23";
  EXPECT_EQ(picture.At(30, 50), page) << "the page shows through";
  EXPECT_EQ(picture.At(54, 50), RGB(0, 0, 0)) << "tile outline at x 54";
  EXPECT_EQ(picture.At(50, 143), RGB(113, 113, 113)) << "shadow below";
  EXPECT_TRUE(picture.Save("poster_2x2_tiles"));
}

TEST_F(PagePreviewMarksTest, FiveByFiveFramesSitFourIn) {
  const COLORREF page = RGB(0, 0, 255);
  MemoryPicture picture(140, 160);
  picture.Fill(page);
  preview.hdcMem = picture.dc;
  preview.rcSheet = RECT{10, 10, 110, 140};
  preview.nPosterOption = 3;
  for (int& f : preview.abTileSelected) f = 1;
  preview.abTileSelected[6] = 0;
  preview.DrawPosterTiles();
  // The first tile's frame lies 4 in from the sheet's left and top, the others' 4 from a gutter.
  EXPECT_EQ(picture.At(10, 25), RGB(0, 0, 0));
  EXPECT_EQ(picture.At(14, 25), RGB(255, 255, 255));
  EXPECT_EQ(picture.At(25, 14), RGB(255, 255, 255));
  EXPECT_EQ(picture.At(20, 20), page);
  // Tile 6 (row 1, column 1) is not printed: light grey.
  EXPECT_EQ(picture.At(10 + 30, 10 + 39), RGB(192, 192, 192));
  preview.nPosterOption = 4;
  MemoryPicture none(140, 160);
  preview.hdcMem = none.dc;
  preview.DrawPosterTiles();
  EXPECT_EQ(none.At(50, 60), RGB(255, 255, 255)) << "no grid for another option";
}

TEST_F(PagePreviewTest, CoverOffsetsFollowHowThePageFillsTheButton) {
  PreviewHost wide(150, 140);
  wide.state.bFrontCover = 1;
  wide.Paint();
  EXPECT_EQ(wide.preview.anCoverOffset[0], 8);
  EXPECT_EQ(wide.preview.anCoverOffset[2], 6);
  PreviewHost flat(50, 140);  // a large-format page of 8.5 inches fills the button's width
  flat.state.bLargeFormat = 1;
  flat.state.nDocPaperWidth = 2159;
  flat.state.bFrontCover = 1;
  flat.state.nPageOrder = 2;
  flat.Paint();
  EXPECT_EQ(std::abs(flat.preview.anCoverOffset[1]), 4);
  EXPECT_EQ(flat.preview.anCoverOffset[3], 3);
}

// ---- Extreme paper: the picture stays small and quick ----

long long PaintMilliseconds(PreviewHost& host) {
  auto start = std::chrono::steady_clock::now();
  host.Paint();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A page 2 m wide and 4.8 mm high makes a sheet one pixel high: sixteen cells with their gaps do not
// fit and come out with negative sizes. Such cells draw nothing (their page numbers, sized by the
// cell, were drawn thousands of pixels high, for minutes).
TEST_F(PagePreviewTest, SixteenUpOnAFlatSheetDrawsNoCells) {
  PreviewHost host;
  PreviewState flat{};
  flat.nOrientation = 1;
  flat.nPagesPerSheetCode = 6;
  flat.nScalePercent = 100;
  flat.nDocPaperWidth = 20000;
  flat.nDocPaperHeight = 48;
  flat.hwndPreviewPort = host.port;
  flat.hwndPreviewLand = host.land;
  host.state = flat;
  EXPECT_LT(PaintMilliseconds(host), 2000);
  const CPagePreview& p = host.preview;
  ASSERT_EQ(p.rcSheet.bottom - p.rcSheet.top, 1);
  EXPECT_TRUE(p.nCellWidth <= 0 || p.nCellHeight <= 0) << p.nCellWidth << " x " << p.nCellHeight;
  EXPECT_EQ(host.Count(RGB(0, 0, 255), RECT{0, 0, 150, 140}), 0) << "no page number";
}

// The page number is never taller than the cell it numbers, whatever the sheet it is sized by.
TEST_F(PagePreviewTest, PageNumberNoTallerThanItsCell) {
  PreviewHost host;
  host.state.nPagesPerSheetCode = 3;
  host.state.nDocPaperWidth = 500;  // a sheet of 17 x 14 pixels, four cells of 6 x 5
  host.state.nDocPaperHeight = 500;
  host.state.bNoWatermark = 1;
  host.state.bColorDevice = 0;
  host.state.bFitToPaper = 1;  // at actual size: each cell takes the whole paper
  host.state.nDestPaperWidth = 500;
  host.state.nDestPaperHeight = 500;
  host.Paint();
  const CPagePreview& p = host.preview;
  ASSERT_TRUE(p.bFitIsActualSize);
  const int side = std::min(p.rcPaper.right - p.rcPaper.left, p.rcPaper.bottom - p.rcPaper.top);
  ASSERT_GT(side, 4);
  ASSERT_LT(side, 48) << "the formula would give 48 pixels";
  // Only the first page's cell overlaps the paper; its number "1" is drawn last, in blue. A digit
  // of the cell's height inks a small share of the cell; the 48-pixel digit the sheet gives fills
  // a band across it with its stem alone (six pixels wide, a third of the cell).
  const int ink = host.Count(RGB(0, 0, 255), p.rcPaper);
  EXPECT_GT(ink, 0) << "a number is drawn";
  EXPECT_LT(ink, side * side / 6);
}

// On the large-format printer the picture's size follows the roll limits: with these a destination
// of 10 m by 1 cm is a sheet of 92 x 1 pixels, and sixteen pages on it have no room either.
TEST_F(PagePreviewTest, TenMetreDestinationOnTheLargeFormatPrinter) {
  PreviewHost host;
  host.preview.SetRollSizes(u"209.8", u"380.9", u"42", u"", u"");
  host.state.bLargeFormat = 1;
  host.state.bFitToPaper = 1;
  host.state.bScaleToFit = 1;
  host.state.nPagesPerSheetCode = 6;
  host.state.nDestPaperWidth = 100000;
  host.state.nDestPaperHeight = 100;
  EXPECT_LT(PaintMilliseconds(host), 2000);
  const RECT& sheet = host.preview.rcSheet;
  EXPECT_EQ(sheet.right - sheet.left, 92);
  EXPECT_EQ(sheet.bottom - sheet.top, 1);
}

// A booklet's cell stays on the paper it is fitted to, as any fitted cell does: a 25.6 mm page
// fitted on a 10 m one is not drawn four times the paper's size.
TEST_F(PagePreviewTest, FittedBookletCellStaysOnThePaper) {
  PreviewHost host;
  host.state.nBooklet = 1;
  host.state.bFitToPaper = 1;
  host.state.bScaleToFit = 1;
  host.state.nDocPaperWidth = host.state.nDocPaperHeight = 256;
  host.state.nDestPaperWidth = host.state.nDestPaperHeight = 100000;
  host.Paint();
  RECT cell = host.preview.rcCell, paper = host.preview.rcPaper, both{};
  ASSERT_FALSE(IsRectEmpty(&paper));
  IntersectRect(&both, &cell, &paper);
  EXPECT_TRUE(EqualRect(&both, &cell)) << cell.left << "," << cell.top << " - " << cell.right << "," << cell.bottom;
}

// Roll limits one inch apart make the width map steep: a 10 m page would be a picture (and a
// memory bitmap) of 15,000 pixels a side. It is no larger than eight times the button's larger
// side, nor is a GL/2 bitmap job's cell scaled to 1000 % of it, and limits without a map keep the
// previous size only as far as the button now shown allows.
TEST_F(PagePreviewTest, SteepWidthMapPictureBoundedByItsButton) {
  PreviewHost large(300, 280), host;
  large.preview.SetRollSizes(u"20", u"21", u"42", u"", u"");
  large.state.bLargeFormat = 1;
  large.state.nDocPaperWidth = large.state.nDocPaperHeight = 100000;
  large.state.nPdl = 5;
  large.state.bSendAsBitmap24 = 1;
  large.state.nScalePercent = 1000;
  large.Paint();
  const RECT& paper = large.preview.rcPaper;
  EXPECT_EQ(paper.right - paper.left, 2400);
  EXPECT_EQ(paper.bottom - paper.top, 2400);
  EXPECT_EQ(large.preview.nCellWidth, 2400);
  EXPECT_EQ(large.preview.nCellHeight, 2400);
  large.preview.SetRollSizes(u"20", u"20", u"42", u"", u"");
  large.state.hwndPreviewPort = host.port;  // the same picture in a smaller button
  large.state.hwndPreviewLand = host.land;
  large.Paint();
  EXPECT_EQ(paper.right - paper.left, 1200);
  EXPECT_EQ(paper.bottom - paper.top, 1200);
}

}  // namespace
