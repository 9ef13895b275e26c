// Every node of this folder, switched on, over pages 1 to 8 pixels wide and 0, 1, 2 or 6 lines
// high, gray and colour, read in bands of 1, 3 or 40 lines: all lines come, nothing outside a line
// is touched (the sanitizers watch), and lines too narrow for a kernel pass unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "AttributeIds.h"
#include "CDestreakFilter.h"
#include "CRotateNode.h"
#include "FilterTestSupport.h"
#include "LineAreaFilters.h"
#include "SharpenFilters.h"
#include "SmoothFilters.h"
#include "platform/testing/TempMachine.h"

namespace {

// The settings that switch every filter on.
void SwitchOn(SettingsOwner& s) {
  // Sets the five consecutive ids starting at DV_ATTR_SHARP_SMOOTH_0, all to 60.
  for (int i = 0; i < 5; ++i) s.Set(DV_ATTR_SHARP_SMOOTH_0 + i, 60);
  s.Set(DV_ATTR_DATA_TYPE, 2);
  s.Set(DV_ATTR_SHARP_SMOOTH_6, 8);
  for (int32_t id : {DV_ATTR_AREA_STRENGTH_RED, DV_ATTR_AREA_STRENGTH_GREEN, DV_ATTR_AREA_STRENGTH_BLUE}) s.Set(id, 50);
  s.Set(DV_ATTR_DESTREAK_REFLECTIVE, 2);
  s.Set(DV_ATTR_DESTREAK_CHANNEL, 2);
  s.Set(DV_ATTR_DESTREAK_REFERENCE, 3);
  s.Set(DV_ATTR_DESTREAK_THRESHOLD, 30000);
  s.SetReal(DV_ATTR_SHARP_SMOOTH2_14, 1.0);
}

// One case per node: a label, a factory and the width below which output must equal input.
struct NodeCase {
  const char* name;
  std::function<std::unique_ptr<CTransformNode>(AttributeBus*)> make;
  int32_t narrowestFiltered;  // lines narrower than this pass unchanged (0: no such promise)
};

class EveryNode : public ::testing::TestWithParam<NodeCase> {};
TEST_P(EveryNode, SmallAndEmptyPages) {
  const NodeCase& c = GetParam();
  platform::testing::TempMachine machine;
  AttributeBus bus;
  SettingsOwner settings(&bus);
  CPreFilterNode prefilter(&bus);
  SwitchOn(settings);
  // One node serves every size; only its source is replaced before each run.
  std::unique_ptr<CTransformNode> node = c.make(&bus);
  const bool rotates = std::string(c.name) == "rotate";
  for (bool colour : {false, true})
    for (int32_t width = 1; width <= 8; ++width)
      for (int32_t lines : {0, 1, 2, 6}) {
        // Each size is read in one band size; the three sizes take turns along the widths.
        const int32_t band = (width + lines) % 3 == 0 ? 1 : ((width + lines) % 3 == 1 ? 3 : 40);
        {
          // Colour pages carry three samples per pixel. Band choice above: width 1 with 2 lines
          // gives (1 + 2) % 3 = 0 and band 1, with 0 lines band 3, with 1 line band 40.
          const int32_t ch = colour ? 3 : 1;
          // The seed width × 100 + lines makes each page reproducible and different for each size.
          std::vector<uint16_t> page = RandomSamples(static_cast<size_t>(width) * lines * ch, width * 100 + lines);
          PageSource source(colour, width, lines, page);
          node->SetSource(&source);
          NodeRun run = RunNode(*node, band);
          const std::string where = std::string(colour ? "colour" : "gray") + " " + std::to_string(width) + " x " +
                                    std::to_string(lines) + ", band " + std::to_string(band);
          // A 90° turn needs at least 3 columns and 3 lines; smaller pages must fail at open and
          // are not checked further.
          if (rotates && (width < 3 || lines < 3)) {
            EXPECT_EQ(run.openStatus, kStatusBadArgument) << where;
            continue;
          }
          ASSERT_EQ(run.openStatus, kStatusOk) << where;
          EXPECT_EQ(run.readStatus, kStatusOk) << where;
          // Turned output has one line per input column; the sample count is the same either way.
          EXPECT_EQ(run.lines, rotates ? width : lines) << where;
          EXPECT_EQ(run.samples.size(), page.size()) << where;
          // Only cases with a nonzero width are checked for passing narrow lines unchanged.
          if (width < c.narrowestFiltered) {
            EXPECT_EQ(run.samples, page) << where;
          }
        }
      }
}

// Same factory helper as in the benchmark: the optional setup runs right after construction.
template <typename T>
std::function<std::unique_ptr<CTransformNode>(AttributeBus*)> Make(std::function<void(T&)> setup = {}) {
  return [setup](AttributeBus* bus) {
    auto node = std::make_unique<T>(bus);
    if (setup) setup(*node);
    return std::unique_ptr<CTransformNode>(std::move(node));
  };
}

// The last lambda makes each case's name the test name suffix; noise coring, for example, must
// leave lines under 4 pixels wide unchanged, while a 0 means no such check.
INSTANTIATE_TEST_SUITE_P(
    Nodes, EveryNode,
    ::testing::Values(NodeCase{"prefilter", Make<CPreFilterNode>(), 0},
                      NodeCase{"sharpen", Make<CSharpenFilter>([](auto& n) { n.SetAttribute(DV_ATTR_SHARPEN_LEVEL, 5); }), 5},
                      NodeCase{"sharpen_smooth", Make<CSharpenSmoothFilter>(), 0},
                      NodeCase{"noise_coring", Make<CNoiseCoringFilter>(), 4},
                      NodeCase{"smooth", Make<CSmoothFilter>(), 0},
                      NodeCase{"blur", Make<CBlurFilter>([](auto& n) { n.enabled = true; }), 0},
                      NodeCase{"destreak", Make<CDestreakFilter>(), 9},
                      NodeCase{"line_sharpen_5", Make<CLineSharpenFilter>([](auto& n) { n.mode = 1; }), 4},
                      NodeCase{"line_sharpen_9", Make<CLineSharpenFilter>([](auto& n) { n.mode = 2; }), 8},
                      NodeCase{"area", Make<CAreaFilter>(), 5},
                      NodeCase{"rotate", Make<CRotateNode>([](auto& n) { n.SetAttribute(DV_ATTR_ROTATION, 90); }), 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
