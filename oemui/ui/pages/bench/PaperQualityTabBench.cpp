// Printing preferences opened on the Paper/Quality tab (the tab created and activated, then the
// sheet cancelled), per opening, against the core driver's Advanced dialog alone opened and
// cancelled in the same run; the ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchTimes.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Shared by both benchmarks: the temporary machine kept alive for the whole run, the handle of the
// installed printer and the default devmode bytes that every iteration starts from.
struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  std::vector<BYTE> devmode;
};

// Builds the fixture once, on the first call, because a function-local static is initialised only
// once; it is never freed. A failed install prints the reason and aborts, since neither benchmark
// can run without the printer. The first DocumentPropertiesW call, with mode 0, returns the
// devmode size; the second fills a buffer of that size.
Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Panel", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    OpenPrinterW(const_cast<LPWSTR>(u"Panel"), &b->printer, nullptr);
    LONG size = DocumentPropertiesW(nullptr, b->printer, nullptr, nullptr, nullptr, 0);
    b->devmode.resize(static_cast<size_t>(size));
    DocumentPropertiesW(nullptr, b->printer, nullptr, reinterpret_cast<DEVMODEW*>(b->devmode.data()), nullptr,
                        DM_OUT_BUFFER);
    return b;
  }();
  return *bench;
}

void BM_PaperQualityTabOpened(benchmark::State& state) {
  Bench& b = Setup();
  std::vector<BYTE> out(b.devmode.size());
  bool shown = true;
  // The hook runs each time a modal sheet opens. Because of the && with the earlier value, `shown`
  // stays true only if every opening found the tab. Pressing Cancel lets each DocumentPropertiesW
  // call return.
  platform::testing::SetModalHook([&](HWND sheet) {
    shown = qxtest::ShowPage(sheet, u"Paper/Quality") != nullptr && shown;
    qxtest::Press(sheet, IDCANCEL);
  });
  for (auto _ : state) {
    // The default devmode goes in and a separate buffer comes out, so the input is the same for
    // every iteration.
    LONG r = DocumentPropertiesW(nullptr, b.printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                 reinterpret_cast<DEVMODEW*>(b.devmode.data()),
                                 DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    benchmark::DoNotOptimize(r);
  }
  platform::testing::SetModalHook(nullptr);
  // The error is raised after the loop because the hook cannot stop the iterations.
  if (!shown) state.SkipWithError("the Paper/Quality tab was not shown");
}

void BM_AdvancedDialogAlone(benchmark::State& state) {
  Bench& b = Setup();
  std::vector<BYTE> out(b.devmode.size());
  // Cancel is posted rather than sent, so the dialog closes once its own message loop runs.
  platform::testing::SetModalHook([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  for (auto _ : state) {
    // The output buffer is reset to the default before each call, so every iteration starts from
    // the same bytes.
    std::copy(b.devmode.begin(), b.devmode.end(), out.begin());
    LONG r = AdvancedDocumentPropertiesW(nullptr, b.printer, const_cast<LPWSTR>(u"Panel"),
                                         reinterpret_cast<DEVMODEW*>(out.data()),
                                         reinterpret_cast<DEVMODEW*>(b.devmode.data()));
    benchmark::DoNotOptimize(r);
  }
  platform::testing::SetModalHook(nullptr);
}

BENCHMARK(BM_PaperQualityTabOpened)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvancedDialogAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Keeps the real time per iteration of each benchmark, for the ratio below.
  qxbench::TimeKeeper keeper(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, keeper)) return 1;
  // Divides the per-opening time of the sheet by that of the dialog alone; for example, 90 ms
  // against 30 ms prints 3.00x.
  double ratio = qxbench::Ratio(keeper.Time("BM_PaperQualityTabOpened"), keeper.Time("BM_AdvancedDialogAlone"));
  std::printf("Paper/Quality tab opened / Advanced dialog alone: %.2fx (goal: within 3x)\n", ratio);
  return 0;
}
