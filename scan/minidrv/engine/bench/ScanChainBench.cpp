// The chain a default reflective colour scan runs (noise coring, sharpen, channel coefficients,
// colour matrix, output gamma with histograms, format converter to 24-bit output) on an A4 300 dpi
// page in the 48-bit working format, in bands of 64 lines, next to a plain copy of the page and,
// in the same run, ImageMagick (convert, 16-bit, one thread) doing the equivalent work together
// (-unsharp, -level, -color-matrix, -gamma) and only reading and writing the page. All times are
// CPU time (ImageMagick's is its child process's), three repetitions each; the summary printed at
// the end sets the medians side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AttributeIds.h"
#include "BenchPage.h"
#include "CCoefficientNodes.h"
#include "CFormatConverter.h"
#include "CMatrixNodes.h"
#include "COutputGammaNodes.h"
#include "FrontEndServices.h"
#include "SharpenFilters.h"
#include "SmoothFilters.h"
#include "SpfRecords.h"
#include "platform/testing/TempMachine.h"

// The engine's front end services; the chain never writes a dump file.
HANDLE GetCookedDumpFile() { return nullptr; }
DWORD SeekFile(HANDLE, DWORD) { return 0; }

namespace {

using namespace qxbench;

// Owner of the profile and session values the nodes read: filters switched on at the profile's
// defaults, coefficients, and a colour matrix.
struct Settings : CAttributeClient {
  explicit Settings(AttributeBus* bus) : CAttributeClient(bus) {
    for (auto [id, v] : kValues) RegisterAttribute(this, id);
    RegisterAttribute(this, DV_ATTR_COLOR_MATRIX);
  }
  int64_t GetAttribute(int32_t id) override {
    if (id == DV_ATTR_COLOR_MATRIX) return reinterpret_cast<int64_t>(&colour);
    for (auto [i, v] : kValues)
      if (i == id) return v;
    return 0;
  }
  static constexpr std::pair<int32_t, int64_t> kValues[] = {
      {DV_ATTR_SHARP_SMOOTH_2, 40},          {DV_ATTR_DATA_TYPE, 2},
      {DV_ATTR_SHARP_SMOOTH_6, 8},           {DV_ATTR_SHARP_SMOOTH2_13, 65536},
      {DV_ATTR_SHARP_SMOOTH2_12, 5 * 65536}, {DV_ATTR_SOURCE_READY, 1},
      {DV_ATTR_COEFF_GAMMA_R, 72090},        {DV_ATTR_COEFF_GAMMA_G, 72090},  // 1.1 in 16.16
      {DV_ATTR_COEFF_GAMMA_B, 72090},        {DV_ATTR_COEFF_OFFSET_R, 10 * 65536},
      {DV_ATTR_COEFF_OFFSET_G, 10 * 65536},  {DV_ATTR_COEFF_OFFSET_B, 10 * 65536}};
  SpfMatrix3x3 colour{{1.2, -0.1, -0.1, -0.1, 1.2, -0.1, -0.1, -0.1, 1.2}};
};

void BM_PlainCopy(benchmark::State& state) { RunPlainCopy(state); }

void BM_DefaultChain(benchmark::State& state) {
  platform::testing::TempMachine machine;
  AttributeBus bus;
  Settings settings(&bus);
  CPreFilterNode prefilter(&bus);
  PageSource source(&bus);
  CNoiseCoringFilter coring(&bus);
  CSharpenFilter sharpen(&bus);
  CChannelCoeffsNode coeffs(&bus);
  CColorMatrixNode matrix(&bus);
  CGamma18Node gamma(&bus);
  CCurveNode histograms(&bus);
  CFormatConverter converter(&bus);
  sharpen.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2);
  matrix.SetSaturation(1.3);
  coring.SetSource(&source);
  sharpen.SetSource(&coring);
  coeffs.SetSource(&sharpen);
  matrix.SetSource(&coeffs);
  gamma.SetSource(&matrix);
  histograms.SetSource(&gamma);
  converter.SetSource(&histograms);
  converter.SetLayout(4);
  RunPages(state, converter);
}

const std::string kPeerWork = "-unsharp 1x0.5 -level 3.9%,100% -color-matrix '1.2 -0.1 -0.1 -0.1 1.2 -0.1 -0.1 -0.1 1.2' -gamma 2.2";

void BM_Convert_ReadWrite(benchmark::State& state) { RunConvert(state, ""); }
void BM_Convert_Chain(benchmark::State& state) { RunConvert(state, kPeerWork); }

}  // namespace

#define QX_CHAIN_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
QX_CHAIN_BENCH(BM_PlainCopy)->MinTime(0.5);
QX_CHAIN_BENCH(BM_DefaultChain)->MinTime(0.5);
QX_CHAIN_BENCH(BM_Convert_ReadWrite)->Iterations(1);
QX_CHAIN_BENCH(BM_Convert_Chain)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& m = reporter.medians;
  const double copy = m["BM_PlainCopy"], chain = m["BM_DefaultChain"];
  const double floor = m["BM_Convert_ReadWrite"], peer = m["BM_Convert_Chain"];
  if (copy <= 0 || chain <= 0 || floor <= 0 || peer <= 0) return 0;  // a filter left some out
  std::printf("\nMedian CPU time a page: copy %.1f ms, default chain %.1f ms (%.1f x the copy)\n", copy, chain,
              chain / copy);
  std::printf("ImageMagick: read+write %.1f ms, with the work %.1f ms, work alone %.1f ms\n", floor, peer, peer - floor);
  std::printf("ImageMagick / chain: %.2f x whole run, %.2f x work alone (ImageMagick less its read+write)\n", peer / chain,
              (peer - floor) / chain);
  return 0;
}
