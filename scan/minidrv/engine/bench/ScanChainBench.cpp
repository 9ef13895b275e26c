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
#include "CInputStage.h"
#include "EngineHarness.h"
#include "TestBitmaps.h"
#include "platform/testing/TempMachine.h"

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

// The engine as the front end drives it: the page as a 24-bit bitmap written into the image stream
// in bands of 64 rows with DataAvailable after each, then EndOfData and EndScan; the default
// reflective colour chain with automatic levels; a callback that takes the bands and keeps nothing.
class DiscardingCallback : public IImageCallback {
 public:
  int32_t ImageCallback(uint32_t message, uint32_t, uint32_t, uint32_t length, uint8_t* data) override {
    if (data && length) benchmark::DoNotOptimize(data[length - 1]);
    if (message == 2) bandBytes += length;
    return 0;
  }
  uint64_t bandBytes = 0;
};

const std::vector<uint8_t>& PageBitmap() {
  static const std::vector<uint8_t> bmp = [] {
    std::vector<std::vector<uint8_t>> rows(kLines, std::vector<uint8_t>(static_cast<size_t>(kWidth) * 3));
    const std::vector<uint16_t>& page = Page();
    for (int32_t y = 0; y < kLines; ++y)
      for (int32_t x = 0; x < kWidth * 3; ++x) rows[y][x] = static_cast<uint8_t>(page[static_cast<size_t>(y) * kWidth * 3 + x] >> 8);
    return MakeBmp(kWidth, 24, rows);
  }();
  return bmp;
}

struct EngineRun {
  EngineHarness h{3};
  DiscardingCallback discard;
  EngineRun() {
    h.engine.RemoveCallback(1);
    uint32_t cookie = 0;
    h.engine.AddCallback(&discard, &cookie);
    h.item.longs[WIA_IPS_PRIV_SMOOTHING] = 1;
    // The filters on at the profile values the node chain above uses.
    SpfSharpSmooth ss{};
    ss.s0to4[2] = 40;
    ss.s6 = 8;
    h.item.binaries[WIA_IPS_PRIV_SPF_SHARP_SMOOTH] = RecordBytes(ss);
    SpfSharpSmooth2 ss2{};
    ss2.s2to15[10] = 5.0;
    ss2.s2to15[11] = 1.0;
    h.item.binaries[WIA_IPS_PRIV_SPF_SHARP_SMOOTH_2] = RecordBytes(ss2);
    h.Settings();
  }
  // One page; `direct` writes the whole page first and pulls every line at once from the chain's end.
  bool Page(bool direct) {
    const std::vector<uint8_t>& bmp = PageBitmap();
    const size_t start = 54, rowBytes = (bmp.size() - start) / kLines;
    h.stream.NewPage();
    discard.bandBytes = 0;
    h.stream.Write(bmp.data(), static_cast<ULONG>(start), nullptr);
    CInputStage* pipeline = h.engine.Pipeline();
    if (direct) {
      h.stream.Write(bmp.data() + start, static_cast<ULONG>(bmp.size() - start), nullptr);
      for (int32_t done = 0; done < kLines;) {
        int32_t n = kBand;
        if (pipeline->PullLines(n) != 0 || n <= 0) break;
        done += n;
      }
    } else {
      for (int32_t y = 0; y < kLines; y += kBand) {
        const int32_t n = std::min(kBand, kLines - y);
        h.stream.Write(bmp.data() + start + y * rowBytes, static_cast<ULONG>(n * rowBytes), nullptr);
        if (FAILED(h.engine.DataAvailable())) return false;
      }
      h.engine.DataAvailable();
    }
    const bool ok = h.engine.EndOfData() == S_OK;
    h.engine.EndScan();
    // Every row came through the chain (a short page would be padded with white).
    return ok && discard.bandBytes == rowBytes * kLines;
  }
};

void RunEngine(benchmark::State& state, bool direct) {
  platform::testing::TempMachine machine;
  EngineRun run;
  if (!run.Page(direct)) {  // the first page builds the tables and analyses exposure
    state.SkipWithError("page failed");
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) {
    const double start = CpuSeconds();
    const bool ok = run.Page(direct);
    state.SetIterationTime(CpuSeconds() - start);
    if (!ok) state.SkipWithError("page failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PageBitmap().size()));
}

void BM_EngineScan(benchmark::State& state) { RunEngine(state, false); }
void BM_EngineDirectPull(benchmark::State& state) { RunEngine(state, true); }

const std::string kPeerWork = "-unsharp 1x0.5 -level 3.9%,100% -color-matrix '1.2 -0.1 -0.1 -0.1 1.2 -0.1 -0.1 -0.1 1.2' -gamma 2.2";

void BM_Convert_ReadWrite(benchmark::State& state) { RunConvert(state, ""); }
void BM_Convert_Chain(benchmark::State& state) { RunConvert(state, kPeerWork); }

}  // namespace

#define QX_CHAIN_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)
QX_CHAIN_BENCH(BM_PlainCopy)->MinTime(0.5);
QX_CHAIN_BENCH(BM_DefaultChain)->MinTime(0.5);
QX_CHAIN_BENCH(BM_EngineScan)->MinTime(0.5);
QX_CHAIN_BENCH(BM_EngineDirectPull)->MinTime(0.5);
QX_CHAIN_BENCH(BM_Convert_ReadWrite)->Iterations(1);
QX_CHAIN_BENCH(BM_Convert_Chain)->Iterations(1);

int main(int argc, char** argv) {
  bool ok = false;
  std::map<std::string, double> m = RunBenchmarks(argc, argv, ok);
  if (!ok) return 1;
  const double copy = m["BM_PlainCopy"], chain = m["BM_DefaultChain"];
  const double floor = m["BM_Convert_ReadWrite"], peer = m["BM_Convert_Chain"];
  const double engine = m["BM_EngineScan"], direct = m["BM_EngineDirectPull"];
  if (engine > 0 && direct > 0)
    std::printf("\nEngine: scan through the front end's calls %.1f ms, same nodes pulled directly %.1f ms (%.2f x)\n",
                engine, direct, engine / direct);
  if (engine > 0 && peer > 0) std::printf("ImageMagick / engine scan: %.2f x\n", peer / engine);
  if (copy <= 0 || chain <= 0 || floor <= 0 || peer <= 0) return 0;  // a filter left some out
  std::printf("\nMedian CPU time a page: copy %.1f ms, default chain %.1f ms (%.1f x the copy)\n", copy, chain,
              chain / copy);
  std::printf("ImageMagick: read+write %.1f ms, with the work %.1f ms, work alone %.1f ms\n", floor, peer, peer - floor);
  std::printf("ImageMagick / chain: %.2f x whole run, %.2f x work alone (ImageMagick less its read+write)\n", peer / chain,
              (peer - floor) / chain);
  return 0;
}
