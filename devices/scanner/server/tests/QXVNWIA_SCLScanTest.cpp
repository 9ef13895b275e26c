// The scan read loop against the simulated scanner: whole pages raw and packetized, records split
// over blocks and caller buffers, end of page, faults in the data, duplex backs, upscaling and JPEG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>


#include "ScannerTestSupport.h"
#include "SimScannerData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A small page at 300 dpi: diagonal colour gradient with a dark frame.
qxsim::Image SmallPage(int width, int height, uint8_t seed = 0) {
  qxsim::Image img;
  img.width = width;
  img.height = height;
  // Three bytes per pixel; the size is computed in size_t, so width times height is not multiplied
  // in int.
  img.pixels.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = img.pixels.data() + (size_t(y) * width + x) * 3;
      // The frame is three pixels wide on every edge; seed shifts the red and blue ramps, so a
      // front and a back of the same size differ.
      bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
      p[0] = frame ? 0 : uint8_t(x * 255 / width + seed);
      p[1] = frame ? 0 : uint8_t(y * 255 / height);
      p[2] = frame ? 0 : uint8_t((x + y + seed) & 0xFF);
    }
  return img;
}

class ScanTest : public scantest::SimSession {
 protected:
  // Sets the window and data format through the session, as the parameter download does.
  void Window(int width, int height, int dpi, int bits, int transfer, int compression = 0) {
    request = {};
    request.xResolution = request.yResolution = dpi;
    request.width = width;
    request.height = height;
    request.bitsPerPixel = bits;
    ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_X_RESOLUTION, dpi));
    ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_Y_RESOLUTION, dpi));
    // Extents count in 1/300 inch.
    ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_XEXT_PIXEL, (width * 300 + dpi - 1) / dpi));
    // Both extents round up: 80 lines at 300 dpi give 80 units, and 100 pixels at 600 dpi give
    // (30000 + 599) / 600 = 50.
    ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_YEXT_PIXEL, (height * 300 + dpi - 1) / dpi));
    ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_BITS_PER_PIXEL, bits));
    ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_SCAN_TRANSFER_TYPE, transfer));
    // Window sends seven commands in all, which the tests drain with Sent(7) before reading a
    // page.
    ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_COMPRESSION, compression));
  }

  // Reads one page in calls of `chunk` bytes; the status that ended it.
  int32_t ReadPage(DWORD chunk, Bytes& page) {
    page.clear();
    Bytes buffer(chunk);
    int32_t status = SL_SUCCESS;
    // The first call passes phase 2 and every later one phase 3. The loop stops at the first
    // status other than SL_SUCCESS, and the cap of 100000 calls keeps a page that never ends from
    // hanging the test.
    for (int phase = 2, calls = 0; status == SL_SUCCESS && calls < 100000; phase = 3, ++calls) {
      DWORD n = 0;
      status = scl->Scan(phase, buffer.data(), chunk, &n);
      page.insert(page.end(), buffer.begin(), buffer.begin() + n);
    }
    DWORD n = 0;
    // Phase 4 is called once after the loop whatever the status, with no buffer, and its result is
    // not checked.
    scl->Scan(4, nullptr, 0, &n);
    return status;
  }

  qxsim::PageRequest request;
};

TEST_F(ScanTest, RawAndPacketizedPagesWithRecordsSplitEverywhere) {
  Start();
  qxsim::Image page = SmallPage(160, 90);
  sim->SetPage(page);
  Bytes expected = qxsim::RenderPage(page, {300, 300, 0, 0, 150, 80, 24, 0});
  struct Case {
    const char* name;
    int transfer, record, block;
    DWORD chunk;
  } cases[] = {{"raw", 0, 0, 0, 1000}, {"packetized", 2, 100, 250, 333}, {"one block", 2, 32000, 64000, 36000}};
  for (const Case& c : cases) {
    // The raw row leaves the packet sizes as they were.
    if (c.record) sim->SetPacketSizes(c.record, c.block);
    Window(150, 80, 300, 24, c.transfer);
    Bytes got;
    EXPECT_EQ(SL_PAGE_DONE, ReadPage(c.chunk, got)) << c.name;
    EXPECT_EQ(expected, got) << c.name;
    int32_t abort = -1;
    DWORD rows = 0, cmy = 0;
    // Only the packetized transfers carry an end-page record; the raw page gives SL_NULLRESPONSE
    // here.
    EXPECT_EQ(c.transfer == 2 ? SL_SUCCESS : SL_NULLRESPONSE, scl->GetEndPageInfo(&abort, &rows, &cmy)) << c.name;
  }
}

