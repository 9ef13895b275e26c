// Fonts through FreeType with the DejaVu faces: metrics, extents, TextOut/ExtTextOut, DrawText and
// font enumeration.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "GdiState.h"
#include "platform/Boundary.h"

using namespace platform;
using namespace platform::gdi;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
const char kFontDir[] = "/usr/share/fonts/truetype/dejavu/";

enum class Family { Sans, Mono, Serif };

// Lowercases ASCII letters only and stops at LF_FACESIZE units or the first zero, so "Courier New"
// becomes "courier new" and non-ASCII units pass through unchanged.
std::u16string Lower(const WCHAR* s) {
  std::u16string out;
  for (int i = 0; i < LF_FACESIZE && s[i]; ++i) out += (s[i] >= u'A' && s[i] <= u'Z') ? char16_t(s[i] + 32) : s[i];
  return out;
}

// Checks substrings of the lowercased face name in a fixed order. The mono words come first, so
// "DejaVu Sans Mono" and "Lucida Console" map to Mono before "sans" can match. "sans" is tested
// before "serif", so "Microsoft Sans Serif" maps to Sans. Names that match nothing, such as
// "Arial", fall to Sans.
Family FamilyOf(const LOGFONTW& lf) {
  std::u16string n = Lower(lf.lfFaceName);
  auto has = [&](const char16_t* w) { return n.find(w) != std::u16string::npos; };
  if (has(u"mono") || has(u"courier") || has(u"console") || has(u"fixed") || has(u"terminal")) return Family::Mono;
  if (has(u"sans")) return Family::Sans;
  if (has(u"times") || has(u"roman") || has(u"serif") || has(u"georgia") || has(u"garamond")) return Family::Serif;
  // The family nibble of lfPitchAndFamily is consulted only when no face name was given at all.
  if (n.empty() && (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) return Family::Mono;
  if (n.empty() && (lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return Family::Serif;
  return Family::Sans;
}

// Builds the DejaVu file name from family, weight and slant; bold starts at FW_SEMIBOLD. For
// example, a bold italic Times request gives "DejaVuSerif-BoldItalic.ttf" and an italic Courier
// request gives "DejaVuSansMono-Oblique.ttf".
std::string FileOf(const LOGFONTW& lf) {
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  std::string base;
  switch (FamilyOf(lf)) {
    case Family::Mono: base = "DejaVuSansMono"; break;
    case Family::Serif: base = "DejaVuSerif"; break;
    default: base = "DejaVuSans"; break;
  }
  // Only the serif files use the word Italic; the sans and mono files use Oblique.
  std::string slant = FamilyOf(lf) == Family::Serif ? "Italic" : "Oblique";
  if (bold && italic) return base + "-Bold" + slant + ".ttf";
  if (bold) return base + "-Bold.ttf";
  if (italic) return base + "-" + slant + ".ttf";
  return base + ".ttf";
}

// Display names of the three families; GetTextFaceW reports the Sans name when the selected font
// has no face name.
const char16_t* FaceNameOf(Family f) {
  switch (f) {
    case Family::Mono: return u"DejaVu Sans Mono";
    case Family::Serif: return u"DejaVu Serif";
    default: return u"DejaVu Sans";
  }
}

// A rendered glyph: coverage holds width*rows bytes row by row, with 0 for empty and 255 for full.
// left is the bitmap's offset right of the pen, and top is its height above the baseline.
struct Glyph {
  std::vector<uint8_t> coverage;
  int width = 0, rows = 0, left = 0, top = 0;
  int advance = 0;  // whole pixels along the baseline
};

// A face at one size and angle, with its glyphs.
struct SizedFont {
  FT_Face face = nullptr;
  double emX = 0, emY = 0;  // pixels
  double angle = 0;         // radians, counter-clockwise
  // Metrics in whole surface pixels: ascent and descent come from the OS/2 win metrics, and em is
  // the rounded character height used for sizing.
  int ascent = 0, descent = 0, avgWidth = 0, maxWidth = 0, em = 0;
  int underlinePos = 0, underlineThickness = 1;
  // Filled lazily by GlyphOf, one entry per code point, and never evicted.
  std::map<char32_t, Glyph> glyphs;
};

// Two-level cache: one FT_Face per font file, shared by every size and angle, plus one SizedFont
// per file/size/angle key. Entries are never erased, and std::map keeps element addresses stable,
// so the references FontOf and GlyphOf return stay valid.
struct FontCache {
  FT_Library library = nullptr;
  std::map<std::string, FT_Face> faces;
  std::map<std::string, SizedFont> sized;
};

FontCache& Cache() {
  static FontCache* cache = new FontCache;  // never destroyed: used at exit
  return *cache;
}

// Initializes FreeType on first use, then opens each file once under kFontDir. A failed open
// throws and stores nothing, so the next call tries again.
FT_Face FaceFor(const std::string& file) {
  FontCache& c = Cache();
  if (!c.library && FT_Init_FreeType(&c.library)) throw std::runtime_error("FreeType");
  auto it = c.faces.find(file);
  if (it != c.faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(c.library, (kFontDir + file).c_str(), 0, &face)) throw std::runtime_error("font file " + file);
  c.faces[file] = face;
  return face;
}

// The font of the context in surface pixels.
SizedFont& FontOf(DcObject& dc) {
  // With no font object selected, a zeroed LOGFONTW is used: height 0 gives the default size, and
  // the empty name gives regular DejaVu Sans.
  FontObject* f = Find<FontObject>(dc.state.font);
  LOGFONTW lf = f ? f->log : LOGFONTW{};
  std::string file = FileOf(lf);
  FT_Face face = FaceFor(file);
  // The OS/2 table can be absent; the face's ascender and descender are then used instead, with
  // the descender negated because FreeType gives it as a negative value.
  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double upem = face->units_per_EM;
  double winAscent = os2 ? os2->usWinAscent : face->ascender, winDescent = os2 ? os2->usWinDescent : -face->descender;
  double scale = ScaleY(dc);
  double em;
  // A negative lfHeight asks for a character (em) height. A positive one asks for a cell height,
  // meaning ascent plus descent, and is scaled by upem over the cell size. For example, with upem
  // 2048 and a cell of 2560 units, lfHeight 20 at scale 1 gives an em of 16. Zero asks for a
  // 16-pixel cell.
  if (lf.lfHeight < 0) em = -lf.lfHeight * scale;
  else if (lf.lfHeight > 0) em = lf.lfHeight * scale * upem / (winAscent + winDescent);
  else em = 16 * upem / (winAscent + winDescent) * scale * 1.0;
  // Rounds to whole pixels and keeps at least 1, so the cache key and every metric below rest on
  // an integer em.
  em = std::max(1.0, std::round(em));
  // Average character width in pixels at this em, from xAvgCharWidth, or half an em when that
  // field is missing or zero.
  double avgNatural = (os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth : upem / 2) * em / upem;
  // A nonzero lfWidth stretches the font horizontally so that its average width matches the
  // request. For example, em 16, avgNatural 8 and lfWidth 12 at scale 1 give emX 24. fabs makes a
  // negative width mean the same as a positive one.
  double emX = lf.lfWidth ? em * std::fabs(lf.lfWidth * ScaleX(dc)) / avgNatural : em;
  Transform t = LogicalToSurface(dc);
  // lfEscapement is in tenths of a degree, so 900 becomes pi/2. The rotation already present in
  // the logical-to-surface transform is subtracted so that the escapement is measured in logical
  // space.
  double angle = lf.lfEscapement * std::numbers::pi / 1800.0 - std::atan2(t.m12, t.m11);
  if (t.m11 < 0 && t.m12 == 0) angle = lf.lfEscapement * std::numbers::pi / 1800.0;  // mirrored contexts keep text upright
  char key[160];
  // Values are rounded to 2 decimals for the size and 5 for the angle, so nearly equal requests
  // share one entry.
  snprintf(key, sizeof key, "%s/%.2f/%.2f/%.5f", file.c_str(), em, emX, angle);
  FontCache& c = Cache();
  auto it = c.sized.find(key);
  if (it != c.sized.end()) return it->second;
  // operator[] creates the entry; the metrics below are computed only on this first request.
  SizedFont& s = c.sized[key];
  s.face = face;
  s.emX = emX, s.emY = em, s.angle = angle;
  s.em = int(em);
  // Design units are converted to pixels by em/upem and rounded. For example, a win ascent of 1900
  // with upem 2048 and em 16 is 14.84, which rounds to 15.
  s.ascent = int(std::lround(winAscent * em / upem));
  s.descent = int(std::lround(winDescent * em / upem));
  // Average and maximum widths follow emX, so stretched fonts report wider characters.
  s.avgWidth = int(std::lround(avgNatural * emX / em));
  s.maxWidth = int(std::lround(face->max_advance_width * emX / upem));
  // FreeType gives the underline position as negative below the baseline; it is negated here into
  // pixels below the baseline, with at least 1 kept for both values.
  s.underlinePos = std::max(1, int(std::lround(-face->underline_position * em / upem)));
  s.underlineThickness = std::max(1, int(std::lround(face->underline_thickness * em / upem)));
  return s;
}

// Renders a character on first use and caches it. The char size is set on every miss because the
// FT_Face is shared by all sizes. At 72 dpi a 26.6 point size equals pixels, so em 16 is passed as
// 1024.
const Glyph& GlyphOf(SizedFont& f, char32_t ch) {
  auto it = f.glyphs.find(ch);
  if (it != f.glyphs.end()) return it->second;
  Glyph& g = f.glyphs[ch];
  FT_Set_Char_Size(f.face, FT_F26Dot6(std::lround(f.emX * 64)), FT_F26Dot6(std::lround(f.emY * 64)), 72, 72);
  // The advance is measured upright (hinted, whole pixels); the picture is rendered at the angle.
  FT_Set_Transform(f.face, nullptr, nullptr);
  // Characters the face lacks get index 0 and so use the face's missing-glyph shape.
  FT_UInt index = FT_Get_Char_Index(f.face, ch);
  // Rounds the 26.6 advance to whole pixels; for example, 620 becomes (620+32)>>6 = 10. A failed
  // load leaves the advance at 0.
  if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT) == 0) g.advance = int((f.face->glyph->advance.x + 32) >> 6);
  // A 16.16 fixed-point rotation [cos -sin; sin cos]; FreeType's y axis points up, so a positive
  // angle turns the glyph counter-clockwise.
  FT_Matrix m{FT_Fixed(std::lround(std::cos(f.angle) * 65536)), FT_Fixed(std::lround(-std::sin(f.angle) * 65536)),
              FT_Fixed(std::lround(std::sin(f.angle) * 65536)), FT_Fixed(std::lround(std::cos(f.angle) * 65536))};
  if (f.angle != 0) FT_Set_Transform(f.face, &m, nullptr);
  // Rotated glyphs are rendered unhinted. If the load fails, the bitmap stays empty, so the
  // character draws nothing but keeps its advance.
  if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | (f.angle != 0 ? FT_LOAD_NO_HINTING : 0)) == 0) {
    FT_Bitmap& b = f.face->glyph->bitmap;
    g.width = int(b.width), g.rows = int(b.rows);
    g.left = f.face->glyph->bitmap_left, g.top = f.face->glyph->bitmap_top;
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) {
        // Monochrome bitmaps pack 8 pixels per byte, most significant bit first, and are expanded
        // to 0 or 255; gray bitmaps are copied as they are. pitch is the byte stride between rows.
        uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1) * 255
                                                       : b.buffer[y * b.pitch + x];
        g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = v;
      }
  }
  // Clears the transform so that the next size using this shared face starts upright.
  FT_Set_Transform(f.face, nullptr, nullptr);
  return g;
}

