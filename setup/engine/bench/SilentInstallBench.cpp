// Benchmarks of the installation's own work: setup.exe /S with the media on a fresh machine
// (beside copying the media's files with CopyFileW alone, and against its 2 s budget), and the
// copy step of a tree of 500 files through the copy records (beside CopyFileW of the same files
// in the same run), with the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "CCopyFile.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupMedia.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 10, kFilesPerFolder = 50, kFileBytes = 8192;
constexpr double kInstallBudgetMs = 2000;

// A fresh machine with the media and the peers in C:\Media.
std::unique_ptr<platform::testing::TempMachine> FreshMachine() {
  auto machine = std::make_unique<platform::testing::TempMachine>();
  setuptest::CopyMediaTo(**machine, "Media");
  setuptest::InstallHelperPeers("C:\\Media");
  setuptest::InstallProgramPeer("C:\\Media\\Apps\\Toolbox\\tbsetup.exe");
  setuptest::InstallProgramPeer("C:\\Media\\data\\Vortasse.exe");
  return machine;
}

// setup.exe /S from its start to its end, on a fresh machine each time.
void BM_SilentInstall(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = FreshMachine();
    state.ResumeTiming();
    {
      CLog log;
      BindLog(&log);
      auto app = std::make_unique<CSetupApp>();
      BindSetupApp(app.get());
      app->InitInstance("/S");
      app->ExitInstance();
      BindSetupApp(nullptr);
      app.reset();
      BindLog(nullptr);
    }
    state.PauseTiming();
    SetRegistryOwner(nullptr);
    if (!fs::exists(setuptest::HostPath(**machine, "C:\\Program Files\\Velmora\\ZX-410\\Manual\\zx410.pdf"))) {
      state.SkipWithError("the installation did not copy its files");
    }
    machine.reset();
    state.ResumeTiming();
  }
}

// The files the media holds, copied one by one with CopyFileW into a fresh folder.
void BM_CopyMediaFiles(benchmark::State& state) {
  auto machine = FreshMachine();
  std::vector<std::pair<std::u16string, std::u16string>> files;
  std::vector<std::u16string> folders;
  fs::path root = setuptest::HostPath(**machine, "C:\\Media");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    for (char& c : relative) c = c == '/' ? '\\' : c;
    std::u16string from = platform::Utf8ToUtf16("C:\\Media\\" + relative);
    std::u16string to = platform::Utf8ToUtf16("C:\\Copy\\" + relative);
    if (entry.is_directory()) folders.push_back(to);
    else files.emplace_back(from, to);
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(setuptest::HostPath(**machine, "C:\\Copy"));
    state.ResumeTiming();
    CreateDirectoryW(u"C:\\Copy", nullptr);
    for (const std::u16string& folder : folders) CreateDirectoryW(folder.c_str(), nullptr);
    for (const auto& [from, to] : files) {
      if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) state.SkipWithError("CopyFileW failed");
    }
  }
}

// A machine with the installation environment and a tree of 500 files in C:\Tree.
class CopyBench {
 public:
  static CopyBench& Get() {
    static CopyBench bench;
    return bench;
  }
  platform::Machine& Machine() { return **m_machine; }
  std::vector<std::pair<std::u16string, std::u16string>> m_files;  // source, destination
  std::vector<std::u16string> m_folders;                            // destination folders
  std::string m_records;     // the copy records' key (the copies recorded for removal)
  std::string m_unrecorded;  // the same without the removal records

