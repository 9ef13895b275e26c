// The input stage: the input chain it wires, its ids, the data type's matrix mode and format, the
// pull from the chain's end and the end of a pass.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CCropNodes.h"
#include "CDestreakFilter.h"
#include "CImageSourceNode.h"
#include "CInputStage.h"
#include "CInputToneNode.h"
#include "LineAreaFilters.h"
#include "SmoothFilters.h"
#include "platform/testing/AllocationFailure.h"

namespace {

// Delivers no lines and exposes the format the stage requested of it.
class TestSource : public CImageSourceNode {
 public:
  explicit TestSource(AttributeBus* bus) : CImageSourceNode(bus) {}
  PipelineStatus ReadLines(int32_t& count, CLineBand*) override {
    count = 0;
    return 0;
  }
  int32_t Requested() const { return requestedFormat; }
};

// The end of the chain: records what it is asked for and delivers `limit` lines at most.
class CountingTail : public CTransformNode {
 public:
  explicit CountingTail(AttributeBus* bus) : CTransformNode(bus) {}
  // Logs each requested count, caps the count at `limit` and returns the status the test set. The
  // default limit of 1 << 30 leaves every count as asked.
  PipelineStatus ReadLines(int32_t& count, CLineBand*) override {
    asked.push_back(count);
    if (count > limit) count = limit;
    return status;
  }
  PipelineStatus Close() override {
    ++closes;
    return 0;
  }
  std::vector<int32_t> asked;
  int32_t limit = 1 << 30;
  PipelineStatus status = 0;
  int closes = 0;
};

class TestStage : public CInputStage {
 public:
  // CreateSource counts its calls and can be made to fail. BuildChain records the node it was
  // built on, attaches `end` to it when it is non-null, and returns `end` as the tail either way.
  explicit TestStage(AttributeBus* bus) : CInputStage(bus), end(bus) {
    chainFormat.SetWidth(16);  // 16 bytes a line of 8-bit gray, as the pump takes it at open
  }
  CImageSourceNode* CreateSource() override {
    ++sourcesMade;
    return canMakeSource ? new TestSource(m_pBus) : nullptr;
  }
  CTransformNode* BuildChain(CTransformNode* node) override {
    builtOn = node;
    if (node) end.SetSource(node);
    return &end;
  }
  // Sets the tail directly, without a scan, a source or a chain.
  void NotifyAttributeForTest() { tail = &end; }
  // Writes the pass counters directly, so percent reads can be checked without pulling lines.
  void SetPass(int32_t delivered, int32_t total) {
    linesDelivered = delivered;
    linesTotal = total;
  }
  CountingTail end;
  CTransformNode* builtOn = nullptr;
  bool canMakeSource = true;
  int sourcesMade = 0;
};

// Owns the ids the stage reads and writes outside its own, and hears the events.
class Peer : public CAttributePort {
 public:
  // Registers as owner of the ids the stage uses outside its own. Values live in a map, and an id
  // never set reads 0. Every heard event is logged.
  explicit Peer(AttributeBus* bus) : CAttributePort(bus) {
    for (int32_t id : {DV_ATTR_DATA_TYPE, DV_ATTR_GRAY_CHANNEL, DV_ATTR_LINEART_CHANNEL, DV_ATTR_MATRIX_MODE,
                       DV_ATTR_CANCELLED, DV_ATTR_ERROR, DV_ATTR_SHARP_SMOOTH2_0, DV_EVT_BEGIN_SCAN, DV_EVT_END_SCAN})
      RegisterAttribute(id);
    for (int32_t id : {DV_EVT_RESET_SATURATION, DV_EVT_RESET_COLOR, DV_EVT_RESET_EXPOSURE}) Subscribe(id);
  }
  int64_t GetAttribute(int32_t id) override { return values.count(id) ? values[id] : 0; }
  void SetAttribute(int32_t id, int64_t value) override { values[id] = value; }
  void OnAttributeChanged(int32_t id) override { heard.push_back(id); }
  void Set(int32_t id, int64_t v) { SetAttributeLong(id, v); }
  std::map<int32_t, int64_t> values;
  std::vector<int32_t> heard;
};

class InputStageTest : public ::testing::Test {
 protected:
  AttributeBus bus;
  // Declared before the stage, so the peer's registrations are on the bus before the stage is
  // built.
  Peer peer{&bus};
  TestStage stage{&bus};
};

// Walking upstream from the node the chain was built on lists nodes from the tail end back to the
// source. A crop node sits in front of the area filter. A second begin makes no new source. After
// the end-scan event the source is gone and both builders return null.
TEST_F(InputStageTest, BeginScanWiresSourceToneAndFiltersInOrderAndEndScanDropsTheSource) {
  peer.NotifyAttribute(DV_EVT_BEGIN_SCAN);
  ASSERT_NE(stage.Source(), nullptr);
  EXPECT_EQ(stage.Tail(), &stage.end);
  // Walk up from the node the processing chain was built on.
  std::vector<std::string> kinds;
  for (CTransformNode* n = stage.builtOn; n; n = n->Upstream()) {
    if (dynamic_cast<CAreaFilter*>(n)) kinds.push_back("area");
    else if (dynamic_cast<CBlurFilter*>(n)) kinds.push_back("blur");
    else if (dynamic_cast<CDestreakFilter*>(n)) kinds.push_back("destreak");
    else if (dynamic_cast<CNoiseCoringFilter*>(n)) kinds.push_back("noise");
    else if (dynamic_cast<CLineSharpenFilter*>(n)) kinds.push_back("linesharpen");
    else if (dynamic_cast<CInputToneNode*>(n)) kinds.push_back("tone");
    else if (n == stage.Source()) kinds.push_back("source");
    else kinds.push_back("?");
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"area", "blur", "destreak", "noise", "linesharpen", "tone", "source"}));
  CTransformNode* withCrop = stage.BuildInputChainWithCrop();
  ASSERT_NE(dynamic_cast<CCropNode*>(withCrop), nullptr);
  EXPECT_NE(dynamic_cast<CAreaFilter*>(withCrop->Upstream()), nullptr);

  peer.NotifyAttribute(DV_EVT_BEGIN_SCAN);  // a source exists: none is made
  EXPECT_EQ(stage.sourcesMade, 1);
  peer.NotifyAttribute(DV_EVT_END_SCAN);
  EXPECT_EQ(stage.Source(), nullptr);
  EXPECT_EQ(stage.BuildInputChain(), nullptr);
  EXPECT_EQ(stage.BuildInputChainWithCrop(), nullptr);
}

