// An A4 page at 300 dpi in the engine's working format (16-bit RGB, 2480 x 3508) through each pixel
// node alone in bands of 64 lines, next to a plain copy of the page in the same run, and
// ImageMagick (convert, 16 bits, one thread) doing the equivalent work on the same page. Every
// node run includes the source's band copy (one plain copy of the page). ImageMagick's figures are
// the CPU time of the convert process less that of a convert that only reads and writes the page.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AttributeIds.h"
#include "CCoefficientNodes.h"
#include "CCropNodes.h"
#include "CFilmNodes.h"
#include "CFormatConverter.h"
#include "CMatrixNodes.h"
#include "COutputGammaNodes.h"
#include "CPaletteNodes.h"
#include "CReshapeNodes.h"
#include "CThresholdNode.h"
#include "FrontEndServices.h"
#include "SpfRecords.h"

HANDLE GetCookedDumpFile() { return nullptr; }
DWORD SeekFile(HANDLE, DWORD) { return 0; }

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kLines = 3508;
constexpr int32_t kBand = 64;

const std::vector<uint16_t>& Page() {
  static const std::vector<uint16_t> page = [] {
    std::vector<uint16_t> p(static_cast<size_t>(kWidth) * kLines * 3);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
    return p;
  }();
  return page;
}

ImageFormat PageFormat(uint32_t code) {
  ImageFormat f;
  f.SetFormat(code);
  f.SetLayout(2);
  f.SetWidth(kWidth);
  f.SetLines(kLines);
  return f;
}

// Hands out the page's lines band by band, as the input side of a chain would.
class PageSource : public CTransformNode {
 public:
  PageSource(AttributeBus* bus, uint32_t code) : CTransformNode(bus) { outputFormat = PageFormat(code); }
  PipelineStatus PreOpen() override {
    m_next = 0;
    return kStatusOk;
  }
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    const int32_t n = std::min(count, outputFormat.lines - m_next);
    const auto* from = reinterpret_cast<const uint8_t*>(Page().data()) + static_cast<size_t>(m_next) * outputFormat.bytesPerLine;
    std::memcpy(band->data, from, static_cast<size_t>(n) * outputFormat.bytesPerLine);
    m_next += n;
    count = n;
    return kStatusOk;
  }

 private:
  int32_t m_next = 0;
};

// Owner of the profile values the nodes read.
class Engine : public CAttributeClient {
 public:
  explicit Engine(AttributeBus* bus) : CAttributeClient(bus) {
    for (int32_t id : {DV_ATTR_COEFF_GAMMA_R, DV_ATTR_COEFF_GAMMA_G, DV_ATTR_COEFF_GAMMA_B, DV_ATTR_COEFF_OFFSET_R,
                       DV_ATTR_COEFF_OFFSET_G, DV_ATTR_COEFF_OFFSET_B, DV_ATTR_FILM_PROFILE, DV_ATTR_FILM_MATRIX,
                       DV_ATTR_SLIDE_GAMMA_R, DV_ATTR_NEG_GAMMA_R, DV_ATTR_COLOR_MATRIX})
      RegisterAttribute(this, id);
  }
  int64_t GetAttribute(int32_t id) override {
    switch (id) {
      case DV_ATTR_COEFF_GAMMA_R: case DV_ATTR_COEFF_GAMMA_G: case DV_ATTR_COEFF_GAMMA_B:
      case DV_ATTR_SLIDE_GAMMA_R: case DV_ATTR_NEG_GAMMA_R: return RealToFixed(1.1);
      case DV_ATTR_COEFF_OFFSET_R: case DV_ATTR_COEFF_OFFSET_G: case DV_ATTR_COEFF_OFFSET_B: return RealToFixed(10);
      case DV_ATTR_FILM_PROFILE: return reinterpret_cast<int64_t>(&neg);
      case DV_ATTR_FILM_MATRIX: return reinterpret_cast<int64_t>(&post);
      case DV_ATTR_COLOR_MATRIX: return reinterpret_cast<int64_t>(&colour);
      default: return 0;
    }
  }
  SpfNegMatrix6x3 neg{{0.2, 0.1, 0.3, 0.1, 0.2, 0.1, 0.2, 0.1, 0.3, 0.1, 0.2, 0.1, 0.2, 0.1, 0.3, 0.1, 0.2, 0.1}};
  SpfMatrix3x3 post{{1.1, -0.05, -0.05, -0.05, 1.1, -0.05, -0.05, -0.05, 1.1}};
  SpfMatrix3x3 colour{{1.2, -0.1, -0.1, -0.1, 1.2, -0.1, -0.1, -0.1, 1.2}};
};

// Pulls one page through the last node of a chain into the pump's band, kept across pages.
void RunPage(CTransformNode& last, CLineBand& band) {
  last.Open();
  band.format = last.GetOutputFormat();
  band.Resize(kBand);
  for (int32_t done = 0; done < kLines;) {
    int32_t n = kBand;
    last.ReadLines(n, &band);
    if (n <= 0) break;
    done += n;
  }
  benchmark::DoNotOptimize(band.data);
  last.Close();
}

using Builder = std::function<CTransformNode*(AttributeBus&, std::vector<std::unique_ptr<CTransformNode>>&, CTransformNode*)>;

template <typename T>
Builder One(std::function<void(T&)> setup = nullptr) {
  return [setup](AttributeBus& bus, std::vector<std::unique_ptr<CTransformNode>>& keep, CTransformNode* source) {
    auto node = std::make_unique<T>(&bus);
    if (setup) setup(*node);
    node->SetSource(source);
    keep.push_back(std::move(node));
    return keep.back().get();
  };
}

