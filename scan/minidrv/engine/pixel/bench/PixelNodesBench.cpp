// An A4 page at 300 dpi in the engine's working format (16-bit RGB, 2480 x 3508) through each pixel
// node alone in bands of 64 lines, next to a plain copy of the page in the same run, and
// ImageMagick (convert, 16 bits, one thread) doing the equivalent work on the same page. Every
// node run includes the source's band copy (one plain copy of the page). All times are CPU time;
// ImageMagick's is its convert process's, to be read against a convert that only reads and writes
// the page.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "BenchPage.h"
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

// No dump file handle is given, and seeks report 0.
HANDLE GetCookedDumpFile() { return nullptr; }
DWORD SeekFile(HANDLE, uint64_t) { return 0; }

namespace {

using namespace qxbench;

// Owner of the profile values the nodes read.
class Engine : public CAttributeClient {
 public:
  // Registering these ids makes this object the owner on the bus that answers the nodes' reads.
  explicit Engine(AttributeBus* bus) : CAttributeClient(bus) {
    for (int32_t id : {DV_ATTR_COEFF_GAMMA_R, DV_ATTR_COEFF_GAMMA_G, DV_ATTR_COEFF_GAMMA_B, DV_ATTR_COEFF_OFFSET_R,
                       DV_ATTR_COEFF_OFFSET_G, DV_ATTR_COEFF_OFFSET_B, DV_ATTR_FILM_PROFILE, DV_ATTR_FILM_MATRIX,
                       DV_ATTR_SLIDE_GAMMA_R, DV_ATTR_NEG_GAMMA_R, DV_ATTR_COLOR_MATRIX})
      RegisterAttribute(this, id);
  }
  int64_t GetAttribute(int32_t id) override {
    switch (id) {
      case DV_ATTR_COEFF_GAMMA_R: case DV_ATTR_COEFF_GAMMA_G: case DV_ATTR_COEFF_GAMMA_B:
      // All gammas read as 1.1 and all offsets as 10, in the form RealToFixed gives.
      case DV_ATTR_SLIDE_GAMMA_R: case DV_ATTR_NEG_GAMMA_R: return RealToFixed(1.1);
      case DV_ATTR_COEFF_OFFSET_R: case DV_ATTR_COEFF_OFFSET_G: case DV_ATTR_COEFF_OFFSET_B: return RealToFixed(10);
      // These are addresses of the members below, valid while the Engine lives, which is the whole
      // BM_Node run.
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

using Builder = std::function<CTransformNode*(AttributeBus&, std::vector<std::unique_ptr<CTransformNode>>&, CTransformNode*)>;

// Builds a single node of type T on the bus, runs the setup before the source is attached, and
// keeps ownership in keep, so the returned pointer lives as long as that vector.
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

// Declaration order matters: keep is destroyed first, so the nodes unregister from a bus, engine
// and source that still exist.
void BM_Node(benchmark::State& state, uint32_t code, Builder build) {
  AttributeBus bus;
  Engine engine(&bus);
  // Owns the data type, default 3 (colour), which nodes such as CInvertNode and CThresholdNode
  // read.
  CGrayChannelNode dataType(&bus);
  // The page arrives in the given format code: 9 for 16-bit RGB, 19 for 16-bit gray.
  PageSource source(&bus, code);
  std::vector<std::unique_ptr<CTransformNode>> keep;
  RunPages(state, *build(bus, keep, &source));
}

void BM_PlainCopy(benchmark::State& state) { RunPlainCopy(state); }

void BM_ImageMagick(benchmark::State& state, std::string operations) { RunConvert(state, operations); }

// Uses the same coefficients as the colour member of Engine.
const char kMatrix[] = "-color-matrix '1.2 -0.1 -0.1 -0.1 1.2 -0.1 -0.1 -0.1 1.2'";

}  // namespace

// With manual time, the reported times are the ones the Run functions record.
BENCHMARK(BM_PlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, channel_coeffs, 9u, One<CChannelCoeffsNode>())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, slide_coeffs, 9u, One<CSlideCoeffsNode>())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, neg_coeffs, 9u, One<CNegCoeffsNode>())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, colour_matrix, 9u, One<CColorMatrixNode>([](CColorMatrixNode& n) { n.SetSaturation(1.3); }))
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, output_gamma, 9u, One<CGamma18Node>())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, channel_histograms, 9u, One<CCurveNode>())->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, negative_film, 9u, One<CNegativeFilmNode>())->UseManualTime()->Unit(benchmark::kMillisecond);
// Data type 2 makes the gray target 12, so the node turns the RGB page into 16-bit gray.
BENCHMARK_CAPTURE(BM_Node, gray_channel, 9u, One<CGrayChannelNode>([](CGrayChannelNode& n) {
                    SetAttributeLong(&n, DV_ATTR_DATA_TYPE, 2);
                  }))->UseManualTime()->Unit(benchmark::kMillisecond);
// Value 1 differs from the initial flag, so the toggle event is sent and the flag flips through
// OnAttributeChanged.
BENCHMARK_CAPTURE(BM_Node, mirror, 9u, One<CMirrorNode>([](CMirrorNode& n) { SetAttributeLong(&n, DV_ATTR_MIRROR, 1); }))
    ->UseManualTime()->Unit(benchmark::kMillisecond);
// With the default polarity true, invert 1 makes the node active.
BENCHMARK_CAPTURE(BM_Node, invert, 9u, One<CInvertNode>([](CInvertNode& n) { SetAttributeLong(&n, DV_ATTR_INVERT, 1); }))
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, area_clip, 9u, One<CAreaClipNode>([](CAreaClipNode& n) {
                    SetAttributeLong(&n, DV_ATTR_CLIP_WHITE, 1);
                  }))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, palette_dither, 9u, One<CToneCurveNode>([](CToneCurveNode& n) {
                    SetAttributeLong(&n, DV_ATTR_PALETTE_MODE, 1);
                  }))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Node, threshold_gray, 19u,
                  [](AttributeBus& bus, std::vector<std::unique_ptr<CTransformNode>>& keep, CTransformNode* source) {
                    auto n = std::make_unique<CThresholdNode>(&bus);
                    // Set after construction, over whatever the data type subscription put there,
                    // so PreOpen makes the node active.
                    n->outputCode = 24;  // line art
                    n->SetSource(source);
                    keep.push_back(std::move(n));
                    return keep.back().get();
                  })
    ->UseManualTime()->Unit(benchmark::kMillisecond);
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
                    // Wired from the page source through each node in turn; the converter is the
                    // end that RunPages reads.
                    coeffs->SetSource(source);
                    matrix->SetSource(coeffs.get());
                    gamma->SetSource(matrix.get());
                    curve->SetSource(gamma.get());
                    converter->SetSource(curve.get());
                    converter->SetLayout(4);
                    // Taken before release, since release empties converter.
                    CTransformNode* last = converter.get();
                    // Each release hands its node to keep, which then owns and destroys it.
                    for (auto* n : std::initializer_list<CTransformNode*>{coeffs.release(), matrix.release(), gamma.release(),
                                                                         curve.release(), converter.release()})
                      keep.emplace_back(n);
                    return last;
                  })
    ->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs three fixed iterations, each an external convert process; this run is the baseline for the
// others.
BENCHMARK_CAPTURE(BM_ImageMagick, read_write_only, std::string(""))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, level, std::string("-level 3.9%,100%"))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, color_matrix, std::string(kMatrix))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, gamma, std::string("-gamma 2.2"))->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageMagick, level_matrix_gamma, std::string("-level 3.9%,100% ") + kMatrix + " -gamma 2.2")
    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
