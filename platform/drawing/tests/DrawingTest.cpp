// Pixels drawn by lines, shapes, fills, raster operations, clipping, regions, mapping modes,
// world transforms, stretching, alpha blending and gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawingSupport.h"
#include "platform/Windowing.h"

using drawtest::Surface;

namespace {

// RGB puts red in the low byte, the same order Surface::At returns, so these compare directly with
// read pixels.
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// Each test runs on a fresh temporary machine; Surfaces are locals built after it, so their
// drawing calls go to that machine.
class Drawing : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine;
};

TEST_F(Drawing, LinesLeaveOutTheirLastPointAndFollowThePenStyle) {
  Surface s(24, 8);
  MoveToEx(s.dc(), 2, 1, nullptr);
  // The default pen is 1 pixel black; from x 2 to x 8 it draws x 2..7 and leaves x 8 out, so x
  // 0..9 reads "..######..".
  LineTo(s.dc(), 8, 1);
  EXPECT_EQ(s.Row(1, kWhite, 0, 10), "..######..");
  POINT cp;
  GetCurrentPositionEx(s.dc(), &cp);
  // The current position moves to the end point even though that point is not drawn.
  EXPECT_EQ(cp.x, 8);
  // A diagonal: one pixel per row and column.
  MoveToEx(s.dc(), 0, 3, nullptr);
  // A 45-degree line from (0, 3) to (4, 7) takes (0, 3), (1, 4), (2, 5) and (3, 6); the end point
  // (4, 7) stays white.
  LineTo(s.dc(), 4, 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.At(i, 3 + i), kBlack) << i;
  EXPECT_EQ(s.At(4, 7), kWhite);
  // A dotted pen on a transparent background: three on, three off.
  HPEN dot = CreatePen(PS_DOT, 0, kRed);
  HGDIOBJ old = SelectObject(s.dc(), dot);
  SetBkMode(s.dc(), TRANSPARENT);
  MoveToEx(s.dc(), 10, 5, nullptr);
  LineTo(s.dc(), 22, 5);
  // The 12 pixels from x 10 to 21 alternate three on and three off; with a transparent background
  // the gaps keep the white underneath.
  EXPECT_EQ(s.Row(5, kWhite, 10, 22), "###...###...");
  SelectObject(s.dc(), old);
  DeleteObject(dot);
  // A wide pen covers its width around the line.
  HPEN wide = CreatePen(PS_SOLID, 3, kBlue);
  old = SelectObject(s.dc(), wide);
  // The wide pen is checked on a second surface t; with width 3 centred on y 5 it covers rows
  // 4..6, and rows 3 and 7 stay white.
  Surface t(20, 10);
  SelectObject(t.dc(), wide);
  MoveToEx(t.dc(), 5, 5, nullptr);
  LineTo(t.dc(), 15, 5);
  EXPECT_EQ(t.At(10, 4), kBlue);
  EXPECT_EQ(t.At(10, 6), kBlue);
  EXPECT_EQ(t.At(10, 3), kWhite);
  EXPECT_EQ(t.At(10, 7), kWhite);
  SelectObject(s.dc(), old);
  // t swaps to a stock pen and s gets its old pen back, so the wide pen is selected nowhere when
  // it is deleted.
  SelectObject(t.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(wide);
}

TEST_F(Drawing, RectangleOutlinesInsideItsRightAndBottomEdges) {
  Surface s(12, 12);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(s.dc(), red);
  // The box is (2, 2) to (8, 6), right and bottom exclusive: the black outline takes columns 2 and
  // 7 and rows 2 and 5, and the red fill takes x 3..6, y 3..4.
  Rectangle(s.dc(), 2, 2, 8, 6);
  EXPECT_EQ(s.Row(2, kWhite), "..######....");
  EXPECT_EQ(s.At(2, 3), kBlack);
  EXPECT_EQ(s.At(7, 3), kBlack);
  EXPECT_EQ(s.At(3, 3), kRed);
  EXPECT_EQ(s.At(6, 4), kRed);
  EXPECT_EQ(s.Row(5, kWhite), "..######....");
  EXPECT_EQ(s.Row(6, kWhite), "............");
  // Without a pen the filled area is one pixel smaller.
  s.Fill(kWhite);
  // With NULL_PEN the fill takes x 2..6 and y 2..4, so the bounding box ends at right 7 and bottom
  // 5 instead of 8 and 6.
  SelectObject(s.dc(), GetStockObject(NULL_PEN));
  Rectangle(s.dc(), 2, 2, 8, 6);
  EXPECT_EQ(s.Box(kWhite).right, 7);
  EXPECT_EQ(s.Box(kWhite).bottom, 5);
  // A stock brush replaces red so the red brush is not selected when it is deleted.
  SelectObject(s.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST_F(Drawing, EllipseStaysInItsBoxAndIsSymmetric) {
  Surface s(40, 30);
  // The default white brush and black pen are used, so only the outline differs from the white
  // surface.
  Ellipse(s.dc(), 5, 5, 35, 25);
  RECT box = s.Box(kWhite);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 35);
  EXPECT_EQ(box.bottom, 25);
  // The box 5..35 sits centred in a 40-wide surface, so x maps to 39 - x (5 to 34); ASSERT stops
  // at the first asymmetric pixel.
  for (int y = 5; y < 25; ++y)
    for (int x = 5; x < 35; ++x) ASSERT_EQ(s.At(x, y), s.At(39 - x, y)) << x << "," << y;
  EXPECT_EQ(s.At(5, 5), kWhite);  // the corner is outside
}

// expect computes the wanted result on 0xRRGGBB values; the test masks it to 24 bits because ~
// also sets the high byte.
struct RopCase {
  const char* name;
  DWORD rop;
  uint32_t (*expect)(uint32_t p, uint32_t s, uint32_t d);
};

// Each ROP runs as its own case on the Drawing fixture, so each gets a fresh machine.
class RasterOperations : public Drawing, public ::testing::WithParamInterface<RopCase> {};

TEST_P(RasterOperations, CombinePatternSourceAndDestination) {
  // P works out to 0xC030A0 (F0 & CC, F0 & 33, F0 & AA); every byte of P, S and D mixes set and
  // clear bits, so different boolean operations give different results.
  const uint32_t P = 0x00F0F0F0 & 0xCC33AA, S = 0x5AA5F0, D = 0x3C0FF3;
  Surface dst(4, 4), src(4, 4);
  // Turns 0xRRGGBB into a COLORREF, the order At returns.
  auto colorOf = [](uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); };
  src.Fill(colorOf(S));
  dst.Fill(colorOf(D));
  HBRUSH brush = CreateSolidBrush(colorOf(P));
  HGDIOBJ old = SelectObject(dst.dc(), brush);
  // Only the 2 x 2 square at (1, 1) is blitted, from a source filled entirely with S.
  ASSERT_TRUE(BitBlt(dst.dc(), 1, 1, 2, 2, src.dc(), 0, 0, GetParam().rop));
  uint32_t e = GetParam().expect(P, S, D) & 0xFFFFFF;
  EXPECT_EQ(dst.At(1, 1), colorOf(e));
  EXPECT_EQ(dst.At(2, 2), colorOf(e));
  // Pixels outside the blitted square keep D.
  EXPECT_EQ(dst.At(0, 0), colorOf(D));
  EXPECT_EQ(dst.At(3, 3), colorOf(D));
  SelectObject(dst.dc(), old);
  DeleteObject(brush);
}

// Each case is named after its ROP through the name generator.
INSTANTIATE_TEST_SUITE_P(
    Drawing, RasterOperations,
    ::testing::Values(RopCase{"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
                      RopCase{"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
                      RopCase{"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
                      RopCase{"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
                      RopCase{"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
                      RopCase{"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
                      RopCase{"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
                      RopCase{"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
                      RopCase{"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
                      RopCase{"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
                      RopCase{"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
                      RopCase{"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
                      RopCase{"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
                      RopCase{"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
                      RopCase{"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
                      // Source where the pattern is set, destination elsewhere (the masking ROP).
                      RopCase{"PSDPxax", 0x00B8074A, [](uint32_t p, uint32_t s, uint32_t d) { return ((d ^ p) & s) ^ p; }}),
    [](const ::testing::TestParamInfo<RopCase>& info) { return std::string(info.param.name); });

TEST_F(Drawing, ClippingLimitsEveryDrawingCall) {
  Surface s(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  int saved = SaveDC(s.dc());
  // The intersection is the 10 x 10 square 5..15, a simple region; cutting the 4 x 4 square 8..12
  // out of it makes it complex, so the fill paints 100 - 16 = 84 pixels.
  EXPECT_EQ(IntersectClipRect(s.dc(), 5, 5, 15, 15), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(s.dc(), 8, 8, 12, 12), COMPLEXREGION);
  RECT all{0, 0, 20, 20};
  FillRect(s.dc(), &all, red);
  EXPECT_EQ(s.Count(kWhite), 100 - 16);
  EXPECT_EQ(s.At(4, 4), kWhite);
  EXPECT_EQ(s.At(10, 10), kWhite);
  EXPECT_EQ(s.At(5, 5), kRed);
  // GetPixel outside the clip region returns CLR_INVALID, not the pixel's colour.
  EXPECT_EQ(GetPixel(s.dc(), 0, 0), CLR_INVALID);  // outside the clip
  // RestoreDC returns the context to its state at SaveDC, dropping both clip changes.
  RestoreDC(s.dc(), saved);
  // An elliptic clip region, in device coordinates.
  s.Fill(kWhite);
  // The region fills the whole 20 x 20 box, so the corner (0, 0) is outside the ellipse and the
  // centre is inside.
  HRGN ellipse = CreateEllipticRgn(0, 0, 20, 20);
  SelectClipRgn(s.dc(), ellipse);
  FillRect(s.dc(), &all, red);
  EXPECT_EQ(s.At(0, 0), kWhite);
  EXPECT_EQ(s.At(10, 10), kRed);
  // A null region removes the clip, so the next fill reaches the corner as well.
  SelectClipRgn(s.dc(), nullptr);
  FillRect(s.dc(), &all, red);
  EXPECT_EQ(s.At(0, 0), kRed);
  DeleteObject(ellipse);
  DeleteObject(red);
}

// Flood fills reach every pixel 4-connected to the start that the rule lets through, and no other:
// a maze of walls with pockets, dead ends and a diagonal gap, inside a clip rectangle, against a
// pixel-by-pixel walk of the same surface.
TEST_F(Drawing, FloodFillsTakeTheConnectedAreaOnly) {
  // The picture holds only white and black, so the border rule (stop at black) and the surface
  // rule (continue while white) must fill the same area.
  for (UINT type : {UINT(FLOODFILLBORDER), UINT(FLOODFILLSURFACE)}) {
    Surface s(40, 30);
    HPEN black = CreatePen(PS_SOLID, 1, kBlack);
    HGDIOBJ oldPen = SelectObject(s.dc(), black);
    auto line = [&](int x0, int y0, int x1, int y1) {
      MoveToEx(s.dc(), x0, y0, nullptr);
      LineTo(s.dc(), x1, y1);
    };
    // The frame runs x 2..37, y 2..27; each segment leaves out its end point, but the next segment
    // starts there, so the frame is closed.
    line(2, 2, 37, 2), line(37, 2, 37, 27), line(37, 27, 2, 27), line(2, 27, 2, 2);
    // Walls at x 6, 18 and 30 cover y 3..21 and leave a gap at the bottom; walls at x 12 and 24
    // cover y 8..26 and leave a gap at the top, so the open area winds back and forth.
    for (int x = 6; x < 36; x += 6) line(x, x % 12 ? 3 : 8, x, x % 12 ? 22 : 27);  // comb with alternating gaps
    line(8, 12, 34, 12);
    line(20, 16, 26, 22);  // a diagonal: 4-connected fills do not pass between its steps
    // The default white brush leaves the inside of this rectangle white, but its black outline
    // walls it off, so the fill must not reach (30, 20).
    Rectangle(s.dc(), 28, 18, 33, 24);  // a closed pocket
    SelectObject(s.dc(), oldPen);
    DeleteObject(black);
    // A snapshot taken before any fill, for the reference walk and the comparison afterwards.
    std::vector<COLORREF> before;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) before.push_back(s.At(x, y));
    // The expected area: in the clip (x 0..35), 4-connected, white (border rule: not black).
    std::vector<bool> expected(before.size(), false);
    // A depth-first walk from (4, 4) over white pixels with four neighbours each; x < 36 mirrors
    // the clip set below.
    std::vector<POINT> stack{{4, 4}};
    while (!stack.empty()) {
      POINT q = stack.back();
      stack.pop_back();
      if (q.x < 0 || q.y < 0 || q.x >= 36 || q.y >= 30) continue;
      size_t i = size_t(q.y) * 40 + size_t(q.x);
      // Each pixel may be pushed up to four times but is marked once; black pixels stop the walk.
      if (expected[i] || before[i] != kWhite) continue;
      expected[i] = true;
      stack.insert(stack.end(), {POINT{q.x + 1, q.y}, POINT{q.x - 1, q.y}, POINT{q.x, q.y + 1}, POINT{q.x, q.y - 1}});
    }
    // The clip is set after the snapshot, so the snapshot holds the whole surface.
    IntersectClipRect(s.dc(), 0, 0, 36, 30);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ oldBrush = SelectObject(s.dc(), red);
    // The colour argument is the border colour (black) for the border rule and the colour to
    // replace (white) for the surface rule.
    ASSERT_TRUE(ExtFloodFill(s.dc(), 4, 4, type == FLOODFILLBORDER ? kBlack : kWhite, type)) << type;
    // (2, 2) is a corner of the black frame, so a border fill starting there must fail.
    EXPECT_FALSE(ExtFloodFill(s.dc(), 2, 2, kBlack, FLOODFILLBORDER)) << "starts on the border";
    SelectObject(s.dc(), oldBrush);
    DeleteObject(red);
    int wrong = 0, filled = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        size_t i = size_t(y) * 40 + size_t(x);
        // A filled pixel must be red and every other pixel must keep its earlier colour; a leak
        // past a wall, through the clip or into the pocket counts as wrong.
        COLORREF want = expected[i] ? kRed : before[i];
        wrong += s.At(x, y) != want;
        filled += expected[i];
      }
    }
    EXPECT_EQ(wrong, 0) << type;
    // The reference area must be large, so an almost empty fill cannot pass by matching a tiny
    // walk.
    EXPECT_GT(filled, 200) << type;
    EXPECT_EQ(s.At(30, 20), kWhite) << "the closed pocket";
  }
}

TEST_F(Drawing, RegionsCombineAndFill) {
  // a (0..10) and b (5..15) overlap in the square 5..10; r starts empty and only receives results.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), r = CreateRectRgn(0, 0, 0, 0);
  struct {
    int mode, kind;
    POINT in, out;
  } cases[] = {{RGN_AND, SIMPLEREGION, {6, 6}, {2, 2}},
               {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
               {RGN_XOR, COMPLEXREGION, {2, 2}, {6, 6}},
               {RGN_DIFF, COMPLEXREGION, {2, 2}, {6, 6}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // CombineRgn returns the kind of the result: AND gives one rectangle, while OR, XOR and DIFF
    // give L shapes or holes and so are complex.
    EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind);
    EXPECT_TRUE(PtInRegion(r, c.in.x, c.in.y));
    EXPECT_FALSE(PtInRegion(r, c.out.x, c.out.y));
  }
  RECT box;
  // The union's bounding box reaches b's right edge, 15.
  CombineRgn(r, a, b, RGN_OR);
  EXPECT_EQ(GetRgnBox(r, &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 15);
  // The same pixels by two routes are equal regions.
  HRGN direct = CreateRectRgn(5, 5, 10, 10);
  CombineRgn(r, a, b, RGN_AND);
  // a AND b and a region built straight as 5..10 must be equal.
  EXPECT_TRUE(EqualRgn(r, direct));
  // FillRgn and FrameRgn paint exactly the region and its rim.
  Surface s(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  // The 5 x 5 square paints 25 pixels.
  FillRgn(s.dc(), direct, red);
  EXPECT_EQ(s.Count(kWhite), 25);
  s.Fill(kWhite);
  // A 1 x 1 frame paints the region's rim inside its edges: 100 - 8 x 8 = 36 pixels, and the inner
  // pixel (5, 5) stays white.
  FrameRgn(s.dc(), a, red, 1, 1);
  EXPECT_EQ(s.Count(kWhite), 36);
  EXPECT_EQ(s.At(5, 5), kWhite);
  // The hypotenuse runs from (10, 0) to (0, 10): (1, 1) lies inside the triangle and (8, 8) beyond
  // it.
  HRGN tri = CreatePolygonRgn(std::vector<POINT>{{0, 0}, {10, 0}, {0, 10}}.data(), 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(tri, 1, 1));
  EXPECT_FALSE(PtInRegion(tri, 8, 8));
  for (HRGN h : {a, b, r, direct, tri}) DeleteObject(h);
  DeleteObject(red);
}

// A rectangle that covers the other operand's box, or boxes apart, against an elliptic (mask)
// region: the result holds the same pixels as the region named as expected.
enum class RegionOperand { kEllipse, kCover, kFar, kEmpty, kCoverMinusEllipse };

// first and second are the operands, mode the combine mode, kind the return value wanted, and
// expected the region whose pixels the result must equal.
struct CoverCase {
  const char* name;
  RegionOperand first, second;
  int mode, kind;
  RegionOperand expected;
};

class RegionCovers : public Drawing, public ::testing::WithParamInterface<CoverCase> {
 protected:
  // Each call builds a new region, which the caller deletes.
  HRGN Make(RegionOperand operand) {
    switch (operand) {
      // The ellipse lies within the cover square 0..20, and the far square 30..40 touches neither.
      case RegionOperand::kEllipse: return CreateEllipticRgn(2, 2, 12, 12);
      case RegionOperand::kCover: return CreateRectRgn(0, 0, 20, 20);
      case RegionOperand::kFar: return CreateRectRgn(30, 30, 40, 40);
      case RegionOperand::kEmpty: return CreateRectRgn(0, 0, 0, 0);
      // Built by ORing single-pixel squares, so the expected result comes from neither RGN_DIFF
      // nor RGN_XOR, which are under test.
      case RegionOperand::kCoverMinusEllipse: {
        HRGN ellipse = Make(RegionOperand::kEllipse);
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        // The 20 x 20 square less the ellipse, gathered pixel by pixel.
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 20; ++x) {
            if (!PtInRegion(ellipse, x, y)) {
              HRGN dot = CreateRectRgn(x, y, x + 1, y + 1);
              CombineRgn(r, r, dot, RGN_OR);
              DeleteObject(dot);
            }
          }
        DeleteObject(ellipse);
        return r;
      }
    }
    // Not reached for the enum values listed; it gives the function a return on every path.
    return nullptr;
  }
};

TEST_P(RegionCovers, GiveThePixelsOfTheFullComputation) {
  const CoverCase& c = GetParam();
  HRGN a = Make(c.first), b = Make(c.second), expected = Make(c.expected), r = CreateRectRgn(0, 0, 0, 0);
  // For example, Ellipse DIFF Cover must return NULLREGION and equal the empty region, and Cover
  // OR Ellipse must collapse to the single rectangle, SIMPLEREGION.
  EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind);
  EXPECT_TRUE(EqualRgn(r, expected));
  RECT box{}, expectedBox{};
  GetRgnBox(r, &box);
  GetRgnBox(expected, &expectedBox);
  // The bounding boxes must match too, not only the pixels.
  EXPECT_TRUE(EqualRect(&box, &expectedBox));
  for (HRGN h : {a, b, expected, r}) DeleteObject(h);
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, RegionCovers,
    ::testing::Values(
        CoverCase{"RectOrInnerEllipse", RegionOperand::kCover, RegionOperand::kEllipse, RGN_OR, SIMPLEREGION,
                  RegionOperand::kCover},
        CoverCase{"EllipseOrCoveringRect", RegionOperand::kEllipse, RegionOperand::kCover, RGN_OR, SIMPLEREGION,
                  RegionOperand::kCover},
        CoverCase{"RectAndInnerEllipse", RegionOperand::kCover, RegionOperand::kEllipse, RGN_AND, COMPLEXREGION,
                  RegionOperand::kEllipse},
        CoverCase{"EllipseAndCoveringRect", RegionOperand::kEllipse, RegionOperand::kCover, RGN_AND, COMPLEXREGION,
                  RegionOperand::kEllipse},
        CoverCase{"EllipseLessCoveringRect", RegionOperand::kEllipse, RegionOperand::kCover, RGN_DIFF, NULLREGION,
                  RegionOperand::kEmpty},
        CoverCase{"EllipseAndFarRect", RegionOperand::kEllipse, RegionOperand::kFar, RGN_AND, NULLREGION,
                  RegionOperand::kEmpty},
        CoverCase{"EllipseLessFarRect", RegionOperand::kEllipse, RegionOperand::kFar, RGN_DIFF, COMPLEXREGION,
                  RegionOperand::kEllipse},
        CoverCase{"RectLessInnerEllipse", RegionOperand::kCover, RegionOperand::kEllipse, RGN_DIFF, COMPLEXREGION,
                  RegionOperand::kCoverMinusEllipse},
        CoverCase{"RectXorInnerEllipse", RegionOperand::kCover, RegionOperand::kEllipse, RGN_XOR, COMPLEXREGION,
                  RegionOperand::kCoverMinusEllipse}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drawing, MappingModesScaleAndFlip) {
  Surface s(200, 200);
  HDC dc = s.dc();
  // 254 tenths of a millimetre make one inch, which the expected values put at 96 pixels; y runs
  // upwards, so -254 maps to +96.
  SetMapMode(dc, MM_LOMETRIC);  // tenths of a millimetre, y upwards
  POINT p{254, -254};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 96);
  EXPECT_EQ(p.y, 96);
  // 1440 twips make one inch, so (1440, -720) maps to (96, 48).
  SetMapMode(dc, MM_TWIPS);
  p = POINT{1440, -720};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 96);
  EXPECT_EQ(p.y, 48);
  // The x scale is 200 / 100 = 2 and the y scale 50 / 100 = 0.5, so with origin (10, 20) the point
  // (50, 50) maps to (110, 45), and DPtoLP maps it back.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 200, 50, nullptr);
  SetViewportOrgEx(dc, 10, 20, nullptr);
  p = POINT{50, 50};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 45);
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 50);
  // Isotropic keeps the aspect: the smaller scale wins.
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 200, 50, nullptr);
  SIZE vp;
  GetViewportExtEx(dc, &vp);
  EXPECT_EQ(vp.cx, 50);
  EXPECT_EQ(vp.cy, 50);
  // Drawing follows the mapping.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, 10, 10, nullptr);
  SetViewportExtEx(dc, 40, 40, nullptr);
  RECT r{1, 1, 2, 2};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &r, red);
  EXPECT_EQ(s.Box(kWhite).left, 4);
  EXPECT_EQ(s.Box(kWhite).right, 8);
  DeleteObject(red);
}

TEST_F(Drawing, WorldTransformsRotateWhatIsDrawn) {
  Surface s(40, 40);
  HDC dc = s.dc();
  // With eM11 0, eM12 1, eM21 -1 and eM22 0, x' = 30 - y and y' = x; the rectangle 0..20 x 0..5
  // lands on x 25..30, y 0..20.
  XFORM rotate{0, 1, -1, 0, 30, 0};  // 90 degrees: (x, y) -> (30 - y, x)
  // In GM_COMPATIBLE the transform is refused.
  EXPECT_FALSE(SetWorldTransform(dc, &rotate));  // compatible mode refuses
  SetGraphicsMode(dc, GM_ADVANCED);
  ASSERT_TRUE(SetWorldTransform(dc, &rotate));
  RECT r{0, 0, 20, 5};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &r, red);
  RECT box = s.Box(kWhite);
  EXPECT_EQ(box.left, 25);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 20);
  EXPECT_EQ(GetGraphicsMode(dc), GM_ADVANCED);
  // Going back to compatible mode fails, returning 0, while a transform other than identity is
  // set.
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);  // not while a transform is set
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  // After the reset to identity the switch succeeds and returns the previous mode.
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
  DeleteObject(red);
}

TEST_F(Drawing, StretchModesAndMirroring) {
  Surface src(4, 1), dst(8, 4);
  // Source: black, white, red, blue.
  SetPixel(src.dc(), 0, 0, kBlack);
  SetPixel(src.dc(), 1, 0, kWhite);
  SetPixel(src.dc(), 2, 0, kRed);
  SetPixel(src.dc(), 3, 0, kBlue);
  // Enlarging repeats pixels.
  StretchBlt(dst.dc(), 0, 0, 8, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), kBlack);
  EXPECT_EQ(dst.At(1, 0), kBlack);
  EXPECT_EQ(dst.At(2, 0), kWhite);
  EXPECT_EQ(dst.At(7, 0), kBlue);
  // A negative destination width mirrors into the same pixels.
  StretchBlt(dst.dc(), 3, 1, -4, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(dst.At(0, 1), kBlue);
  EXPECT_EQ(dst.At(3, 1), kBlack);
  // Halving: HALFTONE averages, BLACKONWHITE keeps the AND, WHITEONBLACK the OR.
  struct {
    int mode;
    COLORREF first, second;
  } modes[] = {{HALFTONE, RGB(128, 128, 128), RGB(128, 0, 128)},
               {BLACKONWHITE, kBlack, kBlack},
               {WHITEONBLACK, kWhite, RGB(255, 0, 255)}};
  // Each destination pixel merges one pair, black with white and red with blue; HALFTONE gives
  // (255 + 0) / 2 rounded to 128, BLACKONWHITE gives red AND blue = black, and WHITEONBLACK gives
  // red OR blue = RGB(255, 0, 255).
  for (auto& m : modes) {
    SCOPED_TRACE(m.mode);
    SetStretchBltMode(dst.dc(), m.mode);
    // Every mode writes the same two pixels of row 2, overwriting the previous mode's result.
    StretchBlt(dst.dc(), 0, 2, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(dst.At(0, 2), m.first);
    EXPECT_EQ(dst.At(1, 2), m.second);
  }
}

TEST_F(Drawing, AlphaBlendingWithConstantAndPerPixelAlpha) {
  Surface src(2, 1), dst(2, 1, kBlack);
  src.Fill(kWhite);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  // White over black with constant alpha 128 of 255 gives 128 on each channel.
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, half));
  EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 128));
  // Premultiplied pixels: 50% red over blue, and a fully transparent pixel.
  src.SetRaw(0, 0, 0x80800000);
  // Alpha 0 with no colour leaves the destination as it was.
  src.SetRaw(1, 0, 0x00000000);
  dst.Fill(kBlue);
  BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, perPixel));
  EXPECT_EQ(dst.At(0, 0), RGB(128, 0, 127));
  EXPECT_EQ(dst.At(1, 0), kBlue);
  // A source rectangle outside the bitmap is refused.
  EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc(), 1, 0, 2, 1, half));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Drawing, GradientsRunBetweenTheirVertices) {
  Surface s(11, 4);
  // TRIVERTEX channels are 16-bit, so 0xFF00 is 255. The colour runs from black at x 0 to magenta
  // across the rectangle (0, 0)..(11, 4).
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {11, 4, 0xFF00, 0, 0xFF00, 0}};
  GRADIENT_RECT g{0, 1};
  ASSERT_TRUE(GradientFill(s.dc(), v, 2, &g, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(s.At(0, 0), kBlack);
  EXPECT_EQ(s.At(10, 3), RGB(255, 0, 255));
  // The expected values put the full end colour on the last pixel, x 10, and 255 x 5 / 10 = 127 on
  // x 5.
  EXPECT_EQ(s.At(5, 2), RGB(127, 0, 127));
  // Vertex index 5 lies past the two vertices given, so the call must fail.
  GRADIENT_TRIANGLE bad{0, 1, 5};
  EXPECT_FALSE(GradientFill(s.dc(), v, 2, &bad, 1, GRADIENT_FILL_TRIANGLE));
}

TEST_F(Drawing, MonochromeBitmapsUseTheContextColours) {
  HDC mem = CreateCompatibleDC(nullptr);
  // A compatible bitmap made from a fresh memory context is 1 bit per pixel.
  HBITMAP mono = CreateCompatibleBitmap(mem, 4, 1);  // a new memory context is monochrome
  BITMAP bm;
  GetObjectW(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HGDIOBJ old = SelectObject(mem, mono);
  // Colour to monochrome: the source's background colour becomes white, the rest black.
  Surface colour(4, 1);
  SetPixel(colour.dc(), 1, 0, kRed);
  SetBkColor(colour.dc(), kWhite);
  // Source pixels equal to the source's background colour (white) become white; the red pixel at x
  // 1 becomes black.
  BitBlt(mem, 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mem, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(mem, 1, 0), kBlack);
  // Monochrome to colour: black takes the text colour, white the background colour.
  Surface out(4, 1);
  SetTextColor(out.dc(), kBlue);
  SetBkColor(out.dc(), kRed);
  // White bits take the destination's background colour (red) and black bits its text colour
  // (blue), so x 0 is red and x 1 is blue.
  BitBlt(out.dc(), 0, 0, 4, 1, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(out.At(0, 0), kRed);
  EXPECT_EQ(out.At(1, 0), kBlue);
  SelectObject(mem, old);
  DeleteObject(mono);
  DeleteDC(mem);
}

// Blits without scaling into a context without clip take a shorter road than the others; each
// pixel must come out as on the general road, which a clip region with one hole forces.
struct PlainBlitCase {
  const char* name;
  DWORD rop;
  bool monoSource, monoTarget, masked;
  // monoSource and monoTarget pick 1-bit bitmaps, and masked picks MaskBlt over BitBlt.
  int xSource;  // 4 runs the source past its right edge
};

class PlainBlits : public Drawing, public ::testing::WithParamInterface<PlainBlitCase> {};

// targets[0] has no clip and takes the plain road, while targets[1] is clipped with a hole at (0,
// 0); every pixel except the hole must match.
TEST_P(PlainBlits, MatchTheGeneralRoad) {
  const PlainBlitCase& c = GetParam();
  constexpr int W = 8, H = 6;
  // A memory context on a colour picture with a few pixels of the background colour, or on a
  // monochrome one.
  auto makeBitmap = [&](bool mono, int seed) {
    if (mono) {
      BYTE bits[H * 2];
      // Each 8-pixel row fits in one byte, padded to CreateBitmap's 2-byte row with a zero byte;
      // the seed makes source and target patterns differ.
      for (int y = 0; y < H; ++y) bits[2 * y] = BYTE(0xA5 ^ (y * 0x1B) ^ seed), bits[2 * y + 1] = 0;
      return CreateBitmap(W, H, 1, 1, bits);
    }
    // White appears where (x + y + seed) % 4 is 0; white is the source context's default
    // background colour, so colour-to-monochrome conversion gives both white and black.
    HBITMAP b = CreateBitmap(W, H, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        SetPixel(dc, x, y, (x + y + seed) % 4 == 0 ? kWhite : RGB(x * 30 + seed, y * 40, (x + y) * 10 + seed));
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
  };
  HDC source = CreateCompatibleDC(nullptr);
  HBITMAP sourceBitmap = makeBitmap(c.monoSource, 0);
  HGDIOBJ oldSource = SelectObject(source, sourceBitmap);
  // An 8 x 6 1-bit mask with two bytes a row, the second being padding; the MaskBlt below reads it
  // from mask row 1.
  HBITMAP mask = CreateBitmap(W, H, 1, 1, std::vector<BYTE>{0x0F, 0, 0xF0, 0, 0x3C, 0, 0xC3, 0, 0x55, 0, 0xAA, 0}.data());
  HDC targets[2];
  HBITMAP targetBitmaps[2];
  for (int i = 0; i < 2; ++i) {
    targets[i] = CreateCompatibleDC(nullptr);
    targetBitmaps[i] = makeBitmap(c.monoTarget, 7);
    SelectObject(targets[i], targetBitmaps[i]);
    // Both targets use the same text and background colours, which monochrome-to-colour conversion
    // takes its colours from.
    SetTextColor(targets[i], kBlue);
    SetBkColor(targets[i], kRed);
  }
  HRGN all = CreateRectRgn(0, 0, W, H), hole = CreateRectRgn(0, 0, 1, 1);
  // The full square minus its corner pixel is a complex region, selected only into targets[1].
  CombineRgn(all, all, hole, RGN_DIFF);
  SelectClipRgn(targets[1], all);
  for (HDC target : targets) {
    if (c.masked) {
      ASSERT_TRUE(MaskBlt(target, 1, 1, 6, 4, source, c.xSource, 0, mask, 0, 1, c.rop));
    } else {
      // With xSource 4 the 6-pixel-wide blit reads source columns 4..9 of an 8-wide bitmap, two
      // columns past its edge.
      ASSERT_TRUE(BitBlt(target, 1, 1, 6, 4, source, c.xSource, 0, c.rop));
    }
  }
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // targets[1] could not draw at the hole, so it is skipped.
      if (!x && !y) continue;  // the hole
      EXPECT_EQ(GetPixel(targets[0], x, y), GetPixel(targets[1], x, y)) << x << "," << y;
    }
  }
  // Deleting each context first releases its selected bitmap, so the bitmap is not selected when
  // deleted.
  for (int i = 0; i < 2; ++i) {
    DeleteDC(targets[i]);
    DeleteObject(targetBitmaps[i]);
  }
  SelectObject(source, oldSource);
  DeleteDC(source);
  DeleteObject(sourceBitmap);
  DeleteObject(mask);
  DeleteObject(all);
  DeleteObject(hole);
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, PlainBlits,
    ::testing::Values(PlainBlitCase{"CopyColour", SRCCOPY, false, false, false, 1},
                      PlainBlitCase{"CopyColourPastTheSourceEdge", SRCCOPY, false, false, false, 4},
                      PlainBlitCase{"CopyColourToMonochrome", SRCCOPY, false, true, false, 1},
                      PlainBlitCase{"CopyMonochromeToColour", SRCCOPY, true, false, false, 1},
                      PlainBlitCase{"AndMonochromeIntoColour", SRCAND, true, false, false, 1},
                      PlainBlitCase{"AndNotMonochromeIntoColour", 0x220326, true, false, false, 1},
                      PlainBlitCase{"PaintColour", SRCPAINT, false, false, false, 1},
                      PlainBlitCase{"InvertColourIntoMonochrome", SRCINVERT, false, true, false, 1},
                      PlainBlitCase{"EraseColour", SRCERASE, false, false, false, 1},
                      PlainBlitCase{"MaskedCopyOrKeep", 0xCCAA0020, false, false, true, 1},
                      PlainBlitCase{"MaskedKeepOrCopyPastTheSourceEdge", 0xAACC0020, false, false, true, 4},
                      PlainBlitCase{"MaskedIntoMonochrome", 0xCCAA0020, false, true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drawing, DibSectionsOfEveryDepthKeepTheirColours) {
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bpp);
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 3;
    info.h.biHeight = 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = WORD(bpp);
    // Entries 0 and 1 are black and red in blue, green, red order; depths of 8 bits and below
    // index this palette.
    info.colors[0] = RGBQUAD{0, 0, 0, 0};
    info.colors[1] = RGBQUAD{0, 0, 255, 0};  // red
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    SetPixel(dc, 2, 0, kRed);
    EXPECT_EQ(GetPixel(dc, 2, 0), kRed);
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
    // Bottom-up: the top row is the last row of the bits.
    const BYTE* row = static_cast<const BYTE*>(bits) + ((3 * bpp + 31) / 32) * 4;
    if (bpp == 24) {
      // At 24 bits, x 2 takes bytes 6..8 in B, G, R order, so its red is byte 8.
      EXPECT_EQ(row[8], 255);
    }
    if (bpp == 8) {
      // At 8 bits, x 2 is byte 2 and holds palette index 1, red.
      EXPECT_EQ(row[2], 1);
    }
    DIBSECTION ds;
    // Asked for a DIBSECTION, GetObjectW fills it all for a DIB section and returns its full size.
    EXPECT_EQ(GetObjectW(b, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biBitCount, bpp);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
  }
}

// A DIB section's bits may change under the caller's pointer between drawing calls; each figure
// reads what the bits hold now wherever it draws (through raster operations that read the
// destination), and leaves the bits it does not draw on as they are. Each figure is drawn twice on
// a DIB section and on a plain bitmap given the same picture through SetDIBits, the caller's
// picture changing between the two; the pixels must be equal everywhere, also for figures partly
// outside the bitmap or cut by a clip region.
TEST_F(Drawing, FiguresOnDibSectionsReadAndKeepTheCallersBits) {
  constexpr int kW = 40, kH = 30;
  // A fixed pattern in 0xRRGGBB form that changes with round, so the second round starts from
  // different bits.
  auto picture = [](int x, int y, int round) {
    return uint32_t((x * 37 + y * 101 + round * 59) & 0xFF) << 16 | uint32_t((x * 11 + y * 7 * round) & 0xFF) << 8 |
           uint32_t((y * 29 + x * round) & 0xFF);
  };
  struct Figure {
    const char* name;
    void (*draw)(HDC dc, const RECT& r);
  };
  const Figure figures[] = {
      {"Ellipse", [](HDC dc, const RECT& r) { Ellipse(dc, r.left, r.top, r.right, r.bottom); }},
      {"EllipseWidePen",
       [](HDC dc, const RECT& r) {
         HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 200, 0));
         HGDIOBJ old = SelectObject(dc, pen);
         Ellipse(dc, r.left, r.top, r.right, r.bottom);
         DeleteObject(SelectObject(dc, old));
       }},
      {"PolyBezier",
       [](HDC dc, const RECT& r) {
         POINT p[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
         PolyBezier(dc, p, 4);
       }},
      {"DashedLine",
       [](HDC dc, const RECT& r) {
         HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 200));
         HGDIOBJ old = SelectObject(dc, pen);
         MoveToEx(dc, r.left, r.bottom, nullptr);
         LineTo(dc, r.right, r.top);
         DeleteObject(SelectObject(dc, old));
       }},
      {"Rectangle", [](HDC dc, const RECT& r) { Rectangle(dc, r.left, r.top, r.right, r.bottom); }},
      {"Pie", [](HDC dc, const RECT& r) { Pie(dc, r.left, r.top, r.right, r.bottom, r.right, r.bottom, r.left, r.bottom); }},
      {"PatBlt", [](HDC dc, const RECT& r) { PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT); }},
      {"Text", [](HDC dc, const RECT& r) { TextOutW(dc, r.left, r.top, u"Wg", 2); }},
  };
  struct Placement {
    const char* name;
    RECT box;
    bool clipped;  // an elliptic clip region cuts the figure
  };
  // The boxes reach across the top edge, across the bottom edge, or beyond both sides (-15..60 on
  // a 40-pixel width), with and without the clip ellipse.
  const Placement placements[] = {
      {"Inside", {8, 6, 30, 20}, false},         {"AcrossTheTop", {8, -12, 30, 9}, false},
      {"AcrossTheBottom", {8, 21, 30, 44}, false}, {"WiderThanTheBitmap", {-15, 10, 60, 22}, false},
      {"Clipped", {2, 2, 38, 28}, true},         {"ClippedAcrossTheTop", {4, -12, 36, 12}, true},
  };
  for (int bpp : {32, 24}) {
    // The 32-bit section is top-down (negative height) and the 24-bit one bottom-up, so both row
    // orders are tested.
    const bool topDown = bpp == 32;
    // Rows are padded to 4 bytes: 160 bytes at 32 bits, and (960 + 31) / 32 x 4 = 120 at 24 bits.
    const size_t stride = size_t((kW * bpp + 31) / 32) * 4;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = topDown ? -kH : kH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bpp);
    // Whatever the section's depth, the plain bitmap is read and written as 32-bit top-down rows.
    BITMAPINFO plainInfo = info;
    plainInfo.bmiHeader.biBitCount = 32;
    plainInfo.bmiHeader.biHeight = -kH;
    for (const Figure& figure : figures) {
      for (const Placement& place : placements) {
        SCOPED_TRACE(std::string(figure.name) + " " + place.name + " " + std::to_string(bpp) + " bits");
        BYTE* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        HBITMAP plain = CreateBitmap(kW, kH, 1, 32, nullptr);
        ASSERT_TRUE(dib && plain);
        HDC dcs[2] = {CreateCompatibleDC(nullptr), CreateCompatibleDC(nullptr)};
        HGDIOBJ olds[2] = {SelectObject(dcs[0], dib), SelectObject(dcs[1], plain)};
        HBRUSH brush = CreateSolidBrush(RGB(90, 160, 30));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
        // One clip region is made per case and selected into both contexts when the placement is
        // clipped.
        HRGN clip = CreateEllipticRgn(6, 3, 34, 26);
        for (HDC dc : dcs) {
          SelectObject(dc, brush);
          SelectObject(dc, pen);
          // Under XOR each pen pixel's result depends on the bits it lands on, so it shows whether
          // drawing read the current picture.
          SetROP2(dc, R2_XORPEN);
          SetTextColor(dc, RGB(0, 0, 255));
          SetBkMode(dc, TRANSPARENT);
          if (place.clipped) SelectClipRgn(dc, clip);
        }
        for (int round = 1; round <= 2; ++round) {
          // The caller's picture: straight into the DIB section's bits, through SetDIBits into the
          // plain bitmap.
          std::vector<uint32_t> rows(size_t(kW) * kH);
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
              uint32_t v = picture(x, y, round);
              rows[size_t(y) * kW + size_t(x)] = v;
              // For bottom-up rows the row index is flipped; each pixel takes bpp / 8 bytes in B,
              // G, R order, and at 32 bits the fourth byte is not written.
              BYTE* p = bits + size_t(topDown ? y : kH - 1 - y) * stride + size_t(x) * size_t(bpp / 8);
              p[0] = BYTE(v), p[1] = BYTE(v >> 8), p[2] = BYTE(v >> 16);
            }
          // All kH lines must be set, or the comparison would run against a partial picture.
          ASSERT_EQ(SetDIBits(dcs[1], plain, 0, kH, rows.data(), &plainInfo, DIB_RGB_COLORS), kH);
          // Both contexts get the same figure; in round 2 it is drawn over the freshly rewritten
          // picture, not over round 1's figure.
          for (HDC dc : dcs) figure.draw(dc, place.box);
          std::vector<uint32_t> expected(size_t(kW) * kH);
          ASSERT_EQ(GetDIBits(dcs[1], plain, 0, kH, expected.data(), &plainInfo, DIB_RGB_COLORS), kH);
          int changed = 0;
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
              const BYTE* p = bits + size_t(topDown ? y : kH - 1 - y) * stride + size_t(x) * size_t(bpp / 8);
              uint32_t got = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
              // Only the 24 colour bits are compared, since the section's fourth byte at 32 bits
              // is not part of the colour.
              uint32_t want = expected[size_t(y) * kW + size_t(x)] & 0xFFFFFF;
              // ASSERT stops at the first differing pixel, naming round and position.
              ASSERT_EQ(got, want) << "round " << round << " at " << x << "," << y;
              // Counts the pixels the figure changed from the picture, so a figure that draws
              // nothing fails below.
              changed += want != picture(x, y, round);
            }
          EXPECT_GT(changed, 0) << "round " << round << ": the figure draws something";
        }
        for (int i = 0; i < 2; ++i) {
          SelectObject(dcs[i], olds[i]);
          DeleteDC(dcs[i]);
        }
        DeleteObject(clip);
        DeleteObject(pen);
        DeleteObject(brush);
        DeleteObject(dib);
        DeleteObject(plain);
      }
    }
  }
}

