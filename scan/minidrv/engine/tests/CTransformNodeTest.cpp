// Node framework: format geometry and layouts, the pull protocol, bands and the kernel window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CFilterNode.h"
#include "CKernelFilterNode.h"
#include "CLineBand.h"
#include "CTransformNode.h"
#include "ImageFormat.h"

namespace {

struct GeometryCase {
  const char* name;
  uint32_t code;
  int32_t bytesPerLine;
  int16_t padding;
};
class Geometry : public ::testing::TestWithParam<GeometryCase> {};
TEST_P(Geometry, LineSizeAtWidthTen) {
  ImageFormat f;
  f.SetFormat(GetParam().code);
  f.SetWidth(10);
  EXPECT_EQ(f.bytesPerLine, GetParam().bytesPerLine);
  EXPECT_EQ(f.PaddingBytes(), GetParam().padding);
}
// At width 10: code 0 is 3 bytes a pixel (30); the aligned codes round the line up to a multiple
// of four (30 to 32, 10 to 12, 5 to 8, 2 to 4), and PaddingBytes gives the added bytes.
INSTANTIATE_TEST_SUITE_P(Codes, Geometry,
                         ::testing::Values(GeometryCase{"colour_0", 0, 30, 0}, GeometryCase{"colour_aligned_1", 1, 32, 2},
                                           GeometryCase{"gray_aligned_13", 13, 12, 2}, GeometryCase{"four_bit_14", 14, 5, 0},
                                           GeometryCase{"four_bit_aligned_15", 15, 8, 3}, GeometryCase{"bilevel_24", 24, 2, 0},
                                           GeometryCase{"bilevel_aligned_25", 25, 4, 2}, GeometryCase{"deep_colour_9", 9, 60, 0},
                                           GeometryCase{"deep_gray_19", 19, 20, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
  const char* name;
  uint32_t code;
  uint32_t layout;
  uint32_t result;
};
class Layouts : public ::testing::TestWithParam<LayoutCase> {};
TEST_P(Layouts, NormalizeReplacesTheCode) {
  ImageFormat f;
  f.SetFormat(GetParam().code);
  f.SetLayout(GetParam().layout);
  EXPECT_EQ(f.formatCode, GetParam().result);
}
// SetLayout replaces the format code as the table gives it; layouts 1 and 11 leave code 7 as it
// is.
INSTANTIATE_TEST_SUITE_P(Table, Layouts,
                         ::testing::Values(LayoutCase{"colour_to_deep", 0, 2, 9}, LayoutCase{"gray_to_deep", 12, 2, 19},
                                           LayoutCase{"code13_kept", 13, 2, 13}, LayoutCase{"bilevel_to_gray", 24, 9, 12},
                                           LayoutCase{"deep_colour_to_dib", 9, 4, 1}, LayoutCase{"deep_gray_to_dib", 19, 4, 13},
                                           LayoutCase{"bilevel_to_dib", 24, 4, 25}, LayoutCase{"layout1_leaves", 7, 1, 7},
                                           LayoutCase{"layout11_leaves", 7, 11, 7}, LayoutCase{"indexed_to_dib", 22, 4, 23}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFormat, RotateTurnsByQuarterTurnsWithoutReducingTheAngle) {
  ImageFormat f;
  f.SetFormat(0);
  f.SetWidth(10);
  f.SetLines(20);
  // A quarter turn swaps width and lines and recomputes the line size for the new width: 20 pixels
  // at 3 bytes make 60.
  f.Rotate(90);
  EXPECT_EQ(f.width, 20);
  EXPECT_EQ(f.lines, 10);
  EXPECT_EQ(f.bytesPerLine, 60);
  f.Rotate(270);
  f.Rotate(0);  // from 270 to 0 is one quarter turn
  // The orientation grows to 360 instead of wrapping to 0.
  EXPECT_EQ(f.orientation, 360);
  EXPECT_EQ(f.width, 10);
  ImageFormat g;
  g.SetWidth(4);
  g.SetLines(5);
  // A half turn keeps the width.
  g.Rotate(180);
  EXPECT_EQ(g.width, 4);
}

TEST(CLineBand, ResizeAllocatesOnceFillsWhiteAndFreesAtZero) {
  ImageFormat f;
  f.SetFormat(12);
  f.SetWidth(7);
  CLineBand band(&f);
  // Five lines of seven 1-byte pixels: 35 bytes, all white (0xFF).
  ASSERT_TRUE(band.Resize(5));
  uint8_t* first = band.data;
  EXPECT_EQ(std::count(band.data, band.data + 35, 0xFF), 35);
  band.data[0] = 1;
  // Resizing to the same count keeps both the block and its contents.
  ASSERT_TRUE(band.Resize(5));
  EXPECT_EQ(band.data, first);
  EXPECT_EQ(band.data[0], 1);
  EXPECT_FALSE(band.Resize(-1));
  EXPECT_TRUE(band.Resize(0));
  EXPECT_EQ(band.data, nullptr);
  uint8_t memory[14];
  // A band over 14 bytes of caller memory, two lines, cannot grow past those two lines.
  CLineBand borrowed(&f, 2, memory);
  EXPECT_TRUE(borrowed.Resize(2));
  EXPECT_FALSE(borrowed.Resize(3));
  // Coordinates outside the band are clamped to its last byte, memory + 13.
  EXPECT_EQ(borrowed.ByteAt(100, 100), memory + 13);
  f.SetFormat(24);
  f.SetWidth(16);
  EXPECT_EQ(borrowed.ByteAt(9, 0), memory + 1);
}

// The pages of one scan reuse a band's block: closing a page (0 lines) keeps it, the next page's
// smaller or equal request takes it again, white; only a larger request allocates.
TEST(CLineBand, MemoryIsKeptAcrossPagesAndReusedWhite) {
  ImageFormat f;
  f.SetFormat(12);
  f.SetWidth(8);
  CLineBand band(&f);
  ASSERT_TRUE(band.Resize(4));
  uint8_t* block = band.data;
  // The block is blackened so that its reuse can be seen to refill it with white.
  std::memset(band.data, 0, 32);
  ASSERT_TRUE(band.Resize(0));
  EXPECT_EQ(band.data, nullptr);
  EXPECT_EQ(band.capacity, 0);
  ASSERT_TRUE(band.Resize(3));
  EXPECT_EQ(band.data, block);
  EXPECT_EQ(std::count(band.data, band.data + 24, 0xFF), 24);
  // Nine lines do not fit the kept block, so a larger one is allocated, also white.
  ASSERT_TRUE(band.Resize(9));
  EXPECT_EQ(band.capacity, 9);
  EXPECT_EQ(std::count(band.data, band.data + 72, 0xFF), 72);
  // Release frees the kept block, so a later Resize has to allocate again.
  band.Release();
  EXPECT_EQ(band.data, nullptr);
  EXPECT_TRUE(band.Resize(1));
}

// A source that numbers its lines: every byte of line k is k.
class CountingSource : public CTransformNode {
 public:
  CountingSource(int32_t lines, int32_t deliver) : CTransformNode(nullptr), m_deliver(deliver) {
    outputFormat.SetFormat(12);
    outputFormat.SetWidth(4);
    outputFormat.SetLines(lines);
  }
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    if (count < 0) return kStatusBadArgument;
    // At most the lines left before m_deliver are delivered, so the source can end short of its
    // declared lines.
    count = std::min(count, m_deliver - m_next);
    // Line k is filled with byte value k.
    for (int32_t y = 0; y < count; ++y) std::memset(band->data + y * band->stride, m_next + y, band->stride);
    m_next += count;
    ++reads;
    return kStatusOk;
  }
  int32_t reads = 0;

 private:
  int32_t m_deliver;
  int32_t m_next = 0;
};

TEST(CTransformNode, OpenCopiesFormatsAndCloseFollowsTheDeliveredLines) {
  CountingSource source(100, 90);
  CFilterNode a(nullptr), b(nullptr);
  a.SetSource(&source);
  b.SetSource(&source);  // the shared node's downstream is the second consumer
  EXPECT_EQ(source.Downstream(), &b);
  // Open takes the source's output format as both the filter's input and output format.
  ASSERT_EQ(a.Open(), kStatusOk);
  EXPECT_EQ(a.inputFormat.lines, 100);
  EXPECT_EQ(a.outputFormat.width, 4);
  EXPECT_EQ(a.FormatChanged(), kStatusOk);
  CLineBand band(&a.outputFormat);
  band.Resize(100);
  int32_t n = -1;
  EXPECT_EQ(a.ReadLines(n, &band), kStatusBadArgument);
  // A negative count is rejected before the source is read.
  EXPECT_EQ(source.reads, 0);
  n = 100;
  EXPECT_EQ(a.ReadLines(n, &band), kStatusOk);
  // The source runs out at 90 of the 100 lines.
  EXPECT_EQ(n, 90);
  EXPECT_EQ(a.ReadLines(n, nullptr), kStatusBadArgument);  // the filter's argument check
  source.outputFormat.SetLines(90);
  a.Close();
  // Close brings the filter's output down to the 90 lines the source now reports.
  EXPECT_EQ(a.outputFormat.lines, 90);
}

// Records which input lines each output line saw.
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
    // The first byte of each window line is that line's number.
    seen.push_back({l0[0], l1[0], l2[0], l3[0], l4[0]});
    // The output line is a copy of the window's centre line.
    std::memcpy(out, l2, 4);
    return 1;
  }
  std::vector<std::vector<int>> seen;
};

TEST(CKernelFilterNode, FiveLineImageRepeatsItsEdgesAndThenDeliversNothing) {
  CountingSource source(5, 5);
  WindowProbe probe;
  probe.SetSource(&source);
  ASSERT_EQ(probe.Open(), kStatusOk);
  CLineBand band(&probe.outputFormat);
  band.Resize(8);
  int32_t n = 8;
  ASSERT_EQ(probe.ReadLines(n, &band), kStatusOk);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(probe.seen.front(), (std::vector<int>{0, 0, 0, 1, 2}));
  EXPECT_EQ(probe.seen.back(), (std::vector<int>{2, 3, 4, 4, 4}));
  EXPECT_EQ(band.data[4 * 4], 4);
  n = 8;
  ASSERT_EQ(probe.ReadLines(n, &band), kStatusOk);
  // A pull after the image's end returns zero lines.
  EXPECT_EQ(n, 0);
}

TEST(CKernelFilterNode, WindowThatCannotBeAllocatedGivesOutOfMemory) {
  CountingSource source(5, 5);
  WindowProbe probe;
  probe.SetSource(&source);
  probe.Open();
  // With a negative line size the window cannot be allocated, so out of memory is reported before
  // any line is filtered.
  probe.inputFormat.bytesPerLine = -1;  // no line of this size can be held
  CLineBand band(&probe.outputFormat);
  band.Resize(1);
  int32_t n = 1;
  EXPECT_EQ(probe.ReadLines(n, &band), kStatusOutOfMemory);
  EXPECT_TRUE(probe.seen.empty());
}

}  // namespace
