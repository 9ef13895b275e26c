// Text through FreeType: metrics and extents against FreeType's own figures, rotation, DrawText.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cmath>

#include "DrawingSupport.h"

using drawtest::Surface;

namespace {

const COLORREF kTextWhite = RGB(255, 255, 255);

class Text : public ::testing::Test {
 protected:
  // Each test gets its own FreeType library; a failed init stops the test before it runs, and
  // TearDown frees the library again.
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library), 0); }
  void TearDown() override { FT_Done_FreeType(library); }

  // Every LOGFONTW field except height, escapement and face name stays zero, so the copied face is
  // terminated by the zero fill and must be shorter than the array. A negative height asks for the
  // em height and a positive one for the cell height; escapement is in tenths of a degree.
  HFONT Font(LONG height, const char16_t* face = u"MS Shell Dlg", LONG escapement = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
  }

  platform::testing::TempMachine machine;
  FT_Library library = nullptr;
};

TEST_F(Text, MetricsAndExtentsMatchFreeType) {
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  Surface s(10, 10);
  for (LONG em : {11, 13, 20, 32}) {
    SCOPED_TRACE(em);
    HFONT font = Font(-em);
    HGDIOBJ old = SelectObject(s.dc(), font);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(s.dc(), &tm));
    // Ascent and descent are the OS/2 win metrics scaled to the em and rounded. For example, with
    // 2048 units per em and a win ascent of 1901, em 13 gives 24713 / 2048 = 12.07, which rounds
    // to 12.
    EXPECT_EQ(tm.tmAscent, std::lround(double(os2->usWinAscent) * em / face->units_per_EM));
    EXPECT_EQ(tm.tmDescent, std::lround(double(os2->usWinDescent) * em / face->units_per_EM));
    // With a negative height, internal leading is the part of the cell above the em, so the cell
    // minus it must equal em.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, em);
    // The extent is the sum of the hinted advances at that size.
    FT_Set_Char_Size(face, em * 64, em * 64, 72, 72);
    long expect = 0;
    for (char c : std::string("Printer settings")) {
      FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT);
      // Each advance is rounded to whole pixels before summing, so the total can differ from
      // rounding the summed advance. An advance of 460/64 becomes (460 + 32) >> 6 = 7.
      expect += (face->glyph->advance.x + 32) >> 6;
    }
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32W(s.dc(), u"Printer settings", 16, &size));
    EXPECT_EQ(size.cx, expect);
    // A single line measures exactly one cell high.
    EXPECT_EQ(size.cy, tm.tmHeight);
    SelectObject(s.dc(), old);
    DeleteObject(font);
  }
  FT_Done_Face(face);
  // A positive height is the cell height (ascent plus descent).
  HFONT cell = Font(24);
  HGDIOBJ old = SelectObject(s.dc(), cell);
  TEXTMETRICW tm;
  GetTextMetricsW(s.dc(), &tm);
  // Ascent and descent are each rounded, so the cell can miss 24 by one.
  EXPECT_NEAR(tm.tmHeight, 24, 1);
  SelectObject(s.dc(), old);
  DeleteObject(cell);
}

TEST_F(Text, TextOutStaysInItsCellAndRotates) {
  Surface s(200, 200);
  HFONT font = Font(-20);
  HGDIOBJ old = SelectObject(s.dc(), font);
  TEXTMETRICW tm;
  GetTextMetricsW(s.dc(), &tm);
  SIZE ext;
  GetTextExtentPoint32W(s.dc(), u"Hello", 5, &ext);
  // Transparent mode leaves the background untouched, so only glyph pixels bound the box. Right
  // gets one pixel of slack for overhang, and the width check, for example above 30 for an extent
  // of 40, proves text was actually drawn.
  SetBkMode(s.dc(), TRANSPARENT);
  TextOutW(s.dc(), 10, 20, u"Hello", 5);
  RECT box = s.Box(kTextWhite);
  EXPECT_GE(box.left, 10);
  EXPECT_GE(box.top, 20);
  EXPECT_LE(box.right, 10 + ext.cx + 1);
  EXPECT_LE(box.bottom, 20 + tm.tmHeight);
  EXPECT_GT(box.right - box.left, ext.cx * 3 / 4);
  // Opaque mode fills the whole cell with the background colour.
  s.Fill(kTextWhite);
  SetBkMode(s.dc(), OPAQUE);
  SetBkColor(s.dc(), RGB(0, 255, 0));
  TextOutW(s.dc(), 10, 20, u"Hello", 5);
  // The opaque background covers exactly the measured extent and one cell height.
  EXPECT_EQ(s.Box(kTextWhite).right - s.Box(kTextWhite).left, ext.cx);
  EXPECT_EQ(s.Box(kTextWhite).bottom - s.Box(kTextWhite).top, tm.tmHeight);
  // Baseline alignment puts the reference point on the baseline.
  s.Fill(kTextWhite);
  SetBkMode(s.dc(), TRANSPARENT);
  // With baseline alignment, y is the baseline; 'H' has no descender, so its ink ends there.
  SetTextAlign(s.dc(), TA_BASELINE);
  TextOutW(s.dc(), 10, 100, u"H", 1);
  EXPECT_EQ(s.Box(kTextWhite).bottom, 100);
  // Top alignment is restored so the rotated case below measures from the cell top.
  SetTextAlign(s.dc(), TA_TOP);
  SelectObject(s.dc(), old);
  DeleteObject(font);
  // Escapement 900: the text runs upwards from the reference point.
  s.Fill(kTextWhite);
  // 900 is 90 degrees counterclockwise, so the extent lies along the vertical and the cell height
  // across. tm comes from the same -20 size, which is why it bounds the width.
  HFONT up = Font(-20, u"MS Shell Dlg", 900);
  SelectObject(s.dc(), up);
  TextOutW(s.dc(), 50, 150, u"Hello", 5);
  box = s.Box(kTextWhite);
  EXPECT_GE(box.left, 50);
  EXPECT_LE(box.right, 50 + tm.tmHeight);
  EXPECT_LE(box.bottom, 151);
  EXPECT_NEAR(box.bottom - box.top, ext.cx, 4);
  SelectObject(s.dc(), old);
  DeleteObject(up);
}

