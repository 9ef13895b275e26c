// The engine object: owned ids and defaults, callbacks, scan calls, and the output messages and
// streams a page produces through the output sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CImageEngine.h"
#include "COutputSinkNode.h"
#include "CTransformNode.h"
#include "DibRecords.h"
#include "FrontEndDouble.h"
#include "platform/Base.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/testing/TempMachine.h"

namespace {

// Bus participant that logs every notified id in order. When the scan rectangle is notified it
// re-reads that rectangle into `rect`. The 9s in `rect` make a later clear to 0 visible.
class Listener : public CAttributePort {
 public:
  using CAttributePort::CAttributePort;
  void OnAttributeChanged(int32_t id) override {
    seen.push_back(id);
    if (id == DV_ATTR_SCAN_RECT) GetAttributeRect(DV_ATTR_SCAN_RECT, &rect);
  }
  std::vector<int32_t> seen;
  ScanRect rect{9, 9, 9, 9};
  size_t Count(int32_t id) const { return std::count(seen.begin(), seen.end(), id); }
};

// The ids the engine registers in Init, as the engine's owner list gives them.
const int32_t kEngineIds[] = {20332, 20001, 20003, 20004, 20220, 20229, 20354, 20289, 20288, 20028, 20259, 20260,
                              20261, 20262, 20263, 20264, 20265, 20266, 20267, 20187, 20185, 20186, 20268, 20269,
                              20270, 20271, 20272, 20273, 20274, 20275, 20276, 20234, 20235, 20236, 20240, 20241,
                              20242, 20237, 20238, 20239, 20371, 20372, 20373, 20370, 20300, 20299, 20324, 20325,
                              20326, 20327, 20328, 20231, 20128, 20129, 20131, 20132, 20133, 20134, 20135, 20136,
                              20137, 20138, 20139, 20140, 20130, 20142, 20143, 20144, 20301, 20336};

// Members are built in declaration order, so the bus exists before the listener and the engine use
// it. The listener subscribes before the engine is attached.
class EngineTest : public ::testing::Test {
 protected:
  AttributeBus bus;
  Listener listener{&bus};
  CImageEngine engine;
  void SetUp() override {
    for (int32_t id : {DV_EVT_DEFAULTS_APPLIED, DV_EVT_BEGIN_SCAN, DV_EVT_END_SCAN, DV_ATTR_ERROR, DV_ATTR_SCAN_RECT,
                       DV_ATTR_FEEDER, DV_EVT_INPUT_START, DV_EVT_INPUT_DATA, DV_EVT_INPUT_END})
      listener.Subscribe(id);
    engine.AttachBus(&bus);
  }
};

// Every id in kEngineIds must exist on the bus with the engine as its owner. The defaults must
// read back as shown, and the defaults event must fire exactly once.
TEST_F(EngineTest, InitRegistersEveryOwnedIdAndAppliesTheDefaults) {
  EXPECT_EQ(engine.Init(), S_OK);
  for (int32_t id : kEngineIds) {
    const AttributeNode* node = FindAttributeNode(&bus, id);
    ASSERT_NE(node, nullptr) << id;
    EXPECT_EQ(node->owner, &engine) << id;
  }
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_CURVE_SWITCH), 1);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_THRESHOLD_STATS_SWITCH), 1);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_PIPELINE_FLAG), 1);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_BITS_PER_CHANNEL), 8);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_SKIP_PREFILTER), 0);
  EXPECT_EQ(listener.Count(DV_EVT_DEFAULTS_APPLIED), 1u);
  // No participant owns the gamma: a write reaches nobody and it reads 0.
  listener.Subscribe(DV_ATTR_GAMMA);
  SetAttributeReal(&listener, DV_ATTR_GAMMA, 2.2);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_GAMMA), 0);
  EXPECT_EQ(listener.Count(DV_ATTR_GAMMA), 0u);
}