// An ellipse partly outside the bitmap shows the pixels the same ellipse has inside a bitmap that
// holds all of it, for each side it crosses, with and without a pen, and through a raster
// operation that reads the destination.
TEST_F(Drawing, EllipsesAcrossTheEdgesShowTheirVisiblePart) {
  // The big surface is offset by 1060 on x and 60 on y, so every box fits inside it; the box from
  // x -1000, for example, lands on x 60..1090.
  constexpr int kSmall = 40, kShift = 60;
  // The boxes cross each side, cover the whole surface, are 2 pixels thick and reach far past two
  // sides, or are a tiny 3 x 3.
  const RECT boxes[] = {{-20, 5, 25, 30},   {15, -17, 34, 12},  {22, 10, 71, 33},  {3, 28, 30, 95},
                        {-30, -30, 70, 70}, {-9, -9, 49, 49},   {-50, 19, 90, 21}, {19, -50, 21, 90},
                        {-1000, -5, 30, 24}, {10, 10, 13, 13}};
  for (bool pen : {true, false}) {
    for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
      for (const RECT& b : boxes) {
        SCOPED_TRACE(::testing::Message() << "pen " << pen << " rop " << rop2 << " box " << b.left << "," << b.top
                                          << "," << b.right << "," << b.bottom);
        // Both surfaces start from the same non-white colour, so the XOR operation has the same
        // destination to read.
        Surface small(kSmall, kSmall, RGB(10, 200, 30)), big(kSmall + 2 * kShift + 1000, kSmall + 2 * kShift,
                                                             RGB(10, 200, 30));
        const int bigX = kShift + 1000;
        HBRUSH brush = CreateSolidBrush(RGB(255, 128, 0));
        for (HDC dc : {small.dc(), big.dc()}) {
          SelectObject(dc, brush);
          // Stock pens are used, so nothing needs deleting when the brush is deleted.
          SelectObject(dc, pen ? GetStockObject(BLACK_PEN) : GetStockObject(NULL_PEN));
          SetROP2(dc, rop2);
        }
        ASSERT_TRUE(Ellipse(small.dc(), b.left, b.top, b.right, b.bottom));
        ASSERT_TRUE(Ellipse(big.dc(), b.left + bigX, b.top + kShift, b.right + bigX, b.bottom + kShift));
        // Every pixel of the small surface must equal the matching pixel of the shifted ellipse on
        // the big one.
        for (int y = 0; y < kSmall; ++y)
          for (int x = 0; x < kSmall; ++x) ASSERT_EQ(small.At(x, y), big.At(x + bigX, y + kShift)) << x << "," << y;
        DeleteObject(brush);
      }
    }
  }
}

