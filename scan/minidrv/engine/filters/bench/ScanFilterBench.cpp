// An A4 300 dpi page in the 48-bit working format through each spatial filter and the rotate node
// alone, in bands of 64 lines, next to a plain copy of the page and ImageMagick (convert, 16-bit,
// one thread) doing the nearest equivalent work on the same page. Every time is the CPU time of
// the work (ImageMagick's is its child process's), so a loaded machine changes the figures less.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "AttributeIds.h"
#include "BenchPage.h"
#include "CDestreakFilter.h"
#include "CRotateNode.h"
#include "LineAreaFilters.h"
#include "SharpenFilters.h"
#include "SmoothFilters.h"
#include "platform/testing/TempMachine.h"

namespace {

using namespace qxbench;

// Settings that switch every filter on (the profile's defaults where it has them).
struct Settings : CAttributeClient {
  // Registers every id of kValues on the bus so that GetAttribute is asked for them.
  explicit Settings(AttributeBus* bus) : CAttributeClient(bus) {
    for (auto [id, v] : kValues) RegisterAttribute(this, id);
  }
  int64_t GetAttribute(int32_t id) override {
    // Linear search over kValues; an id not listed reads as 0.
    for (auto [i, v] : kValues)
      if (i == id) return v;
    return 0;
  }
  static constexpr std::pair<int32_t, int64_t> kValues[] = {
      {DV_ATTR_SHARP_SMOOTH_2, 40},          {DV_ATTR_DATA_TYPE, 2},
      {DV_ATTR_SHARP_SMOOTH_6, 8},           {DV_ATTR_SHARP_SMOOTH2_13, 65536},
      {DV_ATTR_SHARP_SMOOTH2_12, 5 * 65536}, {DV_ATTR_SOURCE_READY, 1},
      {DV_ATTR_DESTREAK_REFLECTIVE, 1},      {DV_ATTR_AREA_STRENGTH_RED, 40},
      {DV_ATTR_AREA_STRENGTH_GREEN, 40},     {DV_ATTR_AREA_STRENGTH_BLUE, 40}};
};

using Maker = std::function<std::unique_ptr<CTransformNode>(AttributeBus*)>;

// Locals are destroyed in reverse order, so the node goes before prefilter, settings and bus, and
// its destructor can still unregister from the bus. Each run has its own temporary machine.
void RunNode(benchmark::State& state, const Maker& make) {
  platform::testing::TempMachine machine;
  AttributeBus bus;
  Settings settings(&bus);
  CPreFilterNode prefilter(&bus);
  std::unique_ptr<CTransformNode> node = make(&bus);
  PageSource source;
  // With no node, the page source itself is run, which gives the plain copy baseline.
  if (node) node->SetSource(&source);
  RunPages(state, node ? *node : source);
}

template <typename T>
Maker Make(std::function<void(T&)> setup = {}) {
  // The optional setup runs right after construction, before RunNode gives the node its source.
  return [setup](AttributeBus* bus) {
    auto node = std::make_unique<T>(bus);
    if (setup) setup(*node);
    return std::unique_ptr<CTransformNode>(std::move(node));
  };
}

// A null node makes RunPages read the page source alone.
void BM_PlainCopy(benchmark::State& state) { RunNode(state, [](AttributeBus*) { return nullptr; }); }
void BM_Sharpen(benchmark::State& state) {
  RunNode(state, Make<CSharpenFilter>([](auto& n) { n.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2); }));
}
void BM_SharpenSmooth(benchmark::State& state) {
  RunNode(state, Make<CSharpenSmoothFilter>([](auto& n) { n.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2); }));
}
void BM_NoiseCoring(benchmark::State& state) { RunNode(state, Make<CNoiseCoringFilter>()); }
void BM_Smooth(benchmark::State& state) { RunNode(state, Make<CSmoothFilter>()); }
// enabled is set directly; without it OnOpen leaves the blur window off.
void BM_Blur(benchmark::State& state) { RunNode(state, Make<CBlurFilter>([](auto& n) { n.enabled = true; })); }
void BM_Destreak(benchmark::State& state) { RunNode(state, Make<CDestreakFilter>()); }
void BM_LineSharpen(benchmark::State& state) { RunNode(state, Make<CLineSharpenFilter>([](auto& n) { n.mode = 1; })); }
void BM_Area(benchmark::State& state) { RunNode(state, Make<CAreaFilter>()); }
void BM_Rotate90(benchmark::State& state) {
  RunNode(state, Make<CRotateNode>([](auto& n) { n.SetAttribute(DV_ATTR_ROTATION, 90); }));
}
void BM_Rotate180(benchmark::State& state) {
  RunNode(state, Make<CRotateNode>([](auto& n) { n.SetAttribute(DV_ATTR_ROTATION, 180); }));
}

// No operation: ImageMagick's counterpart of BM_PlainCopy.
void BM_Convert_Copy(benchmark::State& state) { RunConvert(state, ""); }
void BM_Convert_Unsharp(benchmark::State& state) { RunConvert(state, "-unsharp 1x0.5"); }
void BM_Convert_Blur(benchmark::State& state) { RunConvert(state, "-blur 1x0.5"); }
void BM_Convert_Rotate90(benchmark::State& state) { RunConvert(state, "-rotate 90"); }
void BM_Convert_Rotate180(benchmark::State& state) { RunConvert(state, "-rotate 180"); }

}  // namespace

// UseManualTime makes the reported time the one each iteration sets itself rather than wall time;
// figures are shown in milliseconds.
#define QX_FILTER_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)
// Each node runs until at least one second of measured time is gathered.
QX_FILTER_BENCH(BM_PlainCopy)->MinTime(1.0);
QX_FILTER_BENCH(BM_Sharpen)->MinTime(1.0);
QX_FILTER_BENCH(BM_SharpenSmooth)->MinTime(1.0);
QX_FILTER_BENCH(BM_NoiseCoring)->MinTime(1.0);
QX_FILTER_BENCH(BM_Smooth)->MinTime(1.0);
QX_FILTER_BENCH(BM_Blur)->MinTime(1.0);
QX_FILTER_BENCH(BM_Destreak)->MinTime(1.0);
QX_FILTER_BENCH(BM_LineSharpen)->MinTime(1.0);
QX_FILTER_BENCH(BM_Area)->MinTime(1.0);
QX_FILTER_BENCH(BM_Rotate90)->MinTime(1.0);
QX_FILTER_BENCH(BM_Rotate180)->MinTime(1.0);
// The ImageMagick runs are fixed at three iterations each.
QX_FILTER_BENCH(BM_Convert_Copy)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Unsharp)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Blur)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Rotate90)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Rotate180)->Iterations(3);

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