// Converts UTF-16 to code points. A high surrogate followed by a low one is combined: D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Unpaired surrogates pass through as they are.
std::u32string Decode(LPCWSTR s, size_t n) {
  std::u32string out;
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// Width of the text in surface pixels.
int Extent(DcObject& dc, SizedFont& f, const std::u32string& text) {
  // Sums, for each code point, its advance plus the character spacing. The spacing is converted to
  // pixels and rounded once, so every character gets the same extra amount.
  int w = 0;
  int extra = int(std::lround(dc.state.charExtra * ScaleX(dc)));
  for (char32_t ch : text) w += GlyphOf(f, ch).advance + extra;
  return w;
}

// Pixels-to-logical factor for x; a zero scale is treated as 1 to avoid dividing by zero.
double LogicalPerPixel(DcObject& dc) {
  double s = ScaleX(dc);
  return s ? 1.0 / s : 1.0;
}

int ToLogical(DcObject& dc, int pixels) { return int(std::lround(pixels * LogicalPerPixel(dc))); }

// Mixes one glyph pixel into the canvas. Zero coverage and pixels outside the canvas are skipped.
// Monochrome canvases take the color where coverage is at least 128, and full coverage is written
// directly.
void Blend(Canvas& c, LONG x, LONG y, uint32_t color, uint8_t cov) {
  if (!cov || !c.Visible(x, y)) return;
  uint32_t& d = c.Row(y)[x];
  if (c.Mono()) {
    if (cov >= 128) d = c.Fix(color);
    return;
  }
  if (cov == 255) {
    d = color;
    return;
  }
  uint32_t out = 0;
  // Interpolates the three low bytes with rounding; for example, a=255, b=0 and cov=128 give
  // (255*128+127)/255 = 128. Bits 24 to 31 of the result are left zero.
  for (int shift = 0; shift <= 16; shift += 8) {
    int a = (color >> shift) & 0xFF, b = (d >> shift) & 0xFF;
    out |= uint32_t(b + ((a - b) * cov + 127) / 255) << shift;
  }
  d = out;
}

// Draws text at a surface reference point (the left end of the baseline), along the font's angle.
// `advances` (surface pixels) replace the glyph advances when given. Returns the width drawn.
void DrawRun(Canvas& c, DcObject& dc, SizedFont& f, double bx, double by, const std::u32string& text,
             const std::vector<int>* advances, const RECT* clip) {
  uint32_t color = ToPixel(dc.state.textColor);
  // The pen moves along the font angle. Surface y grows downward, so a counter-clockwise angle
  // subtracts pen*sin from y.
  double cs = std::cos(f.angle), sn = std::sin(f.angle);
  double pen = 0;
  int extra = int(std::lround(dc.state.charExtra * ScaleX(dc)));
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph& g = GlyphOf(f, text[i]);
    double ox = bx + pen * cs, oy = by - pen * sn;
    // The glyph's origin is rounded before its bitmap offsets are added; top is subtracted because
    // it is measured upward from the baseline.
    LONG gx = LONG(std::lround(ox)) + g.left, gy = LONG(std::lround(oy)) - g.top;
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x) {
        LONG px = gx + x, py = gy + y;
        // The clip rectangle is half-open: right and bottom are excluded.
        if (clip && (px < clip->left || px >= clip->right || py < clip->top || py >= clip->bottom)) continue;
        Blend(c, px, py, color, g.coverage[size_t(y) * size_t(g.width) + size_t(x)]);
      }
    // Caller-given advances replace both the glyph advance and the character spacing; characters
    // past the end of that list fall back to their own advance.
    pen += advances && i < advances->size() ? (*advances)[i] : g.advance + extra;
  }
}

