// DrawTransparentBitmap of a 640 x 480 skin picture (through MaskBlt and through its emulation)
// beside the platform's TransparentBlt of the same picture; the summary gives the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchTimes.h"
#include "SkinBitmaps.h"
#include "platform/Drawing.h"
#include "platform/testing/TempMachine.h"

namespace {

// Twelve bands of 40 rows fill the 480 rows exactly.
constexpr int kWidth = 640, kHeight = 480;
constexpr COLORREF kKey = RGB(255, 0, 255);

// A picture like a skin's: bands of colour with key-coloured holes; and a target to draw on.
struct Pictures {
  Pictures() {
    // Both DCs and both bitmaps match the screen DC, which is released as soon as they exist.
    HDC screen = GetDC(nullptr);
    source = CreateCompatibleDC(screen);
    target = CreateCompatibleDC(screen);
    picture = CreateCompatibleBitmap(screen, kWidth, kHeight);
    canvas = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    // The canvas stays selected in target for the object's life. The picture is selected into
    // source only while painting, because a bitmap can be selected into one DC at a time.
    SelectObject(target, canvas);
    HGDIOBJ old = SelectObject(source, picture);
    for (int band = 0; band < 12; ++band) {
      RECT r{0, band * 40, kWidth, band * 40 + 40};
      // Every third band (2, 5, 8, 11) gets the key colour, making four 40-row holes. For example,
      // band 1 is RGB(20, 100, 235).
      HBRUSH brush = CreateSolidBrush(band % 3 == 2 ? kKey : RGB(20 * band, 100, 255 - 20 * band));
      FillRect(source, &r, brush);
      DeleteObject(brush);
    }
    SelectObject(source, old);
  }
  ~Pictures() {
    DeleteDC(source);
    DeleteDC(target);
    DeleteObject(picture);
    DeleteObject(canvas);
  }
  HDC source, target;
  HBITMAP picture, canvas;
};

Pictures& Shared() {
  // The machine is made before the pictures. Both are heap objects that are never deleted, so they
  // outlive every benchmark.
  static auto* machine = new platform::testing::TempMachine();
  (void)machine;
  static auto* pictures = new Pictures();
  return *pictures;
}

void BM_DrawTransparentBitmap(benchmark::State& state) {
  Pictures& p = Shared();
  RECT all{0, 0, kWidth, kHeight};
  // The last argument, true here and false in the next benchmark, selects the two paths the
  // summary compares.
  for (auto _ : state) DrawTransparentBitmap(p.picture, p.target, all, kKey, true);
}

void BM_DrawTransparentBitmapEmulated(benchmark::State& state) {
  Pictures& p = Shared();
  RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) DrawTransparentBitmap(p.picture, p.target, all, kKey, false);
}

void BM_TransparentBlt(benchmark::State& state) {
  Pictures& p = Shared();
  for (auto _ : state) {
    // The picture is selected into source only around each call, so between calls it is
    // unselected, as the other benchmarks expect.
    HGDIOBJ old = SelectObject(p.source, p.picture);
    TransparentBlt(p.target, 0, 0, kWidth, kHeight, p.source, 0, 0, kWidth, kHeight, kKey);
    SelectObject(p.source, old);
  }
}

BENCHMARK(BM_DrawTransparentBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawTransparentBitmapEmulated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransparentBlt)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qxbench::TimeKeeper reporter(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, reporter)) return 1;
  // If TransparentBlt has no positive time, no ratio is printed.
  if (reporter.Time("BM_TransparentBlt") <= 0) return 0;
  std::printf("\nAgainst TransparentBlt of the same 640 x 480 picture:\n");
  for (const char* name : {"BM_DrawTransparentBitmap", "BM_DrawTransparentBitmapEmulated"}) {
    // name + 3 skips "BM_", so the first line is labelled DrawTransparentBitmap.
    qxbench::PrintRatio(name + 3, qxbench::Spread(reporter, name, "BM_TransparentBlt"), 3.0);
  }
  return 0;
}