void BM_Node(benchmark::State& state, uint32_t code, Builder build) {
  AttributeBus bus;
  Engine engine(&bus);
  CGrayChannelNode dataType(&bus);
  PageSource source(&bus, code);
  std::vector<std::unique_ptr<CTransformNode>> keep;
  CTransformNode* last = build(bus, keep, &source);
  CLineBand band(nullptr);
  RunPage(*last, band);  // builds curves and tables once, as the first page of a scan does
  for (auto _ : state) RunPage(*last, band);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size()) * 2);
}

void BM_PlainCopy(benchmark::State& state) {
  const auto* page = reinterpret_cast<const uint8_t*>(Page().data());
  const size_t bandBytes = static_cast<size_t>(kWidth) * 6 * kBand, total = Page().size() * 2;
  std::vector<uint8_t> band(bandBytes);
  for (auto _ : state) {
    for (size_t at = 0; at < total; at += bandBytes) {
      std::memcpy(band.data(), page + at, std::min(bandBytes, total - at));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
}

// The page as a 16-bit PPM for ImageMagick (samples big-endian).
const std::string& PagePpm() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / ("qx_pixel_bench_" + std::to_string(getpid()) + ".ppm")).string();
    std::ofstream file(p, std::ios::binary);
    file << "P6\n" << kWidth << " " << kLines << "\n65535\n";
    std::vector<uint8_t> bytes(Page().size() * 2);
    for (size_t i = 0; i < Page().size(); ++i) {
      bytes[2 * i] = static_cast<uint8_t>(Page()[i] >> 8);
      bytes[2 * i + 1] = static_cast<uint8_t>(Page()[i]);
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::atexit([] { std::remove(PagePpm().c_str()); });
    return p;
  }();
  return path;
}

double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// convert's CPU time for the page with the given operations, one thread, 16 bits.
void BM_ImageMagick(benchmark::State& state, std::string operations) {
  const std::string command = "MAGICK_THREAD_LIMIT=1 convert '" + PagePpm() + "' -depth 16 " + operations + " ppm:/dev/null";
  for (auto _ : state) {
    const double before = ChildCpuSeconds();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("convert failed");
      break;
    }
    state.SetIterationTime(ChildCpuSeconds() - before);
  }
}

const char kMatrix[] = "-color-matrix '1.2 -0.1 -0.1 -0.1 1.2 -0.1 -0.1 -0.1 1.2'";

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, channel_coeffs, 9u, One<CChannelCoeffsNode>())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, slide_coeffs, 9u, One<CSlideCoeffsNode>())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, neg_coeffs, 9u, One<CNegCoeffsNode>())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, colour_matrix, 9u, One<CColorMatrixNode>([](CColorMatrixNode& n) { n.SetSaturation(1.3); }))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, output_gamma, 9u, One<CGamma18Node>())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, channel_histograms, 9u, One<CCurveNode>())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, negative_film, 9u, One<CNegativeFilmNode>())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, gray_channel, 9u, One<CGrayChannelNode>([](CGrayChannelNode& n) {
                    SetAttributeLong(&n, DV_ATTR_DATA_TYPE, 2);
                  }))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, mirror, 9u, One<CMirrorNode>([](CMirrorNode& n) { SetAttributeLong(&n, DV_ATTR_MIRROR, 1); }))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, invert, 9u, One<CInvertNode>([](CInvertNode& n) { SetAttributeLong(&n, DV_ATTR_INVERT, 1); }))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, area_clip, 9u, One<CAreaClipNode>([](CAreaClipNode& n) {
                    SetAttributeLong(&n, DV_ATTR_CLIP_WHITE, 1);
                  }))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, palette_dither, 9u, One<CToneCurveNode>([](CToneCurveNode& n) {
                    SetAttributeLong(&n, DV_ATTR_PALETTE_MODE, 1);
                  }))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, threshold_gray, 19u,
                  [](AttributeBus& bus, std::vector<std::unique_ptr<CTransformNode>>& keep, CTransformNode* source) {
                    auto n = std::make_unique<CThresholdNode>(&bus);
                    n->outputCode = 24;  // line art
                    n->SetSource(source);
                    keep.push_back(std::move(n));
                    return keep.back().get();
                  })
    ->Unit(benchmark::kMillisecond);
// The part of the default reflective colour chain built here: coefficients, colour matrix, output
// gamma with histograms, then the format converter to 24-bit output.
BENCHMARK_CAPTURE(BM_Node, reflective_chain, 9u,
                  [](AttributeBus& bus, std::vector<std::unique_ptr<CTransformNode>>& keep, CTransformNode* source) {
                    auto coeffs = std::make_unique<CChannelCoeffsNode>(&bus);
                    auto matrix = std::make_unique<CColorMatrixNode>(&bus);
                    auto gamma = std::make_unique<CGamma18Node>(&bus);
                    auto curve = std::make_unique<CCurveNode>(&bus);
                    auto converter = std::make_unique<CFormatConverter>(&bus);
                    matrix->SetSaturation(1.3);
                    coeffs->SetSource(source);
                    matrix->SetSource(coeffs.get());
                    gamma->SetSource(matrix.get());
                    curve->SetSource(gamma.get());
                    converter->SetSource(curve.get());
                    converter->SetLayout(4);
                    CTransformNode* last = converter.get();
                    for (auto* n : std::initializer_list<CTransformNode*>{coeffs.release(), matrix.release(), gamma.release(),
                                                                         curve.release(), converter.release()})
                      keep.emplace_back(n);
                    return last;
                  })
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ImageMagick, read_write_only, std::string(""))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, level, std::string("-level 3.9%,100%"))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, color_matrix, std::string(kMatrix))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, gamma, std::string("-gamma 2.2"))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, level_matrix_gamma, std::string("-level 3.9%,100% ") + kMatrix + " -gamma 2.2")
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