// Fills a rotated rectangle (text cell) given by its origin, length along the angle and height.
void FillCell(Canvas& c, DcObject& dc, const SizedFont& f, double x, double y, double len, double top, double bottom,
              uint32_t color, const RECT* clip) {
  double cs = std::cos(f.angle), sn = std::sin(f.angle);
  // Points: origin moves up by `top` (perpendicular) and down by `bottom`.
  auto at = [&](double along, double up) { return std::array<double, 2>{x + along * cs - up * sn, y - along * sn - up * cs}; };
  BrushObject brush = SolidBrush(ToColor(color));
  // Upright cells are filled as an axis-aligned rectangle from y-top to y+bottom, intersected with
  // the clip; rotated cells become a four-point polygon.
  if (f.angle == 0) {
    RECT r{LONG(std::lround(x)), LONG(std::lround(y - top)), LONG(std::lround(x + len)), LONG(std::lround(y + bottom))};
    if (clip) r = RECT{std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right), std::min(r.bottom, clip->bottom)};
    FillRectSurface(c, r, brush, R2_COPYPEN);
    return;
  }
  (void)dc;
  FillPolygonSurface(c, {{at(0, top), at(len, top), at(len, -bottom), at(0, -bottom)}}, false, brush, R2_COPYPEN);
}

