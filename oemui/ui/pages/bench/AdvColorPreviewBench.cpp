// The Advanced Color Settings dialog's After picture (bitmap 192 of the UI text module) repainted
// per slider move with all seven adjustments set (the moved value's curve rebuilt, every pixel
// through the engine), against the same repaint with all values 0 in the same run; the time per
// move and the ratio are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchTimes.h"
#include "CAdvColorSettingDlg.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HMODULE pictures = nullptr;
  HWND dialog = nullptr;
};

Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Panel", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    HANDLE printer = nullptr;
    OpenPrinterW(const_cast<LPWSTR>(u"Panel"), &printer, nullptr);
    WCHAR* path = nullptr;
    CDriverHelper helper;
    if (!helper.GetDriverFilePath(printer, &path, u"uitexts.dll")) std::abort();
    b->pictures = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    LocalFree(path);
    ClosePrinter(printer);
    // A window with the After picture control at its size in the dialog (108 x 75 dialog units).
    b->dialog = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
    CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_SUNKEN, 20, 20, 162, 122, b->dialog,
                    reinterpret_cast<HMENU>(intptr_t(IDC_PREVIEW)), nullptr, nullptr);
    if (!b->pictures || !b->dialog) std::abort();
    return b;
  }();
  return *bench;
}

// One slider move: the moved row's value, the engine's rebuild and the After picture's repaint.
void Moves(benchmark::State& state, bool adjusted) {
  Bench& b = Setup();
  auto dlg = std::make_unique<CAdvColorSettingDlg>();
  dlg->hUiTextModule = b.pictures;
  const int values[7] = {12, -20, 25, 30, -15, 10, 40};
  for (int row = 0; row < 7; ++row) dlg->aSliders[row].nPosition = adjusted ? values[row] : 0;
  int move = 0;
  for (auto _ : state) {
    // The saturation slider moves back and forth by one step.
    if (adjusted) dlg->aSliders[CAdvColorSettingDlg::kSaturation].nPosition = -20 + (move++ & 1);
    dlg->UpdatePreview(b.dialog);
    dlg->PaintAfterPicture(b.dialog, 192);
  }
  if (adjusted && !dlg->engine.bValid) state.SkipWithError("the engine refused the values");
}

void BM_AfterPictureAllSevenValues(benchmark::State& state) { Moves(state, true); }
void BM_AfterPictureAllValuesZero(benchmark::State& state) { Moves(state, false); }

BENCHMARK(BM_AfterPictureAllSevenValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AfterPictureAllValuesZero)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qxbench::TimeKeeper keeper(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, keeper)) return 1;
  double adjusted = keeper.Time("BM_AfterPictureAllSevenValues");
  double ratio = qxbench::Ratio(adjusted, keeper.Time("BM_AfterPictureAllValuesZero"));
  std::printf("After picture per slider move, all seven values: %.3f ms (goal: under 16 ms)\n", adjusted);
  std::printf("All seven values / all values 0: %.2fx (goal: within 10x)\n", ratio);
  return 0;
}
