// Rendering a property page with 40 controls to a bitmap, and DrawTextW of a paragraph; each
// measured beside a peer in the same run (a plain copy of the page's pixels, FreeType rendering
// the paragraph's glyphs directly).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/internal/DrawingSurface.h"
#include "platform/testing/TempMachine.h"

namespace {

// A DIALOGEX-less template built in memory: 40 controls of the common kinds.
std::vector<WORD> PageTemplate() {
  // The template is a flat array of 16-bit words in the in-memory dialog template layout: a
  // header, the font, then one item per control, each item starting on a 4-byte boundary.
  std::vector<WORD> t;
  // Writes a 32-bit value as two words, low word first.
  auto dword = [&](DWORD v) { t.push_back(WORD(v)), t.push_back(WORD(v >> 16)); };
  // Writes a null-terminated UTF-16 string word by word; an empty string becomes a single 0 word.
  auto text = [&](const char16_t* s) {
    for (; *s; ++s) t.push_back(*s);
    t.push_back(0);
  };
  // Header: the style, extended style 0, an item count of 40, position 0, 0 and a size of 280 x
  // 220 in dialog units.
  dword(WS_POPUP | DS_SETFONT);
  dword(0);
  t.push_back(40);
  t.push_back(0), t.push_back(0), t.push_back(280), t.push_back(220);
  t.push_back(0), t.push_back(0), t.push_back(0);  // menu, class, title
  // DS_SETFONT in the style is what makes this point size and the face name follow the title.
  t.push_back(8);
  text(u"MS Shell Dlg");
  for (int i = 0; i < 40; ++i) {
    // t.size() counts words, so an odd count means the next item would start 2 bytes past a 4-byte
    // boundary, and one 0 word pads it.
    if (t.size() % 2) t.push_back(0);
    // Two columns of 20 rows: control 39 is in column 1, row 19, at 145, 197 with size 130 x 9, so
    // it stays inside the 280 x 220 page.
    int col = i % 2, row = i / 2;
    // Each kind of control takes every fifth slot; case 0 keeps these defaults.
    WORD cls = 0x82;
    DWORD style = WS_CHILD | WS_VISIBLE;
    const char16_t* label = u"Label of the option";
    switch (i % 5) {
      case 0: cls = 0x82; break;
      case 1: cls = 0x81, style |= WS_BORDER | WS_TABSTOP, label = u"Edit text"; break;
      case 2: cls = 0x80, style |= BS_AUTOCHECKBOX | WS_TABSTOP, label = u"Check box option"; break;
      case 3: cls = 0x85, style |= CBS_DROPDOWNLIST | WS_TABSTOP, label = u""; break;
      case 4: cls = 0x80, style |= BS_PUSHBUTTON | WS_TABSTOP, label = u"Button"; break;
    }
    dword(style);
    dword(0);
    t.push_back(WORD(7 + col * 138)), t.push_back(WORD(7 + row * 10)), t.push_back(130), t.push_back(9);
    t.push_back(WORD(2000 + i));
    // The 0xFFFF word says the class follows as the ordinal of a predefined class rather than as a
    // string.
    t.push_back(0xFFFF), t.push_back(cls);
    text(label);
    // No creation data for the control.
    t.push_back(0);
  }
  return t;
}

// Returns TRUE only for WM_INITDIALOG and FALSE for every other message, which leaves all other
// handling to the default dialog processing.
INT_PTR CALLBACK PageProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

struct PageFixture {
  platform::testing::TempMachine machine;
  std::vector<WORD> tmpl = PageTemplate();
  HWND page = nullptr;
  // Members are built in declaration order, so the temporary machine and the template exist before
  // the page is created from tmpl's words; no instance handle, parent or init parameter is passed.
  PageFixture() {
    page = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), nullptr, &PageProc, 0);
    ShowWindow(page, SW_SHOW);
  }
  // The page is destroyed in the destructor body, before the members, so the machine still exists
  // when the page goes.
  ~PageFixture() { DestroyWindow(page); }
};

void RenderPropertyPage(benchmark::State& state) {
  PageFixture f;
  // One bitmap is reused by every iteration; its pixel count is reported as a counter once the
  // loop ends.
  platform::BitmapObject out;
  for (auto _ : state) {
    platform::RenderWindow(f.page, out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  state.counters["pixels"] = double(out.pixels.size());
}
BENCHMARK(RenderPropertyPage)->Unit(benchmark::kMillisecond);

// Peer: copying the same number of pixels once.
void CopyPagePixels(benchmark::State& state) {
  PageFixture f;
  platform::BitmapObject out;
  // The page is rendered once before timing only so that out has the page's size; the loop
  // measures the copy alone.
  platform::RenderWindow(f.page, out);
  std::vector<uint32_t> copy(out.pixels.size());
  for (auto _ : state) {
    // Four bytes per element of the uint32_t copy, which has as many elements as the rendered page
    // has pixels.
    std::memcpy(copy.data(), out.pixels.data(), copy.size() * 4);
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(CopyPagePixels)->Unit(benchmark::kMillisecond);

const char16_t kParagraph[] =
    u"The printer keeps its settings for every user. Choose the paper size, the source tray and the "
    u"orientation here; the preview on the left shows how the first page will come out. Changes take "
    u"effect when you press Apply or OK, and the next document you print uses them.";

void DrawTextParagraph(benchmark::State& state) {
  platform::testing::TempMachine machine;
  HDC dc = CreateCompatibleDC(nullptr);
  // A 400 x 200 bitmap compatible with the screen gives the memory DC a surface of that size to
  // draw on.
  HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), 400, 200);
  SelectObject(dc, bitmap);
  LOGFONTW lf{};
  // A negative height asks for a character height of 11 pixels, the same size the FreeType peer
  // uses.
  lf.lfHeight = -11;
  HFONT font = CreateFontIndirectW(&lf);
  SelectObject(dc, font);
  for (auto _ : state) {
    RECT r{0, 0, 400, 200};
    // The rectangle is built fresh on each pass; DT_WORDBREAK wraps the paragraph within its 400
    // pixels.
    benchmark::DoNotOptimize(DrawTextW(dc, kParagraph, -1, &r, DT_WORDBREAK));
  }
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteObject(font);
}
BENCHMARK(DrawTextParagraph)->Unit(benchmark::kMicrosecond);

// Peer: FreeType loading and rendering each glyph of the paragraph at the same size.
void FreeTypeParagraph(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face);
  // Sizes are in 26.6 fixed point, so 11 * 64 means 11 points; at 72 dpi a point is one pixel,
  // which gives 11 pixels, as in the DrawTextW benchmark.
  FT_Set_Char_Size(face, 11 * 64, 11 * 64, 72, 72);
  for (auto _ : state) {
    long pen = 0;
    for (const char16_t* p = kParagraph; *p; ++p) {
      FT_Load_Char(face, *p, FT_LOAD_RENDER);
      // The advance is also in 26.6, so pen sums the paragraph's width in 64ths of a pixel;
      // passing it to DoNotOptimize keeps the glyph loads from being optimised away.
      pen += face->glyph->advance.x;
    }
    benchmark::DoNotOptimize(pen);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(FreeTypeParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
