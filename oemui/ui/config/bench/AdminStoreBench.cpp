// The document tree built with both CommonUIProp calls for a printer whose administrator stores hold
// 60 items (values other than the printer's current options, written again before each build),
// against the same model's printer without stores in the same run. The counter x_peer is the
// ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// One value of an administrator store: the subkey of the printer's data it goes under, the value's
// name, and the text written as REG_SZ.
struct StoreValue {
  const char16_t* key;
  const char16_t* name;
  const char16_t* text;
};

// Every entry in AdminValues names one of these three subkeys of the administered printer's data.
constexpr const char16_t* kDevModeKey = u"DMCDriverData\\Printing\\DevModeItems";
constexpr const char16_t* kOptKey = u"DMCDriverData\\Printing\\OptItems";
constexpr const char16_t* kLockKey = u"DMCLockData\\Printing";

// 20 private-devmode items, 25 option items and 15 locks.
const std::vector<StoreValue>& AdminValues() {
  // Built once on the first call as a function-local static, so WriteStores walks the same 60
  // entries each iteration without rebuilding them; the pointers are to string literals and stay
  // valid for the whole run.
  static const std::vector<StoreValue> values = [] {
    std::vector<StoreValue> v = {
        {kDevModeKey, u"WMFirstPageOnly", u"FirstPageOnly"}, {kDevModeKey, u"Watermarks", u"Draft"},
        {kDevModeKey, u"WMColor", u"Blue"},                 {kDevModeKey, u"WMShadeLevel", u"Dark"},
        {kDevModeKey, u"WMFontStyle", u"Bold"},             {kDevModeKey, u"WMFontEscapement", u"Horizontal"},
        {kDevModeKey, u"WMFont", u"Courier New"},           {kDevModeKey, u"WMFontSize", u"72"},
        {kDevModeKey, u"WMCustomAngle", u"30"},             {kDevModeKey, u"NUpBordersChoice", u"PrintBorders"},
        {kDevModeKey, u"NUpPageOrderChoice", u"DownThenLeft"}, {kDevModeKey, u"JobRetentionModeChoice", u"QuickCopy"},
        {kDevModeKey, u"FitToOtherSizeChoice", u"FitToOtherSize"}, {kDevModeKey, u"ScalePageChoice", u"ScaleToFit"},
        {kDevModeKey, u"ScaleChoice", u"90"},               {kDevModeKey, u"UseDiffFirstPageChoice", u"SameFirstPage"},
        {kDevModeKey, u"BackCoverChoice", u"NoBackPage"},   {kDevModeKey, u"QXTintwise", u"Manual"},
        {kDevModeKey, u"DuplexEdge", u"LongEdge"},          {kDevModeKey, u"PrintQuality", u"Best"},
        {kOptKey, u"TextAsBlack", u"TRUE"},                 {kOptKey, u"MediaType", u"TRANSPARENCY"},
        {kOptKey, u"PaperSize", u"LEGAL"},                  {kOptKey, u"InputBin", u"TRAY2"},
        {kOptKey, u"Stapling", u"2left"},                   {kOptKey, u"OutputBin", u"Lower"},
        {kOptKey, u"NUpChoice", u"TwoUp"},                  {kOptKey, u"Orientation", u"Landscape"},
        {kOptKey, u"PageOrder", u"BackToFront"},            {kOptKey, u"ColorMode", u"Mono"},
        {kOptKey, u"PrintColorAsGray", u"True"},            {kOptKey, u"EconoMode", u"TRUE"},
        {kOptKey, u"InkVolume", u"Heavy"},                  {kOptKey, u"RasterizationChoice", u"RasterizationVector"},
        {kOptKey, u"TargetSizeChoice", u"LEGAL"},           {kOptKey, u"InputBinRest", u"TRAY1"},
        {kOptKey, u"MediaTypeRest", u"PREPRINTED"},         {kOptKey, u"Copies", u"3"},
        {kOptKey, u"QXHardwareAutoOff", u"Off"},            {kOptKey, u"Resolution", u"Low"},
        {kOptKey, u"PrintQualityGroup", u"Draft"},          {kOptKey, u"Folding", u"Half"},
        {kOptKey, u"Punching", u"On"},                      {kOptKey, u"QX16BitAppCompatibility", u"Disabled"},
        {kOptKey, u"GraphicsMode", u"Vector"},
        {kLockKey, u"Duplex", u"Lock"},                     {kLockKey, u"InputBin", u"Lock"},
        {kLockKey, u"MediaType", u"Lock"},                  {kLockKey, u"OutputBin", u"Lock"},
        {kLockKey, u"PaperSize", u"Lock"},                  {kLockKey, u"Resolution", u"Lock"},
        {kLockKey, u"EconoMode", u"Lock"},                  {kLockKey, u"PrintColorAsGray", u"Lock"},
        {kLockKey, u"Watermarks", u"Lock"},                 {kLockKey, u"NUpChoice", u"Lock"},
        {kLockKey, u"BookletPrintingChoice", u"Lock"},      {kLockKey, u"StaplerChoice", u"Lock"},
        {kLockKey, u"JobRetentionModeChoice", u"Lock"},     {kLockKey, u"TextAsBlack", u"Lock"},
        {kLockKey, u"RasterizationChoice", u"Lock"}};
    return v;
  }();
  return values;
}