TEST_F(ScanTest, RefillEndingExactlyAtThePageEndIsANormalEnd) {
  Start();
  qxsim::Image page = SmallPage(200, 310);
  sim->SetPage(page);
  sim->SetPacketSizes(8000, 16000);
  Window(200, 310, 300, 8, 2);  // 62000 bytes: exactly one refill, then a block with the end-page record
  Bytes got;
  // A caller buffer of exactly the page size must still end with SL_PAGE_DONE and the full render.
  EXPECT_EQ(SL_PAGE_DONE, ReadPage(62000, got));
  EXPECT_EQ(qxsim::RenderPage(page, {300, 300, 0, 0, 200, 310, 8, 0}), got);
}

struct DataFault {
  const char* name;
  qxsim::FaultKind fault;
  int32_t status;
};
void PrintTo(const DataFault& c, std::ostream* os) { *os << c.name; }

class ScanFaultTest : public ScanTest, public ::testing::WithParamInterface<DataFault> {};

TEST_P(ScanFaultTest, EndsThePageWithItsStatus) {
  Start();
  sim->SetPage(SmallPage(100, 60));
  // The 18000 bytes of data come in 500-byte records and 1200-byte blocks and are read 700 bytes
  // at a time, so records cross both block and call boundaries.
  sim->SetPacketSizes(500, 1200);
  Window(100, 60, 300, 24, 2);
  sim->AddFault({GetParam().fault});
  Bytes got;
  EXPECT_EQ(GetParam().status, ReadPage(700, got));
  // Only a device cancel leaves an end-page record to read, and its abort flag is 1.
  if (GetParam().status == SL_DEVICE_CANCEL) {
    int32_t abort = 0;
    DWORD rows = 0, cmy = 0;
    EXPECT_EQ(SL_SUCCESS, scl->GetEndPageInfo(&abort, &rows, &cmy));
    EXPECT_EQ(1, abort);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ScanFaultTest,
    ::testing::Values(DataFault{"EmptyBlockFirst", qxsim::FaultKind::EmptyBlock, SL_PAGE_DONE},
                      DataFault{"AbortFlag", qxsim::FaultKind::AbortStream, SL_DEVICE_CANCEL},
                      DataFault{"RecordPastItsBlock", qxsim::FaultKind::OversizedRecord, SL_BADRESPONSE},
                      DataFault{"BlockShorterThanItsHeader", qxsim::FaultKind::ShortBlockLength, SL_BADRESPONSE},
                      DataFault{"BlockBeyondTheCap", qxsim::FaultKind::HugeBlock, SL_BADRESPONSE},
                      DataFault{"DisconnectInData", qxsim::FaultKind::DisconnectInScan, SL_SCAN_FAILED}),
    [](const ::testing::TestParamInfo<DataFault>& info) { return std::string(info.param.name); });

TEST_F(ScanTest, UnknownCompressionFailsBeforeTheScanStarts) {
  Start();
  Window(100, 60, 300, 24, 0, 1);
  // Drains the seven window commands, so the loop below sees only what the scan attempt sent; the
  // scan start "*f0S" must never go out.
  Sent(7);
  Bytes got;
  EXPECT_EQ(SL_NOTVALID, ReadPage(1000, got));
  for (const std::string& command : Sent()) EXPECT_NE("*f0S", command);
}

TEST_F(ScanTest, DeviceCountOfZeroIsRefusedBeforeTheScanStarts) {
  qxsim::Identity id;
  id.numbers[1024] = 0;  // pixels per line
  Start(id);
  Window(100, 60, 300, 24, 2);
  // As with the unknown compression, the refusal must come before "*f0S" is sent.
  Sent(7);
  Bytes got;
  EXPECT_EQ(SL_BADRESPONSE, ReadPage(1000, got));
  for (const std::string& command : Sent()) EXPECT_NE("*f0S", command);
}

TEST_F(ScanTest, FlushDrainsABlockLargerThanItsBufferInPieces) {
  Start();
  sim->SetPage(SmallPage(300, 250));
  sim->SetPacketSizes(32000, 200000);
  Window(300, 250, 300, 24, 2);  // 225000 bytes, most of them in one block
  ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_SCAN_START, 0));
  // The flush ends at the page's end record; its time-out only bounds a pause of the simulated
  // scanner, which on a loaded machine can be longer than the session's short default.
  scl->SetScannerTimeouts(3000, 3000, 3000);
  // The page holds 300 x 250 x 3 = 225000 image bytes, so the returned count must cover at least
  // the whole page.
  EXPECT_GE(scl->FlushTheScanner(), 225000u);
  int32_t x = 0;  // the link carries replies again
  EXPECT_EQ(SL_SUCCESS, scl->InquireNumber(SL_X_RESOLUTION, 'R', &x));
  EXPECT_EQ(300, x);
}