// Shared by TextOutW, ExtTextOutW and DrawTextExW; only DrawTextExW passes underlineIndex, for its
// prefix character. The steps run in order: opaque rectangle, extent, alignment to a baseline
// origin, background cell, glyphs, then underline, strikeout and prefix lines.
BOOL TextOutImpl(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR str, UINT count, const INT* lpDx,
                 int underlineIndex = -1) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    // A null string is accepted only with a zero count, which then draws nothing.
    if (!dc || (!str && count)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Canvas c(*dc);
    if (!c.Valid()) return dc->info;
    SizedFont& f = FontOf(*dc);
    // With ETO_GLYPH_INDEX the text is left empty, so only the opaque rectangle is drawn.
    std::u32string text = (options & ETO_GLYPH_INDEX) ? std::u32string() : Decode(str, count);
    RECT clipRect, *clip = nullptr;
    if (lprect) {
      clipRect = RectToSurface(*dc, *lprect);
      // The opaque fill comes before the empty-text return, so an empty string with ETO_OPAQUE
      // still fills the rectangle.
      if (options & ETO_OPAQUE) FillRectSurface(c, clipRect, SolidBrush(dc->state.bkColor), R2_COPYPEN);
      if (options & ETO_CLIPPED) clip = &clipRect;
    }
    if (text.empty()) return TRUE;
    std::vector<int> advances;
    int width;
    // lpDx holds one entry per UTF-16 unit. A surrogate pair uses its first entry and skips two.
    // For example, "A", U+1F600, "B" with {5,6,7,8} gives advances 5, 6 and 8.
    if (lpDx) {
      double s = ScaleX(*dc);
      width = 0;
      for (size_t i = 0, j = 0; i < text.size(); ++i) {
        int a = int(std::lround(lpDx[j] * s));
        j += text[i] > 0xFFFF ? 2 : 1;
        advances.push_back(a);
        width += a;
      }
    } else {
      width = Extent(*dc, f, text);
    }
    UINT align = dc->state.textAlign;
    bool cp = align & TA_UPDATECP;
    // With TA_UPDATECP the current position is used and x and y are ignored.
    LONG lx = cp ? dc->state.current.x : x, ly = cp ? dc->state.current.y : y;
    double sx, sy;
    LogicalToSurface(*dc).Apply(lx, ly, sx, sy);
    UINT h = align & (TA_LEFT | TA_RIGHT | TA_CENTER);
    // In right-to-left layout, left and right alignment swap; center stays as it is.
    if (dc->state.layout & LAYOUT_RTL) {
      if (h == TA_LEFT) h = TA_RIGHT;
      else if (h == TA_RIGHT) h = TA_LEFT;
    }
    double cs = std::cos(f.angle), sn = std::sin(f.angle);
    // Right alignment puts the reference point at the end of the text and center at its middle;
    // these offsets are measured along the baseline.
    double along = h == TA_RIGHT ? -width : h == TA_CENTER ? -width / 2.0 : 0;
    // Measured perpendicular to the baseline. TA_BASELINE (both bits) keeps the point on the
    // baseline, TA_BOTTOM lifts the baseline by the descent, and TA_TOP lowers it by the ascent.
    // For example, TA_TOP with ascent 15 puts the baseline 15 pixels below y.
    double up = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? f.descent : -f.ascent;
    // Baseline origin.
    double bx = sx + along * cs - up * sn, by = sy - along * sn - up * cs;
    // Whole-pixel baselines keep glyph placement and the background cell aligned.
    bx = std::round(bx), by = std::round(by);
    // The background cell covers ascent plus descent and is painted before the glyphs, so it does
    // not hide them.
    if (dc->state.bkMode == OPAQUE)
      FillCell(c, *dc, f, bx, by, width, f.ascent, f.descent, ToPixel(dc->state.bkColor), clip);
    DrawRun(c, *dc, f, bx, by, text, lpDx ? &advances : nullptr, clip);
    FontObject* fo = Find<FontObject>(dc->state.font);
    // Draws underlineThickness strips, each one pixel tall; offset is measured perpendicular to
    // the baseline, with positive values below it.
    auto line = [&](double from, double len, double offset) {
      for (int t = 0; t < f.underlineThickness; ++t) {
        double o = offset + t;
        FillCell(c, *dc, f, bx + from * cs + o * sn, by - from * sn + o * cs, len, 0, 1, ToPixel(dc->state.textColor), clip);
      }
    };
    if (fo && fo->log.lfUnderline) line(0, width, f.underlinePos);
    // Strikeout sits a third of the ascent above the baseline.
    if (fo && fo->log.lfStrikeOut) line(0, width, -f.ascent / 3.0);
    // underlineIndex counts decoded code points; its start is the measured width of the text
    // before it.
    if (underlineIndex >= 0 && size_t(underlineIndex) < text.size()) {
      int from = Extent(*dc, f, text.substr(0, size_t(underlineIndex)));
      line(from, GlyphOf(f, text[size_t(underlineIndex)]).advance, f.underlinePos);
    }
    if (cp) {
      // The current position moves by the width drawn.
      dc->state.current.x += ToLogical(*dc, h == TA_RIGHT ? -width : h == TA_CENTER ? 0 : width);
    }
    return TRUE;
  });
}

}  // namespace