// The temporary machine outlives both handles because the Bench is never destroyed; `admin` gets
// the stores and DMCExist, `plain` gets neither.
struct Bench {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE admin = nullptr;
  HANDLE plain = nullptr;
};

// Installs an InkJet printer of that name, aborting with the installer's reason on failure, and
// returns the handle OpenPrinterW puts into `printer`; full access lets the SetPrinterData calls
// on it write.
HANDLE Install(const char16_t* name) {
  std::string why;
  if (!qxtest::InstallPrinter(name, qxtest::PrinterModel::InkJet, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  OpenPrinterW(const_cast<LPWSTR>(name), &printer, &defaults);
  return printer;
}

Bench& Setup() {
  // Runs once, on the first call from either benchmark; both printers are the same model, so the
  // two builds differ by the stores alone, and both benchmarks share the same machine and
  // printers.
  static Bench* bench = [] {
    auto* b = new Bench();
    b->machine = std::make_unique<platform::testing::TempMachine>();
    b->admin = Install(u"Administered");
    b->plain = Install(u"Plain");
    // Written only on the administered printer; sizeof counts the terminator: "True" is 4 units
    // plus 1, so 10 bytes.
    const char16_t exist[] = u"True";
    SetPrinterDataW(b->admin, const_cast<LPWSTR>(u"DMCExist"), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(exist)), sizeof(exist));
    return b;
  }();
  return *bench;
}

void WriteStores(HANDLE printer) {
  for (const StoreValue& v : AdminValues()) {
    // The copy gives a writable buffer for the LPBYTE parameter; the byte count includes the
    // terminator, so "Blue" gives (4 + 1) * 2 = 10 bytes.
    std::u16string text(v.text);
    SetPrinterDataExW(printer, v.key, v.name, REG_SZ, reinterpret_cast<LPBYTE>(text.data()),
                      static_cast<DWORD>((text.size() + 1) * 2));
  }
}

double BuildTree(HANDLE printer) {
  // Returns wall-clock seconds for building the tree and its CommonUIProp call; the tree is
  // destroyed at scope exit, after the end time is taken, so its teardown is not counted.
  auto start = std::chrono::steady_clock::now();
  platform::testing::CoreDriverTree tree(printer, OEMCUIP_DOCPROP);
  benchmark::DoNotOptimize(tree.CallCommonUIProp());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both printers in turn, each build timed alone; the stores are rewritten outside the timing.
void BM_DocumentTreeWithAdministratorStores(benchmark::State& state) {
  Bench& b = Setup();
  // Seconds summed over all iterations, so x_peer is a ratio of totals rather than of single
  // builds.
  double mine = 0, peer = 0;
  for (auto _ : state) {
    // This only keeps WriteStores out of the framework's iteration time; `mine` and `peer` come
    // from BuildTree's own clock.
    state.PauseTiming();
    WriteStores(b.admin);
    state.ResumeTiming();
    mine += BuildTree(b.admin);
    peer += BuildTree(b.plain);
  }
  // For example, 3.0 s against 2.0 s gives 1.5; with no iterations both sums are 0 and the counter
  // is 0.
  state.counters["x_peer"] = peer > 0 ? mine / peer : 0;
}

// The plain printer alone, as its own row; each build's returned time is dropped and the framework
// times the loop.
void BM_DocumentTreeWithoutStores(benchmark::State& state) {
  Bench& b = Setup();
  for (auto _ : state) BuildTree(b.plain);
}

BENCHMARK(BM_DocumentTreeWithAdministratorStores)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentTreeWithoutStores)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs both registered benchmarks.
BENCHMARK_MAIN();
