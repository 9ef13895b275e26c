// drvAcquireItemData of an A4 300-dpi colour page to a file through the service's host, the
// scanner session serving the page's lines from memory, beside the image engine alone taking the
// same page from the front end's image stream in chunks of the same size with a sink that touches
// every band, that engine set from the same item's settings. Every iteration runs one page each
// way; the counters give the wall times and their ratio (target: at most 2).
// Also an A4 600-dpi colour page rescaled to 300 dpi by the front end's bilinear interpolation in
// the chunks a scan moves, beside ImageMagick's bilinear resize of the same page (one thread, its
// CPU time; the time it takes only to read and write the page is given too). Target: not slower.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "CImageEngine.h"
#include "CImageStream.h"
#include "CQXScanModel.h"
#include "CQXwiaMiniDrv.h"
#include "CWiaItemProps.h"
#include "ScannerPeer.h"
#include "SimScanner.h"
#include "WiaItemPropertyIds.h"
#include "WiaPropertyIds.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/ImageAcquisition.h"
#include "platform/testing/TempMachine.h"
#include "scanlib.h"

namespace {

constexpr char16_t kBenchUsbPath[] = u"\\\\?\\usb#vid_5a51&pid_2207#bench0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
constexpr LONG kBenchWidth = 2480, kBenchLines = 3508;

std::vector<BYTE>& MemoryPage() {
  static std::vector<BYTE> page;
  return page;
}

// The session object with its device's scan replaced by lines from memory: the set-up still
// talks to the device, the page's reads copy from MemoryPage.
class MemoryLinesScan : public CQXScanModel {
 public:
  using CQXScanModel::CQXScanModel;
  HRESULT finalScanInit() override {
    m_offset = 0;
    return S_OK;
  }
  HRESULT scan(WORD phase, BYTE* destination, DWORD requested, DWORD* count, DWORD) override {
    const std::vector<BYTE>& page = MemoryPage();
    if (phase == 2) m_offset = 0;
    const DWORD n = DWORD(std::min<size_t>(requested, page.size() - std::min(m_offset, page.size())));
    std::memcpy(destination, page.data() + m_offset, n);
    m_offset += n;
    *count = n;
    return S_OK;
  }