// Pixel metrics are turned back into logical units with the inverse of ScaleY (1 when it is zero).
// Internal leading is the cell minus the em: ascent 15, descent 4 and em 16 give 3.
PLATFORM_API BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || !tm) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    SizedFont& f = FontOf(*dc);
    FontObject* fo = Find<FontObject>(dc->state.font);
    LOGFONTW lf = fo ? fo->log : LOGFONTW{};
    double inv = 1 / (ScaleY(*dc) ? ScaleY(*dc) : 1);
    auto ly = [&](int v) { return LONG(std::lround(v * inv)); };
    *tm = TEXTMETRICW{};
    tm->tmAscent = ly(f.ascent);
    tm->tmDescent = ly(f.descent);
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = ly(f.ascent + f.descent - f.em);
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = ToLogical(*dc, f.avgWidth);
    tm->tmMaxCharWidth = ToLogical(*dc, f.maxWidth);
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = Screen().dpi;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    // The low bit set means variable pitch (the platform's inverted sense); TrueType and vector.
    tm->tmPitchAndFamily = BYTE((FamilyOf(lf) == Family::Mono ? 0 : 1) | 0x02 | 0x04 |
                                (FamilyOf(lf) == Family::Mono ? FF_MODERN : FamilyOf(lf) == Family::Serif ? FF_ROMAN : FF_SWISS));
    // Reports the charset requested in the LOGFONTW, not one read from the face.
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
  });
}

