// Tests of the JPEG decoding transform: libjpeg-turbo as oracle, the compact frame header, DNL,
// broken streams, chunking and the raw layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "JpegDecode.h"
#include "PixelVector.h"
#include "JpegTestSupport.h"
#include "PipelineDriver.h"

using namespace jpegtest;

namespace {

// The result getActualTraits gives once it has parsed a whole header and wants the entropy-coded
// data; every stream expected to decode must reach it first.
constexpr WORD kHeaderOk = IP_DONE | IP_READY_FOR_DATA;
// The result for a refused stream: header checks give it from getActualTraits, and faults in the
// entropy-coded data give it from convert.
constexpr WORD kBadData = IP_INPUT_ERROR | IP_FATAL_ERROR;

// The largest absolute sample difference between two decodes, and how many bytes differ at all.
struct Diff {
  int max = 0;
  size_t differing = 0;
};

// Compares only up to the shorter length, so bytes past it are not counted; callers check the
// sizes separately. For example, {10, 20} against {12, 20, 5} gives max 2 and one differing byte.
Diff Compare(const Bytes& a, const Bytes& b) {
  Diff d;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    int v = std::abs(a[i] - b[i]);
    d.max = std::max(d.max, v);
    d.differing += v != 0;
  }
  return d;
}

// Encodes a generated picture. The seed chooses its contents, so the same arguments always give
// the same stream, and tests can compare runs of it.
Bytes Stream(int w, int h, int comps, EncodeOptions opt = {}, uint32_t seed = 1) {
  return Encode(MakePicture(w, h, comps, seed), opt);
}

// Luminance sampling factors, quality and restart interval in MCUs (0 for no restart markers);
// chrominance stays 1 × 1, so Sampling(2, 2) is 4:2:0.
EncodeOptions Sampling(int h0, int v0, int quality = 75, int restart = 0) {
  EncodeOptions o;
  o.h0 = h0;
  o.v0 = v0;
  o.quality = quality;
  o.restartMcus = restart;
  return o;
}

// The entropy-coded bytes of a stream with one scan: after the SOS segment up to and with EOI.
Bytes EntropyData(const Bytes& jpeg) {
  // The SOS length field counts its own two bytes but not the marker, so the entropy-coded data
  // starts at sos + 2 + len. For a one-component scan, len is 8 and the data starts at sos + 10.
  size_t sos = FindMarker(jpeg, 0xDA);
  size_t len = (static_cast<size_t>(jpeg[sos + 2]) << 8) | jpeg[sos + 3];
  return Bytes(jpeg.begin() + static_cast<ptrdiff_t>(sos + 2 + len), jpeg.end());
}