// Without a source the begin stops before setting the tail. PullLines then returns 14 and reports
// 0 lines.
TEST_F(InputStageTest, NoSourceStopsTheBeginAndKeepsTheTail) {
  stage.canMakeSource = false;
  peer.NotifyAttribute(DV_EVT_BEGIN_SCAN);
  EXPECT_EQ(stage.Source(), nullptr);
  EXPECT_EQ(stage.Tail(), nullptr);
  int32_t n = 5;
  EXPECT_EQ(stage.PullLines(n), 14);  // nothing to pull from
  EXPECT_EQ(n, 0);
}

// Setting SHARP_SMOOTH2_0 before the begin makes the noise slot a CSmoothFilter. The smoothing
// value written earlier reads back as 1 from the new filter. The slot sits three steps upstream of
// the area filter: blur, destreak, then noise.
TEST_F(InputStageTest, ProfileSmoothingReplacesTheNoiseFilterAndKeepsTheUsersSwitch) {
  peer.values[DV_ATTR_SHARP_SMOOTH2_0] = 1;
  // The noise-coring filter owns the smoothing switch until it is replaced.
  SetAttributeLong(&peer, DV_ATTR_SMOOTHING, 1);
  peer.NotifyAttribute(DV_EVT_BEGIN_SCAN);
  ASSERT_NE(dynamic_cast<CSmoothFilter*>(stage.NoiseFilter()), nullptr);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_SMOOTHING), 1);
  EXPECT_EQ(stage.builtOn->Upstream()->Upstream()->Upstream(), stage.NoiseFilter());
}

// Percent is delivered over total, truncated: 50/200 gives 25, 2000000/2100000 gives 95, and a
// total of 0 gives 0. The resolution ids start at 300 and 200. A write of 5 reads back as 12 and
// 2000000 as 999999, while 600 is kept. A write to the colour probe is dropped, and setting auto
// levels sends the three reset events in this order.
TEST_F(InputStageTest, OwnedIdsAnswerAndStore) {
  stage.SetPass(50, 200);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_PERCENT_DONE), 25);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_LINES_DELIVERED), 50);
  stage.SetPass(50, 0);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_PERCENT_DONE), 0);
  stage.SetPass(2000000, 2100000);  // no overflow of the product
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_PERCENT_DONE), 95);

  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_STAGE_RES_BASE), 300);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_STAGE_RES_X), 200);
  peer.Set(DV_ATTR_STAGE_RES_BASE, 5);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_STAGE_RES_BASE), 12);
  peer.Set(DV_ATTR_STAGE_RES_Y, 2000000);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_STAGE_RES_Y), 999999);
  peer.Set(DV_ATTR_STAGE_RES_X, 600);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_STAGE_RES_X), 600);

  peer.Set(DV_ATTR_AUTO_COLOR, 0x101);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_AUTO_COLOR), 1);
  peer.Set(DV_ATTR_AUTO_COLOR, 0x100);  // only the low byte counts
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_AUTO_COLOR), 0);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_HAS_INPUT_STAGE), 1);
  peer.Set(DV_ATTR_COLOR_PROBE, 7);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_COLOR_PROBE), 0);

  peer.heard.clear();
  peer.Set(DV_ATTR_AUTO_LEVELS, 1);
  EXPECT_EQ(peer.GetAttributeLong(DV_ATTR_AUTO_LEVELS), 1);
  EXPECT_EQ(peer.heard, (std::vector<int32_t>{DV_EVT_RESET_SATURATION, DV_EVT_RESET_COLOR, DV_EVT_RESET_EXPOSURE}));
}

