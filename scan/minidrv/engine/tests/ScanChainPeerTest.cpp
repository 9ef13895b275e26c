// Whole chains against ImageMagick: the chart through the engine's colour, gray and line-art chains
// (sharpen strength 0, smoothing off, the fixture profile with a colour matrix) beside ImageMagick
// doing the same steps in 16 bits from the values the engine used; the default sharpening leaves
// flat patches alone; and the whole road, the simulated scanner's chart through the session
// object's scan calls, the front end's calling order and the engine, against ImageMagick on the
// lines the device sent. The compared pages are written as PNG beside each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CAutoLevelsNode.h"
#include "CCoefficientNodes.h"
#include "CMatrixNodes.h"
#include "CScanPipeline.h"
#include "ControlTestSupport.h"
#include "EngineHarness.h"
#include "ImageMagickPeer.h"
#include "PixelTestSupport.h"
#include "ScanChart.h"
#include "ScanPictures.h"

namespace {

using pixeltest::OutputFolder;

// The fixture profile with a colour matrix that mixes the channels a little and sharpen strengths
// that are 0 only at the user's level 0.
FixtureProfile PeerProfile(bool gammaFixed) {
  FixtureProfile p;
  const int32_t strengths[5] = {0, 30, 60, 90, 120};
  std::copy(strengths, strengths + 5, p.sharpenStrength);
  const double m[9] = {1.10, -0.06, -0.04, -0.05, 1.08, -0.03, -0.02, -0.08, 1.10};
  std::copy(m, m + 9, p.matrix);
  p.scannerGammaFixed = gammaFixed;
  return p;
}

// An item with the user's settings of the comparison: no sharpening, no smoothing, some brightness
// and contrast (levels that are not the defaults), saturation above 1, a line-art threshold.
void PeerSettings(EngineHarness& h) {
  h.item.longs[WIA_IPS_PRIV_SHARPEN] = 0;
  h.item.longs[WIA_IPS_PRIV_SMOOTHING] = 0;
  h.item.longs[WIA_IPS_BRIGHTNESS] = 150;
  h.item.longs[WIA_IPS_CONTRAST] = 200;
  h.item.longs[WIA_IPS_PRIV_SATURATION] = 1200;
  h.item.longs[WIA_IPS_THRESHOLD] = 55;
}

std::string Number(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

// ImageMagick's operations for the chain the engine built, from the values its nodes hold once the
// item's settings were read: the input tone's linearisation, the channel coefficients (black
// offset, gamma, gain per channel), the colour matrix, the user's levels, the sRGB output curve
// and the green channel of gray pages; line art thresholds the green channel of the matrix's
// result at the threshold on the bus (`threshold` false leaves that step out).
std::string PeerOperations(CImageEngine& engine, bool gammaFixed, LONG dataType, bool threshold = true) {
  auto* p = dynamic_cast<CScanPipeline*>(engine.Pipeline());
  if (!p) return {};
  std::string ops = gammaFixed ? "-set colorspace sRGB -colorspace RGB" : "-set colorspace RGB";
  if (dataType != 0) {
    const CChannelCoeffsNode& c = *p->channelCoeffsNode;
    for (int ch = 0; ch < 3; ++ch) {
      const int black = std::clamp(static_cast<int>(c.offset[ch] * 65535.0 / 255.0), 0, 65535);
      ops += std::string(" -channel ") + "RGB"[ch] + " -level " + std::to_string(black) + ",65535 -gamma " +
             Number(c.gamma[ch]) + " -evaluate multiply " + Number(c.gain[ch]);
    }
    ops += " +channel";
  }
  // The matrix as the node applies it, in 10-bit fixed point: near black, where the output curve
  // is steepest, the rounding of its elements would show.
  const Matrix3& m = p->colorMatrixNode->matrix;
  ops += " -color-matrix '";
  for (int i = 0; i < 9; ++i)
    ops += Number(static_cast<int32_t>(m.m[i / 3][i % 3] * 1024 + 0.5) / 1024.0) + (i == 8 ? "'" : " ");
  if (dataType == 0) {
    ops += " -channel G -separate +channel";
    if (threshold) ops += " -threshold " + std::to_string(CAttributePort(engine.Bus()).GetAttributeLong(DV_ATTR_THRESHOLD));
    return ops;
  }
  CExposureAnalyzer& a = *p->autoLevelsNode->ExposureAnalyser();
  a.BuildCurves();  // the curves the page opens with, built as its open builds them
  ops += " -level " + std::to_string(a.BlackLevel()) + "," + std::to_string(a.WhiteLevel());
  if (a.OutputLow() != 0 || a.OutputHigh() != 65535)
    ops += " +level " + std::to_string(a.OutputLow()) + "," + std::to_string(a.OutputHigh());
  if (a.GetMidtone() != 0) {
    const double v = a.GetMidtone() / 100.0;
    ops += " -gamma " + Number(1 + (v < 0 ? v / 2 : v));
  }
  ops += " -set colorspace RGB -colorspace sRGB";
  if (dataType == 2) ops += " -channel G -separate +channel";
  return ops;
}

// 8-bit RGB rows widened to 16 bits as the engine's source widens them (v << 8).
std::vector<uint16_t> Widened(const std::vector<uint8_t>& rgb) {
  std::vector<uint16_t> v(rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) v[i] = static_cast<uint16_t>(rgb[i] << 8);
  return v;
}

std::vector<uint8_t> ChartRgb() {
  std::vector<uint8_t> rgb;
  for (const auto& line : scanchart::Chart())
    for (const scanchart::Rgb& p : line) rgb.insert(rgb.end(), {p.r, p.g, p.b});
  return rgb;
}

// RGB rows as the 24-bit top-down bitmap the front end writes into its image stream.
std::vector<uint8_t> BitmapOf(const std::vector<uint8_t>& rgb, int32_t width) {
  const size_t lines = rgb.size() / (static_cast<size_t>(width) * 3);
  std::vector<std::vector<uint8_t>> rows(lines);
  for (size_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(y * width + x) * 3];
      rows[y].insert(rows[y].end(), {p[2], p[1], p[0]});
    }
  return MakeBmp(width, 24, rows);
}

// 8-bit RGB of ImageMagick's 16-bit samples, narrowed as the engine's converter narrows (v >> 8).
std::vector<uint8_t> Narrowed(const std::vector<uint16_t>& samples, bool gray) {
  std::vector<uint8_t> rgb;
  rgb.reserve(samples.size() * (gray ? 3 : 1));
  for (const uint16_t s : samples) {
    const auto v = static_cast<uint8_t>(s >> 8);
    if (gray)
      rgb.insert(rgb.end(), {v, v, v});
    else
      rgb.push_back(v);
  }
  return rgb;
}

void SavePair(const std::string& name, const DeliveredImage& engine, const std::vector<uint8_t>& peer) {
  EXPECT_TRUE(qxsim::WriteRgbPng((OutputFolder() / ("peer-" + name + "-engine.png")).string(), engine.Rgb(), engine.width,
                                 engine.height));
  EXPECT_TRUE(qxsim::WriteRgbPng((OutputFolder() / ("peer-" + name + "-imagemagick.png")).string(), peer, engine.width,
                                 engine.height));
}

// The largest difference of an 8-bit sample, with where it is for the message.
struct Difference {
  int worst = 0;
  size_t at = 0;
};
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int e = std::abs(a[i] - b[i]);
    if (e > d.worst) d = {e, i};
  }
  return d;
}

