// Benchmarks of reading the installer's text files, next to reading their bytes alone: an INF file
// opened through SetupOpenInfFileW and a text profile loaded by CProfile, each on files of many
// sections and of one long section, at two sizes, so that the summary shows the cost per byte and
// how it grows with the file.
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

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t count : {16000, 32000}) b->Args({kSections, count});
  for (int64_t count : {10000, 20000}) b->Args({kLines, count});
  b->ArgNames({"shape", "count"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadBytes)->Apply(Sizes);
BENCHMARK(BM_OpenInf)->Apply(Sizes);
BENCHMARK(BM_LoadProfile)->Apply(Sizes);

std::string Args(int64_t shape, int64_t count) {
  return "shape:" + std::to_string(shape) + "/count:" + std::to_string(count);
}

}  // namespace

int main(int argc, char** argv) {
  // Each run's time (ms) by reader, shape and count.
  qxbench::TimeKeeper t(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, t)) return 1;
  struct Case {
    int64_t shape, small, large;
  };
  std::printf("\nReading against the bytes alone (x the read), and the larger file against the smaller (x):\n");
  for (const Case& c : {Case{kSections, 16000, 32000}, Case{kLines, 10000, 20000}}) {
    for (const char* reader : {"BM_OpenInf", "BM_LoadProfile"}) {
      double readSmall = t.Time("BM_ReadBytes", Args(c.shape, c.small));
      double readLarge = t.Time("BM_ReadBytes", Args(c.shape, c.large));
      double small = t.Time(reader, Args(c.shape, c.small)), large = t.Time(reader, Args(c.shape, c.large));
      if (readSmall <= 0 || readLarge <= 0 || small <= 0 || large <= 0) continue;  // a filter left some out
      std::printf("  %-15s %-8s %6lld: %8.1f x the read; %6lld: %8.1f x the read; growth %.2f x for 2 x the file\n",
                  reader + 3, ShapeName(c.shape), static_cast<long long>(c.small), small / readSmall,
                  static_cast<long long>(c.large), large / readLarge, large / small);
    }
  }
  return 0;
}
