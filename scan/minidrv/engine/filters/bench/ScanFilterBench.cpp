// An A4 300 dpi page in the 48-bit working format through each spatial filter and the rotate node
// alone, in bands of 64 lines, next to a plain copy of the page and ImageMagick (convert, 16-bit,
// one thread) doing the nearest equivalent work on the same page. Every time is the CPU time of
// the work (ImageMagick's is its child process's), so a loaded machine changes the figures less.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CDestreakFilter.h"
#include "CRotateNode.h"
#include "LineAreaFilters.h"
#include "SharpenFilters.h"
#include "SmoothFilters.h"
#include "platform/testing/TempMachine.h"

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kLines = 3508;
constexpr int32_t kBand = 64;

const std::vector<uint16_t>& Page() {
  static const std::vector<uint16_t> page = [] {
    std::vector<uint16_t> v(static_cast<size_t>(kWidth) * kLines * 3);
    // Smooth gradients with a little noise, as a scan looks to a filter.
    for (int32_t y = 0; y < kLines; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t k = 0; k < 3; ++k) {
          const uint32_t noise = (static_cast<uint32_t>(y * 7919 + x * 104729 + k) * 2654435761u) >> 24;
          v[(static_cast<size_t>(y) * kWidth + x) * 3 + k] = static_cast<uint16_t>((x * 20 + y * 9 + k * 5000 + noise * 8) & 0xFFFF);
        }
    return v;
  }();
  return page;
}

// Serves the page from memory a band at a time (one copy, like a source that has its lines).
class MemorySource : public CTransformNode {
 public:
  MemorySource() : CTransformNode(nullptr) {
    outputFormat.SetFormat(9);
    outputFormat.SetLayout(2);
    outputFormat.SetWidth(kWidth);
    outputFormat.SetLines(kLines);
    outputFormat.xResolution = outputFormat.yResolution = 300;
  }
  PipelineStatus OnOpen() override {
    m_next = 0;
    return kStatusOk;
  }
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    const size_t bpl = static_cast<size_t>(outputFormat.bytesPerLine);
    count = std::min(count, kLines - m_next);
    std::memcpy(band->data, reinterpret_cast<const uint8_t*>(Page().data()) + m_next * bpl, count * bpl);
    m_next += count;
    return kStatusOk;
  }

 private:
  int32_t m_next = 0;
};

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

double ChildCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// Settings that switch every filter on (the profile's defaults where it has them).
struct Settings : CAttributeClient {
  explicit Settings(AttributeBus* bus) : CAttributeClient(bus) {
    for (auto [id, v] : kValues) RegisterAttribute(this, id);
  }
  int64_t GetAttribute(int32_t id) override {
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

void RunNode(benchmark::State& state, const Maker& make) {
  platform::testing::TempMachine machine;
  AttributeBus bus;
  Settings settings(&bus);
  CPreFilterNode prefilter(&bus);
  std::unique_ptr<CTransformNode> node = make(&bus);
  MemorySource source;
  if (node) node->SetSource(&source);
  CTransformNode& last = node ? *node : source;
  for (auto _ : state) {
    const double start = CpuSeconds();
    last.Open();
    CLineBand band(last.GetOutputFormat());
    band.Resize(kBand);
    int32_t total = 0;
    for (;;) {
      int32_t n = kBand;
      if (last.ReadLines(n, &band) != kStatusOk || n == 0) break;
      total += n;
      benchmark::DoNotOptimize(band.data);
    }
    last.Close();
    state.SetIterationTime(CpuSeconds() - start);
    if (total != last.GetOutputFormat()->lines) state.SkipWithError("short page");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size() * 2));
}

template <typename T>
Maker Make(std::function<void(T&)> setup = {}) {
  return [setup](AttributeBus* bus) {
    auto node = std::make_unique<T>(bus);
    if (setup) setup(*node);
    return std::unique_ptr<CTransformNode>(std::move(node));
  };
}

void BM_PlainCopy(benchmark::State& state) { RunNode(state, [](AttributeBus*) { return nullptr; }); }
void BM_Sharpen(benchmark::State& state) {
  RunNode(state, Make<CSharpenFilter>([](auto& n) { n.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2); }));
}
void BM_SharpenSmooth(benchmark::State& state) {
  RunNode(state, Make<CSharpenSmoothFilter>([](auto& n) { n.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 2); }));
}
void BM_NoiseCoring(benchmark::State& state) { RunNode(state, Make<CNoiseCoringFilter>()); }
void BM_Smooth(benchmark::State& state) { RunNode(state, Make<CSmoothFilter>()); }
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

// ImageMagick on the same page as raw 16-bit RGB, one thread; the time is the child's CPU time.
void RunConvert(benchmark::State& state, const std::string& operation) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qxfilterbench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path in = dir / "page.rgb";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(Page().data()), static_cast<std::streamsize>(Page().size() * 2));
  const std::string command = "MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(kWidth) + "x" + std::to_string(kLines) +
                              " -depth 16 -endian LSB 'rgb:" + in.string() + "' " + operation + " -depth 16 'rgb:" +
                              (dir / "out.rgb").string() + "'";
  for (auto _ : state) {
    const double start = ChildCpuSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
    state.SetIterationTime(ChildCpuSeconds() - start);
  }
  std::filesystem::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size() * 2));
}
void BM_Convert_Copy(benchmark::State& state) { RunConvert(state, ""); }
void BM_Convert_Unsharp(benchmark::State& state) { RunConvert(state, "-unsharp 1x0.5"); }
void BM_Convert_Blur(benchmark::State& state) { RunConvert(state, "-blur 1x0.5"); }
void BM_Convert_Rotate90(benchmark::State& state) { RunConvert(state, "-rotate 90"); }
void BM_Convert_Rotate180(benchmark::State& state) { RunConvert(state, "-rotate 180"); }

}  // namespace

#define QX_FILTER_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)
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
QX_FILTER_BENCH(BM_Convert_Copy)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Unsharp)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Blur)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Rotate90)->Iterations(3);
QX_FILTER_BENCH(BM_Convert_Rotate180)->Iterations(3);

BENCHMARK_MAIN();