// One page through the engine's chain and through ImageMagick; for line art also the gray
// ImageMagick thresholds, to excuse pixels that lie one level from the threshold.
struct PeerRun {
  DeliveredImage engine;
  std::vector<uint8_t> peer;         // 8-bit RGB
  std::vector<uint16_t> lineArtGray;  // the green channel before the threshold
  int64_t threshold = 0;
};

PeerRun RunBoth(const std::vector<uint8_t>& rgb, int32_t width, LONG dataType, bool gammaFixed, const std::string& name) {
  PeerRun run;
  EngineHarness h(dataType, PeerProfile(gammaFixed));
  PeerSettings(h);
  h.Settings();
  const std::string ops = PeerOperations(h.engine, gammaFixed, dataType);
  EXPECT_FALSE(ops.empty());
  run.threshold = CAttributePort(h.engine.Bus()).GetAttributeLong(DV_ATTR_THRESHOLD);
  h.Page(BitmapOf(rgb, width), 16);
  EXPECT_EQ(h.endResult, S_OK);
  run.engine = h.Image();
  const int32_t lines = static_cast<int32_t>(rgb.size() / (static_cast<size_t>(width) * 3));
  EXPECT_EQ(run.engine.width, width);
  EXPECT_EQ(run.engine.height, lines);
  const std::filesystem::path scratch = OutputFolder() / ("peer-" + name + ".rgb16");
  const std::vector<uint16_t> peer = magickpeer::Page16(Widened(rgb), width, lines, ops, dataType != 3, scratch);
  EXPECT_FALSE(peer.empty()) << "ImageMagick failed: " << ops;
  run.peer = Narrowed(peer, dataType != 3);
  if (dataType == 0)
    run.lineArtGray = magickpeer::Page16(Widened(rgb), width, lines, PeerOperations(h.engine, gammaFixed, 0, false), true, scratch);
  if (!run.peer.empty() && run.engine.width == width) SavePair(name, run.engine, run.peer);
  return run;
}

struct ChainCase {
  const char* name;
  LONG dataType;
  bool gammaFixed;  // the profile says the scanner's samples are gamma-encoded
  int32_t bitCount;
};

class WholeChainAgainstImageMagick : public ::testing::TestWithParam<ChainCase> {};