// Cookies are handed out from 1 upward, one per registration. A null callback or a null cookie
// pointer gives E_POINTER. Removing cookie 0 gives E_INVALIDARG, but an unknown cookie such as 77
// still gives S_OK. Null pointers to the stream, source, count and write calls give E_INVALIDARG.
TEST_F(EngineTest, CookiesRemovalAndArguments) {
  RecordingCallback a, b;
  uint32_t c1 = 0, c2 = 0;
  EXPECT_EQ(engine.AddCallback(&a, &c1), S_OK);
  EXPECT_EQ(engine.AddCallback(&b, &c2), S_OK);
  EXPECT_EQ(c1, 1u);
  EXPECT_EQ(c2, 2u);
  EXPECT_EQ(engine.AddCallback(nullptr, &c1), E_POINTER);
  EXPECT_EQ(engine.AddCallback(&a, nullptr), E_POINTER);
  EXPECT_EQ(engine.RemoveCallback(0), E_INVALIDARG);
  EXPECT_EQ(engine.RemoveCallback(77), S_OK);
  EXPECT_EQ(engine.SetImageSource(nullptr), E_INVALIDARG);
  EXPECT_EQ(engine.SetOutputStream(nullptr), E_INVALIDARG);
  EXPECT_EQ(engine.GetBytesWritten(nullptr), E_INVALIDARG);
  EXPECT_EQ(engine.WriteOutput(nullptr, 1, 0), E_INVALIDARG);
}

// Before Init, BeginScan notifies nothing. A second BeginScan inside the same scan is also silent,
// and only after EndScan does the next BeginScan notify again.
TEST_F(EngineTest, BeginScanNotifiesOncePerScanAndOnlyAfterInit) {
  engine.BeginScan();
  EXPECT_EQ(listener.Count(DV_EVT_BEGIN_SCAN), 0u);
  engine.Init();
  engine.BeginScan();
  engine.BeginScan();
  EXPECT_EQ(listener.Count(DV_EVT_BEGIN_SCAN), 1u);
  engine.EndScan();
  engine.BeginScan();
  EXPECT_EQ(listener.Count(DV_EVT_BEGIN_SCAN), 2u);
  EXPECT_EQ(listener.Count(DV_EVT_END_SCAN), 1u);
}

// Both writes succeed and notify listeners, yet the values read back as 0.
TEST_F(EngineTest, ErrorAndCancelledReadZeroButWritesReachListeners) {
  engine.Init();
  listener.seen.clear();
  EXPECT_TRUE(listener.SetAttributeLong(DV_ATTR_ERROR, 16));
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_ERROR), 0);
  EXPECT_EQ(listener.Count(DV_ATTR_ERROR), 1u);
  listener.SetAttributeLong(DV_ATTR_CANCELLED, 1);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_CANCELLED), 0);
}

// The matrix is passed and read back as an address carried in a long. Writing 5 to the feeder
// reads back as 1 and is heard once. The matrix written while the feeder is on is what reads back
// (9). Turning the feeder off at once brings back the matrix written before it was turned on
// (first element 1).
TEST_F(EngineTest, FeederSwitchesTheReflectiveMatrixAtOnce) {
  engine.Init();
  listener.seen.clear();
  SpfMatrix3x3 flatbed{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  SpfMatrix3x3 feeder{{9, 8, 7, 6, 5, 4, 3, 2, 1}};
  listener.SetAttributeLong(DV_ATTR_COLOR_MATRIX, reinterpret_cast<int64_t>(&flatbed));
  listener.SetAttributeLong(DV_ATTR_FEEDER, 5);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_FEEDER), 1);
  EXPECT_EQ(listener.Count(DV_ATTR_FEEDER), 1u);
  listener.SetAttributeLong(DV_ATTR_COLOR_MATRIX, reinterpret_cast<int64_t>(&feeder));
  // Turns the long read from the bus back into the matrix's element array.
  auto matrix = [&] { return reinterpret_cast<const double*>(listener.GetAttributeLong(DV_ATTR_COLOR_MATRIX)); };
  EXPECT_EQ(matrix()[0], 9.0);
  listener.SetAttributeLong(DV_ATTR_FEEDER, 0);
  EXPECT_EQ(matrix()[0], 1.0);
}

