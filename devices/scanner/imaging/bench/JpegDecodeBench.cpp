// Benchmarks of JPEG decoding: an A4 page at 300 dpi through the decoding transform and through
// libjpeg-turbo's own API (run once more with JSIMD_FORCENONE=1 for its code without SIMD).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "ImagePipeline.h"
#include "JpegTestSupport.h"

using namespace jpegtest;

namespace {

constexpr int kWidth = 2550, kHeight = 3508;  // A4 at 300 dpi

const Bytes& Page(int sampling) {
  static Bytes p420, p444;
  Bytes& p = sampling == 420 ? p420 : p444;
  if (p.empty()) {
    static const Picture pic = MakePicture(kWidth, kHeight, 3, 1);
    EncodeOptions o;
    o.quality = 75;
    o.h0 = o.v0 = sampling == 420 ? 2 : 1;
    p = Encode(pic, o);
  }
  return p;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// The decoding transform alone, through its slots: component rows (YCbCr).
void BM_DecoderSlotsYCbCr(benchmark::State& state) {
  const Bytes& page = Page(static_cast<int>(state.range(0)));
  IP_XFORM_FUNCS& f = ipXformJpegDecode;
  size_t peak = 0;
  for (auto _ : state) {
    size_t base = HeapInUse();
    IP_XFORM_HANDLE h = nullptr;
    f.openXform(&h);
    IP_IMAGE_FORMAT in{}, a{}, b{};
    DWORD_OR_PVOID opts[8] = {};
    f.setDefaultInputTraits(h, &in);
    f.setXformSpec(h, opts);
    DWORD used = 0, next = 0, produced = 0, pos = 0, minIn = 0, minOut = 0;
    f.getActualTraits(h, 17000, const_cast<uint8_t*>(page.data()), &used, &next, &a, &b);
    f.getActualBufSizes(h, &minIn, &minOut);
    std::vector<uint8_t> row(minOut);
    size_t at = used, rows = 0;
    const size_t chunk = 4096;
    WORD r = IP_READY_FOR_DATA;
    do {
      // New bytes only while the transform is ready for them, as the pipeline does.
      bool ready = (r & IP_READY_FOR_DATA) != 0;
      bool final = at >= page.size() && ready;
      DWORD n = final || !ready ? 0 : static_cast<DWORD>(std::min(chunk, page.size() - at));
      r = f.convert(h, n, final ? nullptr : const_cast<uint8_t*>(page.data() + at), &used, &next,
                    static_cast<DWORD>(row.size()), row.data(), &produced, &pos);
      at += used;
      rows += produced ? 1 : 0;
      peak = std::max(peak, HeapInUse() - base);
    } while (!(r & (IP_DONE | IP_FATAL_ERROR)));
    f.closeXform(h);
    if (rows != kHeight) state.SkipWithError("wrong row count");
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The pipeline as scanlib builds it for a colour scan: JPEG decoding, then colour space mode 2
// (YCbCr to RGB); the caller hands over 4 KB of input and takes up to 64 KB of RGB rows per call.
// Returns the pipeline's last result and adds its RGB bytes to *pTotal; *pPeak is the most heap
// it held beyond base.
WORD RunPipelineRgb(const Bytes& page, std::vector<uint8_t>& out, size_t* pTotal, size_t base, size_t* pPeak) {
  IP_XFORM_ITEM items[2] = {};
  items[0].eXform = X_JPG_DECODE;
  items[1].eXform = X_CNV_COLOR_SPACE;
  items[1].aXformInfo[0].dword = IP_CNV_YCC_TO_RGB;
  IP_HANDLE job = nullptr;
  IP_IMAGE_FORMAT format{};
  format.iPageNum = -1;
  if (ipCreate(2, items, 0, &job) != IP_DONE || ipSetInputFormat(job, &format) != IP_DONE) {
    if (job != nullptr) ipDestroy(job);
    return IP_FATAL_ERROR;
  }
  size_t at = 0;
  WORD r = 0;
  do {
    bool final = at >= page.size();
    DWORD n = final ? 0 : static_cast<DWORD>(std::min<size_t>(4096, page.size() - at));
    DWORD used = 0, next = 0, produced = 0, pos = 0;
    r = ipConvert(job, n, final ? nullptr : const_cast<uint8_t*>(page.data() + at), &used, &next,
                  static_cast<DWORD>(out.size()), out.data(), &produced, &pos);
    at += used;
    *pTotal += produced;
    if (pPeak != nullptr) *pPeak = std::max(*pPeak, HeapInUse() - base);
  } while (!(r & (IP_DONE | IP_FATAL_ERROR)));
  ipDestroy(job);
  return r;
}

void BM_PipelineRgb(benchmark::State& state) {
  const Bytes& page = Page(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(64 * 1024);
  size_t peak = 0;
  for (auto _ : state) {
    size_t total = 0;
    const WORD r = RunPipelineRgb(page, out, &total, HeapInUse(), &peak);
    if (r != IP_DONE || total != static_cast<size_t>(kWidth) * kHeight * 3) state.SkipWithError("wrong output");
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// libjpeg-turbo, fast integer IDCT, no smoothing upsampling, to the given colour space.
void RunLibjpegTurbo(const Bytes& page, J_COLOR_SPACE space, std::vector<uint8_t>& row) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, page.data(), static_cast<unsigned long>(page.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = space;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(row.data());
}

void LibjpegTurbo(benchmark::State& state, J_COLOR_SPACE space) {
  const Bytes& page = Page(static_cast<int>(state.range(0)));
  std::vector<uint8_t> row(kWidth * 3);
  for (auto _ : state) RunLibjpegTurbo(page, space, row);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The thread's processor time in seconds: on a loaded machine it moves much less than the clock.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The pipeline against libjpeg-turbo (RGB out) in one run, page by page in turn, so that both see
// the same load: the counter "ratio" is the pipeline's time over libjpeg-turbo's (below 1: faster),
// "cpu_ratio" the same for the thread's processor time.
void BM_PipelineOverLibjpegTurbo(benchmark::State& state) {
  const Bytes& page = Page(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(64 * 1024), row(kWidth * 3);
  using Clock = std::chrono::steady_clock;
  double pipeline = 0, peer = 0, pipelineCpu = 0, peerCpu = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double c0 = ThreadSeconds();
    size_t total = 0;
    const WORD r = RunPipelineRgb(page, out, &total, 0, nullptr);
    const auto t1 = Clock::now();
    const double c1 = ThreadSeconds();
    RunLibjpegTurbo(page, JCS_RGB, row);
    const auto t2 = Clock::now();
    const double c2 = ThreadSeconds();
    if (r != IP_DONE || total != static_cast<size_t>(kWidth) * kHeight * 3) state.SkipWithError("wrong output");
    pipeline += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
    pipelineCpu += c1 - c0;
    peerCpu += c2 - c1;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["pipeline_ms"] = 1000 * pipeline / n;
  state.counters["libjpeg_turbo_ms"] = 1000 * peer / n;
  state.counters["ratio"] = peer > 0 ? pipeline / peer : 0;
  state.counters["cpu_ratio"] = peerCpu > 0 ? pipelineCpu / peerCpu : 0;
}

void BM_LibjpegTurboYCbCr(benchmark::State& state) { LibjpegTurbo(state, JCS_YCbCr); }
void BM_LibjpegTurboRgb(benchmark::State& state) { LibjpegTurbo(state, JCS_RGB); }

}  // namespace

BENCHMARK(BM_PipelineOverLibjpegTurbo)->Arg(420)->Arg(444)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3);
BENCHMARK(BM_PipelineRgb)->Arg(420)->Arg(444)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderSlotsYCbCr)->Arg(420)->Arg(444)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboYCbCr)->Arg(420)->Arg(444)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurboRgb)->Arg(420)->Arg(444)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
