// The histogram analyser's points, level conversions and channel curves.
#include "CHistogramAnalyzer.h"

#include <algorithm>
#include <new>

namespace {

std::unique_ptr<CToneMap> NewCurve() {
  std::unique_ptr<CToneMap> curve(new (std::nothrow) CToneMap(65536, 1));
  // A curve of any other size is dropped; its users below test for null.
  if (curve && curve->Count() != 65536) curve.reset();
  return curve;
}

}  // namespace

CHistogramAnalyzer::CHistogramAnalyzer(AttributeBus* bus)
    : CAttributeClient(bus),
      m_pCurves{NewCurve(), NewCurve(), NewCurve()},
      m_pScratch(new (std::nothrow) CHistogram(4096)),
      m_pTemp(NewCurve()) {}

CHistogramAnalyzer::~CHistogramAnalyzer() = default;

void CHistogramAnalyzer::ResetStatistics() {
  for (int32_t c = 0; c < 3; ++c)
    if (CHistogram* h = Histogram(c)) h->Clear();
}

CToneMap* CHistogramAnalyzer::GetCurve(int32_t channel) const {
  return channel >= 0 && channel < 3 ? m_pCurves[channel].get() : nullptr;
}

void CHistogramAnalyzer::SetCastWeights(double highlight, double midtone, double shadow) {
  m_weights[0] = highlight;
  m_weights[1] = midtone;
  m_weights[2] = shadow;
}

void CHistogramAnalyzer::SetMode(bool fixed, bool smallDivisor) {
  m_fixed = fixed;
  // The divisor sets the black range: 65536 / 30 = 2184 levels reach shadow -100, while 65536 / 7
  // = 9362.
  m_blackDivisor = smallDivisor ? 7 : m_alternative ? 10 : 30;
}

void CHistogramAnalyzer::CastToGains(int32_t index, CastVector v) {
  m_dirty = true;
  v.Limit();
  const double weight = index == kHighlightCast ? -m_weights[0] : m_weights[CastSlot(index)];
  const double x = v.x * weight, y = v.y * weight;
  // The cast spreads over the channels at 120°: x pushes red against green and blue, y pushes
  // green against blue. A midtone cast of (1, 0) with weight 0.5 gives gains {1.5, 0.75, 0.75},
  // stored as {49152, 24576, 24576}.
  double g[3] = {1.0 + x, 1.0 - 0.5 * x - kCastSin60 * y, 1.0 - 0.5 * x + kCastSin60 * y};
  // The three gains sum to 3, so the largest is at least 1.
  const double m = index == kMidtoneCast ? 1.0 : std::max({g[0], g[1], g[2]});
  // Negative gains are clipped only after the largest has been taken. A highlight cast of (1, 0)
  // with weight 0.5 gives {0.5, 1.25, 1.25} and whites {26214, 65535, 65535}.
  for (double& gain : g) gain = std::max(gain, 0.0);
  for (int32_t c = 0; c < 3; ++c) {
    if (index == kHighlightCast)
      m_white[c] = static_cast<int32_t>(65535.0 / m * g[c] + 0.5);
    else if (index == kShadowCast)
      m_black[c] = static_cast<int32_t>(65535.0 - 65535.0 / m * g[c] + 0.5);
    else
      m_gains[c] = static_cast<int32_t>(32768.0 * g[c] + 0.5);
  }
}

CastVector CHistogramAnalyzer::GainsToCast(int32_t index) const {
  CastVector cast;
  double p[3];
  if (index == kHighlightCast) {
    for (int32_t c = 0; c < 3; ++c) p[c] = m_white[c];
  } else if (index == kMidtoneCast) {
    for (int32_t c = 0; c < 3; ++c) p[c] = m_gains[c];
  } else if (index == kShadowCast) {
    for (int32_t c = 0; c < 3; ++c) p[c] = 65535.0 - m_black[c];
  } else {
    return cast;
  }
  const double s = p[0] + p[1] + p[2];
  const double weight = m_weights[CastSlot(index)];
  // Points summing to 0 (a black page) or a zero weight carry no cast.
  if (s == 0.0 || weight == 0.0) return cast;
  // Only the ratios to the sum count, so CastToGains' division by the largest gain cancels. For
  // gains {49152, 24576, 24576}, r = 0.5 and g = 0.75, which gives back the cast (1, 0) at weight
  // 0.5.
  const double r = 3.0 * p[0] / s - 1.0, g = 3.0 * p[1] / s;
  cast.x = r / weight;
  cast.y = (1.0 - 0.5 * r - g) / kCastSin60 / weight;
  if (index == kHighlightCast) {
    cast.x = -cast.x;
    cast.y = -cast.y;
  }
  cast.Limit();
  return cast;
}

void CHistogramAnalyzer::RebuildGains() {
  CastToGains(0, m_casts[0]);
  CastToGains(1, m_casts[1]);
  CastToGains(2, m_casts[2]);
}

int32_t CHistogramAnalyzer::WhiteToHighlight(int32_t white) const { return MapLinear(white, 16384, 65535, 100, 0); }

