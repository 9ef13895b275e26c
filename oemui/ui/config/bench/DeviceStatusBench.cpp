// GetDeviceStatus (the installed pen combination, as CommonUIProp asks it) against reading the
// status string QXSTSSTR the same way (size, then data, into a new block) without decoding it, in
// the same run, timed in turn. The counter x_peer is the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CDriverHelper.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

struct StatusBench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  CLocalHelper helper;
};

StatusBench& StatusSetup() {
  static StatusBench* bench = [] {
    auto* b = new StatusBench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Status", qxtest::PrinterModel::InkJet, &why)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    OpenPrinterW(const_cast<LPWSTR>(u"Status"), &b->printer, &defaults);
    // A device ID as the monitor stores it: the text and one zero byte, the status field last.
    qxtest::DeviceIdFields id;
    id.vstatus = qxtest::HexStatus("008001", 0, {1, 2});
    std::string value = qxtest::DeviceId(id) + std::string(1, '\0');
    SetPrinterDataW(b->printer, const_cast<LPWSTR>(u"QXSTSSTR"), REG_BINARY,
                    reinterpret_cast<LPBYTE>(value.data()), static_cast<DWORD>(value.size()));
    if (b->helper.GetDeviceStatus(b->printer, 30) != 70) {
      std::fprintf(stderr, "the status string does not decode\n");
      std::abort();
    }
    return b;
  }();
  return *bench;
}

// The peer: the same two reads into a new block, nothing decoded.
void ReadStatusString(HANDLE printer) {
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, const_cast<LPWSTR>(u"QXSTSSTR"), &type, nullptr, 0, &needed);
  auto* value = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  benchmark::DoNotOptimize(GetPrinterDataW(printer, const_cast<LPWSTR>(u"QXSTSSTR"), &type, value, needed, &needed));
  LocalFree(value);
}

// Both are timed in turn within each iteration, so that the ratio compares like conditions; the
// iteration's time is that of both together.
void BM_GetDeviceStatusPenCombination(benchmark::State& state) {
  StatusBench& b = StatusSetup();
  using Clock = std::chrono::steady_clock;
  Clock::duration mine{}, peer{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(b.helper.GetDeviceStatus(b.printer, 30));
    auto t1 = Clock::now();
    ReadStatusString(b.printer);
    peer += Clock::now() - t1;
    mine += t1 - t0;
  }
  state.counters["x_peer"] = peer.count() > 0 ? double(mine.count()) / double(peer.count()) : 0;
}

void BM_ReadStatusStringAlone(benchmark::State& state) {
  StatusBench& b = StatusSetup();
  for (auto _ : state) ReadStatusString(b.printer);
}

BENCHMARK(BM_GetDeviceStatusPenCombination)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStatusStringAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
