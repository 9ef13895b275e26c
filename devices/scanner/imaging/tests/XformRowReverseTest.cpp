// Tests of the row-reversal transform through the pipeline calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ImagePipeline.h"
#include "PipelineDriver.h"

using namespace imaging_test;

namespace {

using Rows = std::vector<std::vector<BYTE>>;

// Concatenates the rows in order into the single byte stream the pipeline takes; an empty Rows
// gives an empty vector.
std::vector<BYTE> Join(const Rows& rows) {
  std::vector<BYTE> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  return v;
}

// mirror, buffer and rowCount become the transform's options 0, 1 and 2, in that order. The in
// rows are fed as one stream, and out is the exact expected output.
struct ReverseCase {
  const char* name;
  IP_IMAGE_FORMAT format;
  uint64_t mirror, buffer, rowCount;
  Rows in;
  Rows out;
};

// Three-pixel 8-bit rows with distinct bytes, so any reordering or mirroring shows in the output;
// W3 is the all-0xFF row the transform pads with.
const std::vector<BYTE> A8 = {1, 2, 3}, B8 = {4, 5, 6}, C8 = {7, 8, 9};
const std::vector<BYTE> W3 = {0xFF, 0xFF, 0xFF};

class RowReverseCases : public ::testing::TestWithParam<ReverseCase> {};

// Each case is checked twice: once for exact bytes with the driver's defaults, then for identical
// bytes under every chunking with output rooms of 1, 2 and 4096.
TEST_P(RowReverseCases, Output) {
  const ReverseCase& c = GetParam();
  const IP_XFORM_ITEM item = Item(X_ROW_REVERSE, {c.mirror, c.buffer, c.rowCount});
  const std::vector<BYTE> in = Join(c.in);
  const DriveResult r = DrivePipeline({item}, c.format, in);
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(r.output, Join(c.out));
  // Whatever the chunks and however small the output buffer.
  EXPECT_TRUE(OutputIndependentOfChunking({item}, c.format, in, {1, 2, 4096}));
}

// In PageEndsEarlyWhiteRowsFirst the format gives no row count and only 3 of the 5 announced rows
// arrive, so the two missing last rows become white rows at the front after reversal. In
// MirrorBilevelWholeBytes, 0xB0 0x01 is bits 10110000 00000001; read backwards that is 10000000
// 00001101, which is 0x80 0x0D.
INSTANTIATE_TEST_SUITE_P(
    XformRowReverseTest, RowReverseCases,
    ::testing::Values(
        ReverseCase{"Reversed", Format(3, 8, 1, 3), 0, 1, 3, {A8, B8, C8}, {C8, B8, A8}},
        ReverseCase{"ReversedAndMirrored", Format(3, 8, 1, 3), 1, 1, 3, {A8, B8, C8}, {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}},
        ReverseCase{"PageEndsEarlyWhiteRowsFirst", Format(3, 8, 1), 0, 1, 5, {A8, B8, C8}, {W3, W3, C8, B8, A8}},
        ReverseCase{"RowsBeyondTheCountDropped", Format(3, 8, 1), 0, 1, 2, {A8, B8, C8}, {B8, A8}},
        ReverseCase{"MirrorColourKeepsByteOrder", Format(2, 24, 3), 1, 1, 1, {{1, 2, 3, 4, 5, 6}}, {{4, 5, 6, 1, 2, 3}}},
        ReverseCase{"MirrorSixteenBit", Format(3, 16, 1), 1, 1, 1, {{1, 2, 3, 4, 5, 6}}, {{5, 6, 3, 4, 1, 2}}},
        ReverseCase{"MirrorFortyEightBit", Format(2, 48, 3), 1, 1, 1, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                    {{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}}},
        ReverseCase{"MirrorBilevelWholeBytes", Format(16, 1, 1), 1, 1, 1, {{0xB0, 0x01}}, {{0x80, 0x0D}}},
        // 10 pixels 1011000001: mirrored 1000001101, still starting at the first bit.
        ReverseCase{"MirrorBilevelPartialByte", Format(10, 1, 1), 1, 1, 1, {{0xB0, 0x40}}, {{0x83, 0x40}}},
        ReverseCase{"MirrorWithoutBufferingStreams", Format(3, 8, 1), 1, 0, 0, {A8, B8, C8},
                    {{3, 2, 1}, {6, 5, 4}, {9, 8, 7}}},
        ReverseCase{"WithoutBufferingRowCountPadsWhite", Format(3, 8, 1), 0, 0, 4, {A8, B8}, {A8, B8, W3, W3}}),
    [](const ::testing::TestParamInfo<ReverseCase>& info) { return std::string(info.param.name); });

// Captures the output format the transform reports.
WORD CaptureFormat(IP_HANDLE, PIP_IMAGE_FORMAT pTraits, DWORD, PBYTE, DWORD, PVOID pUserData) {
  *static_cast<IP_IMAGE_FORMAT*>(pUserData) = *pTraits;
  return 0;
}

// The option asks for 5 rows of a 10-row image. Both the reported lNumRows and the bytes produced
// are cut to 5.
TEST(XformRowReverseTest, OutputFormatRowsLimitedByTheRowCount) {
  IP_IMAGE_FORMAT seen = {};
  IP_XFORM_ITEM item = Item(X_ROW_REVERSE, {0, 1, 5});
  item.pfWritePeek = CaptureFormat;
  item.pUserData = &seen;
  std::vector<BYTE> in(10 * 3, 0x11);
  DriveResult r = DrivePipeline({item}, Format(3, 8, 1, 10), in);
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(seen.lNumRows, 5);
  EXPECT_EQ(r.output.size(), 5u * 3);

  // This run reuses the same item and callback, so seen is overwritten. With 4 announced rows
  // against an option of 5, the smaller count, 4, is reported.
  r = DrivePipeline({item}, Format(3, 8, 1, 4), std::vector<BYTE>(4 * 3, 0x22));
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(seen.lNumRows, 4);
}

// Feeds rows one call each, with a hook between rows.
struct ManualRun {
  // h is owned by the run and destroyed in the destructor; out collects the output of every Feed
  // call.
  IP_HANDLE h = nullptr;
  std::vector<BYTE> out;
  explicit ManualRun(const IP_XFORM_ITEM& item, IP_IMAGE_FORMAT fmt) {
    IP_XFORM_ITEM it = item;
    // EXPECT rather than ASSERT, so a failed set-up is reported but does not stop the constructor;
    // h then stays nullptr.
    EXPECT_EQ(ipCreate(1, &it, 0, &h), IP_DONE);
    EXPECT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  }
  ~ManualRun() { EXPECT_EQ(ipDestroy(h), IP_DONE); }
  // Hands over a row (none: the end of the data) and collects the output until the pipeline waits.
  WORD Feed(std::vector<BYTE> row) {
    const bool bEnd = row.empty();
    DWORD used = 0, next = 0, produced = 0, pos = 0;
    BYTE buf[256], dummy = 0;
    WORD r;
    do {
      // Once the row is used up but output is still coming, a non-null pointer with zero size is
      // passed. This keeps the pipeline from seeing the end of data, which only nullptr signals.
      r = ipConvert(h, (DWORD)row.size(), bEnd ? nullptr : (row.empty() ? &dummy : row.data()), &used, &next,
                    sizeof(buf), buf, &produced, &pos);
      out.insert(out.end(), buf, buf + produced);
      row.erase(row.begin(), row.begin() + used);
    } while (r == 0 && (produced > 0 || !row.empty()));
    return r;
  }
  WORD Finish() {
    WORD r;
    int n = 0;
    // The loop is capped at 100 end-of-data calls so a pipeline that never reports done cannot
    // hang the test; hitting the cap returns 0.
    while ((r = Feed({})) == 0 && ++n < 100) {
    }
    return r;
  }
};

TEST(XformRowReverseTest, RowCountReappliedDuringThePage) {
  // The device reports fewer rows than first announced: the page is cut to the new count.
  {
    ManualRun run(Item(X_ROW_REVERSE, {0, 1, 6}), Format(3, 8, 1));
    EXPECT_EQ(run.Feed(A8), 0);
    EXPECT_EQ(run.Feed(B8), 0);
    // Option 2 is the row count, changed on item 0 after two of six rows; C8 is then the last row
    // of the page.
    EXPECT_EQ(ipSetXformOption(0, 2, 3, run.h), IP_DONE);
    EXPECT_EQ(ipApplyXformOptions(0, run.h), IP_DONE);
    EXPECT_EQ(run.Feed(C8), 0);
    EXPECT_EQ(run.Finish(), IP_DONE);
    EXPECT_EQ(run.out, Join({C8, B8, A8}));
  }
  // A count above the rows the page buffer holds is limited to them.
  {
    ManualRun run(Item(X_ROW_REVERSE, {0, 1, 3}), Format(3, 8, 1));
    EXPECT_EQ(run.Feed(A8), 0);
    // The page buffer was sized for 3 rows, so the count stays 3 and the fourth row {10, 11, 12}
    // is dropped.
    EXPECT_EQ(ipSetXformOption(0, 2, 1000000, run.h), IP_DONE);
    EXPECT_EQ(ipApplyXformOptions(0, run.h), IP_DONE);
    EXPECT_EQ(run.Feed(B8), 0);
    EXPECT_EQ(run.Feed(C8), 0);
    EXPECT_EQ(run.Feed({10, 11, 12}), 0);
    EXPECT_EQ(run.Finish(), IP_DONE);
    EXPECT_EQ(run.out, Join({C8, B8, A8}));
  }
  // Options set before the transform has started are taken when it starts.
  {
    // Here the row reverse is the second item, so its options are addressed by index 1. It is set
    // before ipSetInputFormat, and the count of 2 drops C8. The tone-map item leaves these bytes
    // unchanged, as the expected output shows.
    IP_XFORM_ITEM items[2] = {Item(X_TONEMAP, {1}), Item(X_ROW_REVERSE, {1, 1, 9})};
    IP_HANDLE h = nullptr;
    ASSERT_EQ(ipCreate(2, items, 0, &h), IP_DONE);
    EXPECT_EQ(ipSetXformOption(1, 2, 2, h), IP_DONE);
    EXPECT_EQ(ipApplyXformOptions(1, h), IP_DONE);
    IP_IMAGE_FORMAT fmt = Format(3, 8, 1);
    ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
    std::vector<BYTE> in = Join({A8, B8, C8});
    BYTE out[64];
    DWORD used, next, produced, pos, total = 0;
    WORD r = ipConvert(h, (DWORD)in.size(), in.data(), &used, &next, sizeof(out), out, &produced, &pos);
    EXPECT_EQ(r, 0);
    total += produced;
    r = ipConvert(h, 0, nullptr, &used, &next, sizeof(out) - total, out + total, &produced, &pos);
    total += produced;
    EXPECT_EQ(r, IP_DONE);
    EXPECT_EQ(std::vector<BYTE>(out, out + total), Join({{6, 5, 4}, {3, 2, 1}}));
    EXPECT_EQ(ipDestroy(h), IP_DONE);
  }
}

// Each case must end in a fatal result with an empty driver error, meaning the failure came from
// the pipeline and not from a broken calling sequence.
TEST(XformRowReverseTest, RefusedSetUps) {
  struct Case {
    const char* name;
    IP_IMAGE_FORMAT format;
    IP_XFORM_ITEM item;
    size_t inBytes;
  } cases[] = {
      {"buffering without a row count", Format(3, 8, 1), Item(X_ROW_REVERSE, {0, 1, 0}), 3},
      // 2^31 - 1 rows of 2 bytes: 4 GiB, above the page limit (nothing is allocated).
      {"page above 2 GiB", Format(2, 8, 1), Item(X_ROW_REVERSE, {0, 1, 0x7FFFFFFF}), 2},
      {"page of 2 GiB and one row", Format(4096, 8, 1), Item(X_ROW_REVERSE, {0, 1, (1u << 19) + 1}), 4096},
      {"row beyond the size limit", Format(0x7FFFFFFF, 48, 3), Item(X_ROW_REVERSE, {0, 0, 0}), 0},
      {"no pixels", Format(0, 8, 1), Item(X_ROW_REVERSE, {0, 1, 3}), 0},
      {"mirror of 4-bit pixels", Format(4, 4, 1), Item(X_ROW_REVERSE, {1, 0, 0}), 2},
      {"mirror of 32-bit pixels", Format(1, 32, 4), Item(X_ROW_REVERSE, {1, 0, 0}), 4},
  };
  for (const Case& c : cases) {
    const DriveResult r = DrivePipeline({c.item}, c.format, std::vector<BYTE>(c.inBytes, 0x5A));
    EXPECT_TRUE(r.Fatal()) << c.name << ": " << r.error;
  }

  // Switching the page buffer on or off once the buffers are sized is refused.
  ManualRun run(Item(X_ROW_REVERSE, {0, 1, 4}), Format(3, 8, 1));
  EXPECT_EQ(run.Feed(A8), 0);
  // Option 1 switches the page buffer; after a row has been fed, applying the change fails.
  EXPECT_EQ(ipSetXformOption(0, 1, 0, run.h), IP_DONE);
  EXPECT_EQ(ipApplyXformOptions(0, run.h), IP_FATAL_ERROR);
}

// The whole input is 40 × 7 × 3 = 840 bytes with 21-byte rows. Chunk sizes 20, 21 and 22 straddle
// a row, 839 and 840 straddle the whole input, and an output room of 5 is smaller than a row.
TEST(XformRowReverseTest, LargerPageThroughSmallBuffers) {
  // 40 rows of 7 colour pixels, mirrored and reversed, output buffer smaller than a row.
  const int nRows = 40, nPix = 7;
  std::vector<BYTE> in;
  for (int y = 0; y < nRows; y++)
    for (int x = 0; x < nPix; x++)
      for (int c = 0; c < 3; c++) in.push_back((BYTE)(y * 5 + x * 3 + c));
  // Rows and pixels are taken in reverse, but the three components keep their order inside each
  // pixel. The largest value is 39·5 + 6·3 + 2 = 215, so no byte wraps.
  std::vector<BYTE> expect;
  for (int y = nRows - 1; y >= 0; y--)
    for (int x = nPix - 1; x >= 0; x--)
      for (int c = 0; c < 3; c++) expect.push_back((BYTE)(y * 5 + x * 3 + c));
  std::vector<BYTE> whole;
  EXPECT_TRUE(OutputIndependentOfChunking({Item(X_ROW_REVERSE, {1, 1, nRows})}, Format(nPix, 24, 3, nRows), in,
                                          {5, 21, 1 << 16}, &whole, {1, 2, 3, 20, 21, 22, 100, 839, 840}));
  EXPECT_EQ(whole, expect);
}

}  // namespace
