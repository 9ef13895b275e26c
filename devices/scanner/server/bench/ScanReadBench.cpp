// An A4 300 dpi colour page, JPEG quality 75, from the simulated scanner over loopback TCP through
// the read loop and the image pipeline to RGB rows; beside it libjpeg-turbo decoding the same stream.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "LibjpegDecode.h"

#include "QXVNWIA_SCL.h"
#include "SimScanner.h"
#include "SimScannerData.h"
#include "platform/testing/TempMachine.h"

namespace {

// 2480 × 3508 is A4 at 300 dpi, so a whole page of 24-bit RGB is 2480 × 3508 × 3 = 26,099,520
// bytes, the count the scan loop checks.
constexpr int kWidth = 2480, kHeight = 3508, kDpi = 300, kQuality = 75;

// Members are constructed in declaration order, so the machine exists before the simulator and the
// simulator before the SCL client.
struct Rig {
  Rig() {
    // The simulator's port is registered before InitIO and ConnectIO run, and the device string
    // itself names port 0.
    qxsim::UseScanPort(sim.ListenTcp());
    scl.InitIO("name:127.0.0.1\\port:0", 5);
    scl.ConnectIO();
    // SL_PACKETIZED2 and SL_JPEG are both 2, so the transfer-type and compression rows send the
    // same number to different commands.
    for (auto [id, v] : std::vector<std::pair<int32_t, int32_t>>{{SL_X_RESOLUTION, kDpi},
                                                                 {SL_Y_RESOLUTION, kDpi},
                                                                 {SL_XEXT_PIXEL, kWidth},
                                                                 {SL_YEXT_PIXEL, kHeight},
                                                                 {SL_BITS_PER_PIXEL, 24},
                                                                 {SL_SCAN_TRANSFER_TYPE, SL_PACKETIZED2},
                                                                 {SL_COMPRESSION, SL_JPEG},
                                                                 {SL_JPEG_COMPRESSION, kQuality}})
      scl.SendCommand(id, v);
  }
  ~Rig() { sim.Stop(); }
  platform::testing::TempMachine machine;
  qxsim::SimScanner sim;
  QXVNWIA_SCL scl;
};

void BM_ScanPageOverTcp(benchmark::State& state) {
  // The rig is built outside the timed loop, so connecting and sending the settings are not
  // measured.
  Rig rig;
  std::vector<BYTE> buffer(62000);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    int32_t status = SL_SUCCESS;
    // Phase 2 is used for the first call only and phase 3 afterwards. The loop ends on the first
    // status other than SL_SUCCESS.
    for (int phase = 2; status == SL_SUCCESS; phase = 3) {
      DWORD n = 0;
      status = rig.scl.Scan(phase, buffer.data(), DWORD(buffer.size()), &n);
      bytes += n;
    }
    DWORD n = 0;
    // Phase 4 with no buffer ends the scan. Its result is ignored, and the check below looks only
    // at the loop's last status.
    rig.scl.Scan(4, nullptr, 0, &n);
    // A run counts only when it ended with SL_PAGE_DONE and delivered exactly 26,099,520 bytes.
    if (status != SL_PAGE_DONE || bytes != size_t(kWidth) * kHeight * 3) state.SkipWithError("page not read whole");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
// Wall-clock time is measured here because the simulated device works on its own threads during
// the page.
BENCHMARK(BM_ScanPageOverTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibjpegTurboDecodeSamePage(benchmark::State& state) {
  // The page is rendered and encoded once, before the timed loop, with the same size, resolution
  // and quality the scan uses.
  std::vector<uint8_t> stream = qxsim::EncodeJpeg(
      qxsim::RenderPage({}, {kDpi, kDpi, 0, 0, kWidth, kHeight, 24, 0}), kWidth, kHeight, 3, kQuality);
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    scanbench::LibjpegDecodeRgb(stream, rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rgb.size()));
  state.counters["stream_bytes"] = double(stream.size());
}
BENCHMARK(BM_LibjpegTurboDecodeSamePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
