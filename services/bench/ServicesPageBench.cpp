// The Services page opened in a sheet of a hand-made host (ServicesInit, the page's WM_INITDIALOG,
// its first paint, ServicesDeInit), against the same one-page sheet with devtools' template 206 and
// an empty dialog procedure, in the same run. The counter x_peer is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DevToolsPrinter.h"
#include "ServicesHost.h"
#include "SheetDriving.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  std::unique_ptr<devtoolstest::HandMadeHost> host;
};

Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    qxtest::DevToolsPrinterSetup setup;
    if (!qxtest::InstallDevToolsPrinter(devtoolstest::kPrinter, setup, &b->printer, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    b->host = std::make_unique<devtoolstest::HandMadeHost>(b->printer);
    if (!b->host->Ok()) std::abort();
    return b;
  }();
  return *bench;
}

// Shows the sheet until its first paint, then closes it.
void OpenAndClose(const PROPSHEETPAGEW& page) {
  devtoolstest::RunSheet(page, [](HWND sheet) {
    HWND current = PropSheet_GetCurrentPageHwnd(sheet);
    UpdateWindow(sheet);
    if (current) UpdateWindow(current);
    qxtest::Press(sheet, IDCANCEL);
  });
}

INT_PTR CALLBACK EmptyProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The page of devtools with its services.
void OpenServicesPage(devtoolstest::HandMadeHost& host) {
  PROPSHEETPAGEW page{};
  LPCWSTR dialog = nullptr;
  if (!host.Init(&page, &dialog)) std::abort();
  OpenAndClose(page);
  host.Calls().deInit(page.lParam);
}

// The same template in the same sheet with nothing behind it.
void OpenEmptyPage(devtoolstest::HandMadeHost& host) {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof(page);
  page.dwFlags = PSP_DLGINDIRECT;
  page.hInstance = host.Module().m_servicesModule;
  page.pResource = host.Module().LoadDialogTemplate(206);
  page.pfnDlgProc = &EmptyProc;
  OpenAndClose(page);
}

// Each round opens the services page and, untimed for the benchmark but timed for the ratio, the
// empty page: both see the same machine state and load.
void BM_ServicesPageInSheet(benchmark::State& state) {
  Bench& b = Setup();
  OpenServicesPage(*b.host);
  OpenEmptyPage(*b.host);
  double mine = 0, peer = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    OpenServicesPage(*b.host);
    auto middle = std::chrono::steady_clock::now();
    state.PauseTiming();
    auto peerStart = std::chrono::steady_clock::now();
    OpenEmptyPage(*b.host);
    peer += std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStart).count();
    state.ResumeTiming();
    mine += std::chrono::duration<double>(middle - start).count();
  }
  state.counters["x_peer"] = peer > 0 ? mine / peer : 0;
}

void BM_EmptyPageInSheet(benchmark::State& state) {
  Bench& b = Setup();
  for (auto _ : state) OpenEmptyPage(*b.host);
}

BENCHMARK(BM_ServicesPageInSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPageInSheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
