// DocumentProperties with DM_IN_BUFFER | DM_OUT_BUFFER through the core driver host and the plug-in
// (validate, merge, convert), against the same call for a printer whose driver has no plug-in and a
// plain copy of the devmode; and the plug-in's creation through its class factory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

// withPlugin is the inkjet "Panel" printer and without is the "Laser" printer. Both handles live
// for the whole process and are shared by every benchmark.
struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE withPlugin = nullptr, without = nullptr;
};

// The static lambda installs and opens both printers only on the first call. It aborts with the
// reason if either install fails.
Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Panel", qxtest::PrinterModel::InkJet, &why) ||
        !qxtest::InstallPrinter(u"Laser", qxtest::PrinterModel::Laser, &why, u"LPT2:", false)) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::abort();
    }
    OpenPrinterW(const_cast<LPWSTR>(u"Panel"), &b->withPlugin, nullptr);
    OpenPrinterW(const_cast<LPWSTR>(u"Laser"), &b->without, nullptr);
    return b;
  }();
  return *bench;
}

void RunDocumentProperties(benchmark::State& state, HANDLE printer) {
  // With null devmode buffers and mode 0, the call returns the devmode size in bytes. Both buffers
  // are sized from it.
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  std::vector<BYTE> in(static_cast<size_t>(size)), out(static_cast<size_t>(size));
  // in is filled once with the printer's current devmode. Each iteration then passes that same
  // devmode as input, so every call validates and merges identical data.
  DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(in.data()), nullptr, DM_OUT_BUFFER);
  for (auto _ : state) {
    LONG r = DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                 reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER);
    benchmark::DoNotOptimize(r);
  }
  // The label shows the devmode size, so the plain copy benchmark can be read against it.
  state.SetLabel(std::to_string(size) + " bytes");
}

void BM_DocumentPropertiesWithPlugin(benchmark::State& state) { RunDocumentProperties(state, Setup().withPlugin); }
void BM_DocumentPropertiesCoreDriverOnly(benchmark::State& state) { RunDocumentProperties(state, Setup().without); }

void BM_DevmodeCopy(benchmark::State& state) {
  // A fixed-size buffer filled with 1s. Copying it each iteration gives a memcpy baseline.
  std::vector<BYTE> in(220 + 524 + 6224, 1), out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
}

// Setup() is called only so the printers, and with them the plug-in DLL, are installed before
// LoadLibraryW. The library is loaded once outside the loop, and each iteration times getting the
// factory, creating the interface and releasing both.
void BM_PluginCreation(benchmark::State& state) {
  Setup();
  HMODULE m = LoadLibraryW(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\drvpanel.dll");
  auto getClass = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(m, "DllGetClassObject"));
  for (auto _ : state) {
    IClassFactory* factory = nullptr;
    getClass(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    IPrintOemUI2* ui = nullptr;
    factory->CreateInstance(nullptr, IID_IPrintOemUI2, reinterpret_cast<void**>(&ui));
    factory->Release();
    ui->Release();
  }
  FreeLibrary(m);
}

BENCHMARK(BM_DocumentPropertiesWithPlugin);
BENCHMARK(BM_DocumentPropertiesCoreDriverOnly);
BENCHMARK(BM_DevmodeCopy);
BENCHMARK(BM_PluginCreation);

}  // namespace

BENCHMARK_MAIN();