// Walks UTF-16 units. A low surrogate after the first unit adds nothing. dx receives the running
// extent in logical units after each unit, and fit ends as one past the last index whose running
// extent is within maxExtent.
PLATFORM_API BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR str, int n, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || n < 0 || (!str && n) || !size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    SizedFont& f = FontOf(*dc);
    int extra = int(std::lround(dc->state.charExtra * ScaleX(*dc)));
    int total = 0, fitted = 0;
    for (int i = 0; i < n; ++i) {
      char32_t ch = str[i];
      total += (ch >= 0xDC00 && ch < 0xE000 && i > 0) ? 0 : GlyphOf(f, ch).advance + extra;
      if (dx) dx[i] = ToLogical(*dc, total);
      if (ToLogical(*dc, total) <= maxExtent) fitted = i + 1;
    }
    if (fit) *fit = fitted;
    size->cx = ToLogical(*dc, total);
    // Height is ascent plus descent converted to logical units, whatever the string.
    size->cy = LONG(std::lround((f.ascent + f.descent) / (ScaleY(*dc) ? ScaleY(*dc) : 1)));
    return TRUE;
  });
}

PLATFORM_API BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR str, int c, LPSIZE psizl) {
  // A zero maxExtent with null fit and dx outputs yields only the size.
  return GetTextExtentExPointW(hdc, str, c, 0, nullptr, nullptr, psizl);
}

// lpBuffer must hold iLast-iFirst+1 entries; the range check caps that at 0x110000.
PLATFORM_API BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || !lpBuffer || iLast < iFirst || iLast - iFirst > 0x10FFFF) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    SizedFont& f = FontOf(*dc);
    for (UINT ch = iFirst; ch <= iLast; ++ch) lpBuffer[ch - iFirst] = ToLogical(*dc, GlyphOf(f, ch).advance);
    return TRUE;
  });
}

// With a null buffer, returns the length needed including the terminator. Otherwise it copies at
// most c-1 units plus a terminator and returns the count copied; for example, "Tahoma" with c=4
// gives "Tah" and 3. The stored face name is reported, not the DejaVu face used to draw.
PLATFORM_API int GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  Lock guard(DrawingLock());
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  FontObject* fo = Find<FontObject>(dc->state.font);
  std::u16string name = fo && fo->log.lfFaceName[0] ? std::u16string(fo->log.lfFaceName) : FaceNameOf(Family::Sans);
  if (!lpName) return int(name.size() + 1);
  if (c <= 0) return 0;
  size_t n = std::min(name.size(), size_t(c - 1));
  std::copy(name.begin(), name.begin() + long(n), lpName);
  lpName[n] = 0;
  return int(n);
}

PLATFORM_API BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  // A negative count fails without setting a last error.
  if (c < 0) return FALSE;
  return TextOutImpl(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}

PLATFORM_API BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                              const INT* lpDx) {
  return TextOutImpl(hdc, x, y, options, lprect, lpString, c, lpDx);
}

// ---- DrawText ----

namespace {

struct TextLine {
  std::u16string text;
  // Refers to a position in the stripped text; -1 means none.
  int underline = -1;  // index of the prefix-underlined character
};

// If measuring fails, sz stays zero and the width reads as 0.
int Width(HDC hdc, const std::u16string& s) {
  SIZE sz{0, 0};
  GetTextExtentPoint32W(hdc, s.data(), int(s.size()), &sz);
  return sz.cx;
}

// Removes '&' prefixes ("&&" is a literal '&') and notes the underlined character.
void StripPrefix(TextLine& line) {
  // "&File && Exit" becomes "File & Exit" with underline 0. A lone trailing '&' is dropped, and
  // only the first prefixed character is recorded.
  std::u16string out;
  for (size_t i = 0; i < line.text.size(); ++i) {
    if (line.text[i] == u'&' && i + 1 < line.text.size()) {
      ++i;
      if (line.text[i] != u'&' && line.underline < 0) line.underline = int(out.size());
    } else if (line.text[i] == u'&') {
      continue;
    }
    out += line.text[i];
  }
  line.text = out;
}

// Pads with spaces to the next multiple of tabChars in output length: "ab\tc" with 8 gives "ab",
// six spaces, then "c". A tab at a tab stop still adds a full tabChars. tabChars must be positive.
std::u16string ExpandTabs(const std::u16string& s, int tabChars) {
  std::u16string out;
  for (char16_t ch : s) {
    if (ch != u'\t') {
      out += ch;
      continue;
    }
    do out += u' ';
    while (out.size() % size_t(tabChars));
  }
  return out;
}

// Shortens the text one unit at a time, longest candidate first, until it fits. With a path,
// everything from the last separator is kept and only the front is cut, so "C:\dir\file.txt" can
// become "C:\d...\file.txt". The results dots+tail and plain "..." are returned even if they are
// still too wide.
std::u16string Ellipsize(HDC hdc, const std::u16string& s, int width, UINT format) {
  if (Width(hdc, s) <= width) return s;
  const std::u16string dots = u"...";
  if (format & DT_PATH_ELLIPSIS) {
    size_t slash = s.find_last_of(u"\\/");
    if (slash != std::u16string::npos) {
      std::u16string tail = s.substr(slash);
      for (size_t keep = slash; keep-- > 0;) {
        std::u16string t = s.substr(0, keep) + dots + tail;
        if (Width(hdc, t) <= width) return t;
      }
      return dots + tail;
    }
  }
  for (size_t keep = s.size(); keep-- > 0;) {
    std::u16string t = s.substr(0, keep) + dots;
    if (Width(hdc, t) <= width) return t;
  }
  return dots;
}

}  // namespace

