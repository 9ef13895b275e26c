// CPagePreview::Paint of the heaviest sheet (16 up with borders, watermark, staples, punch and
// covers, two-sided) and of a large-format roll with its cutter, each against a plain one-page
// paint made beside it in every iteration: the counters give milliseconds a paint (the subject's
// and the plain page's) and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "CPagePreview.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

// Setup points g_module at the built drvpanel.dll, loaded as a data file; if the module install
// fails, g_module keeps whatever value it already had.
extern HMODULE g_module;

namespace {

// One state shared by the fill functions and the window procedure: Plain, Heaviest or Roll refills
// it before each paint, and TabProc hands it to the preview on every WM_PAINT.
PreviewState g_state;
CPagePreview* g_preview = nullptr;

// BeginPaint and EndPaint validate the update region first, so Windows stops resending WM_PAINT.
// The preview's Paint then runs with whatever g_state holds at that moment.
LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    g_preview->SetPreviewState(&g_state);
    g_preview->Paint();
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HWND dialog = nullptr, port = nullptr, land = nullptr;
};

// Built once per process, like the preview object and the registered window class; the windows and
// the preview are never destroyed during the run.
Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    if (platform::testing::InstallBuiltModule(u"drvpanel.dll", u"C:\\qxbench")) {
      g_module = LoadLibraryExW(u"C:\\qxbench\\drvpanel.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    g_preview = new CPagePreview();
    // These are the same roll limits the demo uses: 8.5 to 42 inches wide, a 36-inch roll and 11
    // to 600 inches long.
    g_preview->SetRollSizes(u"8.5", u"42", u"36", u"11", u"600");
    WNDCLASSW c{};
    c.lpfnWndProc = &TabProc;
    c.lpszClassName = u"QxPreviewBenchTab";
    RegisterClassW(&c);
    b->dialog = CreateWindowExW(0, u"QxPreviewBenchTab", u"", WS_POPUP | WS_VISIBLE, 0, 0, 190, 180, nullptr, nullptr,
                                nullptr, nullptr);
    // The two owner-drawn buttons share one rectangle and carry ids 442 and 441. Only the one
    // stored as the portrait port is visible, and both handles are placed in the state by Plain.
    b->port = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 20, 150, 140, b->dialog,
                              reinterpret_cast<HMENU>(intptr_t(442)), nullptr, nullptr);
    b->land = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_OWNERDRAW, 20, 20, 150, 140, b->dialog,
                              reinterpret_cast<HMENU>(intptr_t(441)), nullptr, nullptr);
    return b;
  }();
  return *bench;
}

// Calls Setup first, so that the window handles exist before they are stored. memset then zeroes
// every field this function does not set, so each fill starts from the same page. The paper size
// uses the same tenths of a millimetre as Roll (24 * 254 for 24 inches), so 2159 by 2794 is 8.5 by
// 11 inches.
void Plain(PreviewState& s) {
  Bench& b = Setup();
  std::memset(&s, 0, sizeof(s));
  s.nOrientation = 1, s.nDuplex = 1, s.nPagesPerSheetCode = 1, s.nEconoMode = 2, s.nUiKind = 3, s.bColorDevice = 1;
  s.nPunchUnitCode = -1, s.bLetterOrA4 = 1, s.nScalePercent = 100, s.nDocPaperWidth = 2159, s.nDocPaperHeight = 2794;
  s.bNoWatermark = 1;
  s.hwndPreviewPort = b.port, s.hwndPreviewLand = b.land;
}

void Heaviest(PreviewState& s) {
  Plain(s);
  s.bNoWatermark = 0;
  // The byte counts are UTF-16 sizes. "Confidential" has 12 characters: 24 bytes plus a 2-byte
  // terminator makes 26. "Arial" has 5 characters, so 12 bytes includes its terminator.
  std::memcpy(s.szWatermarkText, u"Confidential", 26);
  std::memcpy(s.szWatermarkFont, u"Arial", 12);
  s.nWatermarkTextLength = 12, s.nWatermarkSize = 220, s.nWatermarkAngle = 52, s.nWatermarkShade = 4;
  s.nPagesPerSheetCode = 6, s.bPageBorders = 1, s.nStapleCode = 3, s.nPunchCode = 1, s.nPunchUnitCode = 3;
  s.bFrontCover = s.bFrontCoverFromFeeder = s.bBackCover = s.bBackCoverFromFeeder = 1, s.nDuplex = 2;
}

void Roll(PreviewState& s) {
  Plain(s);
  // 24 * 254 = 6096 and 36 * 254 = 9144 tenths of a millimetre, so the page is 24 by 36 inches on
  // the roll.
  s.bLargeFormat = 1, s.bRollPaper = 1, s.bAutoCutter = 1, s.nDocPaperWidth = 24 * 254, s.nDocPaperHeight = 36 * 254;
  s.bNoWatermark = 0;
  // Only the 10 bytes of "Draft" are copied, with no terminator; the text still ends because Plain
  // zeroed the field just before.
  std::memcpy(s.szWatermarkText, u"Draft", 10);
  std::memcpy(s.szWatermarkFont, u"Arial", 12);
  s.nWatermarkTextLength = 5, s.nWatermarkSize = 220, s.nWatermarkAngle = 52;
}

void PaintOnce() {
  // RDW_UPDATENOW paints synchronously and RDW_ALLCHILDREN includes the buttons, so the whole
  // paint is finished before RedrawWindow returns.
  RedrawWindow(Setup().dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The fill runs before the clock starts, so only the repaint is timed.
double SecondsOfPaint(void (*fill)(PreviewState&)) {
  fill(g_state);
  auto start = std::chrono::steady_clock::now();
  PaintOnce();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration paints the subject and, beside it, the plain page, so that both see the same
// machine: the ratio is of the sums over the run.
void RunPaint(benchmark::State& state, void (*fill)(PreviewState&)) {
  // Two untimed paints, one plain and one of the subject, come before the loop so that the first
  // timed paints do not pay for first use.
  SecondsOfPaint(&Plain);
  SecondsOfPaint(fill);
  double subject = 0, plain = 0;
  int64_t paints = 0;
  for (auto _ : state) {
    subject += SecondsOfPaint(fill);
    plain += SecondsOfPaint(&Plain);
    ++paints;
  }
  // For example, 0.30 s of subject paints and 0.10 s of plain paints over 100 iterations give 3
  // ms, 1 ms and a ratio of 3.0. The ratio reads 0 when no plain time was measured.
  state.counters["ms_per_paint"] = subject * 1000.0 / double(paints);
  state.counters["plain_ms"] = plain * 1000.0 / double(paints);
  state.counters["x_plain_paint"] = plain > 0 ? subject / plain : 0.0;
}

// This benchmark compares the plain page with itself, so its ratio sits near 1 and shows how much
// the pairing alone varies.
void BM_PaintPlainPage(benchmark::State& state) { RunPaint(state, &Plain); }
void BM_PaintHeaviestSheet(benchmark::State& state) { RunPaint(state, &Heaviest); }
void BM_PaintRoll(benchmark::State& state) { RunPaint(state, &Roll); }

}  // namespace

BENCHMARK(BM_PaintPlainPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintHeaviestSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintRoll)->Unit(benchmark::kMillisecond);
// BENCHMARK_MAIN supplies main, so this benchmark prints no ratio table of its own beyond the
// counters.
BENCHMARK_MAIN();