 private:
  size_t m_offset = 0;
};

CQXScan* MemorySession(IScanner* scanner) { return new MemoryLinesScan(scanner); }

HRESULT BenchScanner(REFCLSID, IUnknown** scanner) {
  qxsim::ScannerPeer* peer = qxsim::ScannerPeer::Create(&scanlib::Create);
  if (!peer) return E_FAIL;
  peer->editScannerCaps = [](SCANNER_CAPABILITIES& caps) { caps.dwMinimumHeight = 0; };
  *scanner = static_cast<IScanner*>(peer);
  return S_OK;
}

// Takes each band as an application would (touches every line once).
class BenchSink : public IImageCallback {
 public:
  int32_t ImageCallback(uint32_t message, uint32_t, uint32_t, uint32_t length, uint8_t* data) override {
    if (message == 2 && data && length) checksum += data[length - 1];
    return 0;
  }
  uint64_t checksum = 0;
};

struct AcquireRig {
  AcquireRig() {
    MemoryPage().resize(size_t(kBenchWidth) * 3 * kBenchLines);
    for (size_t i = 0; i < MemoryPage().size(); ++i) MemoryPage()[i] = BYTE(i * 2654435761u >> 24);
    sim.ListenUsb(kBenchUsbPath);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CreateDirectoryA("C:\\Scans", nullptr);
    CQXwiaMiniDrv::SetScannerFactoryHook(&BenchScanner);
    CQXwiaMiniDrv::SetScanSessionHook(&MemorySession);
    const std::u16string key = std::u16string(platform::testing::kImagingClassKey) + u"\\0000";
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExW(k, u"CreateFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBenchUsbPath),
                   DWORD(sizeof kBenchUsbPath));
    const DWORD caps = 0x33;
    RegSetValueExA(k, "Capabilities", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&caps), 4);
    RegCloseKey(k);
    IUnknown* unknown = nullptr;
    if (FAILED(CQXwiaMiniDrv::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
      std::fprintf(stderr, "MiniDrvAcquireBench: no minidriver object\n");
      return;
    }
    unknown->QueryInterface(IID_IMiniDrv, reinterpret_cast<void**>(&own));
    unknown->Release();
    HRESULT init = E_FAIL;
    HRESULT hr = platform::testing::AcquisitionDevice::OpenWith(own, u"0000", &device, &init);
    if (SUCCEEDED(hr)) hr = init;
    if (SUCCEEDED(hr)) hr = device->InitializeWia();
    if (FAILED(hr)) {
      std::fprintf(stderr, "MiniDrvAcquireBench: the device does not open: 0x%08x\n", unsigned(hr));
      return;
    }
    top = device->Item(u"\\Top");
    hr = top ? device->Write(top, {{WIA_IPA_DATATYPE, 3}}) : E_FAIL;
    if (SUCCEEDED(hr)) hr = device->Write(top, {{WIA_IPS_XRES, 300}, {WIA_IPS_YRES, 300}});
    // A4's width; its length is the bed's (11.69 inches, 3507 lines).
    if (SUCCEEDED(hr)) hr = device->Write(top, {{WIA_IPS_XEXTENT, kBenchWidth}});
    if (FAILED(hr)) std::fprintf(stderr, "MiniDrvAcquireBench: the page is not set up: 0x%08x\n", unsigned(hr));
    ok = SUCCEEDED(hr);
    LONG buffer = 0;
    wiasReadPropLong(top, WIA_IPA_MIN_BUFFER_SIZE, &buffer, nullptr, FALSE);
    chunkLines = buffer > 0 ? buffer / (kBenchWidth * 3) : 64;
    engine.Init();
    // The engine alone runs with the item's settings, as the front end's engine does (its
    // sharpening and smoothing, the profile's records): otherwise the halves run different chains.
    engine.SetDocumentSource(false, false);
    if (ok) {
      CWiaItemProps props;
      ok = SUCCEEDED(props.SetItem(top)) && SUCCEEDED(engine.ReadWiaProperties(&props));
      if (!ok) std::fprintf(stderr, "MiniDrvAcquireBench: the engine does not take the item's settings\n");
    }
    uint32_t cookie = 0;
    engine.AddCallback(&sink, &cookie);
    stream = new CImageStream();
    stream->AddRef();
  }
  ~AcquireRig() {
    if (stream) stream->Release();
    device.reset();
    if (own) own->Release();
    CQXwiaMiniDrv::SetScanSessionHook(nullptr);
    CQXwiaMiniDrv::SetScannerFactoryHook(nullptr);
    sim.Stop();
  }

  bool FrontEndPage() {
    platform::testing::AcquireOptions options;
    options.file = u"C:\\Scans\\bench.bmp";
    options.readFile = false;
    platform::testing::AcquireResult result;
    return device->Acquire(top, options, &result) == S_OK;
  }

  // The engine alone: the page's header and its lines written to the image stream in chunks, as
  // the front end writes them, with the engine's calls after each.
  bool EnginePage() {
    MINIDRV_TRANSFER_CONTEXT context{};
    context.lWidth = kBenchWidth;
    context.lLines = kBenchLines;
    context.lXRes = context.lYRes = 300;
    BYTE header[54];
    LONG length = 0;
    if (CQXwiaMiniDrv::InitBMPHeader(&context, 24, header, sizeof header, &length) != S_OK) return false;
    stream->Reset(&engine);
    ULONG written = 0;
    stream->Write(header, ULONG(length), &written);
    const std::vector<BYTE>& page = MemoryPage();
    const size_t chunk = size_t(chunkLines) * kBenchWidth * 3;
    for (size_t at = 0; at < page.size(); at += chunk) {
      stream->Write(page.data() + at, ULONG(std::min(chunk, page.size() - at)), &written);
      engine.DataAvailable();
    }
    engine.DataAvailable();
    const HRESULT hr = engine.EndOfData();
    engine.EndScan();
    return SUCCEEDED(hr);
  }

