// Loading 25 stored quick sets (EnumerateStore: the printer's values read, each parsed into an
// entry, names checked against the default names) against the spooler reading the same values and
// copying them out, in the same run. The counter x_peer is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CHelperXmlRules.h"
#include "CQuickSetManager.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// The tree's Param and the string module are what every CQuickSetManager here is given through
// SetSheet.
struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  HMODULE strings = nullptr;
  std::unique_ptr<platform::testing::CoreDriverTree> tree;
};

// Marked noreturn so a failed check can stand in an if without an else.
[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

Bench& Setup() {
  // Runs once and is never freed, so the 25 stored quick sets are in the printer's data before
  // either benchmark starts, and both benchmarks read the same store.
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Pool", qxtest::PrinterModel::InkJet, &why)) Fail(why.c_str());
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(const_cast<LPWSTR>(u"Pool"), &b->printer, &defaults);
    DWORD zero = 0;
    SetPrinterDataW(b->printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                    reinterpret_cast<LPBYTE>(&zero), 4);
    // Loaded as a data file, so only its resources are used and none of its code runs.
    b->strings = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    b->tree = std::make_unique<platform::testing::CoreDriverTree>(b->printer, OEMCUIP_DOCPROP);
    if (!b->tree->Ok()) Fail("no document tree");
    // The built-ins of the helper XML, then the user's own up to 25, stored as the bar stores them.
    CHelperXmlRules rules;
    WCHAR* xml = nullptr;
    rules.m_helper.LoadStatusResourceModule(b->printer);
    // Load must return exactly 1; the path GetDriverFilePath allocates passes to the caller, who
    // frees it with LocalFree.
    if (!rules.m_helper.GetDriverFilePath(b->printer, &xml, u"qxinkjet.xml") || rules.Load(xml) != 1) Fail("no XML");
    LocalFree(xml);
    CQuickSetManager m;
    m.SetSheet(b->tree->Param(), b->strings);
    // Before version 6 of the system the pool is rebuilt while the printer installs.
    DWORD one = 1;
    // FirstRunSetup runs once with InstallationComplete at 1 and once at 0; the value is left at 0
    // afterwards.
    SetPrinterDataW(b->printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&one),
                    4);
    m.FirstRunSetup(&rules, static_cast<BYTE*>(b->tree->Param()->pOEMDM));
    SetPrinterDataW(b->printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                    reinterpret_cast<LPBYTE>(&zero), 4);
    m.FirstRunSetup(&rules, static_cast<BYTE*>(b->tree->Param()->pOEMDM));
    // Each saved entry copies this quick set's header and features.
    const QuickSetEntry* model = m.FindPredefinedQuickSet();
    if (!model) Fail("no default quick set");
    // Starts at the count already present, so the total reaches 25: with 4 entries, i runs from 4
    // to 24, giving 21 entries named "Saved 4" to "Saved 24" with poolIndex equal to i.
    for (int i = m.EntryCount(); i < 25; ++i) {
      QuickSetEntry e{};
      e.header = model->header;
      wsprintfW(e.header.name, u"Saved %d", i);
      for (const FeatureOptionPair* p = model->features; p; p = p->next) {
        // The features are copied into the entry's own list, which is freed after each write,
        // leaving the model's list untouched.
        CQuickSetManager::AddFeatureOption(&e.features, p->feature, p->option);
      }
      e.poolIndex = i;
      if (!m.WriteToStore(&e, TRUE)) Fail("not stored");
      CQuickSetManager::FreeFeatureList(&e.features);
    }
    return b;
  }();
  return *bench;
}

// The spooler's part alone: the values enumerated and each copied out.
size_t PeerWork(HANDLE printer) {
  DWORD needed = 0, count = 0;
  // The first call, with no buffer, only reports the size needed; the second fills a buffer of
  // that size.
  EnumPrinterDataExW(printer, u"QXPresetRoot\\PresetPoolData", nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  EnumPrinterDataExW(printer, u"QXPresetRoot\\PresetPoolData", buffer.data(), needed, &needed, &count);
  auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
  size_t bytes = 0;
  for (DWORD i = 0; i < count; ++i) {
    // A fresh vector for each value, so the peer pays one allocation and copy per value.
    std::vector<BYTE> copy(values[i].pData, values[i].pData + values[i].cbData);
    benchmark::DoNotOptimize(copy.data());
    bytes += copy.size();
  }
  return count;
}

double PeerSeconds(HANDLE printer) {
  const int rounds = 200;
  // Checks that exactly 25 values are stored, then returns the average seconds of one round over
  // 200 rounds, measured once before the framework's loop.
  if (PeerWork(printer) != 25) Fail("not 25 stored quick sets");
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) benchmark::DoNotOptimize(PeerWork(printer));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_EnumerateStore25(benchmark::State& state) {
  Bench& b = Setup();
  CQuickSetManager m;
  m.SetSheet(b.tree->Param(), b.strings);
  // An untimed first call, so the timed loop starts from an already loaded manager.
  m.EnumerateStore();
  double peer = PeerSeconds(b.printer);
  auto start = std::chrono::steady_clock::now();
  int64_t n = 0;
  for (auto _ : state) {
    m.EnumerateStore();
    benchmark::DoNotOptimize(m.Entries());
    ++n;
  }
  // Average per iteration, with n of 0 counted as 1; for example, 40 µs against 20 µs gives x_peer
  // 2.
  double mine = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
  state.counters["x_peer"] = peer > 0 ? mine / peer : 0;
}

void BM_EnumPrinterDataEx25(benchmark::State& state) {
  Bench& b = Setup();
  // The spooler's reads alone, as their own row.
  for (auto _ : state) benchmark::DoNotOptimize(PeerWork(b.printer));
}

BENCHMARK(BM_EnumerateStore25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnumPrinterDataEx25)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
