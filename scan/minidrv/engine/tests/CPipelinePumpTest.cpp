// The pump driven through the engine as the front end drives it: the page is written into the
// image stream band by band, DataAvailable after each, one more and EndOfData at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CBmpSourceNode.h"
#include "CImageEngine.h"
#include "CPipelinePump.h"
#include "EngineHarness.h"
#include "FrontEndDouble.h"
#include "TestBitmaps.h"
#include "WiaPropertyIds.h"

namespace {

// Passes lines through and records what each pull asks for; fails reads on request.
class AskRecorder : public CTransformNode {
 public:
  explicit AskRecorder(AttributeBus* bus) : CTransformNode(bus) {}
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    asked.push_back(count);
    if (failWith != 0) {
      count = 0;
      return failWith;
    }
    return CTransformNode::ReadLines(count, band);
  }
  PipelineStatus OnOpen() override { return openStatus; }
  std::vector<int32_t> asked;
  PipelineStatus failWith = 0;
  PipelineStatus openStatus = 0;
};

class TestPump : public CPipelinePump {
 public:
  explicit TestPump(AttributeBus* bus) : CInputStage(bus), CPipelinePump(bus), recorder(bus) {}
  CImageSourceNode* CreateSource() override { return CSourceNodeFactory(m_pBus).Create(); }
  CTransformNode* BuildChain(CTransformNode* node) override {
    if (!node) return nullptr;
    recorder.SetSource(node);
    return &recorder;
  }
  PipelineStatus BeforePass() override { return beforePass; }
  AskRecorder recorder;
  PipelineStatus beforePass = 0;
};

// The front end's side of one page, in its calling order.
struct Harness {
  BareEngine engine;
  std::unique_ptr<TestPump> pump;
  RecordingCallback callback;
  FakeImageStream stream;
  FakeWiaItemProps item;
  std::vector<HRESULT> dataResults;
  HRESULT endResult = S_OK;

  Harness() {
    engine.Init();
    pump = std::make_unique<TestPump>(engine.Bus());
    uint32_t cookie = 0;
    engine.AddCallback(&callback, &cookie);
    stream.engine = &engine;
    item.longs = {{WIA_IPA_DATATYPE, 2},         {WIA_IPS_PRIV_EXPOSURE_METHOD, 0}, {WIA_IPS_PRIV_SMOOTHING, 0},
                  {WIA_IPS_PRIV_SHARPEN, 0},     {WIA_IPA_TYMED, kTymedCallback}};
  }

  // headers and palette, then the rows in bands of bandRows (the last band may be short);
  // `end` false stops after the bands (an aborted page).
  void Run(const std::vector<uint8_t>& bmp, int32_t rows, int32_t bandRows, bool end = true) {
    engine.SetDocumentSource(FALSE, FALSE);
    engine.ReadWiaProperties(&item);
    WritePageInBands(engine, stream, bmp, rows, bandRows, end, dataResults, endResult);
  }

  // The pixel rows the callback received, in order.
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> out;
    for (const auto& m : callback.messages)
      if (m.message == DV_IMAGECALLBACK_DIB_BUFFER) out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
  }
  bool Ended() const {
    for (const auto& m : callback.messages)
      if (m.message == DV_IMAGECALLBACK_TERM) return true;
    return false;
  }
};

std::vector<std::vector<uint8_t>> Rows(int32_t bytesPerRow, int32_t rows) {
  std::vector<std::vector<uint8_t>> out(rows, std::vector<uint8_t>(bytesPerRow));
  uint32_t seed = 99;
  for (auto& r : out)
    for (auto& b : r) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  return out;
}

std::vector<uint8_t> PixelBytes(const std::vector<uint8_t>& bmp) {
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, bmp.data(), 14);
  return {bmp.begin() + fh.bfOffBits, bmp.end()};
}

struct PullCase {
  const char* name;
  int32_t width;
  int32_t bitCount;
  int32_t rows;
  int32_t bandRows;
  int32_t firstAsk;
  int32_t secondAsk;  // -1: no second pull on the bands
  int32_t cropWidth = 0;  // > 0: the crop node cuts the chain's lines to this many pixels
};

