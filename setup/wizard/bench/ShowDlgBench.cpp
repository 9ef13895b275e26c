// ShowDlg of the wizard's precreated pages of the media (skins with shapes, labels, buttons, lists
// and the destination object) beside ShowDlg of pages of the same size without objects. Prints
// the ratio of their median CPU times at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "CAPIFunction.h"
#include "CDestDirCtrl.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "CNetPrinterMgr.h"
#include "CWizardFrame.h"
#include "SetupSystem.h"
#include "platform/Modules.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr int kEmptyPages = 5;
// The device connection, licence, type choice and test pages, opened by name as commands do.
const char* const kDevicePages[] = {"DEVICE_CONNECT.USB", "LICENSE.AGREEMENT", "SELECT_TYPE.ROAD", "TEST_PAGE.PRINT"};

// The wizard started on the media with its five precreated pages and five empty ones.
class Wizard {
 public:
  Wizard() {
    const char* source = std::getenv("QX_SOURCE_DIR");
    std::filesystem::path media = std::filesystem::path(source ? source : ".") / "testing" / "media";
    std::filesystem::path target = m_machine->DriveRoot('C') / "Media";
    std::filesystem::copy(media, target, std::filesystem::copy_options::recursive);
    platform::SetApplicationPath(u"C:\\Media\\setup.exe");
    std::string empty;
    for (int i = 0; i < kEmptyPages; ++i) {
      empty += "\r\n[NORMAL.EMPTY" + std::to_string(i) + "]\r\nCAPTION = Empty\r\nDLG_RECT = 0, 0, 520, 380\r\n";
    }
    for (const char* name : {"plinth.plq", "plinth_gr.plq"}) {
      std::FILE* f = std::fopen((target / "data" / name).string().c_str(), "ab");
      std::fputs(empty.c_str(), f);
      std::fclose(f);
    }
    platform::testing::UseTestClock();
    SetSleepScale(0);
    BindLog(&m_log);
    m_functions.LoadFunctions();
    BindAPIFunction(&m_functions);
    BindSetupApp(&m_setup);
    CDestDirCtrl::Install();
    m_app = std::make_unique<CSetupWinApp>(m_setup, "");
    m_started = m_app->InitInstance() != FALSE;
    for (int i = 0; m_started && i < kEmptyPages; ++i) {
      m_empty.push_back(Frame()->AddDialogSection(("NORMAL.EMPTY" + std::to_string(i)).c_str()));
    }
    // The network and printer-name pages, with the results of an earlier search to show again.
    if (CNetPrinterMgr* manager = m_setup.m_pNetPrinterMgr) {
      manager->m_bMatchedFound = 1;
      manager->m_IPSetList.assign(1, NET_PRINTER_ITEM{});
      ClearNetPrinterItem(&manager->m_IPSetList[0]);
    }
    for (const char* section :
         {"SELECT_NET_PRINTER1.NET", "SET_IP.NET", "ADD_TCPIP_PORT.NET", "SET_PRINTER.NET", "SET_PRINTER1.NET"}) {
      if (m_started) m_network.push_back(Frame()->AddDialogSection(section));
    }
    for (const char* section : kDevicePages) {
      if (m_started) m_device.push_back(Frame()->AddDialogSection(section));
    }
  }
  ~Wizard() {
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    BindSetupApp(nullptr);
    BindAPIFunction(nullptr);
    BindLog(nullptr);
  }
  CWizardFrame* Frame() { return m_app->GetWizard(); }
  bool m_started = false;
  std::vector<int> m_empty;
  std::vector<int> m_network;
  std::vector<int> m_device;

 private:
  platform::testing::TempMachine m_machine;
  CLog m_log;
  CAPIFunction m_functions;
  CSetupApp m_setup;
  std::unique_ptr<CSetupWinApp> m_app;
};

// Made at the first benchmark and ended by main before the program's exit.
std::unique_ptr<Wizard> g_wizard;

Wizard& TheWizard() {
  if (!g_wizard) g_wizard = std::make_unique<Wizard>();
  return *g_wizard;
}

// The next page each time, as Next does.
void BM_ShowSkinnedPage(benchmark::State& state) {
  Wizard& wizard = TheWizard();
  if (!wizard.m_started) return state.SkipWithError("the wizard did not start");
  int page = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wizard.Frame()->ShowDlg(page, ""));
    page = (page + 1) % 5;
  }
}

void BM_ShowEmptyPage(benchmark::State& state) {
  Wizard& wizard = TheWizard();
  if (!wizard.m_started) return state.SkipWithError("the wizard did not start");
  size_t page = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wizard.Frame()->ShowDlg(wizard.m_empty[page], ""));
    page = (page + 1) % wizard.m_empty.size();
  }
}

void BM_ShowDevicePage(benchmark::State& state) {
  Wizard& wizard = TheWizard();
  if (!wizard.m_started) return state.SkipWithError("the wizard did not start");
  size_t page = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wizard.Frame()->ShowDlg(wizard.m_device[page], ""));
    page = (page + 1) % wizard.m_device.size();
  }
}

void BM_ShowNetworkPage(benchmark::State& state) {
  Wizard& wizard = TheWizard();
  if (!wizard.m_started) return state.SkipWithError("the wizard did not start");
  size_t page = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wizard.Frame()->ShowDlg(wizard.m_network[page], ""));
    page = (page + 1) % wizard.m_network.size();
  }
}

// CPU time, medians of five repetitions: the machine is shared.
BENCHMARK(BM_ShowDevicePage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShowSkinnedPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShowEmptyPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShowNetworkPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qxbench::TimeKeeper reporter(qxbench::KeptRuns::kMedian, qxbench::KeptClock::kCpu);
  if (!qxbench::RunBenchmarks(argc, argv, reporter)) return 1;
  double empty = reporter.Time("BM_ShowEmptyPage");
  if (double ratio = qxbench::Ratio(reporter.Time("BM_ShowSkinnedPage"), empty)) {
    std::printf("ShowDlg of a precreated page / of a page without objects: %.2f (target at most 3.00)\n", ratio);
  }
  if (double ratio = qxbench::Ratio(reporter.Time("BM_ShowNetworkPage"), empty)) {
    std::printf("ShowDlg of a network or printer-name page / of a page without objects: %.2f\n", ratio);
  }
  if (double ratio = qxbench::Ratio(reporter.Time("BM_ShowDevicePage"), empty)) {
    std::printf("ShowDlg of a device, licence, type choice or test page / of a page without objects: %.2f\n", ratio);
  }
  std::fflush(stdout);
  g_wizard.reset();
  return 0;
}
