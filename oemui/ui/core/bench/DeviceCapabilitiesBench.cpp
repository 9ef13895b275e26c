// The plug-in's DeviceCapabilities slot on one plug-in object (count query and fill of DC_BINS and
// DC_BINNAMES for five trays with media combined), against reading the printer data those four
// answers need with GetPrinterDataW alone, in the same run. The counter x_peer is the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CTabData.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// Shared state for both benchmarks: the temporary machine, the open "Caps" printer handle, and the
// core driver tree built on that handle. CapsSetup creates it once and never frees it.
struct CapsBench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  std::unique_ptr<platform::testing::CoreDriverTree> tree;
};

// The byte count is size() * 2 because each char16_t takes two bytes. size() leaves out the
// string's implicit terminator, so callers append every u'\0' the value needs themselves.
void SetValue(HANDLE printer, LPCWSTR name, DWORD type, const std::u16string& text) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), type,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.data())), static_cast<DWORD>(text.size() * 2));
}

// Writes the four bytes of value as a REG_DWORD.
void SetDword(HANDLE printer, LPCWSTR name, DWORD value) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
}

// The function-local static runs the lambda only on the first call in the process. Whichever
// benchmark runs first installs the printer and writes its data, and later calls reuse the same
// CapsBench.
CapsBench& CapsSetup() {
  static CapsBench* bench = [] {
    auto* b = new CapsBench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Caps", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    // Full access is requested because the steps below write printer data through this handle.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(const_cast<LPWSTR>(u"Caps"), &b->printer, &defaults);
    SetDword(b->printer, u"InstallationComplete", 0);
    CTabData publisher;
    publisher.PublishTrayTable(u"Caps");
    publisher.PublishMediaTable(u"Caps");
    SetDword(b->printer, u"CombinedMediaStatus", 1);
    // Each of the five trays adds three strings (its name, "Letter" and "0"). For example, "Tray
    // 1" adds "Tray 1\0Letter\00\0". The extra u'\0' appended at the SetValue call ends the
    // multi-string list.
    std::u16string trays;
    for (const char16_t* t : {u"Tray 1", u"Tray 2", u"Manual Feed", u"Roll 1", u"TRAYX"}) {
      trays += std::u16string(t) + u'\0' + u"Letter" + u'\0' + u"0" + u'\0';
    }
    SetValue(b->printer, u"TrayFormTable", REG_MULTI_SZ, trays + u'\0');
    SetValue(b->printer, u"QXMInputSlotHCIMap", REG_MULTI_SZ, std::u16string(u"TRAYX") + u'\0' + u'\0');
    SetValue(b->printer, u"InputSlotDisplayNames", REG_MULTI_SZ, std::u16string(u"Tray 2") + u'\0' + u'\0');
    // The tree is built only after every value above is written, so the plug-in it exposes finds
    // that data in place.
    b->tree = std::make_unique<platform::testing::CoreDriverTree>(b->printer, OEMCUIP_DOCPROP);
    return b;
  }();
  return *bench;
}

// What the four answers read: each call's printer data, through GetPrinterDataW (size, then value).
void ReadWhatTheSlotNeeds(HANDLE printer) {
  // Per round, the five count values are read once for each of four calls, and the four bin values
  // once. That is 24 reads, each two GetPrinterDataW calls, so 48 calls in all.
  static const char16_t* const kCountValues[] = {u"InstallationComplete", u"TrayFormTable", u"CombinedMediaStatus",
                                                 u"QXMediaCount", u"QXMEDIAINFOREGDATA"};
  static const char16_t* const kBinValues[] = {u"QXTrayCount", u"QXTRAYINFOREGDATA", u"QXMInputSlotHCIMap",
                                               u"InputSlotDisplayNames"};
  std::vector<BYTE> buffer(4096);
  // The first call only asks for the size and its result is ignored. The second reads into the
  // fixed 4096-byte buffer.
  auto read = [&](const char16_t* name) {
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
    benchmark::DoNotOptimize(GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), &needed));
  };
  for (int call = 0; call < 4; ++call) {
    for (const char16_t* name : kCountValues) read(name);
  }
  for (const char16_t* name : kBinValues) read(name);
}

// For each of DC_BINS and DC_BINNAMES, the first call passes a null output to get the count and
// the second fills out. That makes four plug-in calls per iteration, matching the four answers
// that ReadWhatTheSlotNeeds reads data for.
void SlotAnswers(CapsBench& b) {
  IPrintOemUI2* ui = b.tree->Plugin();
  OEMCUIPPARAM* p = b.tree->Param();
  std::vector<WCHAR> out(64 * 24);
  for (WORD capability : {WORD(DC_BINS), WORD(DC_BINNAMES)}) {
    DWORD count = 0, filled = 0;
    ui->DeviceCapabilities(p->poemuiobj, b.printer, const_cast<LPWSTR>(u"Caps"), capability, nullptr, p->pPublicDM,
                           p->pOEMDM, 5, &count);
    ui->DeviceCapabilities(p->poemuiobj, b.printer, const_cast<LPWSTR>(u"Caps"), capability, out.data(), p->pPublicDM,
                           p->pOEMDM, 5, &filled);
    benchmark::DoNotOptimize(filled);
  }
}

// One untimed call comes first so one-off costs stay out of the measurement. The result is the
// mean time of 200 rounds, in seconds.
double PeerSecondsPerRound(HANDLE printer) {
  const int rounds = 200;
  ReadWhatTheSlotNeeds(printer);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) ReadWhatTheSlotNeeds(printer);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// The peer time is measured before the loop. The loop is then timed separately with steady_clock,
// divided by the iteration count (1 if there were none). For example, 30 µs per iteration against
// 10 µs per peer round gives x_peer = 3. x_peer stays 0 when peer is not positive.
void BM_DeviceCapabilitiesBinsSlot(benchmark::State& state) {
  CapsBench& b = CapsSetup();
  double peer = PeerSecondsPerRound(b.printer);
  auto start = std::chrono::steady_clock::now();
  int64_t n = 0;
  for (auto _ : state) {
    SlotAnswers(b);
    ++n;
  }
  double mine = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
  state.counters["x_peer"] = peer > 0 ? mine / peer : 0;
}

// The same reads as the peer round, timed by the framework itself, so they can be compared with
// the slot benchmark.
void BM_GetPrinterDataAlone(benchmark::State& state) {
  CapsBench& b = CapsSetup();
  for (auto _ : state) ReadWhatTheSlotNeeds(b.printer);
}

BENCHMARK(BM_DeviceCapabilitiesBinsSlot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetPrinterDataAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
