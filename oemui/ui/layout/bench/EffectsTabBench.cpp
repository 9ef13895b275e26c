// The inkjet's printing preferences (full interface) opened on the Effects tab, then the Finishing
// tab activated and the sheet cancelled, per opening, against the same preferences opened on the
// Paper/Quality tab alone in the same run; the ratio is printed after the table.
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

// Holds the temporary machine, the opened printer and that printer's default devmode. It is built
// once and shared by both benchmarks, so both open the same printer with the same input devmode.
struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  std::vector<BYTE> devmode;
};

Bench& Setup() {
  // A function-local static builds the bench on first use and never frees it, so the machine and
  // printer stay up for the whole run. A failed install prints its reason to stderr and aborts the
  // process.
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Effects", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(const_cast<LPWSTR>(u"Effects"), &b->printer, &all);
    // The driver's own print processor with the spooler's EMF features: the full interface.
    DWORD size = 0;
    // The first call passes no buffer and only learns the size PRINTER_INFO_2W needs. The second
    // call fills the buffer, and the print processor is switched to "jobproc" before SetPrinterW
    // writes it back.
    GetPrinterW(b->printer, 2, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (GetPrinterW(b->printer, 2, info.data(), size, &size)) {
      reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor = const_cast<LPWSTR>(u"jobproc");
      SetPrinterW(b->printer, 2, info.data(), 0);
    }
    BYTE caps[16] = {};
    caps[8] = 1;
    SetPrinterDataW(b->printer, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, caps, sizeof(caps));
    // With no buffers and mode 0, DocumentPropertiesW returns the size of the whole devmode,
    // private part included. The second call fills that buffer with the printer's defaults, which
    // every timed opening then takes as input.
    LONG dmSize = DocumentPropertiesW(nullptr, b->printer, nullptr, nullptr, nullptr, 0);
    b->devmode.resize(static_cast<size_t>(dmSize));
    DocumentPropertiesW(nullptr, b->printer, nullptr, reinterpret_cast<DEVMODEW*>(b->devmode.data()), nullptr,
                        DM_OUT_BUFFER);
    return b;
  }();
  return *bench;
}

// Installs a modal hook that runs on each opening of the sheet: it shows the listed tabs in order
// and then presses Cancel, so one iteration covers building the sheet, the tab switches and
// tearing the sheet down.
void Run(benchmark::State& state, std::initializer_list<const char16_t*> pages) {
  Bench& b = Setup();
  std::vector<BYTE> out(b.devmode.size());
  bool shown = true;
  platform::testing::SetModalHook([&](HWND sheet) {
    // ShowPage comes first in the && expression, so every listed page is still shown after a
    // failure, while `shown` stays false from the first missing tab on.
    for (const char16_t* page : pages) shown = qxtest::ShowPage(sheet, page) != nullptr && shown;
    qxtest::Press(sheet, IDCANCEL);
  });
  // Each iteration opens the full preferences sheet modally from the saved default devmode; the
  // hook ends every opening with Cancel.
  for (auto _ : state) {
    LONG r = DocumentPropertiesW(nullptr, b.printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                 reinterpret_cast<DEVMODEW*>(b.devmode.data()),
                                 DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    benchmark::DoNotOptimize(r);
  }
  // The hook is cleared before the next benchmark installs its own. A tab that did not show marks
  // the benchmark as an error instead of leaving an unexplained time.
  platform::testing::SetModalHook(nullptr);
  if (!shown) state.SkipWithError("a tab was not shown");
}

void BM_EffectsThenFinishing(benchmark::State& state) { Run(state, {u"Effects", u"Finishing"}); }
void BM_PaperQualityAlone(benchmark::State& state) { Run(state, {u"Paper/Quality"}); }

BENCHMARK(BM_EffectsThenFinishing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperQualityAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // If RunBenchmarks fails, main returns 1 and no ratio is printed.
  qxbench::TimeKeeper keeper(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, keeper)) return 1;
  // The first time divided by the second: for example, 180 ms against 150 ms prints 1.20x, which
  // is within the 1.5x goal.
  double ratio = qxbench::Ratio(keeper.Time("BM_EffectsThenFinishing"), keeper.Time("BM_PaperQualityAlone"));
  std::printf("Effects then Finishing / Paper/Quality alone: %.2fx (goal: within 1.5x)\n", ratio);
  return 0;
}