 private:
  CopyBench() : m_machine(FreshMachine()) {
    BindLog(&m_log);
    BindInstallEnv(&m_env);
    m_env.Init();
    std::string block(kFileBytes, 'x');
    m_folders.push_back(u"C:\\Out");
    for (int f = 0; f < kFolders; ++f) {
      std::string folder = "Sub" + std::to_string(f);
      m_folders.push_back(platform::Utf8ToUtf16("C:\\Out\\" + folder));
      for (int n = 0; n < kFilesPerFolder; ++n) {
        std::string name = folder + "\\file" + std::to_string(n) + ".bin";
        setuptest::WriteFile(setuptest::HostPath(Machine(), "C:\\Tree\\" + name), block);
        m_files.emplace_back(platform::Utf8ToUtf16("C:\\Tree\\" + name), platform::Utf8ToUtf16("C:\\Out\\" + name));
      }
    }
    // The same tree as a record for removal (each copy written into the history) and without.
    for (DWORD remove : {1, 0}) {
      std::string& key = remove ? m_records : m_unrecorded;
      key = std::string(GetInstallingKeyPath()) + (remove ? "\\CopyFiles" : "\\CopyFilesKept");
      std::string record = key + "\\TREE";
      CRegistry::SetValue(record.c_str(), "Description", "Tree");
      CRegistry::SetValue(record.c_str(), "Src", "C:\\Tree");
      CRegistry::SetValue(record.c_str(), "Dest", "C:\\Out");
      CRegistry::SetValue(record.c_str(), "CopySubDir", DWORD(1));
      CRegistry::SetValue(record.c_str(), "Delete", remove);
    }
  }
  std::unique_ptr<platform::testing::TempMachine> m_machine;
  CLog m_log;
  CInstallEnv m_env;
};

void ClearOutput(CopyBench& bench) {
  fs::remove_all(setuptest::HostPath(bench.Machine(), "C:\\Out"));
  CRegistry::DeleteKey(GetRegRootInfo().m_cstrInstallingHistory.c_str());
}

// The copy step: the copy records read, every file copied and (argument 1) recorded in the
// history for removal.
void BM_CopyStep(benchmark::State& state) {
  CopyBench& bench = CopyBench::Get();
  const std::string& key = state.range(0) ? bench.m_records : bench.m_unrecorded;
  for (auto _ : state) {
    state.PauseTiming();
    ClearOutput(bench);
    state.ResumeTiming();
    CCopyFile copy;
    if (!copy.CopyAll(key.c_str()) || copy.GetCount() != kFolders * kFilesPerFolder) {
      state.SkipWithError("the copy step did not copy the tree");
    }
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

// The same files with CopyFileW alone (the folders made first).
void BM_CopyFileW(benchmark::State& state) {
  CopyBench& bench = CopyBench::Get();
  for (auto _ : state) {
    state.PauseTiming();
    ClearOutput(bench);
    state.ResumeTiming();
    for (const std::u16string& folder : bench.m_folders) CreateDirectoryW(folder.c_str(), nullptr);
    for (const auto& [from, to] : bench.m_files) {
      if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) state.SkipWithError("CopyFileW failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}

BENCHMARK(BM_SilentInstall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyMediaFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyStep)->Arg(1)->Arg(0)->ArgName("recorded")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFileW)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each benchmark's time (ms).
  qxbench::TimeKeeper t(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kReal);
  if (!qxbench::RunBenchmarks(argc, argv, t)) return 1;
  std::printf("\n");
  double install = t.Time("BM_SilentInstall");
  if (double ratio = qxbench::Ratio(install, t.Time("BM_CopyMediaFiles"))) {
    std::printf("setup.exe /S on a fresh machine: %.0f ms (%.2f x the 2 s budget), %.1f x copying the media's files "
                "with CopyFileW\n",
                install, install / kInstallBudgetMs, ratio);
  }
  double plain = t.Time("BM_CopyFileW");
  for (const char* args : {"recorded:1", "recorded:0"}) {
    double step = t.Time("BM_CopyStep", args);
    if (step <= 0 || plain <= 0) continue;
    std::printf("copy step of %d files%s: %.1f ms, %.2f x CopyFileW of the same files (%.1f ms; at most 3 x wanted)\n",
                kFolders * kFilesPerFolder, args[9] == '1' ? " recorded for removal" : " without removal records",
                step, step / plain, plain);
  }
  return 0;
}
