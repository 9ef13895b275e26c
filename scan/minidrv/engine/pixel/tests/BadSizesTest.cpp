// Every pixel node over images 1 to 8 pixels wide, one line high and empty, in each format it
// accepts and in bands of 1, 3 and 40 lines: nothing is read or written outside the lines (the
// sanitizers watch) and every line comes out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "AttributeIds.h"
#include "BusOwner.h"
#include "CCoefficientNodes.h"
#include "CCropNodes.h"
#include "CFilmNodes.h"
#include "CMatrixNodes.h"
#include "COutputGammaNodes.h"
#include "CPaletteNodes.h"
#include "CReshapeNodes.h"
#include "CThresholdNode.h"
#include "PixelTestSupport.h"
#include "SpfRecords.h"

using namespace pixeltest;

namespace {

// The node under test with the owners of the ids it reads, set so that it does its work.
struct Rig {
  // The bus is declared first so it is built before, and destroyed after, the engine and the nodes
  // that are given its address.
  AttributeBus bus;
  // Answers every id the case sets through Long, Real or Record, and 0 for any id it was never
  // given.
  BusOwner engine{&bus};
  // Filled only by WithDataType; it stays empty for cases whose node gets its data type some other
  // way or does not read one.
  std::unique_ptr<CGrayChannelNode> dataType;
  std::unique_ptr<CTransformNode> node;
};

// The name becomes the test name suffix, make fills a fresh Rig, and codes lists the format codes
// the case is run with, each in a rig of its own.
struct NodeCase {
  const char* name;
  std::function<void(Rig&)> make;
  std::vector<uint32_t> codes;
};

// These are globals because Record puts only their address on the bus, so they must outlive every
// rig that reads them.
SpfNegMatrix6x3 g_neg{{0.2, 0.1, 0.3, 0.1, 0.2, 0.1, 0.2, 0.1, 0.3, 0.1, 0.2, 0.1, 0.2, 0.1, 0.3, 0.1, 0.2, 0.1}};
SpfMatrix3x3 g_post{{1.1, -0.05, -0.05, -0.05, 1.1, -0.05, -0.05, -0.05, 1.1}};

// Builds a separate gray channel node on the rig's bus and sets its data type, so the node under
// test finds that id owned by another client.
void WithDataType(Rig& r, int64_t type) {
  r.dataType = std::make_unique<CGrayChannelNode>(&r.bus);
  SetAttributeLong(r.dataType.get(), DV_ATTR_DATA_TYPE, type);
}

const NodeCase kNodes[] = {
    {"channel_coeffs", [](Rig& r) {
       // A red gamma other than 1 keeps the node from bypassing; neutral gammas and offsets make
       // it pass data through untouched.
       r.engine.Real(DV_ATTR_COEFF_GAMMA_R, 1.4);
       r.node = std::make_unique<CChannelCoeffsNode>(&r.bus);
     }, {9, 19}},
    {"slide_coeffs", [](Rig& r) {
       r.engine.Real(DV_ATTR_SLIDE_GAMMA_R, 1.4);
       r.node = std::make_unique<CSlideCoeffsNode>(&r.bus);
     }, {9, 19}},
    {"neg_coeffs", [](Rig& r) { r.node = std::make_unique<CNegCoeffsNode>(&r.bus); }, {9, 19}},
    {"colour_matrix", [](Rig& r) {
       auto n = std::make_unique<CColorMatrixNode>(&r.bus);
       // A saturation other than 1 gives the matrix real work to do.
       n->SetSaturation(1.3);
       r.node = std::move(n);
     }, {9, 19}},
    {"output_gamma", [](Rig& r) { r.node = std::make_unique<CGamma18Node>(&r.bus); }, {9, 19}},
    {"curve_histograms", [](Rig& r) { r.node = std::make_unique<CCurveNode>(&r.bus); }, {9, 19}},
    {"negative_film", [](Rig& r) {
       // The negative film node reads both records through the addresses the engine holds.
       r.engine.Record(DV_ATTR_FILM_PROFILE, &g_neg);
       r.engine.Record(DV_ATTR_FILM_MATRIX, &g_post);
       r.node = std::make_unique<CNegativeFilmNode>(&r.bus);
     }, {9, 19}},
    {"gray_channel", [](Rig& r) {
       r.node = std::make_unique<CGrayChannelNode>(&r.bus);
       SetAttributeLong(r.node.get(), DV_ATTR_DATA_TYPE, 2);
     }, {9, 19}},
    {"mirror", [](Rig& r) {
       r.node = std::make_unique<CMirrorNode>(&r.bus);
       SetAttributeLong(r.node.get(), DV_ATTR_MIRROR, 1);
     }, {9, 19, 24, 26}},
    {"invert", [](Rig& r) {
       r.node = std::make_unique<CInvertNode>(&r.bus);
       SetAttributeLong(r.node.get(), DV_ATTR_INVERT, 1);
     }, {9, 19, 12, 24}},
    {"palette_dither", [](Rig& r) {
       // The palette case needs data type 3 from another owner and runs only with format code 9.
       WithDataType(r, 3);
       auto n = std::make_unique<CToneCurveNode>(&r.bus);
       SetAttributeLong(n.get(), DV_ATTR_PALETTE_MODE, 1);
       r.node = std::move(n);
     }, {9}},
    {"analysis_control", [](Rig& r) { r.node = std::make_unique<CAnalysisControlNode>(&r.bus); }, {9, 19}},
    {"threshold", [](Rig& r) {
       // The threshold reads data type 0 from a separate owner; its statistics are switched on and
       // the analyze event is sent before the node is ever pulled.
       WithDataType(r, 0);
       auto n = std::make_unique<CThresholdNode>(&r.bus);
       SetAttributeLong(n.get(), DV_ATTR_THRESHOLD_STATS, 1);
       NotifyAttribute(n.get(), DV_EVT_ANALYZE_THRESHOLD);
       r.node = std::move(n);
     }, {19}},
    {"crop", [](Rig& r) {
       // Static so the address recorded on the bus stays valid after make returns. The force id is
       // registered and set before the node exists. Setting it to 0, recording the rect and then
       // setting it to 1 again sends the node a change of force while the rect is already on the
       // bus.
       static const ScanRect rect{0, 1, 6, 5};
       r.engine.Long(DV_ATTR_CROP_FORCE, 1);
       r.node = std::make_unique<CCropNode>(&r.bus);
       r.engine.Long(DV_ATTR_CROP_FORCE, 0);
       r.engine.Record(DV_ATTR_SCAN_RECT, &rect);
       r.engine.Long(DV_ATTR_CROP_FORCE, 1);
     }, {9, 19}},
    {"area_clip", [](Rig& r) {
       // Static for the same reason as the crop rect; this rect is recorded before the node is
       // built.
       static const ScanRect rect{0, 0, 3, 3};
       r.engine.Record(DV_ATTR_CLIP_RECT, &rect);
       r.node = std::make_unique<CAreaClipNode>(&r.bus);
       SetAttributeLong(r.node.get(), DV_ATTR_CLIP_WHITE, 1);
       SetAttributeLong(r.node.get(), DV_ATTR_CLIP_BLACK, 1);
     }, {9, 19}},
};

class BadSizes : public ::testing::TestWithParam<NodeCase> {};

}  // namespace

