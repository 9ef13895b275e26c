// The curve base: mode 1 and mode 3 on colour and gray bands, the colour request and the sample
// tables along a chain.
#include <gtest/gtest.h>

#include "CPixelTransformNode.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

// Curves that are easy to recognise: red +1, green +2, blue +3, common x -> 65535 - x.
class CurveNode : public CPixelTransformNode {
 public:
  // The channel curves are made only when withChannels is set; the common curve is always made.
  // std::min keeps the top entries at 65535 instead of wrapping to 0.
  CurveNode(AttributeBus* bus, int16_t mode, bool withChannels = true) : CPixelTransformNode(bus) {
    m_mode = mode;
    if (withChannels) {
      EnsureCurve(m_pRed);
      EnsureCurve(m_pGreen);
      EnsureCurve(m_pBlue);
      for (int i = 0; i < 65536; ++i) {
        m_pRed->SetEntry(i, static_cast<uint16_t>(std::min(65535, i + 1)));
        m_pGreen->SetEntry(i, static_cast<uint16_t>(std::min(65535, i + 2)));
        m_pBlue->SetEntry(i, static_cast<uint16_t>(std::min(65535, i + 3)));
      }
    }
    EnsureCurve(m_pCommon);
    for (int i = 0; i < 65536; ++i) m_pCommon->SetEntry(i, static_cast<uint16_t>(65535 - i));
  }
  void SetBypass(bool b) { bypass = b; }
};

// The colour request's end: answers a fixed result and leaves the colour alone.
class ColourEnd : public CTransformNode {
 public:
  ColourEnd(AttributeBus* bus, PipelineStatus answer) : CTransformNode(bus), m_answer(answer) {}
  // The colour record is never touched, so any change the test sees comes from the curve node
  // alone.
  PipelineStatus TransformColor(ColorRecord*) override { return m_answer; }

 private:
  PipelineStatus m_answer;
};

// Records the table as it arrives at the end of the chain.
class TableEnd : public CTransformNode {
 public:
  using CTransformNode::CTransformNode;
  // The table is copied as it arrives, so the test can read it after the map request has passed
  // through both curve nodes; a null table is not copied.
  PipelineStatus MapSampleTable(SampleTable* t) override {
    if (t) seen = *t;
    return 0;
  }
  PipelineStatus UnmapSampleTable(SampleTable**) override { return 0; }
  SampleTable seen;
};

}  // namespace

TEST(PixelTransform, ChannelCurvesOnColourCommonCurveOnGrayInEveryBandSize) {
  for (int32_t bandLines : kBands) {
    AttributeBus bus;
    auto rgb = Ramp(5, 7);
    MemorySource colour(&bus, Format(9, 5, 7), Words(rgb));
    CurveNode node(&bus, 3);
    node.SetSource(&colour);
    auto out = ToWords(Pull(node, bandLines));
    ASSERT_EQ(out.size(), rgb.size());
    // In mode 3 on colour, sample i is channel i % 3, so it gains 1, 2 or 3, held at 65535.
    for (size_t i = 0; i < rgb.size(); ++i) EXPECT_EQ(out[i], std::min(65535, rgb[i] + 1 + static_cast<int>(i % 3))) << i;

    auto gray = Ramp(5, 7, 1);
    MemorySource graySource(&bus, Format(19, 5, 7), Words(gray));
    CurveNode grayNode(&bus, 3);
    grayNode.SetSource(&graySource);
    auto grayOut = ToWords(Pull(grayNode, bandLines));
    // Mode 3 on gray (format 19) uses the common curve, 65535 - x.
    for (size_t i = 0; i < gray.size(); ++i) EXPECT_EQ(grayOut[i], 65535 - gray[i]);
  }
}

TEST(PixelTransform, MissingCurvesAndEmptyBandsChangeNothing) {
  AttributeBus bus;
  auto rgb = Ramp(4, 3);
  MemorySource source(&bus, Format(9, 4, 3), Words(rgb));
  CurveNode noChannels(&bus, 3, false);
  noChannels.SetSource(&source);
  // Without channel curves, mode 3 leaves a colour image as it is, even though the common curve
  // exists.
  EXPECT_EQ(ToWords(Pull(noChannels, 3)), rgb);

  int32_t zero = 0;
  // A request for zero lines succeeds with either a null band or an empty band.
  EXPECT_EQ(noChannels.ProcessLines(zero, nullptr), kStatusOk);
  CLineBand band(&noChannels.inputFormat);
  EXPECT_EQ(noChannels.ProcessLines(zero, &band), kStatusOk);
}

TEST(PixelTransform, ColourRequestFollowsModeChannelsAndBypass) {
  AttributeBus bus;
  ColorRecord record{};
  struct Case {
    PipelineStatus upstream;
    int16_t mode;
    int32_t channels;
    bool bypass;
    uint16_t expectRed;
  } cases[] = {
      {1, 1, 3, false, 65535 - 100},  // mode 1: common curve
      {1, 3, 3, false, 101},          // mode 3 on colour: red curve
      {1, 3, 1, false, 100},          // mode 3 on gray: untouched
      {1, 1, 3, true, 100},           // bypassed: untouched
      {0, 1, 3, true, 100},           // bypassed keeps even a failing result
      {0, 1, 3, false, 100},          // failed upstream: untouched
  };
  for (const Case& c : cases) {
    ColourEnd end(&bus, c.upstream);
    CurveNode node(&bus, c.mode);
    node.SetSource(&end);
    node.inputFormat.channels = c.channels;
    node.SetBypass(c.bypass);
    // The record is shared by every case, so red is reset to 100 each time. The upstream status
    // comes back unchanged in every case, including when the curve is skipped.
    record.second[0] = 100;
    EXPECT_EQ(node.TransformColor(&record), c.upstream);
    EXPECT_EQ(record.second[0], c.expectRed) << c.mode << " " << c.channels << " " << c.bypass;
  }
  CurveNode alone(&bus, 1);
  // A node with no source answers 0.
  EXPECT_EQ(alone.TransformColor(&record), 0);
}

TEST(PixelTransform, SampleTablesMapForwardThenBackAlongTheChain) {
  AttributeBus bus;
  CurveNode first(&bus, 3), second(&bus, 3);
  TableEnd end(&bus);
  second.SetSource(&first);
  end.SetSource(&second);
  SampleTable t;
  t.count = 2;
  t.red[0] = 10;
  t.green[0] = 20;
  t.blue[0] = 30;
  t.red[2] = 7;  // beyond the count: never touched
  // Both curve nodes add their channel offsets: red goes 10 -> 11 -> 12, green 20 -> 24, blue 30
  // -> 36. Entry 2 is beyond the count of 2, so it keeps 7.
  EXPECT_EQ(first.MapSampleTable(&t), 0);
  EXPECT_EQ(end.seen.red[0], 12);
  EXPECT_EQ(end.seen.green[0], 24);
  EXPECT_EQ(end.seen.blue[0], 36);
  EXPECT_EQ(end.seen.red[2], 7);
  SampleTable* pt = &t;
  // Unmapping takes the table back to the values it had before mapping.
  EXPECT_EQ(first.UnmapSampleTable(&pt), 0);
  EXPECT_EQ(t.red[0], 10);
  EXPECT_EQ(t.blue[0], 30);

  SampleTable empty;
  empty.red[0] = 5;
  // The default table is left as it is, and a null table still answers 0.
  EXPECT_EQ(first.MapSampleTable(&empty), 0);
  EXPECT_EQ(empty.red[0], 5);
  EXPECT_EQ(first.MapSampleTable(nullptr), 0);
}