struct DataTypeCase {
  const char* name;
  int64_t dataType;
  int64_t grayChannel;
  int64_t matrixMode;  // -1: not written
  int32_t format;      // -1: not passed on
};

class InputStageDataType : public InputStageTest, public ::testing::WithParamInterface<DataTypeCase> {};

// Matrix mode and the requested format are set to -1 first, so a value the stage leaves alone
// still reads -1. The line-art channel is 2 throughout.
TEST_P(InputStageDataType, SetsMatrixModeAndRequestedFormat) {
  const DataTypeCase& c = GetParam();
  peer.NotifyAttribute(DV_EVT_BEGIN_SCAN);
  auto* source = static_cast<TestSource*>(stage.Source());
  source->SetRequestedFormat(-1);
  peer.values[DV_ATTR_MATRIX_MODE] = -1;
  peer.values[DV_ATTR_GRAY_CHANNEL] = c.grayChannel;
  peer.values[DV_ATTR_LINEART_CHANNEL] = 2;
  peer.Set(DV_ATTR_DATA_TYPE, c.dataType);
  EXPECT_EQ(peer.values[DV_ATTR_MATRIX_MODE], c.matrixMode);
  EXPECT_EQ(source->Requested(), c.format);
}

// Line art takes its mode from the line-art channel (2), not the gray channel. For the two gray
// types, channel 0 becomes mode 1 and any other channel is used as is. Colour and palette write
// mode 0 and format 0, and type 7 writes neither.
INSTANTIATE_TEST_SUITE_P(Types, InputStageDataType,
                         ::testing::Values(DataTypeCase{"LineArtTakesTheLineArtChannel", 0, 3, 2, 24},
                                           DataTypeCase{"DitherGrayChannel0IsMode1", 1, 0, 1, 26},
                                           DataTypeCase{"GrayChannel0IsMode1", 2, 0, 1, 12},
                                           DataTypeCase{"GrayChannel3", 2, 3, 3, 12},
                                           DataTypeCase{"Colour", 3, 3, 0, 0},
                                           DataTypeCase{"Palette", 4, 3, 0, 0},
                                           DataTypeCase{"Type7ChangesNothing", 7, 3, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tail is asked for the full 10 and gives 7, which is returned as n and counted. A failing
// read's status is returned, and its 3 lines still count, for 10 in total. When cancelled,
// PullLines returns 1 with n = 0 and does not ask the tail.
TEST_F(InputStageTest, PullLinesAsksTheTailCountsAndStopsOnCancelOrWithoutMemory) {
  peer.NotifyAttribute(DV_EVT_BEGIN_SCAN);
  stage.end.limit = 7;
  int32_t n = 10;
  EXPECT_EQ(stage.PullLines(n), 0);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(stage.LinesDelivered(), 7);
  EXPECT_EQ(stage.end.asked, (std::vector<int32_t>{10}));

  stage.end.status = 16;  // a failing read still counts what it delivered
  n = 3;
  EXPECT_EQ(stage.PullLines(n), 16);
  EXPECT_EQ(stage.LinesDelivered(), 10);
  stage.end.status = 0;

  peer.values[DV_ATTR_CANCELLED] = 1;
  n = 4;
  EXPECT_EQ(stage.PullLines(n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(stage.end.asked.size(), 2u);
  peer.values[DV_ATTR_CANCELLED] = 0;

  // Without any memory the band shrinks one line at a time down to nothing: status 2 and the tail
  // is not asked.
  TestStage fresh(&bus);
  fresh.NotifyAttributeForTest();
  // Capacity is reserved before allocations are refused, so logging a request would need no
  // allocation inside the guarded block.
  fresh.end.asked.reserve(16);
  PipelineStatus starved = -1;
  size_t refused = 0;
  n = 1000;
  {
    platform::testing::FailAllocationsAfter none(0);
    starved = fresh.PullLines(n);
    refused = none.Refused();
  }
  EXPECT_EQ(starved, 2);
  EXPECT_EQ(n, 0);
  // One refusal for each band size tried, from 1000 lines down to 1.
  EXPECT_EQ(refused, 1000u);
  EXPECT_TRUE(fresh.end.asked.empty());
}

// ClosePass returns 0, resets the delivered count, leaves the pull band with no capacity and
// closes the tail once. An error notification closes the tail again only when the error reads
// nonzero.
TEST_F(InputStageTest, ClosePassAndAnErrorOnTheBusCloseTheTail) {
  peer.NotifyAttribute(DV_EVT_BEGIN_SCAN);
  int32_t n = 5;
  stage.PullLines(n);
  EXPECT_EQ(stage.ClosePass(), 0);
  EXPECT_EQ(stage.LinesDelivered(), 0);
  EXPECT_EQ(stage.PullBand().capacity, 0);
  EXPECT_EQ(stage.end.closes, 1);
  peer.NotifyAttribute(DV_ATTR_ERROR);  // reads 0: nothing
  EXPECT_EQ(stage.end.closes, 1);
  peer.values[DV_ATTR_ERROR] = 2;
  peer.NotifyAttribute(DV_ATTR_ERROR);
  EXPECT_EQ(stage.end.closes, 2);
}

}  // namespace
