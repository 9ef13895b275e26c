// Benchmarks of registry reads on the hot path (cached) and of writes.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Registry.h"
#include "platform/testing/TempMachine.h"

namespace {

// This is a path below HKEY_LOCAL_MACHINE. Every benchmark's fresh machine creates it in
// BenchMachine and also opens it by name in BM_OpenQueryClose.
const char16_t kPrinterData[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Bench Printer\\PrinterDriverData";

// A machine with one printer-data key holding a few values, as the spooler keeps them.
struct BenchMachine {
  // The 20 filler values Other0 to Other19 are written before the two values that are read, so
  // each lookup has to pick its value out of 22.
  BenchMachine() {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPrinterData, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (int i = 0; i < 20; ++i) {
      std::string name = "Other" + std::to_string(i);
      std::u16string wide(name.begin(), name.end());
      DWORD v = DWORD(i);
      RegSetValueExW(key, wide.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    DWORD trays = 4;
    RegSetValueExW(key, u"QXTrayCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&trays), sizeof trays);
    std::u16string status = u"MFG:Vendor;VSTATUS:0001;";
    // The size counts the terminator. The 24 characters plus one zero unit make 50 bytes, which
    // fits the 128-byte buffer in BM_QueryCachedString.
    RegSetValueExW(key, u"QXSTSSTR", 0, REG_SZ, reinterpret_cast<const BYTE*>(status.c_str()),
                   DWORD((status.size() + 1) * 2));
  }
  // Members are destroyed after this body runs, so the key is closed while `machine` still exists.
  ~BenchMachine() { RegCloseKey(key); }
  // Declared before `key`, so the machine exists before the constructor body creates the key in
  // it.
  platform::testing::TempMachine machine;
  HKEY key = nullptr;
};

void BM_QueryCachedDword(benchmark::State& state) {
  BenchMachine m;
  DWORD value = 0, size = 0, type = 0;
  for (auto _ : state) {
    // The query overwrites `size` with the data's length, so it is reset on every pass before the
    // next call.
    size = sizeof value;
    LONG err = RegQueryValueExW(m.key, u"QXTrayCount", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    benchmark::DoNotOptimize(err);
  }
  // This checks only the value read on the last pass. It runs after timing, so it adds nothing to
  // the measurement.
  if (value != 4) state.SkipWithError("wrong value");
}
BENCHMARK(BM_QueryCachedDword);

void BM_QueryCachedString(benchmark::State& state) {
  BenchMachine m;
  char16_t text[64];
  for (auto _ : state) {
    DWORD size = sizeof text, type = 0;
    LONG err = RegQueryValueExW(m.key, u"QXSTSSTR", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_QueryCachedString);

// Each pass pays for a whole open, query and close by path, in contrast with the handle held by
// the other read benchmarks.
void BM_OpenQueryClose(benchmark::State& state) {
  BenchMachine m;
  for (auto _ : state) {
    HKEY key = nullptr;
    DWORD value = 0, size = sizeof value;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrinterData, 0, KEY_READ, &key);
    LONG err = RegQueryValueExW(key, u"QXTrayCount", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_OpenQueryClose);

void BM_GetValueCached(benchmark::State& state) {
  BenchMachine m;
  for (auto _ : state) {
    DWORD value = 0, size = sizeof value;
    // A null subkey makes RegGetValueW read m.key itself. Its timing includes the type check and
    // the terminator handling that RegQueryValueExW skips.
    LONG err = RegGetValueW(m.key, nullptr, u"QXTrayCount", RRF_RT_REG_DWORD, nullptr, &value, &size);
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_GetValueCached);

// A read right after a write: the cache starts over, so this is the cost of an uncached read.
void BM_QueryAfterWrite(benchmark::State& state) {
  BenchMachine m;
  DWORD n = 0;
  for (auto _ : state) {
    // The write is taken out of the timing, so each measured pass is only the read that follows
    // it.
    state.PauseTiming();
    // Incrementing n makes every write store a different number.
    ++n;
    RegSetValueExW(m.key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    state.ResumeTiming();
    DWORD value = 0, size = sizeof value;
    LONG err = RegQueryValueExW(m.key, u"QXTrayCount", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_QueryAfterWrite);

void BM_SetValue(benchmark::State& state) {
  BenchMachine m;
  DWORD n = 0;
  for (auto _ : state) {
    ++n;
    // Every pass is a timed write to one value, the same one BM_QueryAfterWrite updates.
    LONG err = RegSetValueExW(m.key, u"Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_SetValue);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
