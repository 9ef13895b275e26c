// The animation control's clip reader: the three frame formats, run-length frames drawn over the
// frame before, the rate, and the files it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AviClip.h"
#include "platform/testing/AviClips.h"

namespace {

using platform::testing::AviClipSpec;
using platform::win::AviClip;
using platform::win::ReadAviClip;

// Three frames of 5 x 3: a red background, a blue pixel moving right along the middle row.
AviClipSpec SmallSpec(AviClipSpec::Format format) {
  AviClipSpec spec;
  spec.width = 5;
  spec.height = 3;
  // 250000 microseconds per frame is what the reader must report as 250 ms; palette index 0 is the
  // background, 1 the moving pixel and 2 the corner.
  spec.microSecPerFrame = 250000;
  spec.format = format;
  spec.palette = {0xFF0000, 0x0000FF, 0x00FF00};
  for (int i = 0; i < 3; ++i) {
    std::vector<BYTE> f(15, 0);
    // Index 5 + i is row 1, column i of a 5-wide frame, so the pixel sits at column 0, 1 and 2 in
    // frames 0, 1 and 2.
    f[size_t(5 + i)] = 1;
    f[0] = 2;  // the top-left pixel green: rows are bottom-up in the file
    spec.frames.push_back(f);
  }
  return spec;
}

// Row-major lookup, y * width + x, done in size_t.
uint32_t ClipPixel(const platform::BitmapObject& b, int x, int y) { return b.pixels[size_t(y) * size_t(b.width) + size_t(x)]; }

// Returns the offset of the nth match (counting from 0) of the four-byte id at any byte offset,
// not only at chunk boundaries; nth is decremented only on a match because of the short-circuit,
// and npos comes back when there are fewer matches.
size_t ClipFind(const std::vector<BYTE>& bytes, const char* id, int nth) {
  for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    if (std::memcmp(bytes.data() + at, id, 4) == 0 && nth-- == 0) return at;
  return std::string::npos;
}

// Writes v little-endian at byte offset at, the order in which the file's fields are stored.
void ClipPut32(std::vector<BYTE>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = BYTE(v >> (8 * i));
}

class ClipFormats : public ::testing::TestWithParam<AviClipSpec::Format> {};

// In every format each frame must keep the green corner, have the blue pixel at (i, 1) and have
// red again just right of it.
TEST_P(ClipFormats, FramesReadWithTheirColoursAndRate) {
  std::vector<BYTE> bytes = platform::testing::MakeAviClip(SmallSpec(GetParam()));
  AviClip clip;
  ASSERT_TRUE(ReadAviClip(bytes.data(), bytes.size(), clip));
  EXPECT_EQ(clip.width, 5);
  EXPECT_EQ(clip.height, 3);
  EXPECT_EQ(clip.msPerFrame, 250u);
  ASSERT_EQ(clip.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ClipPixel(clip.frames[size_t(i)], 0, 0), 0x00FF00u);
    EXPECT_EQ(ClipPixel(clip.frames[size_t(i)], i, 1), 0x0000FFu);
    EXPECT_EQ(ClipPixel(clip.frames[size_t(i)], i + 1, 1), 0xFF0000u);
    EXPECT_EQ(ClipPixel(clip.frames[size_t(i)], 4, 2), 0xFF0000u);
  }
}

// The generator turns each format into a readable test name.
INSTANTIATE_TEST_SUITE_P(Clips, ClipFormats,
                         ::testing::Values(AviClipSpec::Rgb8, AviClipSpec::Rle8, AviClipSpec::Rgb24),
                         [](const auto& info) {
                           return std::string(info.param == AviClipSpec::Rgb8 ? "Uncompressed8"
                                              : info.param == AviClipSpec::Rle8 ? "RunLength8"
                                                                                : "Uncompressed24");
                         });

TEST(AviClip, RunLengthFramesKeepWhatTheySkipAndEmptyChunksRepeat) {
  std::vector<BYTE> bytes = platform::testing::MakeAviClip(SmallSpec(AviClipSpec::Rle8));
  // The second frame becomes "end of picture" at once: it is the first frame again.
  size_t second = ClipFind(bytes, "00dc", 1);
  // The second "00dc" match is the second frame's chunk; +8 passes its id and size to reach the
  // data, where the bytes 0, 1 end the picture.
  ASSERT_NE(second, std::string::npos);
  bytes[second + 8] = 0;
  bytes[second + 9] = 1;
  // The third frame a delta: one row up and two right, then one blue pixel, then the end.
  size_t third = ClipFind(bytes, "00dc", 2);
  // 0, 2 is a delta escape moving 2 right and 1 row, 1, 1 draws one pixel of index 1, and 0, 1
  // ends the picture; starting from the first row in the file, the delta lands on x 2 of the
  // middle row.
  const BYTE delta[] = {0, 2, 2, 1, 1, 1, 0, 1};
  std::memcpy(bytes.data() + third + 8, delta, sizeof delta);
  AviClip clip;
  ASSERT_TRUE(ReadAviClip(bytes.data(), bytes.size(), clip));
  ASSERT_EQ(clip.frames.size(), 3u);
  EXPECT_EQ(clip.frames[1].pixels, clip.frames[0].pixels);
  EXPECT_EQ(ClipPixel(clip.frames[2], 0, 1), 0x0000FFu);  // kept from the first frame
  EXPECT_EQ(ClipPixel(clip.frames[2], 2, 1), 0x0000FFu);  // drawn by the delta
  EXPECT_EQ(ClipPixel(clip.frames[2], 1, 1), 0xFF0000u);

  // An empty chunk shows the frame before again.
  AviClipSpec spec = SmallSpec(AviClipSpec::Rgb8);
  // An emptied chunk in the middle is accepted and repeats frame 0; frame 2 still moves on to x 2.
  spec.frames[1].clear();
  std::vector<BYTE> plain = platform::testing::MakeAviClip(spec);
  ASSERT_TRUE(ReadAviClip(plain.data(), plain.size(), clip));
  ASSERT_EQ(clip.frames.size(), 3u);
  EXPECT_EQ(clip.frames[1].pixels, clip.frames[0].pixels);
  EXPECT_EQ(ClipPixel(clip.frames[2], 2, 1), 0x0000FFu);
  // but not as the first frame.
  spec.frames[0].clear();
  plain = platform::testing::MakeAviClip(spec);
  EXPECT_FALSE(ReadAviClip(plain.data(), plain.size(), clip));
}