TEST_P(WholeChainAgainstImageMagick, EverySampleWithinTwoLevels) {
  const ChainCase& c = GetParam();
  const PeerRun run = RunBoth(ChartRgb(), scanchart::kWidth, c.dataType, c.gammaFixed, c.name);
  ASSERT_EQ(run.engine.bitCount, c.bitCount);
  const std::vector<uint8_t> engine = run.engine.Rgb();
  ASSERT_EQ(engine.size(), run.peer.size());
  if (c.dataType != 0) {
    const Difference d = Compare(engine, run.peer);
    EXPECT_LE(d.worst, 2) << "pixel " << d.at / 3 % scanchart::kWidth << "," << d.at / 3 / scanchart::kWidth << " channel "
                          << d.at % 3 << ": engine " << int(engine[d.at]) << ", ImageMagick " << int(run.peer[d.at]);
    return;
  }
  // Line art: the same side of the threshold, but for pixels one 8-bit level from it.
  ASSERT_EQ(run.lineArtGray.size(), engine.size() / 3);
  int32_t differing = 0, excused = 0;
  for (size_t i = 0; i < run.lineArtGray.size(); ++i) {
    if (engine[3 * i] == run.peer[3 * i]) continue;
    ++differing;
    if (std::abs(static_cast<int64_t>(run.lineArtGray[i]) - run.threshold) <= 256) ++excused;
  }
  EXPECT_EQ(differing, excused) << "threshold " << run.threshold;
  // The chart has both sides: the ramp crosses the threshold.
  EXPECT_NE(std::count(engine.begin(), engine.end(), 0), 0);
  EXPECT_NE(std::count(engine.begin(), engine.end(), 255), 0);
}

INSTANTIATE_TEST_SUITE_P(Chains, WholeChainAgainstImageMagick,
                         ::testing::Values(ChainCase{"colour", 3, true, 24}, ChainCase{"colour_unencoded", 3, false, 24},
                                           ChainCase{"gray", 2, true, 8}, ChainCase{"lineart", 0, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default sharpening works on edges only: inside the chart's flat patches and gray steps the
// page comes out as without it.
TEST(WholeChainSharpening, DefaultSharpeningLeavesFlatPatchesUnchanged) {
  auto page = [](LONG sharpen) {
    EngineHarness h(3, PeerProfile(true));
    PeerSettings(h);
    h.item.longs[WIA_IPS_PRIV_SHARPEN] = sharpen;
    h.Run(BitmapOf(ChartRgb(), scanchart::kWidth), 16);
    return h.Image().Rgb();
  };
  const std::vector<uint8_t> plain = page(0), sharpened = page(3);
  ASSERT_EQ(plain.size(), sharpened.size());
  EXPECT_NE(plain, sharpened);  // the edges are sharpened
  int32_t checked = 0;
  for (const int32_t top : {48, 80})  // colour patches, gray steps
    for (int32_t patch = 0; patch < 8; ++patch)
      for (int32_t y = top + 4; y < top + 20; ++y)
        for (int32_t x = patch * 24 + 4; x < patch * 24 + 20; ++x, ++checked)
          for (int32_t k = 0; k < 3; ++k) {
            const size_t i = (static_cast<size_t>(y) * scanchart::kWidth + x) * 3 + k;
            ASSERT_EQ(plain[i], sharpened[i]) << "patch " << patch << " at " << x << "," << y;
          }
  EXPECT_GT(checked, 0);
}

}  // namespace

namespace controltest {
namespace {

// The simulated scanner's chart through the session object's scan calls and, in the front end's
// order, through the engine's colour chain, against ImageMagick on the lines the device sent.
class WholeRoad : public ControlTest {};

TEST_F(WholeRoad, ScannedChartMatchesImageMagickOnTheSourceImage) {
  constexpr int kDpi = 75, kPageWidth = 600, kPageHeight = 800;
  StartUsb();
  sim->SetPage(qxsim::TestChart(kPageWidth * 4, kPageHeight * 4));
  ASSERT_EQ(S_OK, Init());
  HRESULT hr = E_FAIL;
  BUFFER_INFO info{};
  const Bytes lines = ScanPage(Props(), 0, 8, kDpi, kPageWidth, kPageHeight, 65536, &hr, &info);
  ASSERT_EQ(S_OK, hr);
  ASSERT_EQ(lines, sim->LastPageData());
  const auto width = static_cast<int32_t>(info.dwPixelWidth);
  ASSERT_EQ(info.dwBytesPerLine, info.dwPixelWidth * 3);
  const PeerRun run = RunBoth(lines, width, 3, true, "road-colour");
  const std::vector<uint8_t> engine = run.engine.Rgb();
  ASSERT_EQ(engine.size(), run.peer.size());
  const Difference d = Compare(engine, run.peer);
  EXPECT_LE(d.worst, 2) << "pixel " << d.at / 3 % width << "," << d.at / 3 / width << ": engine " << int(engine[d.at])
                        << ", ImageMagick " << int(run.peer[d.at]);
}

}  // namespace
}  // namespace controltest
