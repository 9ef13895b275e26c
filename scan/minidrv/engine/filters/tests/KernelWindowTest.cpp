// The five-line window of the spatial filters: pages that arrive a line at a time, pages of one
// and two lines, and empty pages.
#include <gtest/gtest.h>

#include <vector>

#include "CKernelFilterNode.h"
#include "FilterTestSupport.h"

namespace {

// Writes the sum of the window's first samples into its output so the result tells which lines
// were seen; records every window.
class WindowProbe : public CKernelFilterNode {
 public:
  WindowProbe() : CKernelFilterNode(nullptr) {}
  PipelineStatus OnOpen() override {
    CKernelFilterNode::OnOpen();
    windowOff = false;
    return kStatusOk;
  }
  int32_t FilterLine(uint8_t* out, const uint8_t* l0, const uint8_t* l1, const uint8_t* l2, const uint8_t* l3,
                     const uint8_t* l4) override {
    const uint8_t* lines[5] = {l0, l1, l2, l3, l4};
    std::vector<int> ids;
    for (const uint8_t* l : lines) ids.push_back(reinterpret_cast<const uint16_t*>(l)[0]);
    seen.push_back(ids);
    std::memcpy(out, l2, static_cast<size_t>(inputFormat.bytesPerLine));
    return 1;
  }
  std::vector<std::vector<int>> seen;
};

// Line y of the page holds y in every sample.
std::vector<uint16_t> NumberedLines(int32_t width, int32_t lines) {
  std::vector<uint16_t> v;
  for (int32_t y = 0; y < lines; ++y) v.insert(v.end(), static_cast<size_t>(width), static_cast<uint16_t>(y));
  return v;
}

TEST(KernelWindow, PageArrivingALineAtATimeIsWindowedAsAWholePage) {
  for (int32_t band : {1, 3, 40}) {
    PageSource whole(false, 4, 9, NumberedLines(4, 9));
    WindowProbe a;
    a.SetSource(&whole);
    NodeRun one = RunNode(a, band);
    PageSource trickle(false, 4, 9, NumberedLines(4, 9), true);
    WindowProbe b;
    b.SetSource(&trickle);
    // Many empty reads in a row must neither end the page nor move the window over lines that
    // have not arrived.
    NodeRun slow = RunNode(b, band, 10);
    EXPECT_EQ(slow.lines, 9) << "band " << band;
    EXPECT_EQ(slow.samples, one.samples) << "band " << band;
    EXPECT_EQ(b.seen, a.seen) << "band " << band;
    EXPECT_EQ(trickle.delivered, 9);
  }
}

TEST(KernelWindow, ShortPagesUseTheirOwnEdgeLines) {
  struct Case {
    int32_t lines;
    std::vector<std::vector<int>> windows;
  };
  const Case cases[] = {
      {1, {{0, 0, 0, 0, 0}}},
      {2, {{0, 0, 0, 1, 1}, {0, 0, 1, 1, 1}}},
      {3, {{0, 0, 0, 1, 2}, {0, 0, 1, 2, 2}, {0, 1, 2, 2, 2}}},
      {5, {{0, 0, 0, 1, 2}, {0, 0, 1, 2, 3}, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 4}, {2, 3, 4, 4, 4}}},
  };
  for (const Case& c : cases)
    for (int32_t band : {1, 3, 40}) {
      PageSource source(false, 3, c.lines, NumberedLines(3, c.lines));
      WindowProbe probe;
      probe.SetSource(&source);
      NodeRun run = RunNode(probe, band);
      EXPECT_EQ(run.lines, c.lines);
      EXPECT_EQ(probe.seen, c.windows) << c.lines << " lines, band " << band;
      EXPECT_EQ(source.delivered, c.lines);
    }
}

TEST(KernelWindow, EmptyPageDeliversNothingAndReadsNothing) {
  PageSource source(false, 5, 0, {});
  WindowProbe probe;
  probe.SetSource(&source);
  NodeRun run = RunNode(probe, 3);
  EXPECT_EQ(run.lines, 0);
  EXPECT_EQ(run.readStatus, kStatusOk);
  EXPECT_EQ(source.calls, 0);
  EXPECT_TRUE(probe.seen.empty());
}

TEST(KernelWindow, ShortSourceEndsWithTheLinesThatCame) {
  // Announces 10 lines but the page ends after 6: the window never fills from lines that did not come.
  class ShortSource : public PageSource {
   public:
    ShortSource() : PageSource(false, 2, 10, NumberedLines(2, 10)) {}
    PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
      count = std::min(count, 6 - given);
      if (count <= 0) {
        count = 0;
        return kStatusOk;
      }
      PipelineStatus s = PageSource::ReadLines(count, band);
      given += count;
      return s;
    }
    int32_t given = 0;
  } source;
  WindowProbe probe;
  probe.SetSource(&source);
  NodeRun run = RunNode(probe, 40, 3);
  EXPECT_EQ(run.lines, 4);  // lines 0..3 have their two lines below; 4 and 5 wait for 6 and 7
  for (const auto& w : probe.seen)
    for (int id : w) EXPECT_LT(id, 6);
}

}  // namespace
