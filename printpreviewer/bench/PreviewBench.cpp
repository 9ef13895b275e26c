// The preview's two heavy paths, each beside a peer in the same run: painting Two Pages of a
// two-page Letter job of 300 dpi page files beside reading both files and one StretchBlt each, and
// writing a 200-colour sheet the way the save does beside writing it as a 24-bit bitmap file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CPreviewDocument.h"
#include "PreviewFixture.h"
#include "PreviewThread.h"
#include "SheetPainter.h"
#include "SheetSaving.h"
#include "platform/Drawing.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/testing/TempMachine.h"

namespace {

// The canvas of a preview frame of 1024 x 768 in Two Pages: 2 x 8.5 in across about 880 pixels.
constexpr int kCanvasWidth = 900, kCanvasHeight = 640, kResolution = 48;

struct Setup {
  Setup() {
    qxtest::WriteLetterPages(5, 2, 300);
    job = qxtest::MakePreviewJob(2, qxtest::PreviewLayout::Normal, 5);
    job.request.dwForwardNumbering = 1;
    copy = *job.Link();
    PreviewThreadContext context;
    context.pRequest = &copy;
    document.reset(CPreviewDocument::Build(&context));
    HDC screen = GetDC(nullptr);
    target = CreateCompatibleBitmap(screen, kCanvasWidth, kCanvasHeight);
    dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, target);
  }
  platform::testing::TempMachine machine;
  qxtest::PreviewJob job;
  PreviewRequest copy{};
  std::unique_ptr<CPreviewDocument> document;
  HBITMAP target = nullptr;
  HDC dc = nullptr;
};

Setup& Shared() {
  static Setup* setup = new Setup;
  return *setup;
}

void BM_PaintTwoPages(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    SheetPaintContext context;
    context.hdc = s.dc;
    context.rcClient = RECT{0, 0, kCanvasWidth, kCanvasHeight};
    context.nResolution = kResolution;
    context.dwFlags = kSheetOutline | kSheetCentre;
    context.nOriginX = context.nOriginY = 8;
    context.nGapX = context.nGapY = 8;
    context.nColumns = 2;
    LargestPage(*s.document, &context.nLargestWidth, &context.nLargestHeight);
    benchmark::DoNotOptimize(PaintSheets(*s.document, context));
  }
}

// Peer: each file read whole into a DIB section and stretched once into its place.
void BM_ReadAndStretchTwoFiles(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    for (DWORD n = 1; n <= 2; ++n) {
      HANDLE f = CreateFileW(qxtest::PageFilePath(5, n).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      BITMAPFILEHEADER header;
      BITMAPINFO info{};
      DWORD read = 0;
      ReadFile(f, &header, sizeof(header), &read, nullptr);
      ReadFile(f, &info.bmiHeader, sizeof(BITMAPINFOHEADER), &read, nullptr);
      void* bits = nullptr;
      HBITMAP bitmap = CreateDIBSection(s.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      LONG rows = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
      DWORD size = DWORD(((info.bmiHeader.biWidth * 3 + 3) & ~3) * rows);
      ReadFile(f, bits, size, &read, nullptr);
      CloseHandle(f);
      HDC memory = CreateCompatibleDC(s.dc);
      HGDIOBJ old = SelectObject(memory, bitmap);
      SetStretchBltMode(s.dc, COLORONCOLOR);
      int x = 8 + int(n - 1) * (408 + 8);
      StretchBlt(s.dc, x, 8, 408, 528, memory, 0, 0, info.bmiHeader.biWidth, rows, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
      DeleteObject(bitmap);
    }
  }
}

// A Letter sheet at 96 dpi in 200 colours (bands of 6 pixels), as the save's bitmap holds it.
struct Sheet {
  Sheet() {
    header.biSize = 40;
    header.biWidth = 816;
    header.biHeight = 1056;
    header.biPlanes = 1;
    header.biBitCount = 24;
    size_t stride = (816 * 3 + 3) & ~3;
    bits.resize(stride * 1056);
    for (LONG y = 0; y < 1056; ++y)
      for (LONG x = 0; x < 816; ++x) {
        DWORD c = DWORD((x / 6 + y / 6) % 200) * 0x010305 + 0x101010;
        BYTE* p = &bits[size_t(y) * stride + size_t(x) * 3];
        p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16);
      }
  }
  BITMAPINFOHEADER header{};
  std::vector<BYTE> bits;
};

Sheet& SharedSheet() {
  static Sheet* sheet = new Sheet;
  Shared();
  return *sheet;
}

void BM_SaveSheetTwoHundredColours(benchmark::State& state) {
  Sheet& sheet = SharedSheet();
  for (auto _ : state) benchmark::DoNotOptimize(WriteSheetBitmap(u"C:\\sheet.bmp", sheet.header, sheet.bits.data()));
}

// Peer: the same pixels written as a 24-bit file.
void BM_WriteTwentyFourBitFile(benchmark::State& state) {
  Sheet& sheet = SharedSheet();
  for (auto _ : state) {
    HANDLE f = CreateFileW(u"C:\\plain.bmp", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    BITMAPFILEHEADER header{0x4D42, DWORD(54 + sheet.bits.size()), 0, 0, 54};
    DWORD written = 0;
    WriteFile(f, &header, sizeof(header), &written, nullptr);
    WriteFile(f, &sheet.header, sizeof(sheet.header), &written, nullptr);
    WriteFile(f, sheet.bits.data(), DWORD(sheet.bits.size()), &written, nullptr);
    CloseHandle(f);
  }
}

BENCHMARK(BM_PaintTwoPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndStretchTwoFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSheetTwoHundredColours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTwentyFourBitFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
