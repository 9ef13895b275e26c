// GetDeviceStatus (the installed pen combination, as CommonUIProp asks it) against reading the
// status string QXSTSSTR the same way (size, then data, into a new block) without decoding it, in
// the same run, timed in turn (CPU time of the thread). The counter x_peer is the ratio.
#include <benchmark/benchmark.h>

#include <ctime>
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

// The CPU time of the calling thread, in nanoseconds (a busy machine's preemption stays out of it).
int64_t ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Both are timed in turn within each iteration (CPU time of this thread), so that the ratio
// compares like conditions; the iteration's time is that of both together.
void BM_GetDeviceStatusPenCombination(benchmark::State& state) {
  StatusBench& b = StatusSetup();
  int64_t mine = 0, peer = 0;
  for (auto _ : state) {
    int64_t t0 = ThreadCpuNanoseconds();
    benchmark::DoNotOptimize(b.helper.GetDeviceStatus(b.printer, 30));
    int64_t t1 = ThreadCpuNanoseconds();
    ReadStatusString(b.printer);
    int64_t t2 = ThreadCpuNanoseconds();
    mine += t1 - t0;
    peer += t2 - t1;
  }
  state.counters["x_peer"] = peer > 0 ? double(mine) / double(peer) : 0;
}

void BM_ReadStatusStringAlone(benchmark::State& state) {
  StatusBench& b = StatusSetup();
  for (auto _ : state) ReadStatusString(b.printer);
}

BENCHMARK(BM_GetDeviceStatusPenCombination)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStatusStringAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
