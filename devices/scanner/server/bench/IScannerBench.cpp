// A4 300 dpi colour pages through IScanner (StartScan, ReadScanEx until the end of the page,
// StopScan) from the simulated scanner over loopback TCP: a JPEG page and a raw 24-bit page, beside
// libjpeg-turbo decoding the very stream the device sent. Times are the CPU time of the calling
// thread (the host's read loop and pipeline run on it; the simulated device runs on its own
// threads), so other work on a loaded machine does not count. The run ends with the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "LibjpegDecode.h"

#include "ScannerErrors.h"
#include "SimScanner.h"
#include "platform/testing/TempMachine.h"
#include "scanlib.h"

namespace {

constexpr WORD kDpi = 300;
constexpr DWORD kWidth = 2480, kLength = 3508;  // A4 in 1/300 inch

struct Rig {
  Rig() {
    qxsim::UseScanPort(sim.ListenTcp());
    scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner));
    std::u16string device = u"name:127.0.0.1\\port:0";
    ok = scanner && scanner->OpenScannerSession(device.data(), DEVIO_NETWORK, &h, &error) == S_OK &&
         scanner->LockScanner(h, THREAD, 10000, &error) == S_OK;
    SCANNER_CAPABILITIES caps{};
    ok = ok && scanner->GetScannerCapabilities(h, &caps, &error) == S_OK;
    scanner->QueryInterface(IID_ICompression, reinterpret_cast<void**>(&compression));
  }
  ~Rig() {
    if (compression) compression->Release();
    if (scanner) {
      scanner->UnlockScanner(h, &error);
      scanner->CloseScannerSession(h, &error);
      scanner->Release();
    }
    sim.Stop();
  }
  // Parameters for the next page and the device lock taken afresh (the last page gave it back).
  bool Prepare(bool jpeg, BUFFER_INFO& info) {
    compression->SetCompressionType(h, jpeg ? 4 : 1, &error);
    SCANNER_PARAMETERS p{};
    p.dwWidth = kWidth;
    p.dwLength = kLength;
    p.dwScanMode = SCAN_MODE_COLOR;
    p.byBitsPerChannel = 8;
    p.wXResolution = p.wYResolution = kDpi;
    return scanner->UnlockScanner(h, &error) == S_OK && scanner->LockScanner(h, THREAD, 10000, &error) == S_OK &&
           scanner->GetBufferInfo(h, &p, &info, &error) == S_OK &&
           scanner->SetScannerParameters(h, &p, &error) == S_OK;
  }
  // StartScan, ReadScanEx until the end of the page, StopScan; the bytes read.
  size_t Page(const BUFFER_INFO& info, std::vector<BYTE>& buffer) {
    size_t total = 0;
    if (scanner->StartScan(h, &error) != S_OK) return 0;
    for (;;) {
      unsigned long got = 0;
      if (scanner->ReadScanEx(h, buffer.data(), buffer.size(), &got, &error) != S_OK) return 0;
      total += got;
      if (error == TERR_SCANNER_END_OF_PAGE) break;
    }
    if (scanner->StopScan(h, &error) != S_OK) return 0;
    return total / info.dwBytesPerLine == info.dwPixelHeight ? total : 0;
  }

  platform::testing::TempMachine machine;
  qxsim::SimScanner sim;
  IScanner* scanner = nullptr;
  ICompression* compression = nullptr;
  unsigned long h = 0, error = 0;
  bool ok = false;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void ScanPages(benchmark::State& state, bool jpeg) {
  Rig& rig = TheRig();
  if (!rig.ok) {
    state.SkipWithError("no scanner session");
    return;
  }
  BUFFER_INFO info{};
  std::vector<BYTE> buffer;
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bool ready = rig.Prepare(jpeg, info);
    buffer.resize(size_t(info.dwBytesPerLine) * 64);
    state.ResumeTiming();
    bytes = ready ? rig.Page(info, buffer) : 0;
    if (!bytes) {
      state.SkipWithError("page not read whole");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_IScannerJpegPage(benchmark::State& state) { ScanPages(state, true); }
void BM_IScannerRawPage(benchmark::State& state) { ScanPages(state, false); }

// The stream the device sent for its last JPEG page (one page is scanned first when needed).
const std::vector<uint8_t>& SentStream() {
  static std::vector<uint8_t> stream = [] {
    Rig& rig = TheRig();
    BUFFER_INFO info{};
    std::vector<BYTE> buffer;
    if (rig.ok && rig.Prepare(true, info)) {
      buffer.resize(size_t(info.dwBytesPerLine) * 64);
      rig.Page(info, buffer);
    }
    return rig.sim.LastPageData();
  }();
  return stream;
}

void BM_LibjpegTurboDecodeSentStream(benchmark::State& state) {
  const std::vector<uint8_t>& stream = SentStream();
  if (stream.size() < 2 || stream[0] != 0xFF || stream[1] != 0xD8) {
    state.SkipWithError("no JPEG stream");
    return;
  }
  std::vector<uint8_t> rgb;
  for (auto _ : state) {
    scanbench::LibjpegDecodeRgb(stream, rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size()));
  state.counters["stream_bytes"] = double(stream.size());
}

BENCHMARK(BM_IScannerJpegPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IScannerRawPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboDecodeSentStream)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // CPU times per page.
  qxbench::TimeKeeper reporter(qxbench::KeptRuns::kIterations, qxbench::KeptClock::kCpu);
  if (!qxbench::RunBenchmarks(argc, argv, reporter)) return 1;
  const char* simd = std::getenv("JSIMD_FORCENONE");
  bool off = simd && std::string(simd) == "1";
  double host = reporter.Time("BM_IScannerJpegPage"), raw = reporter.Time("BM_IScannerRawPage"),
         turbo = reporter.Time("BM_LibjpegTurboDecodeSentStream");
  if (qxbench::Ratio(host, turbo)) {
    std::printf("CPU per JPEG page: IScanner %.1f ms, libjpeg-turbo %s %.1f ms (target <= 1.2 against "
                "libjpeg-turbo without SIMD)\n",
                host, off ? "without SIMD" : "with SIMD", turbo);
    qxbench::PrintRatio("IScanner JPEG page / libjpeg-turbo decode",
                        qxbench::Spread(reporter, "BM_IScannerJpegPage", "BM_LibjpegTurboDecodeSentStream"));
  }
  if (qxbench::Ratio(raw, turbo)) {
    std::printf("CPU per raw 24-bit page: IScanner %.1f ms\n", raw);
    qxbench::PrintRatio("IScanner raw page / libjpeg-turbo decode",
                        qxbench::Spread(reporter, "BM_IScannerRawPage", "BM_LibjpegTurboDecodeSentStream"));
  }
  return 0;
}