PLATFORM_API int DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format, LPDRAWTEXTPARAMS dtp) {
  return Guarded<int>(0, [&]() -> int {
    Lock guard(DrawingLock());
    DcObject* dc = FindDc(hdc);
    if (!dc || !lprc || (!lpchText && cchText)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // A negative count means the text is zero-terminated.
    std::u16string text = cchText < 0 ? std::u16string(lpchText) : std::u16string(lpchText, size_t(cchText));
    TEXTMETRICW tm;
    GetTextMetricsW(hdc, &tm);
    // Line height is the cell height, plus external leading only with DT_EXTERNALLEADING.
    int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    // Margins are given in average character widths.
    int left = lprc->left + (dtp ? dtp->iLeftMargin * tm.tmAveCharWidth : 0);
    int right = lprc->right - (dtp ? dtp->iRightMargin * tm.tmAveCharWidth : 0);
    int width = right - left;
    // With DT_TABSTOP the tab length comes from bits 8 to 15 of the format. Those bits are then
    // cleared so that they are not read as other flags.
    int tabChars = (format & DT_TABSTOP) ? int((format >> 8) & 0xFF) : (dtp && dtp->iTabLength ? dtp->iTabLength : 8);
    if (tabChars <= 0) tabChars = 8;
    if (format & DT_TABSTOP) format &= ~0xFF00u;

    // Lines: paragraphs split at line breaks, then at spaces when words break.
    std::vector<TextLine> lines;
    std::vector<std::u16string> paragraphs;
    // In single-line mode, line breaks become spaces instead of splitting the text.
    if (format & DT_SINGLELINE) {
      std::u16string one;
      for (char16_t ch : text) one += (ch == u'\r' || ch == u'\n') ? u' ' : ch;
      paragraphs.push_back(one);
    } else {
      // CRLF counts as one break, and a lone CR or LF also breaks. So "a\r\n\r\nb" gives "a", ""
      // and "b", and a trailing break adds an empty final paragraph.
      std::u16string cur;
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
          paragraphs.push_back(cur);
          cur.clear();
          if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
          cur += text[i];
        }
      }
      paragraphs.push_back(cur);
    }
    for (auto& p : paragraphs) {
      // Tabs are expanded before prefixes are stripped, so the underline index refers to the
      // expanded text.
      TextLine whole{(format & DT_EXPANDTABS) ? ExpandTabs(p, tabChars) : p, -1};
      if (!(format & DT_NOPREFIX)) StripPrefix(whole);
      // DT_HIDEPREFIX still removes the ampersands but draws no underline.
      if ((format & DT_HIDEPREFIX)) whole.underline = -1;
      if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
        lines.push_back(whole);
        continue;
      }
      // Greedy word wrap; a word wider than the line stays whole (broken only for edit controls).
      size_t start = 0;
      // Grows the line one unit at a time while it fits; the first unit is always accepted, so
      // each pass makes progress. An empty paragraph produces one empty line and then ends.
      while (start <= whole.text.size()) {
        size_t end = start, lastBreak = std::u16string::npos;
        while (end < whole.text.size()) {
          if (whole.text[end] == u' ') lastBreak = end;
          if (Width(hdc, whole.text.substr(start, end - start + 1)) > width && end > start) break;
          ++end;
        }
        size_t cut = end;
        if (end < whole.text.size()) {
          // Breaks at the last space seen. With no space, the word runs on to the next space so it
          // stays whole, except for DT_EDITCONTROL, which breaks mid-word.
          if (lastBreak != std::u16string::npos && lastBreak >= start) cut = lastBreak;
          else if (!(format & DT_EDITCONTROL)) {
            while (cut < whole.text.size() && whole.text[cut] != u' ') ++cut;
          }
        }
        TextLine l{whole.text.substr(start, cut - start), -1};
        // The underline is rebased to the line that contains it.
        if (whole.underline >= int(start) && whole.underline < int(cut)) l.underline = whole.underline - int(start);
        while (!l.text.empty() && l.text.back() == u' ') l.text.pop_back();
        lines.push_back(l);
        start = cut;
        while (start < whole.text.size() && whole.text[start] == u' ') ++start;
        if (start >= whole.text.size()) break;
      }
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
      for (auto& l : lines) {
        std::u16string e = Ellipsize(hdc, l.text, width, format);
        if (e != l.text) {
          l.text = e;
          // If the underlined character was cut or lies in the dots, the underline is dropped.
          if (l.underline >= int(e.size()) - 3) l.underline = -1;
        }
      }
    int maxWidth = 0;
    for (auto& l : lines) maxWidth = std::max(maxWidth, Width(hdc, l.text));
    int total = lineHeight * int(lines.size());
    // Measures without drawing: only right and bottom are changed, and the returned height is
    // lines times line height.
    if (format & DT_CALCRECT) {
      lprc->right = lprc->left + maxWidth + (dtp ? (dtp->iLeftMargin + dtp->iRightMargin) * tm.tmAveCharWidth : 0);
      lprc->bottom = lprc->top + total;
      if (dtp) dtp->uiLengthDrawn = UINT(text.size());
      return total;
    }
    int y = lprc->top;
    // Vertical centering and bottom alignment apply only to single-line text.
    if (format & DT_SINGLELINE) {
      if (format & DT_VCENTER) y = lprc->top + (lprc->bottom - lprc->top - lineHeight) / 2;
      else if (format & DT_BOTTOM) y = lprc->bottom - lineHeight;
    }
    int saved = 0;
    // The clip is narrowed to the rectangle inside a saved state and restored after drawing; if
    // SaveDC returns 0, nothing is restored.
    if (!(format & DT_NOCLIP)) {
      saved = SaveDC(hdc);
      IntersectClipRect(hdc, lprc->left, lprc->top, lprc->right, lprc->bottom);
    }
    // Top-left alignment makes (x, y) the top-left corner of each line; the caller's alignment is
    // put back afterwards.
    UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (auto& l : lines) {
      if (!(format & DT_CALCRECT)) {
        int w = Width(hdc, l.text);
        // Lines are placed between the margins; left is the default.
        int x = (format & DT_CENTER) ? left + (width - w) / 2 : (format & DT_RIGHT) ? right - w : left;
        if (!(format & DT_PREFIXONLY)) TextOutImpl(hdc, x, y, 0, nullptr, l.text.data(), UINT(l.text.size()), nullptr, l.underline);
      }
      y += lineHeight;
    }
    SetTextAlign(hdc, oldAlign);
    if (saved) RestoreDC(hdc, saved);
    if (dtp) dtp->uiLengthDrawn = UINT(text.size());
    // For vertically placed single lines, returns the distance from the rectangle's top to the
    // bottom of the line drawn.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return y - lprc->top;
    return total;
  });
}