  platform::testing::TempMachine machine;
  qxsim::SimScanner sim;
  IMiniDrv* own = nullptr;
  std::unique_ptr<platform::testing::AcquisitionDevice> device;
  BYTE* top = nullptr;
  LONG chunkLines = 64;
  CImageEngine engine;
  BenchSink sink;
  CImageStream* stream = nullptr;
  bool ok = false;
};

void BM_AcquireBesideEngine(benchmark::State& state) {
  static AcquireRig rig;
  if (!rig.ok) {
    state.SkipWithError("no device");
    return;
  }
  double frontWall = 0, engineWall = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const bool front = rig.FrontEndPage();
    auto t1 = std::chrono::steady_clock::now();
    const bool alone = rig.EnginePage();
    auto t2 = std::chrono::steady_clock::now();
    if (!front || !alone) {
      state.SkipWithError("page failed");
      return;
    }
    frontWall += std::chrono::duration<double, std::milli>(t1 - t0).count();
    engineWall += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["acquire_ms"] = frontWall / n;
  state.counters["engine_ms"] = engineWall / n;
  state.counters["ratio"] = engineWall > 0 ? frontWall / engineWall : 0;
}
BENCHMARK(BM_AcquireBesideEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

double BenchThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double BenchChildCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) * 1e-6 + double(u.ru_stime.tv_sec) +
         double(u.ru_stime.tv_usec) * 1e-6;
}

void BM_RescaleBesideImageMagick(benchmark::State& state) {
  constexpr LONG kSourceWidth = 4960, kSourceLines = 7016, kChunk = 64;
  const LONG sourceLine = kSourceWidth * 3, destinationLine = (kBenchWidth * 24 + 31) / 32 * 4;
  std::vector<BYTE> source(size_t(sourceLine) * kSourceLines);
  for (size_t i = 0; i < source.size(); ++i) source[i] = BYTE(i * 2654435761u >> 24);
  std::vector<BYTE> destination(size_t(destinationLine) * (kChunk / 2 + 2));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qxwiabench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "page.rgb", std::ios::binary)
      .write(reinterpret_cast<const char*>(source.data()), std::streamsize(source.size()));
  auto convert = [&](const std::string& operation) {
    const std::string command = "MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(kSourceWidth) + "x" +
                                std::to_string(kSourceLines) + " -depth 8 'rgb:" + (dir / "page.rgb").string() + "' " +
                                operation + " -depth 8 'rgb:" + (dir / "out.rgb").string() + "'";
    const double start = BenchChildCpu();
    const bool ran = std::system(command.c_str()) == 0;
    return ran ? BenchChildCpu() - start : -1.0;
  };
  double ours = 0, peer = 0, floor = 0;
  for (auto _ : state) {
    const double start = BenchThreadCpu();
    for (LONG y = 0; y < kSourceLines; y += kChunk) {
      const LONG lines = std::min(kChunk, kSourceLines - y);
      CQXwiaMiniDrv::BilinearInterp(source.data() + size_t(y) * sourceLine, destination.data(), sourceLine,
                                    destinationLine, kSourceWidth, lines, kBenchWidth, lines / 2, 24);
      benchmark::DoNotOptimize(destination.data());
    }
    ours += BenchThreadCpu() - start;
    const double resized = convert("-filter Triangle -resize " + std::to_string(kBenchWidth) + "x" +
                                   std::to_string(kBenchLines) + "!");
    const double copied = convert("");
    if (resized < 0 || copied < 0) {
      state.SkipWithError("convert failed");
      break;
    }
    peer += resized;
    floor += copied;
  }
  std::filesystem::remove_all(dir);
  const double n = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["ours_ms"] = ours * 1e3 / n;
  state.counters["magick_ms"] = peer * 1e3 / n;
  state.counters["magick_io_ms"] = floor * 1e3 / n;
  state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_RescaleBesideImageMagick)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