TEST_F(Text, DrawTextMeasuresBreaksAndShortens) {
  Surface s(300, 200);
  HFONT font = Font(-13);
  HGDIOBJ old = SelectObject(s.dc(), font);
  TEXTMETRICW tm;
  GetTextMetricsW(s.dc(), &tm);
  SIZE ext;
  GetTextExtentPoint32W(s.dc(), u"Paper size", 10, &ext);
  RECT r{0, 0, 0, 0};
  // Length -1 reads to the terminator, and the '&' is a prefix marker, not measured, so the width
  // equals the extent of "Paper size". The return value is the text height.
  EXPECT_EQ(DrawTextW(s.dc(), u"&Paper size", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(r.right, ext.cx);
  // Word breaks: three words that fit two to a line give two lines.
  SIZE two;
  GetTextExtentPoint32W(s.dc(), u"alpha beta", 10, &two);
  // Two pixels of slack fit "alpha beta" but not the third word, so "gamma" wraps onto a second
  // line.
  r = RECT{0, 0, two.cx + 2, 0};
  EXPECT_EQ(DrawTextW(s.dc(), u"alpha beta gamma", -1, &r, DT_CALCRECT | DT_WORDBREAK), 2 * tm.tmHeight);
  // Ellipsis keeps the drawing inside the rectangle.
  RECT small{10, 10, 60, 10 + tm.tmHeight};
  SetBkMode(s.dc(), TRANSPARENT);
  // The 50-pixel-wide rectangle forces an ellipsis; counting more than 20 pixels proves something
  // was drawn.
  DrawTextW(s.dc(), u"A very long printer name that does not fit", -1, &small, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(s.Box(kTextWhite).right, 60);
  EXPECT_GT(s.Count(kTextWhite), 20);
  // The prefix character is underlined below the baseline, the '&' not drawn.
  s.Fill(kTextWhite);
  RECT line{0, 50, 200, 50 + tm.tmHeight};
  DrawTextW(s.dc(), u"&Paper", -1, &line, DT_SINGLELINE);
  // The band from just below the ascent to the cell bottom holds underline and descender ink.
  int below = s.Count(kTextWhite, 0, 50 + tm.tmAscent + 1, 200, 50 + tm.tmHeight);
  EXPECT_GT(below, 3);
  s.Fill(kTextWhite);
  DrawTextW(s.dc(), u"&Paper", -1, &line, DT_SINGLELINE | DT_HIDEPREFIX);
  // The first 7 columns lie under 'P', which has no descender, so no ink there means no underline.
  EXPECT_EQ(s.Count(kTextWhite, 0, 50 + tm.tmAscent + 1, 7, 50 + tm.tmHeight), 0);
  SelectObject(s.dc(), old);
  DeleteObject(font);
}

TEST_F(Text, EnumFontsReportsOnlyTheInstalledFaces) {
  struct Seen {
    // Names are narrowed one code unit at a time. " fixed" marks a fixed pitch in the low two
    // bits, and " ?" marks any face that is not TrueType or has no positive height. Returning 1
    // continues enumeration.
    static int CALLBACK Proc(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lp) {
      auto* out = reinterpret_cast<std::vector<std::string>*>(lp);
      std::u16string face(lf->lfFaceName);
      out->push_back(std::string(face.begin(), face.end()) + ((lf->lfPitchAndFamily & 3) == FIXED_PITCH ? " fixed" : "") +
                     (type == TRUETYPE_FONTTYPE && tm->tmHeight > 0 ? "" : " ?"));
      return 1;
    }
  };
  HDC screen = CreateCompatibleDC(nullptr);
  std::vector<std::string> all, one, none;
  EXPECT_EQ(EnumFontsW(screen, nullptr, &Seen::Proc, reinterpret_cast<LPARAM>(&all)), 1);
  // The comparison is order-sensitive, so the faces must arrive in this alphabetical order, none
  // carrying " ?".
  EXPECT_EQ(all, (std::vector<std::string>{"Arial", "Courier New fixed", "DejaVu Sans", "DejaVu Sans Mono fixed",
                                           "DejaVu Serif", "Georgia", "Lucida Console fixed", "Microsoft Sans Serif",
                                           "Segoe UI", "Tahoma", "Times New Roman", "Verdana"}));
  // The lowercase query still matches, and the stored capitalisation is reported.
  EnumFontsW(screen, u"times new roman", &Seen::Proc, reinterpret_cast<LPARAM>(&one));
  EXPECT_EQ(one, (std::vector<std::string>{"Times New Roman"}));
  // No face matches, so the callback never runs, yet the call still returns 1.
  EXPECT_EQ(EnumFontsW(screen, u"Wingdings", &Seen::Proc, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.empty());
  DeleteDC(screen);
}

}  // namespace
