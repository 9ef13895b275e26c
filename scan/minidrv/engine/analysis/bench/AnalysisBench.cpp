// The analysis of an A4 300 dpi 48-bit page beside the pass that feeds it: the page through the
// automatic-levels node (curves only, then curves and counting), a plain copy of the page as the
// floor, `Analyse` on the counted page, and the worst case of the cast search (1000 passes of four
// trial evaluations, each working the channel curves out at the histogram's levels). CPU time;
// medians compared at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "AttributeIds.h"
#include "BenchPage.h"
#include "CAutoLevelsNode.h"

namespace {

using namespace qxbench;

// Owner of the settings the node reads: input stage present, automatic levels on.
class Settings : public CAttributeClient {
 public:
  explicit Settings(AttributeBus* bus) : CAttributeClient(bus) {
    for (int32_t id : {DV_ATTR_HAS_INPUT_STAGE, DV_ATTR_AUTO_LEVELS, DV_EVT_ANALYZE_EXPOSURE}) RegisterAttribute(this, id);
  }
  int64_t GetAttribute(int32_t id) override { return id == DV_EVT_ANALYZE_EXPOSURE ? request : 1; }
  int64_t request = 0;
};

// The node, its source and the counted page.
struct Counted {
  AttributeBus bus;
  Settings settings{&bus};
  PageSource source{&bus};
  CAutoLevelsNode node{&bus};
  Counted() {
    node.SetSource(&source);
    // The first pass counts and analyses the page; the histograms stay filled.
    CLineBand band(nullptr);
    node.Open();
    band.format = node.GetOutputFormat();
    band.Resize(kBand);
    for (int32_t n = kBand; node.ReadLines(n, &band) == kStatusOk && n > 0; n = kBand) {
    }
    node.Close();
  }
};

void BM_PlainCopy(benchmark::State& state) { RunPlainCopy(state); }

// The pass of a page with nothing pending: the channel curves only.
void BM_Pass(benchmark::State& state) {
  Counted c;
  RunPages(state, c.node);
}

// The pass of a page that is counted: the page's lines are counted into the histograms as well.
// The analysis at its close is timed here too.
void BM_PassCountedAndAnalysed(benchmark::State& state) {
  AttributeBus bus;
  Settings settings(&bus);
  PageSource source(&bus);
  CAutoLevelsNode node(&bus);
  node.SetSource(&source);
  CLineBand band(nullptr);
  for (auto _ : state) {
    settings.request = 1;
    NotifyAttribute(&settings, DV_EVT_ANALYZE_EXPOSURE);
    const double start = CpuSeconds();
    node.Open();
    band.format = node.GetOutputFormat();
    band.Resize(kBand);
    for (int32_t n = kBand; node.ReadLines(n, &band) == kStatusOk && n > 0; n = kBand) benchmark::DoNotOptimize(band.data);
    node.Close();
    state.SetIterationTime(CpuSeconds() - start);
  }
}

// Analyse(0) on the counted page: levels, the cast search and the curves.
void BM_Analyse(benchmark::State& state) {
  Counted c;
  CExposureAnalyzer& a = *c.node.ExposureAnalyser();
  for (auto _ : state) {
    const double start = CpuSeconds();
    a.Analyse(0);
    state.SetIterationTime(CpuSeconds() - start);
  }
}

// A cast search that moves on every pass: 1000 passes of four real trial evaluations.
class EndlessDescent : public CExposureAnalyzer {
 public:
  explicit EndlessDescent(AttributeBus* bus) : CExposureAnalyzer(bus) {}
  double TrialError(double x, double y) override {
    benchmark::DoNotOptimize(CExposureAnalyzer::TrialError(x, y));
    return -static_cast<double>(++m_calls);
  }
  int64_t Calls() const { return m_calls; }

 private:
  int64_t m_calls = 0;
};

void BM_SearchCastWorstCase(benchmark::State& state) {
  Counted c;
  EndlessDescent a(&c.bus);
  for (int32_t ch = 0; ch < 3; ++ch)
    for (int32_t b = 0; b < 4096; ++b)
      for (uint32_t k = c.node.ExposureAnalyser()->Histogram(ch)->GetBin(b); k > 0; --k) a.Histogram(ch)->AddValue(b);
  for (auto _ : state) {
    double x = 0, y = 0;
    const int64_t before = a.Calls();
    const double start = CpuSeconds();
    a.SearchCast(x, y, 0.1);
    state.SetIterationTime(CpuSeconds() - start);
    state.counters["evaluations"] = static_cast<double>(a.Calls() - before);
  }
}

}  // namespace

#define QX_ANALYSIS_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
QX_ANALYSIS_BENCH(BM_PlainCopy)->MinTime(0.3);
QX_ANALYSIS_BENCH(BM_Pass)->MinTime(0.3);
QX_ANALYSIS_BENCH(BM_PassCountedAndAnalysed)->MinTime(0.3);
QX_ANALYSIS_BENCH(BM_Analyse)->MinTime(0.3);
QX_ANALYSIS_BENCH(BM_SearchCastWorstCase)->Iterations(1);

int main(int argc, char** argv) {
  bool ok = false;
  std::map<std::string, double> m = RunBenchmarks(argc, argv, ok);
  if (!ok) return 1;
  const double copy = m["BM_PlainCopy"], pass = m["BM_Pass"], counted = m["BM_PassCountedAndAnalysed"];
  const double analyse = m["BM_Analyse"], worst = m["BM_SearchCastWorstCase"];
  if (copy <= 0 || pass <= 0 || counted <= 0 || analyse <= 0 || worst <= 0) return 0;  // a filter left some out
  std::printf("\nMedian CPU time a page: copy %.1f ms, pass %.1f ms (%.2f x the copy), counted pass with its analysis %.1f ms\n",
              copy, pass, pass / copy, counted);
  std::printf("Analyse %.1f ms = %.2f x the pass through the node; worst-case cast search %.0f ms = %.1f x the pass\n",
              analyse, analyse / pass, worst, worst / pass);
  return 0;
}