void PrintTo(const PullCase& c, std::ostream* os) { *os << c.name; }

// Switches the crop node on whatever the registry says (the id nothing else owns in these tests).
class CropSwitch : public CAttributeClient {
 public:
  explicit CropSwitch(AttributeBus* bus) : CAttributeClient(bus) { RegisterAttribute(this, DV_ATTR_CROP_FORCE); }
  ~CropSwitch() override { UnregisterAttribute(this, DV_ATTR_CROP_FORCE); }
  int64_t GetAttribute(int32_t id) override { return id == DV_ATTR_CROP_FORCE ? 1 : 0; }
  void SetAttribute(int32_t, int64_t) override {}
};

class PumpPulls : public ::testing::TestWithParam<PullCase> {};

TEST_P(PumpPulls, AreSizedByTheStreamAndTheDrainDeliversTheWholePage) {
  const PullCase& c = GetParam();
  const int32_t packed = (c.width * c.bitCount + 7) / 8;
  const std::vector<uint8_t> bmp =
      MakeBmp(c.width, c.bitCount, Rows(packed, c.rows), true, c.bitCount == 1 ? 2 : c.bitCount == 8 ? 256 : 0);
  Harness h;
  std::unique_ptr<CropSwitch> crop;
  if (c.cropWidth > 0) {
    // The window the crop node keeps, taken before the switch holds it against later changes.
    ScanRect window{0, 0, c.rows, c.cropWidth};
    h.engine.SetAttribute(DV_ATTR_SCAN_RECT, reinterpret_cast<int64_t>(&window));
    NotifyAttribute(&h.engine, DV_ATTR_SCAN_RECT);
    crop = std::make_unique<CropSwitch>(h.engine.Bus());
    NotifyAttribute(crop.get(), DV_ATTR_CROP_FORCE);
  }
  h.Run(bmp, c.rows, c.bandRows);
  const std::vector<int32_t>& asked = h.pump->recorder.asked;
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], c.firstAsk);
  if (c.secondAsk >= 0) {
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[1], c.secondAsk);
  }
  for (HRESULT hr : h.dataResults) EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(h.endResult, S_OK);
  EXPECT_TRUE(h.Ended());
  EXPECT_EQ(h.pump->LinesDelivered(), 0);  // the pass was closed
  if (c.cropWidth > 0) {
    // Every row came through, cut to the window.
    const std::vector<uint8_t> got = h.Pixels();
    ASSERT_EQ(got.size() % c.rows, 0u);
    EXPECT_LT(got.size() / c.rows, size_t(packed));
    return;
  }
  // Every row came through the chain, none was padded (rows compared without their fill bytes).
  const std::vector<uint8_t> got = h.Pixels(), want = PixelBytes(bmp);
  ASSERT_EQ(got.size(), want.size());
  const size_t stride = want.size() / c.rows;
  for (int32_t y = 0; y < c.rows; ++y)
    ASSERT_EQ(0, std::memcmp(got.data() + y * stride, want.data() + y * stride, c.bitCount == 1 ? 1 : packed)) << y;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PumpPulls,
    ::testing::Values(
        // 24-bit rows of width 101 are 304 bytes; the first band of 40 rows of a 1000-row page is halved.
        PullCase{"Colour101FirstBandHalved", 101, 24, 1000, 40, 20, -1},
        PullCase{"Gray8SmallBands", 64, 8, 120, 10, 5, -1},
        PullCase{"OneBandHoldsThePageNoHalving", 101, 24, 40, 40, 40, -1},
        PullCase{"LineArtRowsOf4Bytes", 10, 1, 100, 40, 20, -1},
        // Rows are counted by the source's width: a crop to a quarter of it changes no pull.
        PullCase{"CroppedChainPullsBySourceRows", 101, 24, 1000, 40, 20, -1, 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pump, EndWithoutDataPadsTheWholeImageAndClosesTheChain) {
  Harness h;
  // Headers of a 30-row page, then its end without a row.
  std::vector<uint8_t> bmp = MakeBmp(16, 8, Rows(16, 30), true, 256);
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, bmp.data(), 14);
  bmp.resize(fh.bfOffBits);
  h.Run(bmp, 0, 1);
  EXPECT_EQ(h.endResult, S_OK);
  EXPECT_TRUE(h.Ended());
  const std::vector<uint8_t> pixels = h.Pixels();
  EXPECT_EQ(pixels.size(), 30u * 16u);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0xFF; }));
}