void CHistogramAnalyzer::UpdateHighlight() { SetHighlight(WhiteToHighlight(m_whiteLevel)); }

void CHistogramAnalyzer::HighlightToWhite() {
  if (m_highlight < 0) {
    m_whiteLevel = 65535;
    // A negative highlight keeps the white at full scale and lowers the output top instead, down
    // to 49152 at -100.
    m_outputHigh = static_cast<uint16_t>(MapLinear(m_highlight, -100, 0, 49152, 65535));
  } else {
    m_whiteLevel = MapLinear(m_highlight, 0, 100, 65535, 16384);
    m_outputHigh = 65535;
  }
}

int32_t CHistogramAnalyzer::OutputHighToHighlight(int32_t v) const { return MapLinear(v, 65535, 49152, 0, -100); }

int32_t CHistogramAnalyzer::BlackToShadow(int32_t black) const {
  return MapLinear(black, 0, 65536 / m_blackDivisor, 0, -100);
}

void CHistogramAnalyzer::UpdateShadow() { SetShadow(BlackToShadow(m_blackLevel)); }

void CHistogramAnalyzer::ShadowToBlack() {
  if (m_shadow > 0) {
    m_blackLevel = 0;
    // A positive shadow raises the output floor instead, up to 131072 / divisor (4369 for 30); a
    // negative one raises the black level.
    m_outputLow = static_cast<uint16_t>(MapLinear(m_shadow, 0, 100, 0, 131072 / m_blackDivisor));
  } else {
    m_blackLevel = MapLinear(m_shadow, -100, 0, 65536 / m_blackDivisor, 0);
    m_outputLow = 0;
  }
}

int32_t CHistogramAnalyzer::OutputLowToShadow(int32_t v) const {
  return MapLinear(v, 131072 / m_blackDivisor, 0, 100, 0);
}

void CHistogramAnalyzer::GetWhitePoints(int32_t& red, int32_t& green, int32_t& blue) const {
  const int32_t a = (m_white[0] + m_white[1] + m_white[2]) / 3;
  // Shifts the whites so that their average becomes the white level plus the output top's drop.
  // Whites of 65535 with white level 60000 all become 60000.
  const int32_t base = m_whiteLevel + 65535 - m_outputHigh - a;
  red = m_white[0] + base;
  green = m_white[1] + base;
  blue = m_white[2] + base;
}

void CHistogramAnalyzer::GetBlackPoints(int32_t& red, int32_t& green, int32_t& blue) const {
  red = m_black[0];
  green = m_black[1];
  blue = m_black[2];
}

void CHistogramAnalyzer::BuildCurves() {
  // Only calls that raised m_dirty cause work. Gains must come from the casts, and levels from the
  // settings, before the curves are built.
  if (!m_dirty) return;
  RebuildGains();
  HighlightToWhite();
  ShadowToBlack();
  BuildChannelCurves();
  m_dirty = false;
}

void CHistogramAnalyzer::BuildChannelCurves() {
  const int32_t minW = std::min({m_white[0], m_white[1], m_white[2]});
  const int32_t maxK = std::max({m_black[0], m_black[1], m_black[2]});
  for (int32_t c = 0; c < 3; ++c) {
    if (!m_pCurves[c]) continue;
    // The channel with the highest black gets the black level exactly; the others start below it,
    // possibly below 0.
    const int32_t lo = m_black[c] - maxK + m_blackLevel;
    // hi is not clipped: a channel above the table simply never reaches full scale inside it.
    const auto hi = static_cast<int32_t>(static_cast<int64_t>(m_white[c] - minW) * m_whiteLevel / 65535 + m_whiteLevel);
    m_pCurves[c]->SetLevels(lo, hi);
  }
  if (m_pTemp && (m_gains[0] != 32768 || m_gains[1] != 32768 || m_gains[2] != 32768))
    for (int32_t c = 0; c < 3; ++c) {
      if (!m_pCurves[c]) continue;
      // Each gain becomes a gamma of gain / 32768 composed after the levels curve; gains all at
      // 32768 skip this step.
      m_pTemp->SetGammaSlopeLimited(m_gains[c] / 32768.0, 4);
      m_pCurves[c]->Compose(*m_pTemp);
    }
  if (m_outputLow != 0 || m_outputHigh != 65535)
    for (auto& curve : m_pCurves)
      if (curve) curve->Remap(0, 65535, m_outputLow, m_outputHigh);
  ComposeMidtone(false);
}

void CHistogramAnalyzer::ComposeMidtone(bool always, CToneMap* extra) {
  double v = m_midtone / 100.0;
  if (v < 0) v /= 2;
  // Negative levels weigh half, as in BuildSampledCurves: -40 gives gamma 0.8 on base 1.
  const double gamma = v + MidtoneGammaBase();
  if ((!always && gamma == 1.0) || !m_pTemp) return;
  m_pTemp->SetGammaSlopeLimited(gamma, 4);
  for (auto& curve : m_pCurves)
    if (curve) curve->Compose(*m_pTemp);
  if (extra) extra->Compose(*m_pTemp);
}

void CHistogramAnalyzer::ApplyMidtone() { ComposeMidtone(true); }
