// Printing preferences of the inkjet with a stapler accessory, closed with OK after the
// Paper/Quality, Color, Output and Job Storage tabs were each activated (the ones the sheet has),
// per opening, against the same sheet closed with OK after Paper/Quality alone in the same run; the
// ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  std::vector<BYTE> devmode;
};

// Chooses the option shown as `option` of a Device Settings item; false without it.
bool ChooseByText(HWND page, const std::u16string& label, const std::u16string& option) {
  for (int i = 0; i < 20 && qxtest::ChooseOption(page, label, i); ++i) {
    if (qxtest::OptionText(page, label) == option) return true;
  }
  return false;
}

Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Panel", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(const_cast<LPWSTR>(u"Panel"), &b->printer, &defaults);
    // The stapler makes the Output tab.
    bool chosen = false;
    platform::testing::SetModalHook([&](HWND sheet) {
      chosen = ChooseByText(qxtest::ShowPage(sheet, u"Device Settings"), u"Accessory Output Bins", u"StaplerUnitA");
      qxtest::Press(sheet, IDOK);
    });
    PrinterPropertiesW(nullptr, b->printer);
    platform::testing::SetModalHook(nullptr);
    if (!chosen) {
      std::fprintf(stderr, "the stapler accessory could not be chosen\n");
      std::abort();
    }
    LONG size = DocumentPropertiesW(nullptr, b->printer, nullptr, nullptr, nullptr, 0);
    b->devmode.resize(static_cast<size_t>(size));
    DocumentPropertiesW(nullptr, b->printer, nullptr, reinterpret_cast<DEVMODEW*>(b->devmode.data()), nullptr,
                        DM_OUT_BUFFER);
    return b;
  }();
  return *bench;
}

// Opens the sheet over the printer's devmode per iteration; each opening activates `tabs` (those
// the sheet has) and closes with OK. The tabs activated in the first opening go to `shown`.
void RunSheet(benchmark::State& state, const std::vector<std::u16string>& tabs, std::vector<std::u16string>* shown) {
  Bench& b = Setup();
  std::vector<BYTE> out(b.devmode.size());
  bool first = true;
  platform::testing::SetModalHook([&](HWND sheet) {
    std::vector<std::u16string> titles = qxtest::TabTitles(sheet);
    for (const std::u16string& tab : tabs) {
      if (std::find(titles.begin(), titles.end(), tab) == titles.end()) continue;
      if (qxtest::ShowPage(sheet, tab) && first) shown->push_back(tab);
    }
    first = false;
    qxtest::Press(sheet, IDOK);
  });
  for (auto _ : state) {
    LONG r = DocumentPropertiesW(nullptr, b.printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                 reinterpret_cast<DEVMODEW*>(b.devmode.data()),
                                 DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    if (r != IDOK) state.SkipWithError("the sheet did not close with OK");
    benchmark::DoNotOptimize(r);
  }
  platform::testing::SetModalHook(nullptr);
}

std::vector<std::u16string> g_documentTabs;

void BM_DocumentTabsActivated(benchmark::State& state) {
  g_documentTabs.clear();
  RunSheet(state, {u"Paper/Quality", u"Color", u"Output", u"Job Storage"}, &g_documentTabs);
  if (std::find(g_documentTabs.begin(), g_documentTabs.end(), u"Output") == g_documentTabs.end()) {
    state.SkipWithError("the Output tab was not shown");
  }
}

void BM_PaperQualityAlone(benchmark::State& state) {
  std::vector<std::u16string> shown;
  RunSheet(state, {u"Paper/Quality"}, &shown);
  if (shown.empty()) state.SkipWithError("the Paper/Quality tab was not shown");
}

BENCHMARK(BM_DocumentTabsActivated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaperQualityAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qxbench::TimeKeeper keeper(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, keeper)) return 1;
  std::string tabs;
  for (const std::u16string& t : g_documentTabs) tabs += (tabs.empty() ? "" : ", ") + platform::Utf16ToUtf8(t);
  double ratio = qxbench::Ratio(keeper.Time("BM_DocumentTabsActivated"), keeper.Time("BM_PaperQualityAlone"));
  std::printf("Sheet with %s activated / Paper/Quality alone, closed with OK: %.2fx (goal: within 2x)\n",
              tabs.c_str(), ratio);
  return 0;
}