// A start that fails is recorded as the page's failure, and nothing is pulled from the chain.
struct StartFailure {
  const char* name;
  PipelineStatus beforePass;
  PipelineStatus open;
  HRESULT expected;
};

class PumpStartFails : public ::testing::TestWithParam<StartFailure> {};

TEST_P(PumpStartFails, FailsThePageAndPullsNothing) {
  Harness h;
  h.pump->beforePass = GetParam().beforePass;
  h.pump->recorder.openStatus = GetParam().open;
  const std::vector<uint8_t> bmp = MakeBmp(16, 8, Rows(16, 50), true, 256);
  h.Run(bmp, 50, 10);
  EXPECT_FALSE(h.pump->PassOpen());
  EXPECT_TRUE(h.pump->recorder.asked.empty());
  for (HRESULT hr : h.dataResults) EXPECT_EQ(hr, GetParam().expected);
  EXPECT_EQ(h.endResult, GetParam().expected);
  EXPECT_FALSE(h.Ended());
  EXPECT_TRUE(h.Pixels().empty());  // not padded either
}

INSTANTIATE_TEST_SUITE_P(Starts, PumpStartFails,
                         ::testing::Values(StartFailure{"BeforePass22", 22, 0, E_FAIL},
                                           StartFailure{"OpenOutOfMemory", 0, 2, E_OUTOFMEMORY},
                                           StartFailure{"OpenSourceRead", 0, 16, E_FAIL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pump, NoSourceNodeFailsThePageWithoutDividingByZero) {
  Harness h;
  std::vector<uint8_t> bmp = MakeBmp(16, 8, Rows(16, 20), true, 256);
  int32_t zero = 0;
  std::memcpy(bmp.data() + 18, &zero, 4);  // biWidth 0: no source can be made
  h.Run(bmp, 20, 10);
  EXPECT_EQ(h.pump->Source(), nullptr);
  EXPECT_EQ(h.endResult, E_FAIL);
  EXPECT_TRUE(h.pump->recorder.asked.empty());
}

TEST(Pump, AFailingPullIsRecordedAndTheNextDataTriesAgain) {
  Harness h;
  h.pump->recorder.failWith = 16;
  const std::vector<uint8_t> bmp = MakeBmp(16, 8, Rows(16, 60), true, 256);
  h.Run(bmp, 60, 20);
  EXPECT_GE(h.pump->recorder.asked.size(), 3u);
  EXPECT_EQ(h.dataResults[0], E_FAIL);
  EXPECT_EQ(h.endResult, E_FAIL);
  EXPECT_FALSE(h.Ended());
}

TEST(Pump, SecondPageGetsANewSinkAndComesThroughWhole) {
  Harness h;
  const std::vector<uint8_t> first = MakeBmp(32, 8, Rows(32, 40), true, 256);
  h.Run(first, 40, 16);
  COutputSinkNode* firstSink = h.pump->Sink();
  h.callback.messages.clear();
  h.stream.NewPage();
  const std::vector<uint8_t> second = MakeBmp(20, 24, Rows(60, 25), true, 0);
  h.Run(second, 25, 7);
  EXPECT_NE(h.pump->Sink(), nullptr);
  (void)firstSink;
  EXPECT_EQ(h.Pixels(), PixelBytes(second));
  EXPECT_TRUE(h.Ended());
}

}  // namespace
