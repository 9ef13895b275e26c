// Both CommonUIProp calls of the document tree through the core driver host, against what the
// handler cannot do without: the DeviceCapabilitiesW calls of the sheet settings and the load of
// the helper XML, done alone in the same run. The counter x_peer is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CHelperXmlRules.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
};

Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Panel", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(const_cast<LPWSTR>(u"Panel"), &b->printer, &defaults);
    DWORD zero = 0;
    SetPrinterDataW(b->printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                    reinterpret_cast<LPBYTE>(&zero), 4);
    return b;
  }();
  return *bench;
}

// The capability lists of the sheet settings and the helper XML, as the handler gets them.
void PeerWork(const DEVMODEW* dm) {
  static const WORD caps[] = {DC_PAPERS, DC_PAPERSIZE, DC_BINS, DC_BINNAMES, DC_MEDIATYPES, DC_MEDIATYPENAMES};
  static const size_t unit[] = {2, 8, 2, 48, 4, 128};
  for (size_t i = 0; i < 6; ++i) {
    int count = DeviceCapabilitiesW(u"Panel", u"LPT1:", caps[i], nullptr, dm);
    std::vector<BYTE> out(static_cast<size_t>(count > 0 ? count : 0) * unit[i] + 2);
    benchmark::DoNotOptimize(DeviceCapabilitiesW(u"Panel", u"LPT1:", caps[i], reinterpret_cast<LPWSTR>(out.data()), dm));
  }
  CHelperXmlRules rules;
  benchmark::DoNotOptimize(rules.Load(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\qxinkjet.xml"));
}

// Seconds per round of the peer's work, measured alone.
double PeerSeconds(const DEVMODEW* dm) {
  const int rounds = 20;
  PeerWork(dm);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) PeerWork(dm);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_CommonUIPropDocumentTree(benchmark::State& state) {
  Bench& b = Setup();
  platform::testing::CoreDriverTree tree(b.printer, OEMCUIP_DOCPROP);
  double peer = PeerSeconds(tree.Param()->pPublicDM);
  auto start = std::chrono::steady_clock::now();
  int64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.CallCommonUIProp());
    ++n;
  }
  double mine = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
  state.counters["x_peer"] = peer > 0 ? mine / peer : 0;
}

// The same with 25 stored quick sets: the pool is loaded and checked at every call.
void BM_CommonUIPropDocumentTree25QuickSets(benchmark::State& state) {
  Bench& b = Setup();
  platform::testing::CoreDriverTree tree(b.printer, OEMCUIP_DOCPROP);
  // Before version 6 of the system the built-in quick sets are stored while the printer installs.
  DWORD flag = 1;
  SetPrinterDataW(b.printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&flag), 4);
  tree.CallCommonUIProp();
  flag = 0;
  SetPrinterDataW(b.printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&flag), 4);
  BYTE first[8192];
  DWORD type = 0, size = 0;
  if (GetPrinterDataExW(b.printer, u"QXPresetRoot\\PresetPoolData", u"PresetPool:0", &type, first, sizeof first,
                        &size) != ERROR_SUCCESS) {
    state.SkipWithError("no built-in quick set");
    return;
  }
  DWORD stored = 0, needed = 0;
  EnumPrinterDataExW(b.printer, u"QXPresetRoot\\PresetPoolData", nullptr, 0, &needed, &stored);
  std::vector<BYTE> all(needed);
  EnumPrinterDataExW(b.printer, u"QXPresetRoot\\PresetPoolData", all.data(), needed, &needed, &stored);
  for (DWORD i = stored; i < 25; ++i) {
    WCHAR value[40], name[82] = {};
    wsprintfW(value, u"PresetPool:%u", i);
    wsprintfW(name, u"Saved %u", i);
    std::memcpy(first + 12, name, sizeof name);
    SetPrinterDataExW(b.printer, u"QXPresetRoot\\PresetPoolData", value, REG_BINARY, first, size);
  }
  double peer = PeerSeconds(tree.Param()->pPublicDM);
  auto start = std::chrono::steady_clock::now();
  int64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.CallCommonUIProp());
    ++n;
  }
  double mine = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
  state.counters["x_peer"] = peer > 0 ? mine / peer : 0;
}

void BM_CapabilitiesAndHelperXml(benchmark::State& state) {
  Bench& b = Setup();
  platform::testing::CoreDriverTree tree(b.printer, OEMCUIP_DOCPROP);
  for (auto _ : state) PeerWork(tree.Param()->pPublicDM);
}

BENCHMARK(BM_CommonUIPropDocumentTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonUIPropDocumentTree25QuickSets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapabilitiesAndHelperXml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