// Big-endian, as every JPEG segment field is: 300 gives {0x01, 0x2C}.
Bytes Be16(unsigned v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// The compact 18-byte APP1 frame header followed by the entropy-coded data.
Bytes Compact(unsigned rows, unsigned width, unsigned xres, unsigned yres, unsigned acFactor, unsigned comps,
              unsigned hs, unsigned vs, unsigned dcFactor, const Bytes& data) {
  // Payload order: rows, width, x and y resolution as 16-bit fields, then the AC factor, component
  // count, horizontal and vertical sampling words, DC factor and a zero byte.
  Bytes p;
  for (unsigned v : {rows, width, xres, yres}) {
    Bytes b = Be16(v);
    p.insert(p.end(), b.begin(), b.end());
  }
  // Factors and the component count are one byte each, so only values up to 255 survive; the
  // largest factor used here is 200.
  p.push_back(static_cast<uint8_t>(acFactor));
  p.push_back(static_cast<uint8_t>(comps));
  // The sampling words hold one nibble per component from the top. For 4:2:0, hs and vs are both
  // 0x2110, and grey uses 0x1000.
  Bytes b = Be16(hs);
  p.insert(p.end(), b.begin(), b.end());
  b = Be16(vs);
  p.insert(p.end(), b.begin(), b.end());
  p.push_back(static_cast<uint8_t>(dcFactor));
  p.push_back(0);
  // Only SOI and the APP1 segment come before the data: no DQT, DHT, SOF or SOS. The decoder must
  // therefore build its tables and frame from the compact fields alone.
  Bytes s = {0xFF, 0xD8};
  Bytes seg = Segment(0xE1, p);
  s.insert(s.end(), seg.begin(), seg.end());
  // EntropyData keeps the EOI, so the stream ends properly.
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

// T.81 Annex K.1 and K.2, natural order, and the compact header's scaling of them.
const unsigned kLum[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                           14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                           18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Builds the table a compact factor implies: each entry is (factor × standard + 25) / 50, clamped
// to 1..255, and entry 0 uses the DC factor. Factor 50 gives the standard table unchanged, since
// (50 × 16 + 25) / 50 = 16. Factor 1 gives (16 + 25) / 50 = 0, which clamps to 1. Factor 200 on 99
// gives 396, which clamps to 255.
std::vector<unsigned> Scaled(bool chroma, unsigned ac, unsigned dc) {
  std::vector<unsigned> t(64);
  for (int i = 0; i < 64; ++i) {
    // The chrominance base is 99 everywhere except its top-left 4 × 4 corner, which is filled just
    // below.
    unsigned std = chroma ? 99 : kLum[i];
    if (chroma) {
      static const int kChromTop[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
      // i / 8 is the row and i % 8 the column of the natural-order index.
      if (i / 8 < 4 && i % 8 < 4) std = static_cast<unsigned>(kChromTop[i / 8][i % 8]);
    }
    unsigned v = ((i == 0 ? dc : ac) * std + 25) / 50;
    t[i] = std::clamp(v, 1u, 255u);
  }
  return t;
}

// Only prints to the test log; the bounds are checked in CheckAgainstReference.
void PrintDiff(const char* what, const Diff& accurate, const Diff& fast) {
  printf("[ diff     ] %s: max |ours - libjpeg-turbo ISLOW| = %d, max |ours - libjpeg-turbo IFAST| = %d\n", what,
         accurate.max, fast.max);
}

// ---------------------------------------------------------------------------------------------
// Against libjpeg-turbo.

struct CorpusCase {
  const char* name;
  // Odd sizes and the tiny cases leave partial MCUs at the right and bottom edges.
  int width, height, comps;
  int h0, v0;  // luminance sampling (chrominance 1 × 1)
  int quality;
  // MCUs between restart markers; 0 for none.
  int restart;
};

// gtest prints a parameter through this, so a failing case shows its name rather than raw bytes.
void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.name; }

class JpegCorpus : public testing::TestWithParam<CorpusCase> {};

// Decodes one stream both ways and checks the samples; returns the differences.
void CheckAgainstReference(const Bytes& jpeg, Diff* accurate, Diff* fast) {
  // Two references: the accurate integer IDCT (false) and the fast one (true).
  Picture ref, refFast;
  ASSERT_TRUE(ReferenceDecode(jpeg, &ref, false));
  ASSERT_TRUE(ReferenceDecode(jpeg, &refFast, true));
  // The whole stream in a single call; the chunking tests cover smaller pieces.
  SlotRun run = RunSlots(jpeg, jpeg.size());
  ASSERT_EQ(run.headerResult, kHeaderOk);
  EXPECT_EQ(run.lastResult, IP_DONE);
  EXPECT_FALSE(run.inputError);
  EXPECT_EQ(run.format.iPixelsPerRow, ref.width);
  EXPECT_EQ(run.format.lNumRows, ref.height);
  EXPECT_EQ(run.format.iComponentsPerPixel, ref.comps);
  // Eight bits per component, packed pixels.
  EXPECT_EQ(run.format.iBitsPerPixel, 8 * ref.comps);
  // A fatal assert, because Compare alone would pass a short output by ignoring the missing tail.
  ASSERT_EQ(run.out.size(), ref.px.size());
  *accurate = Compare(run.out, ref.px);
  *fast = Compare(run.out, refFast.px);
  // The decoder's integer IDCT stays within 2 levels of an accurate one. libjpeg-turbo's fast IDCT
  // truncates where this one rounds and carries 8-bit constants, so it strays further at high
  // qualities; ours may differ from it by its own error plus those 2 levels.
  EXPECT_LE(accurate->max, 2);
  // The bound rests on how far the fast reference strays from the accurate one for this stream,
  // plus 2.
  EXPECT_LE(fast->max, Compare(refFast.px, ref.px).max + 2);
}

// Seed 7 fixes the picture, so the printed differences repeat from run to run.
TEST_P(JpegCorpus, AgreesWithLibjpegTurbo) {
  const CorpusCase& c = GetParam();
  Bytes jpeg = Stream(c.width, c.height, c.comps, Sampling(c.h0, c.v0, c.quality, c.restart), 7);
  Diff accurate, fast;
  CheckAgainstReference(jpeg, &accurate, &fast);
  printf("[ stream   ] %d x %d, %d components, %zu bytes\n", c.width, c.height, c.comps, jpeg.size());
  PrintDiff(c.name, accurate, fast);
}

// The name lambda makes each case's test name its own name field.
INSTANTIATE_TEST_SUITE_P(
    Streams, JpegCorpus,
    testing::Values(CorpusCase{"grey_q75", 64, 48, 1, 1, 1, 75, 0}, CorpusCase{"grey_odd_q10", 37, 29, 1, 1, 1, 10, 0},
                    CorpusCase{"grey_q100", 40, 40, 1, 1, 1, 100, 0},
                    CorpusCase{"grey_restart_3", 61, 35, 1, 1, 1, 50, 3},
                    CorpusCase{"grey_one_pixel", 1, 1, 1, 1, 1, 75, 0},
                    CorpusCase{"colour_444_q100", 45, 23, 3, 1, 1, 100, 0},
                    CorpusCase{"colour_444_q10", 50, 31, 3, 1, 1, 10, 0},
                    CorpusCase{"colour_422_q50", 53, 21, 3, 2, 1, 50, 0},
                    CorpusCase{"colour_420_q75", 67, 45, 3, 2, 2, 75, 0},
                    CorpusCase{"colour_420_q90_restart_1", 35, 33, 3, 2, 2, 90, 1},
                    CorpusCase{"colour_420_q30_restart_5", 131, 77, 3, 2, 2, 30, 5},
                    CorpusCase{"colour_411_q30", 71, 19, 3, 4, 1, 30, 0},
                    CorpusCase{"colour_440_q60", 25, 39, 3, 1, 2, 60, 0},
                    CorpusCase{"colour_tiny_420", 9, 7, 3, 2, 2, 75, 0}),
    [](const testing::TestParamInfo<CorpusCase>& i) { return std::string(i.param.name); });

// Widths 1 to 17 with 2 × 2 sampling run below, at and just past one and two 8-pixel block
// columns. Height 19 is not a multiple of 16, and w % 4 cycles the restart interval through 0 to
// 3, so edge padding and restarts meet in many combinations.
TEST(JpegDecode, WidthsOneToSeventeenAgreeWithLibjpegTurbo) {
  Diff worstAccurate, worstFast;
  for (int comps : {1, 3}) {
    for (int w = 1; w <= 17; ++w) {
      SCOPED_TRACE(testing::Message() << comps << " components, width " << w);
      Bytes jpeg = Stream(w, 19, comps, Sampling(2, 2, 20 + 5 * w, w % 4), static_cast<uint32_t>(w));
      Diff accurate, fast;
      CheckAgainstReference(jpeg, &accurate, &fast);
      // Only the maxima are tracked; the differing counts of the worst diffs stay 0.
      worstAccurate.max = std::max(worstAccurate.max, accurate.max);
      worstFast.max = std::max(worstFast.max, fast.max);
    }
  }
  PrintDiff("widths 1 to 17", worstAccurate, worstFast);
}

TEST(JpegDecode, OneComponentWithSamplingFactorsIsDecodedBlockByBlock) {
  EncodeOptions o;
  o.grey16Factors = true;
  Bytes jpeg = Stream(45, 37, 1, o, 3);
  // SOF offset 11 is the first component's sampling byte: marker 2, length 2, precision 1, height
  // 2, width 2, count 1, id 1. The encoder must really have written 2 × 2 factors on a lone
  // component for the test to mean anything.
  ASSERT_EQ(jpeg[FindMarker(jpeg, 0xC0) + 11], 0x22);
  Diff accurate, fast;
  CheckAgainstReference(jpeg, &accurate, &fast);
}

// A full page at 300 dpi, grey and colour 4:2:0.
TEST(JpegDecode, A4PageAt300DpiAgreesWithLibjpegTurbo) {
  for (int comps : {1, 3}) {
    // 2550 × 3508 pixels, so the single-call run also handles a full page's row and MCU counts.
    Bytes jpeg = Stream(2550, 3508, comps, Sampling(2, 2, 75), 11);
    Diff accurate, fast;
    CheckAgainstReference(jpeg, &accurate, &fast);
    PrintDiff(comps == 1 ? "A4 grey" : "A4 colour 4:2:0", accurate, fast);
  }
}

// ---------------------------------------------------------------------------------------------
// The compact frame header.

struct CompactCase {
  const char* name;
  int comps;
  int h0, v0;
  int acFactor, dcFactor;  // dcFactor 0: the AC factor serves the DC terms too
};

void PrintTo(const CompactCase& c, std::ostream* os) { *os << c.name; }

class JpegCompactHeader : public testing::TestWithParam<CompactCase> {};

// A stream made with the tables that the compact header implies decodes like the compact stream
// that carries its entropy-coded data.
TEST_P(JpegCompactHeader, DecodesLikeTheEquivalentStandardStream) {
  const CompactCase& c = GetParam();
  EncodeOptions o = Sampling(c.h0, c.v0);
  // A dcFactor of 0 means the AC factor serves DC too, so the tables for the standard stream use
  // the AC factor in that case. The raw 0 still goes into the compact header.
  unsigned dc = c.dcFactor ? static_cast<unsigned>(c.dcFactor) : static_cast<unsigned>(c.acFactor);
  // The standard stream carries exactly the tables the compact header implies, so both streams
  // share entropy-coded data and quantisation.
  o.lumQuant = Scaled(false, static_cast<unsigned>(c.acFactor), dc);
  o.chromQuant = Scaled(true, static_cast<unsigned>(c.acFactor), dc);
  const int w = 83, h = 45;
  Bytes standard = Stream(w, h, c.comps, o, 5);
  // One nibble per component: h0 for luminance, then 1 and 1 for the two chrominance components.
  // h0 = 2 gives 0x2110.
  unsigned hs = c.comps == 1 ? 0x1000 : static_cast<unsigned>((c.h0 << 12) | 0x110);
  unsigned vs = c.comps == 1 ? 0x1000 : static_cast<unsigned>((c.v0 << 12) | 0x110);
  Bytes compact = Compact(h, w, 300, 600, static_cast<unsigned>(c.acFactor), static_cast<unsigned>(c.comps), hs, vs,
                          static_cast<unsigned>(c.dcFactor), EntropyData(standard));
  SlotRun a = RunSlots(standard, standard.size());
  // The compact stream in chunks of 1000 bytes; the standard one goes in whole.
  SlotRun b = RunSlots(compact, 1000);
  ASSERT_EQ(b.headerResult, kHeaderOk);
  EXPECT_EQ(b.lastResult, IP_DONE);
  EXPECT_EQ(b.format.iPixelsPerRow, w);
  EXPECT_EQ(b.format.lNumRows, h);
  EXPECT_EQ(b.format.iComponentsPerPixel, c.comps);
  // Resolutions are 16.16 fixed point, so 300 dpi reads 300 << 16.
  EXPECT_EQ(b.format.lHorizDPI, 300 << 16);
  EXPECT_EQ(b.format.lVertDPI, 600 << 16);
  ASSERT_EQ(a.out.size(), static_cast<size_t>(w * h * c.comps));
  // Byte equality, not a tolerance: the same data and tables must give identical samples.
  EXPECT_TRUE(a.out == b.out);
}

INSTANTIATE_TEST_SUITE_P(Factors, JpegCompactHeader,
                         testing::Values(CompactCase{"grey_factor_50_is_the_standard_table", 1, 1, 1, 50, 0},
                                         CompactCase{"grey_factor_1_smallest_entries", 1, 1, 1, 1, 0},
                                         CompactCase{"colour_420_factor_25", 3, 2, 2, 25, 0},
                                         CompactCase{"colour_444_dc_factor_of_its_own", 3, 1, 1, 40, 90},
                                         CompactCase{"colour_422_factor_200", 3, 2, 1, 200, 0}),
                         [](const testing::TestParamInfo<CompactCase>& i) { return std::string(i.param.name); });

// Option 1: the luminance AC table has no 15-bit code and 126 codes of 16 bits, and every block
// ends with an end-of-block code.
TEST(JpegDecode, CompactHeaderStrictOptionUsesTheVariantLuminanceTable) {
  // Code counts for lengths 1 to 16. They add up to 2 + 1 + 3 + 3 + 2 + 4 + 3 + 5 + 5 + 4 + 4 +
  // 126 = 162, the number of symbols copied below.
  static const uint8_t kCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 0, 0x7e};
  Bytes stdStream = Stream(8, 8, 1, {}, 1);
  // The symbols of the standard luminance AC table, taken from a default stream's DHT segments.
  const uint8_t* acTable = nullptr;
  // Checks the first table of each DHT segment only. FindMarker's third argument resumes the
  // search two bytes past the last hit.
  for (size_t dht = FindMarker(stdStream, 0xC4); dht != std::string::npos && !acTable;
       dht = FindMarker(stdStream, 0xC4, dht + 2)) {
    // DHT offset 4 is the class and id byte, and 0x10 is AC table 0. Its 16 counts follow at
    // +1..+16 and its symbols from +17.
    if (stdStream[dht + 4] == 0x10) acTable = &stdStream[dht + 4];
  }
  ASSERT_NE(acTable, nullptr);
  EncodeOptions o;
  o.quality = 50;
  o.lumAcCounts.assign(kCounts, kCounts + 16);
  // Keeps the standard symbol order but with the variant counts, so the longest codes are assigned
  // differently from the standard table.
  o.lumAcSymbols.assign(acTable + 17, acTable + 17 + 162);
  // A smooth picture: no block codes its 63rd coefficient, so every block ends with an EOB code.
  Picture smooth = MakePicture(64, 40, 1, 2);
  // Width is 64, so i % 64 is x and i / 64 is y: the sample is 2x + y, at most 126 + 39 = 165, a
  // gentle ramp with few high-frequency terms.
  for (size_t i = 0; i < smooth.px.size(); ++i) smooth.px[i] = static_cast<uint8_t>((i % 64) * 2 + (i / 64));
  Bytes standard = Encode(smooth, o);
  // Factor 50 gives the standard quantisation tables (see Scaled), so only the Huffman table can
  // differ between the two streams.
  Bytes compact = Compact(40, 64, 0, 0, 50, 1, 0x1000, 0x1000, 0, EntropyData(standard));
  // Both runs use the same extra arguments, so the compact stream must select the variant table
  // from the option alone.
  SlotRun a = RunSlots(standard, standard.size(), 0, 1);
  SlotRun b = RunSlots(compact, compact.size(), 0, 1);
  ASSERT_EQ(a.lastResult, IP_DONE);
  ASSERT_EQ(b.lastResult, IP_DONE);
  ASSERT_EQ(a.out.size(), 64u * 40);
  EXPECT_TRUE(a.out == b.out);
  Picture ref;
  ASSERT_TRUE(ReferenceDecode(standard, &ref, false));
  // The variant table must also decode correctly, not just the same as the standard stream.
  EXPECT_LE(Compare(a.out, ref.px).max, 2);
}

// ---------------------------------------------------------------------------------------------
// Row counts: DNL and a frame height that is not a whole number of MCU rows.

// The frame height set to 0 and a DNL segment before EOI.
Bytes WithDnl(const Bytes& jpeg, unsigned rows) {
  Bytes s = jpeg;
  // SOF offsets 5 and 6 are the height; 0 there defers the row count to a DNL segment.
  size_t sof = FindMarker(s, 0xC0);
  s[sof + 5] = s[sof + 6] = 0;
  // A DNL segment is marker, length 4 and a 16-bit row count.
  Bytes dnl = {0xFF, 0xDC, 0x00, 0x04, static_cast<uint8_t>(rows >> 8), static_cast<uint8_t>(rows)};
  // Inserted at size − 2, just before the closing EOI, which the encoder's stream ends with.
  return Splice(s, s.size() - 2, 0, dnl);
}

TEST(JpegDecode, DnlMarkerSetsTheRowCount) {
  for (int comps : {1, 3}) {
    SCOPED_TRACE(comps);
    Bytes jpeg = Stream(35, 40, comps, Sampling(2, 2), 4);
    SlotRun full = RunSlots(jpeg, jpeg.size());
    const size_t row = static_cast<size_t>(35 * comps);
    // 40 rows with 16-row MCUs makes three MCU rows covering rows 32..47, and each of these counts
    // falls inside the last of them.
    for (unsigned rows : {40u, 36u, 33u}) {  // the DNL count lies in the last MCU row
      Bytes dnl = WithDnl(jpeg, rows);
      SlotRun run = RunSlots(dnl, dnl.size());
      // −1: the row count is unknown when the header is parsed.
      EXPECT_EQ(run.format.lNumRows, -1);
      EXPECT_EQ(run.lastResult, IP_DONE);
      // Exactly the DNL count of rows comes out, not the padded MCU rows.
      ASSERT_EQ(run.out.size(), rows * row);
      // The DNL stream's rows must be a prefix of the full decode's.
      EXPECT_TRUE(std::equal(run.out.begin(), run.out.end(), full.out.begin()));
    }
  }
}

TEST(JpegDecode, FrameHeightInsideTheLastMcuRowHandsOutExactlyThoseRows) {
  // 72 rows of 8-row MCUs.
  Bytes jpeg = Stream(24, 72, 1, {}, 8);  // 9 MCU rows
  SlotRun full = RunSlots(jpeg, jpeg.size());
  Bytes short70 = jpeg;
  // SOF offset 6 is the low height byte; 72 fits in it, so writing 70 makes the height 70.
  short70[FindMarker(short70, 0xC0) + 6] = 70;
  SlotRun run = RunSlots(short70, 100);
  EXPECT_EQ(run.lastResult, IP_DONE);
  // 70 rows of 24 grey samples: the last two rows of the ninth MCU row are dropped.
  ASSERT_EQ(run.out.size(), 70u * 24);
  EXPECT_TRUE(std::equal(run.out.begin(), run.out.end(), full.out.begin()));
}

// ---------------------------------------------------------------------------------------------
// Resolution segments.

Bytes WithJfifDensity(const Bytes& jpeg, uint8_t units, unsigned x, unsigned y) {
  // APP0 offsets: marker 2, length 2, "JFIF" and a zero 5, version 2, then units at +11 and the
  // 16-bit X and Y densities at +12 and +14.
  Bytes s = jpeg;
  size_t app0 = FindMarker(s, 0xE0);
  s[app0 + 11] = units;
  s[app0 + 12] = static_cast<uint8_t>(x >> 8);
  s[app0 + 13] = static_cast<uint8_t>(x);
  s[app0 + 14] = static_cast<uint8_t>(y >> 8);
  s[app0 + 15] = static_cast<uint8_t>(y);
  return s;
}

Bytes WithG3Fax(const Bytes& jpeg, unsigned res) {
  // Identifier, two fixed bytes, then the resolution big-endian.
  Bytes payload = {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, static_cast<uint8_t>(res >> 8), static_cast<uint8_t>(res)};
  // Inserted right after SOI, before the encoder's own segments.
  return Splice(jpeg, 2, 0, Segment(0xE1, payload));
}

TEST(JpegDecode, ResolutionFromJfifAndG3FaxSegments) {
  const Bytes base = Stream(16, 8, 1);
  // The table expects it unchanged for dots per centimetre, for aspect-ratio-only JFIF and for a
  // G3FAX resolution of 600.
  const int32_t given = kGivenResolution;  // kept unless a segment sets one
  struct Row {
    const char* name;
    Bytes stream;
    int32_t x, y;
  } rows[] = {
      {"jfif dots per inch", WithJfifDensity(base, 1, 300, 200), 300 << 16, 200 << 16},
      {"jfif dots per cm", WithJfifDensity(base, 2, 118, 118), given, given},
      {"jfif aspect ratio only", WithJfifDensity(base, 0, 1, 1), given, given},
      {"g3fax 300", WithG3Fax(base, 300), 300 << 16, 300 << 16},
      {"g3fax 600", WithG3Fax(base, 600), given, given},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SlotRun run = RunSlots(r.stream, r.stream.size());
    ASSERT_EQ(run.headerResult, kHeaderOk);
    EXPECT_EQ(run.format.lHorizDPI, r.x);
    EXPECT_EQ(run.format.lVertDPI, r.y);
    EXPECT_EQ(run.lastResult, IP_DONE);
  }
}

// ---------------------------------------------------------------------------------------------
// Broken and unsupported streams.

// A grey 8 × 8 stream made by hand: quantisation values 1, one DC code '0' for dcSymbol, one AC
// code '0' for acSymbol, and the given entropy-coded bytes.
Bytes Handmade(uint8_t dcSymbol, uint8_t acSymbol, const Bytes& data) {
  Bytes s = {0xFF, 0xD8};
  // First byte 0: an 8-bit table with id 0, followed by 64 entries of 1, so coefficients reach the
  // IDCT unscaled.
  Bytes dqt(65, 1);
  dqt[0] = 0;
  Bytes seg = Segment(0xDB, dqt);
  s.insert(s.end(), seg.begin(), seg.end());
  // Precision 8, height 8, width 8, one component with id 1, sampling 1 × 1 and table 0: exactly
  // one block.
  seg = Segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
  s.insert(s.end(), seg.begin(), seg.end());
  // Two tables, DC 0 and AC 0, each with one code of length 1 (the code 0) for the chosen symbol.
  // A zero bit always decodes to that symbol, and a one bit is in neither table.
  Bytes dht = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, dcSymbol,
               0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, acSymbol};
  seg = Segment(0xC4, dht);
  s.insert(s.end(), seg.begin(), seg.end());
  // One component, DC and AC tables 0, spectral range 0..63, no successive approximation.
  seg = Segment(0xDA, {1, 1, 0x00, 0, 63, 0});
  s.insert(s.end(), seg.begin(), seg.end());
  s.insert(s.end(), data.begin(), data.end());
  // The stream ends with EOI after the data.
  s.push_back(0xFF);
  s.push_back(0xD9);
  return s;
}

// Offsets count from the marker's 0xFF byte, in the first segment with that marker.
Bytes Patched(Bytes s, uint8_t marker, size_t offset, uint8_t value) {
  s[FindMarker(s, marker) + offset] = value;
  return s;
}

// Replaces the frame header with one of five components.
Bytes FiveComponents(const Bytes& jpeg) {
  size_t sof = FindMarker(jpeg, 0xC0);
  // Precision 8, 16 x 16, five components numbered 1 to 5, each sampled 1 x 1 with table 0.
  const Bytes payload = {8, 0, 16, 0, 16, 5, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0, 5, 0x11, 0};
  return Splice(jpeg, sof, 2 + 2 + 15, Segment(0xC0, payload));
}

// The new segment goes in just before SOS, after every table the encoder wrote.
Bytes InsertBeforeScan(const Bytes& jpeg, const Bytes& seg) { return Splice(jpeg, FindMarker(jpeg, 0xDA), 0, seg); }

Bytes WithoutFrame(const Bytes& jpeg) {
  size_t sof = FindMarker(jpeg, 0xC0);
  // The length field includes its own two bytes, so 2 + len removes the whole SOF segment, marker
  // included.
  size_t len = (static_cast<size_t>(jpeg[sof + 2]) << 8) | jpeg[sof + 3];
  Bytes s = Splice(jpeg, sof, 2 + len, {});
  return s;
}

// The first restart marker of a stream, found after the scan header.
size_t FirstRst(const Bytes& jpeg) {
  // Starts at SOS, so the search only looks at the scan. Returns 0 when the stream has no restart
  // marker.
  for (size_t i = FindMarker(jpeg, 0xDA); i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) return i;
  }
  return 0;
}