TEST_P(BadSizes, NarrowOneLineAndEmptyImagesPassSafely) {
  const NodeCase& c = GetParam();
  struct Size {
    int32_t width, lines;
  };
  // Two empty images (no lines at all, and 4 pixels with no lines), then widths 1 to 8 at 1 and 5
  // lines, giving 18 sizes. Each size is run at every band height in kBands.
  std::vector<Size> sizes = {{0, 0}, {4, 0}};
  for (int32_t w = 1; w <= 8; ++w) {
    sizes.push_back({w, 1});
    sizes.push_back({w, 5});
  }
  for (uint32_t code : c.codes) {
    // One node per format, opened again for every image (its curves are built once).
    Rig rig;
    c.make(rig);
    for (const Size& s : sizes) {
      for (int32_t bandLines : kBands) {
        const ImageFormat f = Format(code, s.width, s.lines);
        // Zero lines give an empty buffer, so the source has no bytes to hand out.
        std::vector<uint8_t> bytes(static_cast<size_t>(f.bytesPerLine) * s.lines);
        // 131 is odd, so any 256 bytes in a row all take different values, and no line is uniform.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
        // A new source for each run; SetSource repoints the same node, so state kept from earlier
        // images is exercised.
        MemorySource source(&rig.bus, f, bytes);
        rig.node->SetSource(&source);
        PipelineStatus status = kStatusOk;
        auto out = Pull(*rig.node, bandLines, &status);
        // The crop refuses rectangles or images of two lines or two pixels and fewer.
        if (status == kStatusBadArgument && std::string(c.name) == "crop") {
          rig.node->Close();
          continue;
        }
        // Any status other than ok stops the test here, with the format and size in the message.
        // This includes a bad argument from any node but the crop.
        ASSERT_EQ(status, kStatusOk) << code << " " << s.width << "x" << s.lines;
        // The output format can differ from the input (the crop changes the size), so the byte
        // count is checked against the node's own output format.
        const ImageFormat& o = *rig.node->GetOutputFormat();
        EXPECT_EQ(out.size(), static_cast<size_t>(o.bytesPerLine) * o.lines) << code << " " << s.width << "x" << s.lines;
      }
    }
  }
}

// Each case's name becomes the parameter's name in the test name.
INSTANTIATE_TEST_SUITE_P(Nodes, BadSizes, ::testing::ValuesIn(kNodes),
                         [](const auto& info) { return std::string(info.param.name); });
