// An A4 page at 300 dpi, 24 bits per pixel, through source -> input tone -> format converter ->
// output sink in bands of 64 rows, next to a plain copy of the same bytes (the memory floor).
// Times are CPU times of the benchmark thread (the machine is shared).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "AttributeIds.h"
#include "CBmpSourceNode.h"
#include "CFormatConverter.h"
#include "CImageEngine.h"
#include "CInputToneNode.h"
#include "COutputSinkNode.h"
#include "DibRecords.h"
#include "FrontEndServices.h"
#include "platform/Com.h"

// The engine's host gives no dump file here.
HANDLE GetCookedDumpFile() { return nullptr; }
DWORD SeekFile(HANDLE, uint64_t) { return 0; }

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kLines = 3508;
constexpr int32_t kBand = 64;

// Takes each band as the front end would (touches every line once).
class BandSink : public IImageCallback {
 public:
  int32_t ImageCallback(uint32_t message, uint32_t, uint32_t, uint32_t length, uint8_t* data) override {
    if (message == 2 && data) checksum += data[length - 1];
    return 0;
  }
  uint64_t checksum = 0;
};

const std::vector<uint8_t>& Page() {
  static const std::vector<uint8_t> page = [] {
    const size_t rowBytes = kWidth * 3;
    std::vector<uint8_t> bytes(54 + rowBytes * kLines);
    BITMAPFILEHEADER fh{0x4D42, static_cast<uint32_t>(bytes.size()), 0, 0, 54};
    BITMAPINFOHEADER info{40, kWidth, -kLines, 1, 24, 0, static_cast<uint32_t>(rowBytes * kLines), 11811, 11811, 0, 0};
    std::memcpy(bytes.data(), &fh, 14);
    std::memcpy(bytes.data() + 14, &info, 40);
    for (size_t i = 54; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return bytes;
  }();
  return page;
}

// Every iteration is one page of the same scan: the engine, the input tone node, the format
// converter and the pump's band live as long as the scan; the source and the output sink are made
// for each page, as the input stage and the pump make them.
void BM_EnginePage(benchmark::State& state) {
  const std::vector<uint8_t>& page = Page();
  CImageEngine engine;
  engine.Init();
  BandSink sink;
  uint32_t cookie = 0;
  engine.AddCallback(&sink, &cookie);
  CInputToneNode tone(engine.Bus());
  CFormatConverter converter(engine.Bus());
  CLineBand band(nullptr);
  // The front end's image stream over bytes that are already in memory.
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
      FAILED(stream->Write(page.data(), static_cast<ULONG>(page.size()), nullptr))) {
    state.SkipWithError("no memory stream");
    return;
  }
  for (auto _ : state) {
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    engine.SetImageSource(stream);
    std::unique_ptr<CBmpSourceNode> source(CSourceNodeFactory(engine.Bus()).Create());
    COutputSinkNode output(engine.Bus());
    tone.SetSource(source.get());
    converter.SetSource(&tone);
    output.SetSource(&converter);
    converter.SetLayout(output.GetRequestedLayout());
    engine.StartImage();
    output.Open();
    band.format = &output.outputFormat;
    band.Resize(kBand);
    for (int32_t done = 0; done < kLines;) {
      int32_t n = std::min(kBand, kLines - done);
      output.ReadLines(n, &band);
      done += n;
    }
    output.Close();
    NotifyAttribute(&engine, DV_EVT_END_OF_PAGE);
    benchmark::DoNotOptimize(sink.checksum);
  }
  stream->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_EnginePage)->Unit(benchmark::kMillisecond);

// The memory floor: the same bytes copied into a second page, band by band.
void BM_PlainCopyPage(benchmark::State& state) {
  const std::vector<uint8_t>& page = Page();
  const size_t bandBytes = static_cast<size_t>(kWidth) * 3 * kBand;
  std::vector<uint8_t> copy(page.size());
  for (auto _ : state) {
    for (size_t at = 54; at < page.size(); at += bandBytes) {
      size_t n = std::min(bandBytes, page.size() - at);
      std::memcpy(copy.data() + at, page.data() + at, n);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_PlainCopyPage)->Unit(benchmark::kMillisecond);

// The same bytes copied band by band into a buffer of one band, as the chain hands out its bands.
void BM_PlainCopyBand(benchmark::State& state) {
  const std::vector<uint8_t>& page = Page();
  const size_t bandBytes = static_cast<size_t>(kWidth) * 3 * kBand;
  std::vector<uint8_t> band(bandBytes);
  for (auto _ : state) {
    for (size_t at = 54; at < page.size(); at += bandBytes) {
      size_t n = std::min(bandBytes, page.size() - at);
      std::memcpy(band.data(), page.data() + at, n);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(band.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_PlainCopyBand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