// The film profile holds 18 doubles (0, 0.25, 0.5 and so on). Read back by record, it must match
// byte for byte. The film matrix reads back as an address whose element 4, the middle of the
// diagonal, is 2.0.
TEST_F(EngineTest, ProfileRecordsTakenByAddressAreAnsweredByAddressAndOthersReadZero) {
  engine.Init();
  SpfNegMatrix6x3 film{};
  for (int i = 0; i < 18; ++i) film.s[i] = i * 0.25;
  SpfMatrix3x3 post{{2, 0, 0, 0, 2, 0, 0, 0, 2}};
  listener.SetAttributeLong(DV_ATTR_FILM_PROFILE, reinterpret_cast<int64_t>(&film));
  listener.SetAttributeLong(DV_ATTR_FILM_MATRIX, reinterpret_cast<int64_t>(&post));
  SpfNegMatrix6x3 read{};
  GetAttributeRecord(&listener, DV_ATTR_FILM_PROFILE, &read);
  EXPECT_EQ(std::memcmp(&read, &film, sizeof film), 0);
  EXPECT_EQ(reinterpret_cast<const double*>(listener.GetAttributeLong(DV_ATTR_FILM_MATRIX))[4], 2.0);
  // Without a loaded profile the records are clear: reals and longs read 0.
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_COEFF_GAIN_R), 0);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_SHARP_SMOOTH_7), 0);
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_SCANNER_GAMMA_FIXED), 0);
  listener.SetAttributeLong(DV_ATTR_COEFF_GAIN_R, 77);  // ignored
  EXPECT_EQ(listener.GetAttributeLong(DV_ATTR_COEFF_GAIN_R), 0);
}

// The listener copies the rectangle when it is notified, so it first sees bottom 300. After
// DataAvailable the listener's copy reads 0, which shows the rectangle was cleared and notified
// again, and exactly one input-data event is sent.
TEST_F(EngineTest, DataAvailableClearsTheScanRectangleEveryCall) {
  engine.Init();
  ScanRect r{1, 2, 300, 400};
  listener.SetAttributeLong(DV_ATTR_SCAN_RECT, reinterpret_cast<int64_t>(&r));
  EXPECT_EQ(listener.rect.bottom, 300);
  EXPECT_EQ(engine.DataAvailable(), S_OK);
  EXPECT_EQ(listener.rect.bottom, 0);
  EXPECT_EQ(listener.rect.right, 0);
  EXPECT_EQ(listener.Count(DV_EVT_INPUT_DATA), 1u);
}

TEST_F(EngineTest, WriteOutputAfterAbortWritesNothing) {
  // Provides the platform environment the in-memory stream needs. TRUE makes the stream free its
  // memory on Release.
  platform::testing::TempMachine machine;
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  engine.SetOutputStream(stream);
  EXPECT_EQ(engine.WriteOutput("abc", 3, 2), S_OK);
  engine.Abort();
  EXPECT_EQ(engine.WriteOutput("def", 3, 2), S_OK);
  uint32_t written = 0;
  engine.GetBytesWritten(&written);
  // Only the write before Abort is counted: 3 bytes. The later call still reports S_OK.
  EXPECT_EQ(written, 3u);
  stream->Release();
}

// A source of `lines` lines of one format, delivering at most `deliver` of them.
class PatternSource : public CTransformNode {
 public:
  // Announces `lines` lines of the given code and width at 300 dpi but hands out only `deliver`
  // lines across all reads. Line k is filled with the byte k & 0xFF across its whole stride. Once
  // `deliver` is reached, reads return count 0 with an ok status.
  PatternSource(AttributeBus* bus, uint32_t code, int32_t width, int32_t lines, int32_t deliver)
      : CTransformNode(bus), m_deliver(deliver) {
    outputFormat.SetFormat(code);
    outputFormat.SetWidth(width);
    outputFormat.SetLines(lines);
    outputFormat.xResolution = outputFormat.yResolution = 300;
  }
  int32_t Deliver() const { return m_deliver; }
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    // m_done never exceeds m_deliver, so the count can fall to 0 but never below.
    count = std::min(count, m_deliver - m_done);
    for (int32_t y = 0; y < count; ++y)
      std::memset(band->data + static_cast<size_t>(y) * band->stride, (m_done + y) & 0xFF, band->stride);
    m_done += count;
    return kStatusOk;
  }

 private:
  int32_t m_deliver;
  int32_t m_done = 0;
};

// Runs one page through source -> output sink in bands of `band` lines and ends it.
void RunPage(CImageEngine& engine, PatternSource& source, int32_t band) {
  // The sink shares the engine's bus and is opened only after StartImage. The loop asks for no
  // more than Deliver() lines in total. The end-of-page notification after Close is what finishes
  // the page, for example with padding and the end message as the tests below show.
  COutputSinkNode sink(engine.Bus());
  sink.SetSource(&source);
  engine.StartImage();
  ASSERT_EQ(sink.Open(), kStatusOk);
  CLineBand lines(&sink.outputFormat);
  ASSERT_TRUE(lines.Resize(band));
  // As the pump does: only lines that have arrived are asked for.
  for (int32_t remaining = source.Deliver(); remaining > 0;) {
    int32_t n = std::min(band, remaining);
    ASSERT_EQ(sink.ReadLines(n, &lines), kStatusOk);
    remaining -= n;
  }
  sink.Close();
  NotifyAttribute(&engine, DV_EVT_END_OF_PAGE);
}

