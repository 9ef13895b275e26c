// Benchmarks of reading the installer's text files, next to reading their bytes alone: an INF file
// opened through SetupOpenInfFileW and a text profile loaded by CProfile, each on files of many
// sections and of one long section, at two sizes (the larger file twice the smaller), so that the
// summary shows the cost per byte and how it grows with the file. Each is timed in repetitions of
// the same run; the summary gives the median of the ratios, repetition by repetition, with their
// spread (a reader that grows with the file alone shows 2 x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "CProfile.h"
#include "platform/Files.h"
#include "platform/SetupApi.h"
#include "platform/testing/TempMachine.h"

namespace {

// The shapes of file: one line in each of many sections, or many lines in one section.
enum Shape : int64_t { kSections = 0, kLines = 1 };

const char* ShapeName(int64_t shape) { return shape == kSections ? "sections" : "lines"; }

// One machine for the whole run with the generated files on its drive C:.
class BenchFiles {
 public:
  static BenchFiles& Get() {
    static BenchFiles files;
    return files;
  }
  // The platform path of a file of `count` sections or lines, written on first use.
  std::string Path(int64_t shape, int64_t count) {
    std::string name = std::string(ShapeName(shape)) + "-" + std::to_string(count) + ".inf";
    std::filesystem::path host = m_machine->DriveRoot('C') / "bench" / name;
    if (!std::filesystem::exists(host)) {
      std::filesystem::create_directories(host.parent_path());
      std::ofstream(host, std::ios::binary) << Text(shape, count);
    }
    return "C:\\bench\\" + name;
  }

 private:
  // An INF file (and a text profile: both read the same syntax) with a [Version] header.
  static std::string Text(int64_t shape, int64_t count) {
    std::string text = "[Version]\r\nSignature = \"$Windows NT$\"\r\nClass = Printer\r\n";
    if (shape == kLines) text += "[Files]\r\n";
    for (int64_t i = 0; i < count; ++i) {
      std::string n = std::to_string(i);
      if (shape == kSections) text += "[Section" + n + "]\r\n";
      text += "Key" + n + " = value " + n + ", field\r\n";
    }
    return text;
  }

  platform::testing::TempMachine m_machine;
};

// The floor: the file's bytes read as both readers read them, through one handle.
void BM_ReadBytes(benchmark::State& state) {
  std::string path = BenchFiles::Get().Path(state.range(0), state.range(1));
  std::vector<char> bytes;
  for (auto _ : state) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD size = GetFileSize(file, nullptr), read = 0;
    bytes.resize(size);
    BOOL ok = file != INVALID_HANDLE_VALUE && ReadFile(file, bytes.data(), size, &read, nullptr);
    CloseHandle(file);
    if (!ok || read != size) state.SkipWithError("the file could not be read");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_OpenInf(benchmark::State& state) {
  std::string path = BenchFiles::Get().Path(state.range(0), state.range(1));
  for (auto _ : state) {
    HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
    if (inf == INVALID_HANDLE_VALUE) state.SkipWithError("the INF file was refused");
    SetupCloseInfFile(inf);
  }
}

void BM_LoadProfile(benchmark::State& state) {
  std::string path = BenchFiles::Get().Path(state.range(0), state.range(1));
  for (auto _ : state) {
    CProfile profile(path.c_str(), nullptr);
    if (!profile.IsLoaded()) state.SkipWithError("the profile was not read");
  }
}

constexpr int kRepetitions = 5;

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t count : {16000, 32000}) b->Args({kSections, count});
  for (int64_t count : {10000, 20000}) b->Args({kLines, count});
  b->ArgNames({"shape", "count"})->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
}

BENCHMARK(BM_ReadBytes)->Apply(Sizes);
BENCHMARK(BM_OpenInf)->Apply(Sizes);
BENCHMARK(BM_LoadProfile)->Apply(Sizes);

std::string Args(int64_t shape, int64_t count) {
  return "shape:" + std::to_string(shape) + "/count:" + std::to_string(count);
}

}  // namespace

int main(int argc, char** argv) {
  // Each repetition's time (ms) by reader, shape and count: CPU time of the reading thread (the
  // pages the system hands out count, other programs of a busy machine do not).
  qxbench::TimeKeeper t(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kCpu);
  if (!qxbench::RunBenchmarks(argc, argv, t)) return 1;
  struct Case {
    int64_t shape, small, large;
  };
  std::printf("\nReading against the bytes alone (x the read), and the larger file against the smaller (2 x the file;\n"
              "CPU time, medians of the ratios over the repetitions):\n");
  for (const Case& c : {Case{kSections, 16000, 32000}, Case{kLines, 10000, 20000}}) {
    const std::string small = Args(c.shape, c.small), large = Args(c.shape, c.large);
    for (const char* reader : {"BM_OpenInf", "BM_LoadProfile"}) {
      const std::string what = std::string(reader + 3) + " " + ShapeName(c.shape);
      qxbench::PrintRatio((what + " " + std::to_string(c.small) + ", x the read").c_str(),
                          qxbench::Spread(t, reader, "BM_ReadBytes", small, small));
      qxbench::PrintRatio((what + " " + std::to_string(c.large) + ", x the read").c_str(),
                          qxbench::Spread(t, reader, "BM_ReadBytes", large, large));
      qxbench::PrintRatio((what + " growth for 2 x the file").c_str(), qxbench::Spread(t, reader, reader, large, small));
    }
  }
  return 0;
}