struct Refusal {
  const char* name;
  std::function<void(std::vector<BYTE>&)> spoil;
};

class ClipRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ClipRefusals, AreNotRead) {
  std::vector<BYTE> bytes = platform::testing::MakeAviClip(SmallSpec(AviClipSpec::Rgb8));
  AviClip clip;
  // The unspoiled file is read first, so clip holds frames when the spoiled read runs; the refusal
  // must also leave them empty.
  ASSERT_TRUE(ReadAviClip(bytes.data(), bytes.size(), clip));
  GetParam().spoil(bytes);
  EXPECT_FALSE(ReadAviClip(bytes.data(), bytes.size(), clip));
  EXPECT_TRUE(clip.frames.empty());
}

// Offset of the strf chunk's data, past its id and size; the fields used below at +4, +8, +12,
// +14, +16 and +32 are the BITMAPINFOHEADER's width, height, planes, bit count, compression and
// colour count.
size_t Format(const std::vector<BYTE>& b) { return ClipFind(b, "strf", 0) + 8; }

// Each case spoils one field of a file that reads. The RIFF size counts the bytes after its own
// 8-byte header, so writing the file's whole size claims 8 bytes more than there are; strh + 8 +
// 32 is the stream header's length, set to 4 for a file that holds 3 frames.
INSTANTIATE_TEST_SUITE_P(
    Files, ClipRefusals,
    ::testing::Values(
        Refusal{"NotRiff", [](auto& b) { b[0] = 'X'; }},
        Refusal{"NotAvi", [](auto& b) { b[8] = 'W'; }},
        Refusal{"RiffLongerThanTheFile", [](auto& b) { ClipPut32(b, 4, uint32_t(b.size())); }},
        Refusal{"ChunkPastItsList", [](auto& b) { ClipPut32(b, ClipFind(b, "strh", 0) + 4, 4000); }},
        Refusal{"NoVideoStream", [](auto& b) { std::memcpy(b.data() + ClipFind(b, "vids", 0), "auds", 4); }},
        Refusal{"NoFormat", [](auto& b) { std::memcpy(b.data() + ClipFind(b, "strf", 0), "strx", 4); }},
        Refusal{"NoMovieList", [](auto& b) { std::memcpy(b.data() + ClipFind(b, "movi", 0), "movx", 4); }},
        Refusal{"NoFrames", [](auto& b) {
          // Renames every uncompressed frame chunk of stream 00 to another stream's kind; each
          // rename removes one match, so the search from 0 ends.
          for (size_t at; (at = ClipFind(b, "00db", 0)) != std::string::npos;) std::memcpy(b.data() + at, "01wb", 4);
        }},
        Refusal{"MoreFramesDeclaredThanHeld", [](auto& b) { ClipPut32(b, ClipFind(b, "strh", 0) + 8 + 32, 4); }},
        Refusal{"WidthZero", [](auto& b) { ClipPut32(b, Format(b) + 4, 0); }},
        Refusal{"WidthAboveTheBound", [](auto& b) { ClipPut32(b, Format(b) + 4, 4097); }},
        Refusal{"HeightAboveTheBound", [](auto& b) { ClipPut32(b, Format(b) + 8, uint32_t(-4097)); }},
        Refusal{"TwoPlanes", [](auto& b) { b[Format(b) + 12] = 2; }},
        Refusal{"RunLengthFourBits", [](auto& b) { ClipPut32(b, Format(b) + 16, 2); }},
        Refusal{"RunLengthAt24Bits", [](auto& b) {
          // Bit count 24 together with compression 1, the 8-bit run-length kind, so the two fields
          // disagree.
          b[Format(b) + 14] = 24;
          ClipPut32(b, Format(b) + 16, 1);
        }},
        Refusal{"ColourTableOutsideTheFormat", [](auto& b) { ClipPut32(b, Format(b) + 32, 200); }},
        Refusal{"FrameShorterThanItsRows", [](auto& b) { ClipPut32(b, Format(b) + 8, 40); }},
        Refusal{"PixelsBeyondTheBudget", [](auto& b) {
          // 4096 x 2048 x 3 frames is beyond 16 Mi pixels (the rows are refused after that anyway).
          ClipPut32(b, Format(b) + 4, 4096);
          // 4096 x 2048 is 8,388,608 pixels a frame, or 25,165,824 for the three frames, which is
          // above 16 Mi = 16,777,216.
          ClipPut32(b, Format(b) + 8, 2048);
        }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