TEST_F(ScanTest, DuplexBackIsTurnedBackWithTheRowsOfTheEndRecord) {
  // Only the third entry is filled, and it matches the simulated device's model21 string.
  const char* models[6] = {"", "", "SIM 6800", "", "", ""};
  SetSclModelStrings(models);
  qxsim::Identity id;
  id.model21 = "SIM 6800";
  id.hasFeeder = true;
  id.feederPages = 1;
  id.duplex = true;
  id.duplexMode = 2;
  Start(id);
  qxsim::Image front = SmallPage(120, 70), back = SmallPage(120, 70, 90);
  sim->SetPage(front, back);
  sim->SetPacketSizes(400, 1000);
  Window(120, 70, 300, 24, 2);
  ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_DUPLEX, 1));
  ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_ADF_LOAD, 1));
  Bytes got;
  // Front and back are read with different chunk sizes. The back must equal the plain render of
  // the back image, so any turning the session applies restores its orientation.
  EXPECT_EQ(SL_PAGE_DONE, ReadPage(1000, got));
  EXPECT_EQ(qxsim::RenderPage(front, {300, 300, 0, 0, 120, 70, 24, 0}), got);
  EXPECT_EQ(SL_PAGE_DONE, ReadPage(777, got));
  EXPECT_EQ(qxsim::RenderPage(back, {300, 300, 0, 0, 120, 70, 24, 0}), got);
  // Clears the model table so later tests do not match this model.
  SetSclModelStrings(nullptr);
}

TEST_F(ScanTest, UpscaledPageHasTheRequestedWidth) {
  Start();
  sim->SetPage(SmallPage(300, 200));
  // The window is set at 600 dpi and the resolution is then raised to 1200, which turns upscaling
  // on.
  Window(100, 50, 600, 24, 2);
  ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_X_RESOLUTION, 1200));
  ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_Y_RESOLUTION, 1200));
  ASSERT_TRUE(scl->Upscaling());
  int32_t pixels = 0, lines = 0;
  ASSERT_EQ(SL_SUCCESS, scl->InquireNumber(SL_PIXELS_PER_LINE, 'R', &pixels));
  ASSERT_EQ(SL_SUCCESS, scl->InquireNumber(SL_LINES_PER_SCAN, 'R', &lines));
  EXPECT_EQ(200, pixels);  // 100 device pixels at 600 dpi reported as 200 at 1200
  EXPECT_EQ(99, lines);    // the device's 100 lines at 1200 dpi less the one the correction drops
  Bytes got;
  EXPECT_EQ(SL_PAGE_DONE, ReadPage(5000, got));
  // Only whole rows of 200 RGB pixels (600 bytes) may arrive, about 100 of them.
  ASSERT_EQ(0u, got.size() % (200 * 3));
  EXPECT_NEAR(100.0, double(got.size() / (200 * 3)), 1.0);
}

using scantest::Decode;
using scantest::WritePng;

TEST_F(ScanTest, JpegPageMatchesLibjpegTurboOfTheSameStream) {
  Start();  // the built-in test chart
  const int width = 637, height = 877, dpi = 75, quality = 75;
  Window(width, height, dpi, 24, 2, SL_JPEG);
  ASSERT_EQ(SL_SUCCESS, scl->SendCommand(SL_JPEG_COMPRESSION, quality));
  Bytes got;
  ASSERT_EQ(SL_PAGE_DONE, ReadPage(62000, got));
  // The same chart is rendered at 75 dpi, encoded by the simulator's encoder and decoded by
  // Decode; the result is the reference for the session's page.
  Bytes stream = qxsim::EncodeJpeg(qxsim::RenderPage({}, {dpi, dpi, 0, 0, width, height, 24, 0}), width, height, 3,
                                   quality);
  int w = 0, h = 0;
  Bytes oracle = Decode(stream, w, h);
  ASSERT_EQ(oracle.size(), got.size());
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    int d = std::abs(int(got[i]) - int(oracle[i]));
    worst = std::max(worst, d);
    sum += d;
  }
  // The tolerance is no sample more than 8 off and a mean difference below 1.
  EXPECT_LE(worst, 8);
  EXPECT_LT(sum / double(got.size()), 1.0);
  // The page is written as a PNG under QX_TEST_TMP, or under QX_BUILD_DIR when QX_TEST_TMP is
  // unset.
  const char* dir = std::getenv("QX_TEST_TMP");
  WritePng(std::string(dir ? dir : std::getenv("QX_BUILD_DIR")) + "/scanned-test-chart.png", got, width, height);
}

}  // namespace