// Expected header fields for one format. Each palette entry is 4 bytes: palette1 is byte 2 of
// entry 1, and paletteLast is byte 0 of the last entry.
struct HeaderCase {
  const char* name;
  uint32_t code;
  int32_t width;
  int32_t lines;
  uint16_t bitCount;
  uint32_t sizeImage;
  uint32_t paletteEntries;
  uint8_t palette1;   // gray value of palette entry 1
  uint8_t paletteLast;
};
class OutputHeader : public ::testing::TestWithParam<HeaderCase> {};
// The header is the first callback message (code 1), 40 bytes plus 4 per palette entry. A positive
// biHeight equal to the line count marks bottom-up rows. 300 dpi is 300 / 0.0254, which gives
// 11811 pixels per metre. Palette entry 0 starts with 0. The last message has code 3 and reports
// 100 percent.
TEST_P(OutputHeader, DescribesTheFormatAsABottomUpBitmap) {
  const HeaderCase& c = GetParam();
  BareEngine engine;
  engine.Init();
  RecordingCallback cb;
  uint32_t cookie = 0;
  engine.AddCallback(&cb, &cookie);
  PatternSource source(engine.Bus(), c.code, c.width, c.lines, c.lines);
  RunPage(engine, source, 500);
  ASSERT_FALSE(cb.messages.empty());
  const CallbackMessage& header = cb.messages.front();
  ASSERT_EQ(header.message, 1u);
  ASSERT_EQ(header.length, 40 + 4 * c.paletteEntries);
  BITMAPINFOHEADER info;
  std::memcpy(&info, header.data.data(), 40);
  EXPECT_EQ(+info.biBitCount, c.bitCount);
  EXPECT_EQ(+info.biHeight, c.lines);
  EXPECT_EQ(+info.biSizeImage, c.sizeImage);
  EXPECT_EQ(+info.biXPelsPerMeter, 11811);
  EXPECT_EQ(+info.biClrUsed, c.paletteEntries);
  if (c.paletteEntries) {
    // In the blue, green, red, reserved order of a bitmap palette entry, byte 2 is red.
    EXPECT_EQ(header.data[40 + 4 + 2], c.palette1);
    EXPECT_EQ(header.data[40 + 4 * (c.paletteEntries - 1)], c.paletteLast);
    EXPECT_EQ(header.data[40 + 0], 0);
  }
  EXPECT_EQ(cb.messages.back().message, 3u);
  EXPECT_EQ(cb.messages.back().percent, 100u);
}
// biSizeImage uses rows rounded up to 4 bytes. For bilevel, 2550 pixels make 319 bytes, padded to
// 320, times 3300 lines = 1056000. Gray: 10 bytes become 12, times 4 = 48. Four-bit: 5 bytes
// become 8, times 4 = 32. Colour: 30 bytes become 32, times 4 = 128. Gray palettes are even ramps,
// so entry 1 of 16 is 255 / 15 = 17.
INSTANTIATE_TEST_SUITE_P(
    Formats, OutputHeader,
    ::testing::Values(HeaderCase{"bilevel_2550x3300", 25, 2550, 3300, 1, 1056000, 2, 255, 255},
                      HeaderCase{"gray_ramp", 13, 10, 4, 8, 48, 256, 1, 255},
                      HeaderCase{"four_bit_ramp", 15, 10, 4, 4, 32, 16, 17, 255},
                      HeaderCase{"colour_no_palette", 1, 10, 4, 24, 128, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The source announces 200 lines but delivers 80 in bands of 40, so 120 lines are missing. They
// are sent as white bands of at most 50 lines: 50, 50 and 20. Each band's percent is the share
// already sent before it: 80/200 = 40, 130/200 = 65 and 180/200 = 90. A line is 8 bytes, so a
// band's length is lines times 8.
TEST(EngineOutput, ShortCallbackPageIsPaddedWithWhiteInBandsOfFifty) {
  BareEngine engine;
  engine.Init();
  engine.SetPadFlag(true);
  RecordingCallback cb;
  uint32_t cookie = 0;
  engine.AddCallback(&cb, &cookie);
  PatternSource source(engine.Bus(), 13, 8, 200, 80);
  RunPage(engine, source, 40);
  // header, two bands of 40, three white bands, end
  ASSERT_EQ(cb.messages.size(), 7u);
  const uint32_t expected[][2] = {{50, 40}, {50, 65}, {20, 90}};  // lines, percent
  for (int i = 0; i < 3; ++i) {
    const CallbackMessage& m = cb.messages[3 + i];
    EXPECT_EQ(m.message, 2u);
    EXPECT_EQ(m.length, expected[i][0] * 8);
    EXPECT_EQ(m.percent, expected[i][1]);
    EXPECT_EQ(std::count(m.data.begin(), m.data.end(), 0xFF), static_cast<long>(m.length));
  }
  EXPECT_EQ(cb.messages[6].message, 3u);
}

// First page: all 30 lines arrive in one band, giving header, band and end with nothing padded.
// Second page: with cancelOn set to 1 and no lines delivered, only the header is recorded, the
// engine reports cancelled, and neither padding nor an end message follows.
TEST(EngineOutput, CompletePageSendsOnlyTheEndAndAHeaderCancelStopsPaddingAndEnd) {
  {
    BareEngine engine;
    engine.Init();
    engine.SetPadFlag(true);
    RecordingCallback cb;
    uint32_t cookie = 0;
    engine.AddCallback(&cb, &cookie);
    PatternSource source(engine.Bus(), 13, 8, 30, 30);
    RunPage(engine, source, 30);
    ASSERT_EQ(cb.messages.size(), 3u);
    EXPECT_EQ(cb.messages[2].message, 3u);
  }
  BareEngine engine;
  engine.Init();
  engine.SetPadFlag(true);
  RecordingCallback cb;
  cb.cancelOn = 1;
  uint32_t cookie = 0;
  engine.AddCallback(&cb, &cookie);
  PatternSource source(engine.Bus(), 13, 8, 30, 0);
  RunPage(engine, source, 30);
  ASSERT_EQ(cb.messages.size(), 1u);
  EXPECT_TRUE(engine.IsCancelled());
}

// A read of the chain that delivers no line (nothing new has arrived) sends no band message.
TEST(EngineOutput, AReadOfNoLinesSendsNoBand) {
  // Twenty lines are delivered, so the third read, for 5, gets 0 lines.
  BareEngine engine;
  engine.Init();
  RecordingCallback cb;
  uint32_t cookie = 0;
  engine.AddCallback(&cb, &cookie);
  PatternSource source(engine.Bus(), 13, 8, 20, 20);
  engine.StartImage();
  COutputSinkNode sink(engine.Bus());
  sink.SetSource(&source);
  ASSERT_EQ(sink.Open(), kStatusOk);
  CLineBand lines(&sink.outputFormat);
  ASSERT_TRUE(lines.Resize(20));
  for (int32_t asked : {12, 8, 5}) {
    int32_t n = asked;
    ASSERT_EQ(sink.ReadLines(n, &lines), kStatusOk);
  }
  sink.Close();
  NotifyAttribute(&engine, DV_EVT_END_OF_PAGE);
  ASSERT_EQ(cb.messages.size(), 4u);  // header, bands of 12 and 8, end
  EXPECT_EQ(cb.messages[1].length, 12u * 8u);
  EXPECT_EQ(cb.messages[2].length, 8u * 8u);
  EXPECT_EQ(cb.messages[3].message, 3u);
}

// Only 10 of 100 announced lines arrive before the failure is recorded on the bus. DataAvailable
// and EndOfData then return E_FAIL, and the page gets no white padding and no end message.
// StartImage clears the recorded failure.
TEST(EngineOutput, PipelineFailureEndsThePageWithTheErrorNotWithWhite) {
  BareEngine engine;
  engine.Init();
  engine.SetPadFlag(true);
  RecordingCallback cb;
  uint32_t cookie = 0;
  engine.AddCallback(&cb, &cookie);
  PatternSource source(engine.Bus(), 13, 8, 100, 10);
  engine.StartImage();
  COutputSinkNode sink(engine.Bus());
  sink.SetSource(&source);
  sink.Open();
  CLineBand lines(&sink.outputFormat);
  lines.Resize(10);
  int32_t n = 10;
  sink.ReadLines(n, &lines);
  SetAttributeLong(&sink, DV_ATTR_ERROR, kStatusSourceReadFailed);  // as the pump records it
  SetAttributeLong(&sink, DV_ATTR_ERROR, kStatusOutOfMemory);       // later failures do not replace it
  EXPECT_EQ(engine.DataAvailable(), E_FAIL);
  sink.Close();
  NotifyAttribute(&engine, DV_EVT_END_OF_PAGE);
  EXPECT_EQ(engine.EndOfData(), E_FAIL);
  ASSERT_EQ(cb.messages.size(), 2u);  // header and the one real band: no white lines, no end
  EXPECT_EQ(cb.messages[1].length, 80u);
  engine.StartImage();  // the next page starts clean
  EXPECT_EQ(engine.DataAvailable(), S_OK);
}

// Sizes the copy by seeking to the end of the stream, then copies that many bytes from the memory
// block behind it.
std::vector<uint8_t> StreamBytes(IStream* stream) {
  HGLOBAL block = nullptr;
  GetHGlobalFromStream(stream, &block);
  STATSTG st{};
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  stream->Seek(zero, STREAM_SEEK_END, &end);
  std::vector<uint8_t> bytes(static_cast<size_t>(end.QuadPart));
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  std::memcpy(bytes.data(), p, bytes.size());
  GlobalUnlock(block);
  (void)st;
  return bytes;
}

// With an output stream the page goes to the stream, not the callback. Each 9-byte line (3 pixels
// at 3 bytes) is padded to 12, and 6 of the 10 announced lines arrive. The stream holds 14 + 40
// header bytes plus 6 * 12 = 72 image bytes.
TEST(EngineOutput, ShortStreamPageGetsItsHeadersRewrittenAndEndsAfterTheDeliveredLines) {
  platform::testing::TempMachine machine;
  BareEngine engine;
  engine.Init();
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  engine.SetOutputStream(stream);
  RecordingCallback cb;
  uint32_t cookie = 0;
  engine.AddCallback(&cb, &cookie);
  PatternSource source(engine.Bus(), 1, 3, 10, 6);  // 24-bit, 12 bytes a line
  RunPage(engine, source, 4);
  std::vector<uint8_t> bytes = StreamBytes(stream);
  EXPECT_TRUE(cb.messages.empty());
  ASSERT_EQ(bytes.size(), 54u + 6 * 12);
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER info;
  std::memcpy(&fh, bytes.data(), 14);
  std::memcpy(&info, bytes.data() + 14, 40);
  EXPECT_EQ(+fh.bfType, 0x4D42);
  EXPECT_EQ(+fh.bfOffBits, 54u);
  EXPECT_EQ(+fh.bfSize, 54u + 72);
  // A negative height marks top-down rows, and 6 is the delivered line count, not the announced
  // 10.
  EXPECT_EQ(+info.biHeight, -6);
  EXPECT_EQ(+info.biSizeImage, 72u);
  EXPECT_EQ(bytes[54 + 12 * 5], 5);  // line 5 of the pattern, top-down
  uint32_t written = 0;
  engine.GetBytesWritten(&written);
  // 54 for the first headers, 14 + 40 for the rewrite, and 72 for the lines make 180.
  EXPECT_EQ(written, 54u + 14 + 40 + 72);  // the header rewrite counts too
  stream->Release();
}

TEST(EngineOutput, DumpFileOfAShortPageGetsTheDeliveredLinesOnly) {
  platform::testing::TempMachine machine;
  SetCookedDumpPath(u"C:\\cooked.bmp");
  {
    // The inner block ends the engine before the dump file is opened for reading.
    BareEngine engine;
    engine.Init();
    engine.SetPadFlag(true);
    RecordingCallback cb;
    uint32_t cookie = 0;
    engine.AddCallback(&cb, &cookie);
    PatternSource source(engine.Bus(), 13, 8, 100, 30);
    RunPage(engine, source, 16);
    EXPECT_EQ(cb.messages.back().message, 3u);
  }
  SetCookedDumpPath(u"");
  HANDLE file = CreateFileW(u"C:\\cooked.bmp", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::vector<uint8_t> bytes(70000);
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  // 54 header bytes, 256 palette entries of 4 bytes (1024), and 30 lines of 8 bytes (240) make
  // 1318 bytes.
  ASSERT_EQ(got, 54u + 1024 + 30 * 8);  // cut after the delivered lines
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER info;
  std::memcpy(&fh, bytes.data(), 14);
  std::memcpy(&info, bytes.data() + 14, 40);
  EXPECT_EQ(+info.biHeight, -30);
  EXPECT_EQ(+fh.bfSize, got);
  EXPECT_EQ(bytes[54 + 1024 + 8 * 29], 29);  // the last delivered line, top-down
}

}  // namespace