PLATFORM_API int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  return DrawTextExW(hdc, const_cast<LPWSTR>(lpchText), cchText, lprc, format, nullptr);
}

namespace {

// The faces the screen reports as installed: the DejaVu faces and the platform's TrueType faces
// that the stand-in draws with them.
const char16_t* const kInstalledFaces[] = {u"Arial",        u"Courier New",          u"DejaVu Sans", u"DejaVu Sans Mono",
                                           u"DejaVu Serif", u"Georgia",              u"Lucida Console", u"Microsoft Sans Serif",
                                           u"Segoe UI",     u"Tahoma",               u"Times New Roman", u"Verdana"};

// A null or empty face name lists every entry; otherwise only names equal to it, ignoring ASCII
// case, are reported. Each face is measured at 16 pixels through a temporary memory DC, which is
// cleaned up before the callback runs. Enumeration stops when the callback returns 0. The result
// is the last callback's value, or 1 when nothing matched.
int EnumInstalledFaces(HDC hdc, const WCHAR* face, FONTENUMPROCW proc, LPARAM lParam) {
  if (!proc) return 0;
  std::u16string wanted;
  for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) wanted += face[i];
  int result = 1;
  for (const char16_t* name : kInstalledFaces) {
    std::u16string n = name;
    if (!wanted.empty() && Lower(n.c_str()) != Lower(wanted.c_str())) continue;
    LOGFONTW lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_NORMAL;
    for (size_t i = 0; i < n.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = n[i];
    HFONT font = CreateFontIndirectW(&lf);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, font);
    TEXTMETRICW tm;
    GetTextMetricsW(mem, &tm);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(font);
    // In the metrics, a set low bit means variable pitch; it is turned into the LOGFONT pitch
    // constants, and the family nibble is kept.
    lf.lfPitchAndFamily = BYTE(((tm.tmPitchAndFamily & 1) ? VARIABLE_PITCH : FIXED_PITCH) | (tm.tmPitchAndFamily & 0xF0));
    result = proc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
    if (!result) break;
  }
  return result;
}

}  // namespace

// Only the face name of lpLogfont is used; charset and flags have no effect.
PLATFORM_API int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam, DWORD) {
  return Guarded<int>(0, [&] { return EnumInstalledFaces(hdc, lpLogfont ? lpLogfont->lfFaceName : nullptr, lpProc, lParam); });
}

PLATFORM_API int EnumFontsW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
  return Guarded<int>(0, [&] { return EnumInstalledFaces(hdc, lpLogfont, lpProc, lParam); });
}
