// Shared by the engine's benchmarks: an A4 300 dpi page in the 48-bit working format, a source
// node that serves it band by band, CPU-time measurement of one page through a chain, and
// ImageMagick (convert, 16-bit, one thread) run on the same page as the peer.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "CLineBand.h"
#include "CTransformNode.h"

namespace qxbench {

constexpr int32_t kWidth = 2480;
constexpr int32_t kLines = 3508;
constexpr int32_t kBand = 64;
constexpr size_t kPageBytes = static_cast<size_t>(kWidth) * kLines * 6;

// 16-bit RGB samples: smooth gradients with a little noise, as a scan looks to a filter.
inline const std::vector<uint16_t>& Page() {
  static const std::vector<uint16_t> page = [] {
    std::vector<uint16_t> v(static_cast<size_t>(kWidth) * kLines * 3);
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
class PageSource : public CTransformNode {
 public:
  explicit PageSource(AttributeBus* bus = nullptr, uint32_t code = 9) : CTransformNode(bus) {
    outputFormat.SetFormat(code);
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
    count = std::min(count, outputFormat.lines - m_next);
    std::memcpy(band->data, reinterpret_cast<const uint8_t*>(Page().data()) + m_next * bpl, count * bpl);
    m_next += count;
    return kStatusOk;
  }

 private:
  int32_t m_next = 0;
};

inline double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

inline double ChildCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// Pulls the page through `last` in bands of kBand lines, as the pump of a scan does: one page
// first (curves and tables are built then, as on a scan's first page), then each iteration is one
// page, timed as this process's CPU time. The pump's band lives across pages. Returns the mean
// seconds a page.
inline double RunPages(benchmark::State& state, CTransformNode& last) {
  CLineBand band(nullptr);
  auto page = [&] {
    last.Open();
    band.format = last.GetOutputFormat();
    band.Resize(kBand);
    int32_t total = 0;
    for (;;) {
      int32_t n = kBand;
      if (last.ReadLines(n, &band) != kStatusOk || n <= 0) break;
      total += n;
      benchmark::DoNotOptimize(band.data);
    }
    last.Close();
    return total == last.GetOutputFormat()->lines;
  };
  if (!page()) {
    state.SkipWithError("short page");
    for (auto _ : state) {
    }
    return 0;
  }
  double spent = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    const bool whole = page();
    const double t = CpuSeconds() - start;
    spent += t;
    state.SetIterationTime(t);
    if (!whole) state.SkipWithError("short page");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
  return state.iterations() ? spent / static_cast<double>(state.iterations()) : 0;
}

// A plain copy of the page in bands: the floor under every chain.
inline double RunPlainCopy(benchmark::State& state) {
  PageSource source;
  return RunPages(state, source);
}

// ImageMagick on the same page as raw 16-bit RGB, one thread; the time is the child's CPU time.
// An empty `operation` only reads and writes the page (ImageMagick's floor). Returns the mean
// seconds a page.
inline double RunConvert(benchmark::State& state, const std::string& operation) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qxenginebench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path in = dir / "page.rgb";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(Page().data()), static_cast<std::streamsize>(kPageBytes));
  const std::string command = "MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(kWidth) + "x" + std::to_string(kLines) +
                              " -depth 16 -endian LSB 'rgb:" + in.string() + "' " + operation + " -depth 16 'rgb:" +
                              (dir / "out.rgb").string() + "'";
  double spent = 0;
  for (auto _ : state) {
    const double start = ChildCpuSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
    const double t = ChildCpuSeconds() - start;
    spent += t;
    state.SetIterationTime(t);
  }
  std::filesystem::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPageBytes));
  return state.iterations() ? spent / static_cast<double>(state.iterations()) : 0;
}

// Runs the registered benchmarks with the console report; their medians (ms) by function name, or
// none when the arguments are not understood (`ok` false then).
inline std::map<std::string, double> RunBenchmarks(int argc, char** argv, bool& ok) {
  TimeKeeper reporter(KeptRuns::kMedian, KeptClock::kReal);
  ok = RunBenchmarks(argc, argv, reporter);
  return reporter.Times();
}

}  // namespace qxbench
