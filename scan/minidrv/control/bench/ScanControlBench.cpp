// An A4 300 dpi 24-bit page from the simulated scanner (loopback TCP) through the session object
// (firstScanInit ... scan in requests of 64 lines ... scanTerm, the reader thread filling its ring)
// beside the same page read through IScanner directly on the same session (StartScan, ReadScanEx
// of 64 lines until the end of the page, StopScan). Every iteration reads one page each way, so
// both see the same load; the counters give the wall times, their ratio (target: at most 1.1) and
// the CPU time of the calling thread for each way.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

#include "CQXScanModel.h"
#include "SimScanner.h"
#include "platform/testing/TempMachine.h"
#include "scanlib.h"

namespace {

constexpr int kDpi = 300, kWidth = 2480, kHeight = 3508;

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Rig {
  Rig() {
    qxsim::UseScanPort(sim.ListenTcp());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner));
    if (!scanner) return;
    session.reset(QXScanClassFactory(scanner));
    ok = session && session->initDriver(u"name:127.0.0.1\\port:0", DEVIO_NETWORK) == S_OK;
  }
  ~Rig() {
    if (session) session->closeDriver(true);
    session.reset();
    if (scanner) scanner->Release();
    sim.Stop();
  }

  // One page through the session object; its byte count (0 on failure).
  size_t SessionPage(std::vector<BYTE>& buffer) {
    ScanProps props{};
    if (session->firstScanInit(props) != S_OK) return 0;
    ImageTypeRecord type{0, 8, 0};
    session->initImtyp(&type);
    ScanGeometry g{};
    g.width = g.width2 = kWidth;
    g.height = g.height2 = kHeight;
    g.xResolution = g.yResolution = kDpi;
    g.maxWidth = 2550;
    g.maxHeight = kHeight;
    g.minXResolution = g.minYResolution = 75;
    g.maxXResolution = g.maxYResolution = 600;
    bool a = false;
    DWORD kind = 0, w = 0, h = 0, bpl = 0;
    if (session->initGeom2(&g, 0, &a, &kind) != S_OK || session->secondScanInit(&w, &h, &bpl) != S_OK ||
        session->finalScanInit() != S_OK)
      return 0;
    const DWORD request = bpl * 64;
    buffer.resize(request);
    size_t total = 0;
    WORD phase = 2;
    while (total < size_t(bpl) * h) {
      DWORD count = 1;
      if (session->scan(phase, buffer.data(), request, &count, bpl) != S_OK) return 0;
      benchmark::DoNotOptimize(buffer.data());
      phase = 0;
      total += count;
      if (count < request) break;
    }
    session->scanTerm(false);
    return total == size_t(bpl) * h ? total : 0;
  }

  // The same page read through IScanner on the session's handle.
  size_t DirectPage(std::vector<BYTE>& buffer) {
    unsigned long hs = session->Session(), error = 0;
    SCANNER_PARAMETERS p = session->ScanParams();
    BUFFER_INFO info{};
    if (scanner->LockScanner(hs, PROCESS, 30000, &error) != S_OK) return 0;
    size_t total = 0;
    bool ok = scanner->GetBufferInfo(hs, &p, &info, &error) == S_OK &&
              scanner->SetScannerParameters(hs, &p, &error) == S_OK && scanner->StartScan(hs, &error) == S_OK;
    buffer.resize(size_t(info.dwBytesPerLine) * 64);
    while (ok) {
      unsigned long got = 0;
      ok = scanner->ReadScanEx(hs, buffer.data(), buffer.size(), &got, &error) == S_OK;
      benchmark::DoNotOptimize(buffer.data());
      total += got;
      if (error == 15 || total >= size_t(info.dwBytesPerLine) * info.dwPixelHeight) break;
    }
    scanner->StopScan(hs, &error);
    scanner->UnlockScanner(hs, &error);
    return ok && total == size_t(info.dwBytesPerLine) * info.dwPixelHeight ? total : 0;
  }

  platform::testing::TempMachine machine;
  qxsim::SimScanner sim;
  IScanner* scanner = nullptr;
  std::unique_ptr<CQXScan> session;
  bool ok = false;
};

void BM_SessionBesideDirectRead(benchmark::State& state) {
  static Rig rig;
  if (!rig.ok) {
    state.SkipWithError("no scanner session");
    return;
  }
  std::vector<BYTE> buffer;
  double sessionWall = 0, directWall = 0, sessionCpu = 0, directCpu = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = ThreadCpuMs();
    bytes = rig.SessionPage(buffer);
    auto t1 = std::chrono::steady_clock::now();
    double c1 = ThreadCpuMs();
    size_t direct = rig.DirectPage(buffer);
    auto t2 = std::chrono::steady_clock::now();
    double c2 = ThreadCpuMs();
    if (!bytes || direct != bytes) {
      state.SkipWithError("page not read whole");
      return;
    }
    sessionWall += std::chrono::duration<double, std::milli>(t1 - t0).count();
    directWall += std::chrono::duration<double, std::milli>(t2 - t1).count();
    sessionCpu += c1 - c0;
    directCpu += c2 - c1;
  }
  const double n = double(state.iterations());
  state.counters["session_ms"] = sessionWall / n;
  state.counters["direct_ms"] = directWall / n;
  state.counters["wall_ratio"] = directWall > 0 ? sessionWall / directWall : 0;
  state.counters["session_cpu_ms"] = sessionCpu / n;
  state.counters["direct_cpu_ms"] = directCpu / n;
  state.SetBytesProcessed(int64_t(n) * int64_t(bytes) * 2);
}

BENCHMARK(BM_SessionBesideDirectRead)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