struct BrokenCase {
  const char* name;
  // Built only when a case runs; the streams it uses come from the cached builders below.
  std::function<Bytes()> make;
  bool inHeader;  // refused by the header parse (else during conversion)
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class JpegBroken : public testing::TestWithParam<BrokenCase> {};

// Each broken stream is tried whole, byte by byte and in 13-byte chunks, so the refusal must not
// depend on where calls split the data.
TEST_P(JpegBroken, EndsWithAnInputError) {
  Bytes s = GetParam().make();
  for (size_t chunk : {s.size(), size_t{1}, size_t{13}}) {
    SCOPED_TRACE(chunk);
    SlotRun run = RunSlots(s, chunk);
    // A run that stopped progressing before finishing fails at once, before its results are
    // checked.
    ASSERT_FALSE(run.hung);
    if (GetParam().inHeader) {
      EXPECT_EQ(run.headerResult, kBadData);
    } else {
      EXPECT_EQ(run.headerResult, kHeaderOk);
      EXPECT_EQ(run.lastResult, kBadData);
    }
  }
}

// A function-local static: encoded once on first use, then shared by the broken cases and the
// truncation tests.
const Bytes& Grey() {
  static const Bytes s = Stream(16, 16, 1);
  return s;
}
const Bytes& Colour() {
  // 32 × 32 at 4:2:0: four 16 × 16 MCUs, with two components' table selectors in the scan header.
  static const Bytes s = Stream(32, 32, 3, Sampling(2, 2));
  return s;
}
const Bytes& ColourRestart4() {
  // 80 × 48 at 4:2:0 is 5 × 3 = 15 MCUs. With a restart every 4, RST0, RST1 and RST2 follow MCUs
  // 4, 8 and 12.
  static const Bytes s = Stream(80, 48, 3, Sampling(2, 2, 75, 4));
  return s;
}

// Patched offsets, counted from 0xFF: SOF +3 length, +4 precision, +7/+8 width, +11 and +14
// sampling, +12 quantisation selector. DHT +4 class and id, +20 the sixteenth count. DQT +3 length
// (0x44 is one byte more than 2 + 1 + 64), +4 precision and id. SOS +4 component count, +6 and +8
// table selectors. The Handmade cases decode with all-zero data. Every bit picks the one symbol,
// so DC 12 or 17 and AC size 11 or 15 exceed an 8-bit frame, and repeated ZRLs (0xF0) pass
// position 63 after four runs of 16.
const BrokenCase kBrokenCases[] = {
        BrokenCase{"no_soi", [] { return Bytes(Grey().begin() + 2, Grey().end()); }, true},
        BrokenCase{"eoi_before_scan", [] { return Splice(Grey(), 2, 0, {0xFF, 0xD9}); }, true},
        BrokenCase{"progressive", [] {
                     EncodeOptions o;
                     o.progressive = true;
                     return Stream(16, 16, 3, o);
                   }, true},
        BrokenCase{"twelve_bit", [] { return Patched(Grey(), 0xC0, 4, 12); }, true},
        BrokenCase{"five_components", [] { return FiveComponents(Grey()); }, true},
        BrokenCase{"arithmetic_coding_frame", [] { return Patched(Grey(), 0xC0, 1, 0xC9); }, true},
        BrokenCase{"huffman_table_id_4", [] { return Patched(Grey(), 0xC4, 4, 0x04); }, true},
        BrokenCase{"huffman_table_id_15", [] { return Patched(Grey(), 0xC4, 4, 0x1F); }, true},
        BrokenCase{"quant_table_id_4", [] { return Patched(Grey(), 0xDB, 4, 0x04); }, true},
        BrokenCase{"quant_table_16_bit", [] { return Patched(Grey(), 0xDB, 4, 0x10); }, true},
        BrokenCase{"frame_quant_selector_4", [] { return Patched(Grey(), 0xC0, 12, 4); }, true},
        BrokenCase{"scan_dc_selector_4", [] { return Patched(Grey(), 0xDA, 6, 0x40); }, true},
        BrokenCase{"scan_ac_selector_9", [] { return Patched(Colour(), 0xDA, 8, 0x19); }, true},
        BrokenCase{"scan_table_not_defined", [] { return Patched(Grey(), 0xDA, 6, 0x11); }, true},
        BrokenCase{"sampling_factor_0", [] { return Patched(Colour(), 0xC0, 11, 0x02); }, true},
        BrokenCase{"sampling_factor_5", [] { return Patched(Colour(), 0xC0, 14, 0x51); }, true},
        BrokenCase{"frame_width_0", [] { return Patched(Patched(Grey(), 0xC0, 7, 0), 0xC0, 8, 0); }, true},
        BrokenCase{"frame_length_wrong", [] { return Patched(Grey(), 0xC0, 3, 12); }, true},
        BrokenCase{"scan_before_frame", [] { return WithoutFrame(Grey()); }, true},
        BrokenCase{"scan_components_differ", [] { return Patched(Colour(), 0xDA, 4, 2); }, true},
        BrokenCase{"dht_overfills_code_space",
                   [] { return InsertBeforeScan(Grey(), Segment(0xC4, {0x02, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                       0, 0, 1, 2, 3})); }, true},
        BrokenCase{"dht_overfills_ac_lookup",
                   [] { return InsertBeforeScan(Grey(), Segment(0xC4, {0x13, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                       0, 0, 1, 2, 3})); }, true},
        BrokenCase{"dht_more_than_256_codes",
                   [] {
                     // Class 1, id 3, then 16 counts: 2 codes of length 15 and 255 of length 16,
                     // 257 codes in all.
                     const uint8_t counts[] = {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255};
                     // 17 header bytes plus 257 symbols, all 0x11 before the copy overwrites the
                     // header part.
                     Bytes p(std::size(counts) + 257, 0x11);
                     std::copy(std::begin(counts), std::end(counts), p.begin());
                     return InsertBeforeScan(Grey(), Segment(0xC4, p));
                   }, true},
        BrokenCase{"dht_counts_beyond_segment", [] { return Patched(Grey(), 0xC4, 20, 200); }, true},
        BrokenCase{"dqt_left_over_bytes", [] { return Patched(Grey(), 0xDB, 3, 0x44); }, true},
        BrokenCase{"compact_0_components", [] { return Compact(8, 8, 0, 0, 50, 0, 0, 0, 0, {0, 0xFF, 0xD9}); }, true},
        BrokenCase{"compact_4_components",
                   [] { return Compact(8, 8, 0, 0, 50, 4, 0x1111, 0x1111, 0, {0, 0xFF, 0xD9}); }, true},
        BrokenCase{"compact_5_components",
                   [] { return Compact(8, 8, 0, 0, 50, 5, 0x1111, 0x1111, 0, {0, 0xFF, 0xD9}); }, true},
        BrokenCase{"compact_width_0", [] { return Compact(8, 0, 0, 0, 50, 1, 0x1000, 0x1000, 0, {0, 0xFF, 0xD9}); },
                   true},
        BrokenCase{"compact_sampling_0",
                   [] { return Compact(8, 8, 0, 0, 50, 3, 0x2010, 0x2110, 0, {0, 0xFF, 0xD9}); }, true},
        BrokenCase{"marker_below_c0", [] { return Splice(Grey(), 2, 0, {0xFF, 0x02}); }, true},
        BrokenCase{"header_cut_short", [] { return Bytes(Grey().begin(), Grey().begin() + 100); }, true},
        BrokenCase{"dc_size_12", [] { return Handmade(12, 0x00, {0x00, 0x00, 0x00, 0x00}); }, false},
        BrokenCase{"dc_size_17", [] { return Handmade(17, 0x00, {0x00, 0x00, 0x00, 0x00}); }, false},
        BrokenCase{"ac_size_11", [] { return Handmade(0, 0x0B, {0x00, 0x00, 0x00, 0x00}); }, false},
        BrokenCase{"ac_size_15", [] { return Handmade(0, 0x1F, {0x00, 0x00, 0x00, 0x00}); }, false},
        BrokenCase{"ac_run_past_63", [] { return Handmade(0, 0xF0, {0x00, 0x00, 0x00, 0x00}); }, false},
        BrokenCase{"code_not_in_table", [] { return Handmade(0, 0x00, {0xFF, 0x00, 0xFF, 0x00}); }, false},
        BrokenCase{"restart_marker_missing",
                   [] { return Splice(ColourRestart4(), FirstRst(ColourRestart4()), 2, {}); }, false},
        BrokenCase{"restart_markers_out_of_sequence",
                   [] {
                     // RST0 is followed by RST3, skipping RST1.
                     Bytes s = ColourRestart4();
                     s[FirstRst(s) + 1] = 0xD3;
                     return s;
                   }, false},
        BrokenCase{"other_marker_in_data",
                   [] {
                     // A DHT marker sits where RST0 belongs, inside the entropy-coded data.
                     Bytes s = ColourRestart4();
                     s[FirstRst(s) + 1] = 0xC4;
                     return s;
                   }, false},
};

// The pipeline test below reuses kBrokenCases, so a case added here is checked both ways.
INSTANTIATE_TEST_SUITE_P(Streams, JpegBroken, testing::ValuesIn(kBrokenCases),
                         [](const testing::TestParamInfo<BrokenCase>& i) { return std::string(i.param.name); });

TEST(JpegDecode, HandmadeStreamWithLargestSizesDecodes) {
  // DC difference of 11 bits and AC coefficients of 10 bits are the largest an 8-bit frame has.
  SlotRun run = RunSlots(Handmade(11, 0x0A, Bytes(200, 0x00)), 1000);
  EXPECT_EQ(run.lastResult, IP_DONE);
  // One 8 × 8 grey block.
  EXPECT_EQ(run.out.size(), 64u);
}

// Every prefix of a small stream ends with an input error and never hangs; what it hands out is the
// full decode's rows, with white where MCUs are missing.
TEST(JpegDecode, TruncatedAtEveryByteEndsWithAnInputError) {
  for (const Bytes* s : {&Grey(), &ColourRestart4()}) {
    SlotRun full = RunSlots(*s, s->size());
    const size_t row = static_cast<size_t>(full.format.iPixelsPerRow * full.format.iComponentsPerPixel);
    // Grey uses 1 × 1 sampling, with 8-row MCUs; ColourRestart4 is 4:2:0, with 16-row MCUs.
    const size_t mcuRowBytes = row * (s == &Grey() ? 8 : 16);
    for (size_t n = 0; n < s->size(); ++n) {
      SCOPED_TRACE(n);
      Bytes cut(s->begin(), s->begin() + static_cast<ptrdiff_t>(n));
      // Odd cuts go in 7-byte chunks, even ones in a single call one byte larger than the data.
      SlotRun run = RunSlots(cut, n % 2 ? 7 : cut.size() + 1);
      ASSERT_FALSE(run.hung);
      // Cuts inside the header must be refused by the header parse; the rest are checked as
      // conversions.
      if (run.headerResult != kHeaderOk) {
        EXPECT_EQ(run.headerResult, kBadData);
        continue;
      }
      // A cut may end as bad data or as done with the input error flag, depending on where it
      // falls.
      EXPECT_TRUE(run.lastResult == kBadData || run.lastResult == (IP_DONE | IP_INPUT_ERROR)) << run.lastResult;
      ASSERT_LE(run.out.size(), full.out.size());
      // Only whole rows come out.
      ASSERT_EQ(run.out.size() % row, 0u);
      // Every MCU row but the last one handed out is complete.
      size_t whole = run.out.empty() ? 0 : (run.out.size() - 1) / mcuRowBytes * mcuRowBytes;
      EXPECT_TRUE(std::equal(run.out.begin(), run.out.begin() + static_cast<ptrdiff_t>(whole), full.out.begin()));
    }
  }
}

TEST(JpegDecode, DataEndingInsideAnMcuRowLeavesTheMissingMcusWhite) {
  Bytes s = ColourRestart4();  // 80 × 48, 4:2:0: five MCUs per MCU row, a restart every four
  SlotRun full = RunSlots(s, s.size());
  // Cut right after the second restart marker: eight MCUs, three of them in the second MCU row.
  size_t rst = FirstRst(s);
  // RST1 follows RST0, so cutting after it leaves eight MCUs: five in the first MCU row and three
  // in the second.
  rst = FindMarker(s, 0xD1, rst + 2);
  ASSERT_NE(rst, std::string::npos);
  Bytes cut(s.begin(), s.begin() + static_cast<ptrdiff_t>(rst + 2));
  for (bool withEoi : {false, true}) {
    SCOPED_TRACE(withEoi);
    Bytes stream = cut;
    // With EOI the end is regular, so done comes without the input error flag.
    if (withEoi) stream.insert(stream.end(), {0xFF, 0xD9});
    SlotRun run = RunSlots(stream, 64);
    EXPECT_EQ(run.lastResult, withEoi ? IP_DONE : (IP_DONE | IP_INPUT_ERROR));
    // Two MCU rows, 32 of the 48 pixel rows; the third MCU row has no data at all and is not
    // handed out.
    ASSERT_EQ(run.out.size(), 80u * 3 * 32);
    // Second MCU row: the first three MCUs (48 pixels) decoded, the rest white.
    for (size_t y = 16; y < 32; ++y) {
      for (size_t x = 0; x < 80; ++x) {
        const uint8_t* px = &run.out[(y * 80 + x) * 3];
        const uint8_t* want = &full.out[(y * 80 + x) * 3];
        if (x < 48) {
          ASSERT_TRUE(std::equal(px, px + 3, want)) << x << "," << y;
        } else {
          // White is written as 255, 128, 128, the component order of the decoder's YCbCr output.
          ASSERT_EQ(px[0], 255);
          ASSERT_EQ(px[1], 128);
          ASSERT_EQ(px[2], 128);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Chunking and the end of the data.

TEST(JpegDecode, OutputDoesNotDependOnTheChunkSize) {
  // 21 × 30 at 4:2:0 with a restart after every MCU and a DNL count of 27, so restarts and DNL are
  // split at every offset too.
  const Bytes dnl = WithDnl(Stream(21, 30, 3, Sampling(2, 2, 60, 1), 9), 27);
  for (const Bytes* s : {&Grey(), &Colour(), &dnl}) {
    SlotRun whole = RunSlots(*s, s->size());
    ASSERT_EQ(whole.lastResult, IP_DONE);
    // Every chunk size from one byte up to the whole stream.
    for (size_t chunk = 1; chunk <= s->size(); ++chunk) {
      SlotRun run = RunSlots(*s, chunk);
      ASSERT_EQ(run.lastResult, IP_DONE) << chunk;
      ASSERT_TRUE(run.out == whole.out) << chunk;
    }
  }
}

// A stream given whole in one call, then calls without input: every row comes out before done.
TEST(JpegDecode, CallsWithoutInputHandOutTheRowsStillWaiting) {
  for (const Bytes* s : {&Grey(), &Colour()}) {
    // The transform's slot table, called directly without the pipeline.
    IP_XFORM_FUNCS& f = ipXformJpegDecode;
    IP_XFORM_HANDLE h = nullptr;
    ASSERT_EQ(f.openXform(&h), IP_DONE);
    IP_IMAGE_FORMAT in{}, a{}, b{};
    DWORD_OR_PVOID opts[8] = {};
    f.setDefaultInputTraits(h, &in);
    f.setXformSpec(h, opts);
    Bytes data = *s;
    DWORD used = 0, next = 0, produced = 0, pos = 0;
    // used comes back as the header bytes consumed, and b as the output traits.
    ASSERT_EQ(f.getActualTraits(h, static_cast<DWORD>(data.size()), data.data(), &used, &next, &a, &b), kHeaderOk);
    // One row of room, so each convert call can hand out at most one row.
    Bytes row(static_cast<size_t>(b.iPixelsPerRow * b.iComponentsPerPixel));
    const DWORD header = used;
    // All the data after the header in a single call.
    WORD r = f.convert(h, static_cast<DWORD>(data.size() - header), data.data() + header, &used, &next,
                       static_cast<DWORD>(row.size()), row.data(), &produced, &pos);
    // The data must be taken in full even though only one row fits.
    EXPECT_EQ(used, data.size() - header);
    int rows = produced ? 1 : 0;
    // The cap of 100 calls ends a run that never reports done; every case here needs fewer.
    for (int i = 0; i < 100 && !(r & IP_DONE); ++i) {
      r = f.convert(h, 0, nullptr, &used, &next, static_cast<DWORD>(row.size()), row.data(), &produced, &pos);
      rows += produced ? 1 : 0;
    }
    // The new output page bit may come with done and is masked off.
    EXPECT_EQ(r & ~IP_NEW_OUTPUT_PAGE, IP_DONE);
    // Every row waiting inside the transform comes out through the calls without input.
    EXPECT_EQ(rows, b.lNumRows);
    f.closeXform(h);
  }
}

// ---------------------------------------------------------------------------------------------
// Raw layout (option 0).

TEST(JpegDecode, RawLayoutGivesTheComponentSamplesOfEachMcuColumn) {
  struct Row {
    const char* name;
    int comps, h0, v0;
  } rows[] = {{"grey", 1, 1, 1}, {"444", 3, 1, 1}, {"420", 3, 2, 2}, {"422", 3, 2, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int w = 32, h = 32;
    Bytes s = Stream(w, h, r.comps, Sampling(r.h0, r.v0), 6);
    SlotRun normal = RunSlots(s, s.size());
    // In 100-byte chunks, with the third argument, option 0, set to 1 for the raw layout.
    SlotRun raw = RunSlots(s, 100, 1);
    ASSERT_EQ(raw.lastResult, IP_DONE);
    ASSERT_EQ(normal.out.size(), static_cast<size_t>(w * h * r.comps));
    // Rebuild the raw order from the pixel rows, where subsampled samples are repeated.
    auto at = [&](int x, int y, int c) { return normal.out[(static_cast<size_t>(y) * w + x) * r.comps + c]; };
    Bytes want;
    // With no subsampling, each MCU column is one pixel, so the raw layout equals the pixel rows.
    if (r.comps == 1 || r.h0 == 1) {
      want = normal.out;
    } else {
      // Per band of v0 rows and group of h0 columns: the h0 × v0 luminance samples row by row,
      // then one Cb and one Cr. At 4:2:0 that is 4 + 2 = 6 bytes per 2 × 2 group.
      for (int band = 0; band < h / r.v0; ++band) {
        for (int g = 0; g < w / r.h0; ++g) {
          for (int i = 0; i < r.v0; ++i) {
            for (int j = 0; j < r.h0; ++j) want.push_back(at(g * r.h0 + j, band * r.v0 + i, 0));
          }
          // The pixel rows repeat a subsampled sample over its whole group, so the group's
          // top-left pixel gives it.
          want.push_back(at(g * r.h0, band * r.v0, 1));
          want.push_back(at(g * r.h0, band * r.v0, 2));
        }
      }
    }
    EXPECT_TRUE(raw.out == want);
  }
}

TEST(JpegDecode, RawLayoutRefusesOutputRoomBelowItsChunk) {
  Bytes s = Stream(24, 32, 3, Sampling(2, 2), 6);
  IP_XFORM_FUNCS& f = ipXformJpegDecode;
  IP_XFORM_HANDLE h = nullptr;
  ASSERT_EQ(f.openXform(&h), IP_DONE);
  IP_IMAGE_FORMAT in{}, a{}, b{};
  DWORD_OR_PVOID opts[8] = {};
  // Option 0 set to 1 selects the raw layout.
  opts[0].dword = 1;
  f.setDefaultInputTraits(h, &in);
  f.setXformSpec(h, opts);
  DWORD used = 0, next = 0, minIn = 0, minOut = 0, produced = 0, pos = 0;
  ASSERT_EQ(f.getActualTraits(h, static_cast<DWORD>(s.size()), s.data(), &used, &next, &a, &b), kHeaderOk);
  ASSERT_EQ(f.getActualBufSizes(h, &minIn, &minOut), IP_DONE);
  EXPECT_EQ(minOut, 16u * 6);  // two MCUs of 16 pixels: six samples per 2 × 2 group, more than a row
  // One byte below the minimum getActualBufSizes reported.
  Bytes out(minOut - 1);
  WORD r = f.convert(h, static_cast<DWORD>(s.size() - used), s.data() + used, &used, &next,
                     static_cast<DWORD>(out.size()), out.data(), &produced, &pos);
  // Fatal, with nothing written, rather than a partial chunk.
  EXPECT_EQ(r, IP_FATAL_ERROR);
  EXPECT_EQ(produced, 0u);
  f.closeXform(h);
}

// The vector inverse DCTs (SSE2, and AVX2 where the processor has it) give exactly the samples of
// the plain one, including where the products take only the low 16 bits of their operand.
TEST(JpegDecode, VectorInverseDctMatchesThePlainOne) {
  uint32_t rnd = 1;
  auto next = [&rnd] {
    // A linear congruential generator; >> 8 keeps its upper 24 bits, whose low bits vary more.
    rnd = rnd * 1664525u + 1013904223u;
    return rnd >> 8;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    int32_t blk[64], copy[64];
    // Magnitudes cycle through 2^11, 2^16 and 2^20, past the coefficient range, to reach products
    // that keep only the low 16 bits.
    const int range = trial % 3 == 0 ? 1 << 11 : trial % 3 == 1 ? 1 << 16 : 1 << 20;
    // Every fifth trial writes 64 terms; the others write 1 to 12. Positions may repeat, so some
    // blocks end up with fewer.
    const int fill = trial % 5 == 0 ? 64 : 1 + static_cast<int>(next() % 12);
    for (int i = 0; i < 64; ++i) blk[i] = 0;
    for (int i = 0; i < fill; ++i) {
      // The first term always lands on DC, so every block has a DC term.
      int pos = i == 0 ? 0 : static_cast<int>(next() % 64);
      blk[pos] = static_cast<int32_t>(next() % (2 * range)) - range;
    }
    // Copies are needed because each inverse DCT zeroes the block it reads.
    std::copy(blk, blk + 64, copy);
    int32_t copy2[64];
    std::copy(blk, blk + 64, copy2);
    // A stride of 9 with an 8-byte comparison per row: each IDCT must honour the stride and skip
    // the ninth byte.
    uint8_t a[8 * 9], b[8 * 9], c[8 * 9];
    jpegdecode::InverseDct(blk, a, 9);
    jpegdecode::InverseDctScalar(copy, b, 9);
    for (int row = 0; row < 8; ++row) {
      ASSERT_TRUE(std::equal(a + row * 9, a + row * 9 + 8, b + row * 9)) << "trial " << trial << " row " << row;
    }
    // The AVX2 one too, where the processor has it; every inverse DCT leaves the block zeroed.
    if (ipHaveAvx2()) {
      jpegdecode::InverseDctAvx2(copy2, c, 9);
      for (int row = 0; row < 8; ++row) {
        ASSERT_TRUE(std::equal(c + row * 9, c + row * 9 + 8, b + row * 9)) << "AVX2 trial " << trial << " row " << row;
      }
      ASSERT_TRUE(std::all_of(copy2, copy2 + 64, [](int32_t v) { return v == 0; }));
    }
    ASSERT_TRUE(std::all_of(blk, blk + 64, [](int32_t v) { return v == 0; }));
  }
}

// A block whose only term is its DC term is filled with one level; it must be the level both
// inverse DCTs give, clamped at black and white included.
TEST(JpegDecode, DcOnlyBlockMatchesTheInverseDct) {
  // Steps by 1 within ±9000 and by 97 outside, up to ±65536, where clamping at 0 and 255 takes
  // over.
  for (int32_t dc = -(1 << 16); dc <= (1 << 16); dc += dc > -9000 && dc < 9000 ? 1 : 97) {
    int32_t blk[64] = {}, copy[64] = {};
    blk[0] = copy[0] = dc;
    // All three buffers start at 0 so the row comparisons cover only written bytes.
    uint8_t full[8 * 9] = {}, vec[8 * 9] = {}, flat[8 * 9] = {};
    jpegdecode::InverseDctScalar(blk, full, 9);
    jpegdecode::InverseDct(copy, vec, 9);
    jpegdecode::InverseDctDcOnly(dc, flat, 9);
    for (int row = 0; row < 8; ++row) {
      ASSERT_TRUE(std::equal(flat + row * 9, flat + row * 9 + 8, full + row * 9)) << "dc " << dc << " row " << row;
      ASSERT_TRUE(std::equal(flat + row * 9, flat + row * 9 + 8, vec + row * 9)) << "dc " << dc << " row " << row;
    }
  }
}

// The inverse DCTs that dequantise quantised coefficients themselves give the samples of the
// MCU loop's 64-bit dequantisation followed by the plain inverse DCT, for coefficients up to the
// 10-bit limit, quantisation values up to 255 and any DC level, and leave the coefficients zeroed.
TEST(JpegDecode, DequantisingInverseDctsMatchDequantisationThenThePlainOne) {
  uint32_t rnd = 7;
  auto next = [&rnd] {
    rnd = rnd * 1664525u + 1013904223u;
    return rnd >> 8;
  };
  // The plain and SSE2 versions always run; AVX2 is added only when the processor has it.
  std::vector<std::pair<const char*, jpegdecode::InverseDctFunc>> idcts = {
      {"scalar", jpegdecode::InverseDctCoefsScalar}, {"sse2", jpegdecode::InverseDctCoefs}};
  if (ipHaveAvx2()) idcts.push_back({"avx2", jpegdecode::InverseDctCoefsAvx2});
  int32_t zz[64];
  jpegdecode::JpegDequant dq;
  for (int trial = 0; trial < 6000; ++trial) {
    // A new table every 40 trials: all ones at trial 0, all 255 at trial 40, random 1..255
    // otherwise.
    if (trial % 40 == 0) {
      // Tables of all ones, all 255 (the largest scaled values) and random values.
      uint16_t q[64];
      for (int k = 0; k < 64; ++k) q[k] = trial == 0 ? 1 : trial == 40 ? 255 : static_cast<uint16_t>(1 + next() % 255);
      // The scaled table is indexed in zigzag order, as zz[0] and zz[k] use it below.
      jpegdecode::ScaleQuantTable(q, zz);
      // The dequantising IDCTs take the table in this split form rather than zz itself.
      jpegdecode::SplitQuantTable(zz, &dq);
    }
    int16_t coef[64] = {};
    // Every seventh trial fills all 63 AC terms in zigzag order 1..63; the others fill 1 to 20
    // random positions.
    const int fill = trial % 7 == 0 ? 63 : 1 + static_cast<int>(next() % 20);
    const int range = trial % 3 == 0 ? 1023 : trial % 3 == 1 ? 64 : 4;
    for (int i = 0; i < fill; ++i) {
      const int k = trial % 7 == 0 ? i + 1 : 1 + static_cast<int>(next() % 63);
      int v = static_cast<int>(next() % (2 * range + 1)) - range;
      // Every eleventh trial uses only ±1023, the 10-bit extremes.
      if (trial % 11 == 0) v = next() % 2 ? 1023 : -1023;
      // Stored in natural order, as the IDCT reads it, though the table is indexed in zigzag.
      coef[jpegdecode::kZigzagToNatural[k]] = static_cast<int16_t>(v);
    }
    // A random DC level in the int16 range, standing in for the MCU loop's prediction.
    const int32_t pred = static_cast<int16_t>(next());
    // DC is dequantised in 64-bit and passed in ready, so the functions under test dequantise only
    // the AC terms.
    const int32_t dc = static_cast<int32_t>((static_cast<int64_t>(pred) * zz[0]) >> jpegdecode::kDequantShift);
    int32_t blk[64] = {};
    blk[0] = dc;
    for (int k = 1; k < 64; ++k) {
      const int n = jpegdecode::kZigzagToNatural[k];
      // The coefficient at natural index n is scaled by the table entry at its zigzag index k.
      blk[n] = static_cast<int32_t>((static_cast<int64_t>(coef[n]) * zz[k]) >> jpegdecode::kDequantShift);
    }
    uint8_t want[8 * 9];
    jpegdecode::InverseDctScalar(blk, want, 9);
    for (const auto& [name, idct] : idcts) {
      int16_t c[64];
      std::copy(coef, coef + 64, c);
      uint8_t got[8 * 9];
      // Each function gets the quantised coefficients, the dequantised DC and the split table.
      idct(c, dc, &dq, got, 9);
      for (int row = 0; row < 8; ++row) {
        ASSERT_TRUE(std::equal(got + row * 9, got + row * 9 + 8, want + row * 9))
            << name << " trial " << trial << " row " << row;
      }
      ASSERT_TRUE(std::all_of(c, c + 64, [](int16_t v) { return v == 0; })) << name << " trial " << trial;
    }
  }
}

TEST(JpegDecode, SlotsRefuseForeignHandlesAndInsertedData) {
  IP_XFORM_FUNCS& f = ipXformJpegDecode;
  // A zeroed array never produced by openXform; the slots must tell it from a real instance.
  uint32_t notAnInstance[64] = {};
  DWORD n = 0;
  EXPECT_EQ(f.getHeaderBufSize(notAnInstance, &n), IP_FATAL_ERROR);
  EXPECT_EQ(f.closeXform(nullptr), IP_FATAL_ERROR);
  IP_XFORM_HANDLE h = nullptr;
  ASSERT_EQ(f.openXform(&h), IP_DONE);
  EXPECT_EQ(f.getHeaderBufSize(h, &n), IP_DONE);
  // The header buffer size the transform asks for.
  EXPECT_EQ(n, 17000u);
  // Inserted data is refused with a fatal error.
  EXPECT_EQ(f.insertedData(h, 4), IP_FATAL_ERROR);
  EXPECT_EQ(f.newPage(h), IP_DONE);
  EXPECT_EQ(f.closeXform(h), IP_DONE);
}

// ---------------------------------------------------------------------------------------------
// Through the pipeline's public calls.

std::vector<IP_XFORM_ITEM> DecodeItems(std::initializer_list<uint64_t> options = {}) {
  // A single pipeline item: the JPEG decoder with the given options.
  return {imaging_test::Item(X_JPG_DECODE, options)};
}

const IP_IMAGE_FORMAT kAnyFormat = imaging_test::Format(0, 0, 0, 0, 150);

TEST(JpegDecodePipeline, DecodesLikeTheTransformAlone) {
  const Bytes dnl = WithDnl(Stream(21, 30, 3, Sampling(2, 2, 60, 1), 9), 27);
  // A 16 × 8 grey compact stream at factor 50, whose data comes from a stream with matching
  // tables.
  const Bytes compact = Compact(8, 16, 0, 0, 50, 1, 0x1000, 0x1000, 0, EntropyData(Stream(16, 8, 1, Sampling(1, 1, 50))));
  for (const Bytes* s : {&Grey(), &Colour(), &ColourRestart4(), &dnl, &compact}) {
    SlotRun slots = RunSlots(*s, s->size());
    imaging_test::DriveResult run = imaging_test::DrivePipeline(DecodeItems(), kAnyFormat, *s);
    ASSERT_TRUE(run.Done()) << run.error << " " << run.wLast;
    // Byte equality: the pipeline must pass the transform's rows through unchanged.
    EXPECT_TRUE(run.output == slots.out);
  }
}

// Every input chunk size with output rooms from one byte to more than a row.
TEST(JpegDecodePipeline, OutputDoesNotDependOnChunkingOrOutputRoom) {
  const Bytes dnl = WithDnl(Stream(13, 20, 1, {}, 8), 18);
  for (const Bytes* s : {&Grey(), &Colour(), &dnl}) {
    SlotRun slots = RunSlots(*s, s->size());
    const size_t row = static_cast<size_t>(slots.format.iPixelsPerRow * slots.format.iComponentsPerPixel);
    std::vector<BYTE> whole;
    // Output rooms of one byte, just below a row, exactly a row and more than three rows, each
    // with every input chunking.
    EXPECT_TRUE(imaging_test::OutputIndependentOfChunking(DecodeItems(), kAnyFormat, *s, {1, row - 1, row, 3 * row + 5},
                                                          &whole));
    // The output must also match the transform driven directly.
    EXPECT_TRUE(whole == slots.out);
  }
}

TEST(JpegDecodePipeline, ColourSpaceAfterTheDecoderGivesRgbRows) {
  Bytes s = Stream(67, 45, 3, Sampling(2, 2, 75), 2);
  imaging_test::DriveResult run = imaging_test::DrivePipeline(
      {imaging_test::Item(X_JPG_DECODE), imaging_test::Item(X_CNV_COLOR_SPACE, {2})}, kAnyFormat, s,
      {{4096}, 1000, {}});
  ASSERT_TRUE(run.Done()) << run.error;
  Picture rgb;
  ASSERT_TRUE(ReferenceDecodeRgb(s, &rgb));
  ASSERT_EQ(run.output.size(), rgb.px.size());
  // The colour conversions differ in their constants by a little; the rows are the same picture.
  EXPECT_LE(Compare(run.output, rgb.px).max, 6);
}

TEST(JpegDecodePipeline, TruncatedAndBrokenStreamsEndWithoutStalling) {
  const Bytes& s = ColourRestart4();
  // Every third prefix; the empty one is skipped.
  for (size_t n = 0; n < s.size(); n += 3) {
    Bytes cut(s.begin(), s.begin() + static_cast<ptrdiff_t>(n));
    if (cut.empty()) continue;
    imaging_test::DriveResult run =
        imaging_test::DrivePipeline(DecodeItems(), kAnyFormat, cut, {{n % 2 ? size_t{61} : SIZE_MAX}, 97, {}});
    // The driver itself must report no error, whatever the decoder returns.
    ASSERT_TRUE(run.error.empty()) << n << ": " << run.error;
    // Every prefix must end as done or fatal, never stalling.
    ASSERT_TRUE(run.Done() || run.Fatal()) << n;
  }
  for (const BrokenCase& c : kBrokenCases) {
    imaging_test::DriveResult run = imaging_test::DrivePipeline(DecodeItems(), kAnyFormat, c.make());
    // Every broken case, refused in the header or in the data, must end fatal through the pipeline
    // too.
    EXPECT_TRUE(run.Fatal()) << c.name << ": " << run.error;
  }
}

}  // namespace