// SetDIBits on a DIB section sets its scan lines and leaves the others as the caller's pointer
// left them, also after a drawing call.
TEST_F(Drawing, SetDIBitsOnADibSectionKeepsTheOtherRows) {
  Surface s(4, 3);
  SetPixel(s.dc(), 0, 0, kRed);
  s.SetRaw(1, 2, 0x00123456);  // the caller writes the bottom row straight into the bits
  // In a 32-bit DIB the low byte is blue, so these pixels read back as kBlue.
  uint32_t line[4] = {0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF};
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 4;
  // A negative height of 1 describes a single top-down line.
  bmi.bmiHeader.biHeight = -1;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  ASSERT_EQ(SetDIBits(s.dc(), s.bitmap(), 1, 1, line, &bmi, DIB_RGB_COLORS), 1);
  EXPECT_EQ(s.At(0, 0), kRed);
  EXPECT_EQ(s.At(2, 1), kBlue);
  EXPECT_EQ(s.Raw(1, 2) & 0xFFFFFF, 0x123456u);
}

TEST_F(Drawing, GetDIBitsGivesRowsBottomUp) {
  Surface s(3, 2);
  SetPixel(s.dc(), 0, 0, kRed);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // With null bits GetDIBits only fills in the header, here the surface's width, and still returns
  // the line count.
  ASSERT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 2, nullptr, &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(bmi.bmiHeader.biWidth, 3);
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biHeight = 2;
  // A 24-bit row of 3 pixels is padded from 9 to 12 bytes, so two rows take 24 bytes.
  BYTE bits[2 * 12] = {};
  ASSERT_EQ(GetDIBits(s.dc(), s.bitmap(), 0, 2, bits, &bmi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(bits[12 + 2], 255);  // second row of the bits is the top row: red at x 0
  EXPECT_EQ(bits[2], 255);       // bottom row white
}

// Screen and window contexts answer the profile's display depth; a memory context answers its
// bitmap's, whatever the display.
TEST_F(Drawing, DisplayDepthComesFromTheProfile) {
  HDC screen = GetDC(nullptr);
  // The expected 32 is the depth the default profile gives.
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  platform::MachineProfile p = machine->Profile();
  p.screenBitsPerPixel = 8;
  // The screen context got earlier answers the new depth without being fetched again.
  machine.SetProfile(p);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
  HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HDC windowDc = GetDC(window);
  EXPECT_EQ(GetDeviceCaps(windowDc, BITSPIXEL), 8);
  ReleaseDC(window, windowDc);
  DestroyWindow(window);
  Surface s(3, 2);
  EXPECT_EQ(GetDeviceCaps(s.dc(), BITSPIXEL), 32) << "its 32-bit DIB section";
  ReleaseDC(nullptr, screen);
}

// A picture that uses every drawing call, written to PNG for a person to look at.
TEST_F(Drawing, TestPicture) {
  Surface s(480, 320);
  HDC dc = s.dc();
  // 16-bit channels; a vertical gradient from dark blue to white across the top 40 rows.
  TRIVERTEX v[2] = {{0, 0, 0x2000, 0x4000, 0x9000, 0}, {480, 40, 0xFF00, 0xFF00, 0xFF00, 0}};
  GRADIENT_RECT g{0, 1};
  GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
  LOGFONTW lf{};
  // A negative height asks for that character height; the zeroed LOGFONTW keeps the copied face
  // name terminated.
  lf.lfHeight = -18;
  lf.lfWeight = FW_BOLD;
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT title = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, title);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 10, 10, u"Drawing test picture", 20);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
  HPEN dash = CreatePen(PS_DASH, 1, kBlue);
  HPEN wide = CreatePen(PS_SOLID, 4, RGB(200, 0, 0));
  SelectObject(dc, hatch);
  Rectangle(dc, 10, 50, 110, 120);
  SelectObject(dc, dash);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 0));
  SelectObject(dc, yellow);
  Ellipse(dc, 120, 50, 220, 120);
  SelectObject(dc, wide);
  RoundRect(dc, 230, 50, 330, 120, 20, 20);
  Pie(dc, 340, 50, 410, 120, 410, 85, 375, 50);
  Arc(dc, 410, 50, 470, 120, 470, 85, 410, 85);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  POINT star[5] = {{60, 130}, {90, 210}, {20, 160}, {100, 160}, {30, 210}};
  // WINDING also fills the pentagon at the centre of the self-crossing star.
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  POINT bez[4] = {{120, 210}, {150, 120}, {190, 240}, {220, 140}};
  PolyBezier(dc, bez, 4);
  // The closed triangle path is outlined with the black pen and filled with the yellow brush still
  // selected.
  BeginPath(dc);
  MoveToEx(dc, 240, 140, nullptr);
  LineTo(dc, 320, 140);
  LineTo(dc, 280, 210);
  CloseFigure(dc);
  EndPath(dc);
  StrokeAndFillPath(dc);
  HRGN r1 = CreateEllipticRgn(340, 130, 420, 210), r2 = CreateRectRgn(380, 150, 470, 230);
  CombineRgn(r1, r1, r2, RGN_XOR);
  HBRUSH purple = CreateSolidBrush(RGB(128, 0, 160));
  FillRgn(dc, r1, purple);
  FrameRgn(dc, r1, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
  // Rotated text through the font's escapement.
  lf.lfHeight = -14;
  lf.lfWeight = FW_NORMAL;
  // Escapement is in tenths of a degree: 450 is 45 degrees.
  lf.lfEscapement = 450;
  HFONT rotated = CreateFontIndirectW(&lf);
  SelectObject(dc, rotated);
  SetTextColor(dc, RGB(0, 0, 160));
  TextOutW(dc, 20, 300, u"Rotated 45 degrees", 18);
  // The original font goes back, so neither created font is selected when they are deleted.
  SelectObject(dc, oldFont);
  RECT textBox{180, 230, 470, 310};
  DrawEdge(dc, &textBox, EDGE_SUNKEN, BF_RECT);
  InflateRect(&textBox, -6, -4);
  SetTextColor(dc, kBlack);
  DrawTextW(dc, u"DrawText breaks this paragraph into lines at word boundaries and ends it with an &ellipsis when "
                u"it runs out of room in its rectangle.",
            -1, &textBox, DT_WORDBREAK | DT_END_ELLIPSIS);
  RECT focus{130, 240, 170, 300};
  DrawFocusRect(dc, &focus);
  RECT check{135, 245, 148, 258};
  DrawFrameControl(dc, &check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  RECT radio{135, 265, 148, 278};
  DrawFrameControl(dc, &radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
  // A small picture stretched with halftone and blended in.
  Surface tile(8, 8);
  for (int i = 0; i < 8; ++i) SetPixel(tile.dc(), i, i, kRed), SetPixel(tile.dc(), 7 - i, i, kBlue);
  SetStretchBltMode(dc, HALFTONE);
  // An 8 x 8 tile enlarged three times with HALFTONE, then blended below it at constant alpha 100
  // of 255.
  StretchBlt(dc, 100, 230, 24, 24, tile.dc(), 0, 0, 8, 8, SRCCOPY);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 100, 0};
  AlphaBlend(dc, 100, 260, 24, 24, tile.dc(), 0, 0, 8, 8, blend);
  DrawIconEx(dc, 440, 250, LoadIconW(nullptr, IDI_WARNING), 32, 32, 0, nullptr, DI_NORMAL);
  std::string path = platform::testing::PictureFolder() + "/drawing_test_picture.png";
  EXPECT_TRUE(platform::testing::SnapshotBitmap(s.bitmap(), path));
  for (HGDIOBJ o : {(HGDIOBJ)title, (HGDIOBJ)rotated, (HGDIOBJ)hatch, (HGDIOBJ)dash, (HGDIOBJ)wide, (HGDIOBJ)yellow,
                    (HGDIOBJ)purple, (HGDIOBJ)r1, (HGDIOBJ)r2})
    DeleteObject(o);
}

// SetDIBitsToDevice in bands: each call carries some scan lines of the whole image, and the parts
// of the source rectangle they hold land where a single call would put them.
struct BandCase {
  const char* name;
  // topDown picks negative biHeight; ySrc and h pick the part of the source to draw.
  bool topDown;
  UINT band;  // scan lines per call
  int ySrc, h;
};

// The fixture holds its own temporary machine, since it is parameterised outside Drawing.
class DibBands : public ::testing::TestWithParam<BandCase> {
 protected:
  platform::testing::TempMachine machine;
};

TEST_P(DibBands, BandsLandWhereTheWholeImageWould) {
  const BandCase& c = GetParam();
  // 4 pixels at 3 bytes make 12, already a multiple of 4, so there are no padding bytes.
  constexpr int kW = 4, kH = 6, kStride = 12;
  // Scan line i in memory order; colour tells the image row counted from the top.
  std::vector<BYTE> bits(size_t(kStride) * kH, 0);
  for (int i = 0; i < kH; ++i) {
    int rowFromTop = c.topDown ? i : kH - 1 - i;
    for (int x = 0; x < kW; ++x) {
      BYTE* p = bits.data() + size_t(i) * kStride + size_t(x) * 3;
      // B, G, R bytes: red 20 + 40 x the row from the top (20..220) and green 50 x the column tell
      // which pixel landed where.
      p[0] = 7, p[1] = BYTE(x * 50), p[2] = BYTE(20 + rowFromTop * 40);
    }
  }
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = kW;
  bmi.bmiHeader.biHeight = c.topDown ? -kH : kH;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  Surface whole(10, 10), banded(10, 10);
  // One call with start 0 and all 6 lines; it must return 6.
  EXPECT_EQ(SetDIBitsToDevice(whole.dc(), 2, 1, kW, DWORD(c.h), 0, c.ySrc, 0, kH, bits.data(), &bmi, DIB_RGB_COLORS), kH);
  // The start scan advances by band and the bits pointer moves to that band's first line; the last
  // band is cut short, for example 4 lines and then 2.
  for (UINT start = 0; start < UINT(kH); start += c.band) {
    UINT lines = std::min<UINT>(c.band, UINT(kH) - start);
    EXPECT_EQ(SetDIBitsToDevice(banded.dc(), 2, 1, kW, DWORD(c.h), 0, c.ySrc, start, lines,
                                bits.data() + size_t(start) * kStride, &bmi, DIB_RGB_COLORS),
              int(lines));
  }
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      COLORREF expected = RGB(255, 255, 255);
      // The destination rectangle starts at (2, 1), so j is the row within it.
      int j = y - 1;
      if (x >= 2 && x < 2 + kW && j >= 0 && j < c.h) {
        // Source row counted from the top of the image.
        int rowFromTop = c.topDown ? c.ySrc + j : kH - 1 - (c.ySrc + c.h - 1 - j);
        // Rows that fall outside the image stay white.
        if (rowFromTop >= 0 && rowFromTop < kH) expected = RGB(20 + rowFromTop * 40, (x - 2) * 50, 7);
      }
      ASSERT_EQ(whole.At(x, y), expected) << "whole " << x << "," << y;
      ASSERT_EQ(banded.At(x, y), expected) << "banded " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drawing, DibBands,
                         ::testing::Values(BandCase{"BottomUpWholeImageInBandsOfTwo", false, 2, 0, 6},
                                           BandCase{"BottomUpPartInBandsOfFour", false, 4, 1, 3},
                                           BandCase{"BottomUpSingleLines", false, 1, 2, 4},
                                           BandCase{"TopDownInBandsOfFour", true, 4, 0, 6},
                                           BandCase{"TopDownPartSingleLines", true, 1, 1, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DibBandArguments, BandsOutsideTheImageOrWithoutBitsAreRefused) {
  platform::testing::TempMachine machine;
  Surface s(4, 4);
  // A 1-pixel 24-bit row is padded to 4 bytes, so 4 lines take 16.
  BYTE bits[16] = {};
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 1;
  bmi.bmiHeader.biHeight = 4;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  // Start scan 4 of a 4-line image holds no lines, so nothing is drawn and 0 is returned.
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), 0, 0, 1, 4, 0, 0, 4, 1, bits, &bmi, DIB_RGB_COLORS), 0);  // past the image
  // Null bits must be refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), 0, 0, 1, 4, 0, 0, 0, 1, nullptr, &bmi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // 9 lines asked from start scan 3 are cut to the 1 line the image has left.
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), 0, 0, 1, 4, 0, 0, 3, 9, bits, &bmi, DIB_RGB_COLORS), 1);  // cut to the image
}

}  // namespace
