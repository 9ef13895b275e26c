// The colour-balance search of negative film: film curves, exposure search, compass search.
#include "CColorBalanceSearch.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int32_t kRows = 27;
constexpr int32_t kSplitRow = 15;

// Density rows (d0, d1, d2) of the channel curves (A) and of the single film curve (B).
constexpr double kFilmA[kRows][3] = {
    {3.33, 3.33, 2.38}, {3.33, 3.12, 2.24}, {3.33, 2.95, 2.15}, {3.33, 2.78, 2.04}, {3.33, 2.6, 1.93},
    {3.33, 2.43, 1.81}, {3.33, 2.26, 1.7},  {3.33, 2.08, 1.59}, {3.33, 1.91, 1.48}, {3.33, 1.74, 1.36},
    {3.33, 1.56, 1.25}, {3.33, 1.39, 1.14}, {3.33, 1.21, 1.03}, {2, 1.04, 0.91},    {1.5, 0.87, 0.8},
    {0.69, 0.69, 0.69}, {0.43, 0.54, 0.6},  {0.18, 0.38, 0.51}, {0, 0.27, 0.41},    {0, 0.17, 0.32},
    {0, 0.12, 0.25},    {0, 0.09, 0.22},    {0, 0.06, 0.16},    {0, 0.03, 0.12},    {0, 0, 0.08},
    {0, 0, 0.04},       {0, 0, 0}};
constexpr double kFilmB[kRows][3] = {
    {6.34, 2.86, 2.24}, {5.94, 2.72, 2.13}, {5.54, 2.58, 2.02}, {5.14, 2.44, 1.91}, {4.74, 2.3, 1.8},
    {4.34, 2.16, 1.69}, {3.94, 2.02, 1.58}, {3.54, 1.88, 1.47}, {3.14, 1.74, 1.36}, {2.74, 1.6, 1.25},
    {2.34, 1.46, 1.14}, {1.94, 1.3, 1.04},  {1.54, 1.14, 0.94}, {1.14, 0.94, 0.84}, {0.74, 0.74, 0.74},
    {0.34, 0.56, 0.64}, {0.04, 0.38, 0.54}, {0, 0.24, 0.44},    {0, 0.17, 0.34},    {0, 0.1, 0.29},
    {0, 0.05, 0.24},    {0, 0.03, 0.19},    {0, 0, 0.13},       {0, 0, 0.09},       {0, 0, 0.06},
    {0, 0, 0.03},       {0, 0, 0}};

// The exposure search starts at gamma 0.35 and moves by 0.02; kMaxSteps caps the passes shared by
// the exposure walks of one search.
constexpr double kStartGamma = 0.35;
constexpr double kGammaStep = 0.02;
constexpr int32_t kMaxSteps = 50;
// The band around 24.6 % of full scale the exposure search aims the mean into.
constexpr double kMeanHigh = 0.25666666666666665;
constexpr double kMeanLow = 0.23555555555555555;

// Make answers null instead of throwing when allocation fails, so every curve and histogram member
// may be null and each use checks it.
template <class T, class... Args>
std::unique_ptr<T> Make(Args... args) {
  try {
    return std::unique_ptr<T>(new T(args...));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool Usable(const std::unique_ptr<CHistogram>& h) { return h && h->Bins() > 0; }

}  // namespace

// A step of 0 picks 0.069 for the channel curves and 0.095 for the film curve; any other step
// serves both.
CColorBalanceSearch::CColorBalanceSearch(double step) {
  const double p = step != 0 ? step : 0.069;
  const double pf = step != 0 ? step : 0.095;
  for (auto& curve : m_pCurves) {
    curve = Make<CGammaToneMap>(65536, kFilmA, p, uint16_t{kRows}, uint16_t{kSplitRow});
    if (curve && curve->Count() != 65536) curve.reset();
  }
  m_pFilmCurve = Make<CGammaToneMap>(65536, kFilmB, pf, uint16_t{kRows}, uint16_t{kSplitRow});
  if (m_pFilmCurve && m_pFilmCurve->Count() != 65536) m_pFilmCurve.reset();
  for (auto& work : m_pWork) work = Make<CHistogram>(4096);
}

CColorBalanceSearch::~CColorBalanceSearch() = default;

void CColorBalanceSearch::ResetStatistics() {
  for (int32_t c = 0; c < 3; ++c)
    if (CHistogram* h = Histogram(c)) h->Clear();
  m_bright.Clear();
}

void CColorBalanceSearch::SetFilmClass(int32_t filmClass) {
  m_filmClass = filmClass;
  m_dirty = true;
}

void CColorBalanceSearch::SetDensityShift(double v) {
  m_densityShift = v;
  m_dirty = true;
}

double CColorBalanceSearch::GetChannelShift(int32_t channel) const {
  return channel >= 0 && channel < 3 ? m_channelShift[channel] : 0.0;
}

void CColorBalanceSearch::SetChannelShift(int32_t channel, double v) {
  if (channel < 0 || channel >= 3) return;
  m_channelShift[channel] = v;
  m_dirty = true;
}

CGammaToneMap* CColorBalanceSearch::GetCurve(int32_t channel) const {
  return channel >= 0 && channel < 3 ? m_pCurves[channel].get() : nullptr;
}

bool CColorBalanceSearch::SetMidtoneFromGamma(double g) {
  // Truncation goes toward zero, so g = 0.3449 gives −0.51 and midtone 0. The clamp only keeps the
  // value in int16; the answer reports whether it lay in ±100.
  const auto m = static_cast<int32_t>(std::trunc((g - kStartGamma) * 100));
  m_midtone = static_cast<int16_t>(std::clamp(m, -32768, 32767));
  m_dirty = true;
  return m >= -100 && m <= 100;
}

void CColorBalanceSearch::SetGammaAndLevels(double g) {
  SetMidtoneFromGamma(g);
  const int32_t m = m_midtone;
  // A non-positive midtone gives highlight and shadow one shared value; a positive one maps each
  // with its own end value.
  if (m <= 0) {
    m_highlight = m_shadow = static_cast<int16_t>(MapLinear(m, -20, -80, 0, 30));
  } else {
    m_highlight = static_cast<int16_t>(MapLinear(m, 20, 50, 0, -25));
    m_shadow = static_cast<int16_t>(MapLinear(m, 20, 50, 0, -20));
  }
}

void CColorBalanceSearch::BuildCurves() {
  // The flag is cleared before any work, so a rebuild that stops early for a missing film curve is
  // not retried until a setter marks the curves dirty again.
  if (!m_dirty) return;
  m_dirty = false;
  const double g = MidtoneToGamma(m_midtone);
  const double h = m_highlight / 100.0;
  const double s = m_shadow / 100.0;
  CastVector cast = GetCast(kMidtoneCast);
  double x = cast.x + m_midtoneOffset.x;
  double y = cast.y + m_midtoneOffset.y;
  if (m_singleCurve) {
    const CastVector highlight = GetCast(kHighlightCast);
    x = highlight.x;
    y = highlight.y;
  }
  // The three terms always sum to zero, so the cast only moves channels against one another; x =
  // 1, y = 0 gives (0.3, −0.15, −0.15).
  const double t[3] = {0.3 * x, 0.3 * (-0.5 * x - kCastSin60 * y), 0.3 * (-0.5 * x + kCastSin60 * y)};
  // Classify can settle an undecided film class from the current histograms, so the first rebuild
  // after counting may fix the class.
  if (Classify()) {
    for (int32_t c = 0; c < 3; ++c)
      if (m_pCurves[c]) m_pCurves[c]->SetFilmCurveGamma(m_channelShift[c] + g + m_densityShift + t[c], h, s, 1.0);
    return;
  }
  if (!m_pFilmCurve) return;
  m_pFilmCurve->SetFilmCurve(g + m_densityShift, h, s);
  // Single curve: every channel starts as a copy of the film curve and is then bent by gamma 1 +
  // 2t; x = 1, y = 0 gives 1.6, 0.7 and 0.7.
  for (int32_t c = 0; c < 3; ++c) {
    if (!m_pCurves[c]) continue;
    m_pFilmCurve->SetFilmCurve(g + m_densityShift, h, s);
    m_pCurves[c]->Assign(*m_pFilmCurve);
    // Without memory for the channel's gamma the copy of the film curve stays as it is.
    std::unique_ptr<CToneMap> tilt = Make<CToneMap>(65536, 1);
    if (!tilt || tilt->Count() != 65536) continue;
    tilt->SetGamma(1 + 2 * t[c]);
    m_pCurves[c]->Compose(*tilt);
  }
}

double CColorBalanceSearch::BalanceError(double oR, double oG, double oB) {
  // The offsets turn back into a cast. x comes from red's distance below the three-channel average
  // and y from green's, each scaled by 0.3 and shifted by a fixed bias.
  const double a = (oR + oG + oB) / 3;
  const double x = (a - oR) / 0.3 - 0.1;
  CastVector cast{x, (-0.5 * x - (a - oG) / 0.3) / kCastSin60 + 0.15};
  SetCast(kMidtoneCast, cast);
  BuildCurves();
  double d[3];
  for (int32_t c = 0; c < 3; ++c) {
    const CHistogram* page = Histogram(c);
    // Without a work histogram, page histogram or curve the error is 0, the lowest value the
    // search can see.
    if (!Usable(m_pWork[c]) || !page || !m_pCurves[c]) return 0;
    m_pWork[c]->Remap(*page, *m_pCurves[c]);
    d[c] = Density(static_cast<int32_t>(m_pWork[c]->Mean(65536)));
  }
  const double v = (d[0] + d[1] + d[2]) / 3;
  return (d[0] - v) * (d[0] - v) + (d[1] - v) * (d[1] - v) + (d[2] - v) * (d[2] - v);
}

double CColorBalanceSearch::SearchBalance(double& oR, double& oG, double& oB, double step) {
  double f = BalanceError(oR, oG, oB);
  double* axes[3] = {&oR, &oG, &oB};
  // The step shrinks by three on every pass that finds nothing better, so the search ends.
  while (step > 0.02) {
    double e[6];
    // Six trials: plus and minus the step on each offset, with each offset put back after its
    // trial so the trials stay independent.
    for (int32_t i = 0; i < 6; ++i) {
      double* o = axes[i / 2];
      const double keep = *o;
      *o = keep + (i % 2 == 0 ? step : -step);
      e[i] = BalanceError(oR, oG, oB);
      *o = keep;
    }
    int32_t winner = 0;
    for (int32_t i = 1; i < 6; ++i)
      if (e[i] < e[winner]) winner = i;
    // Only a strictly better trial moves an offset; otherwise the step is divided by three. From
    // 0.2 the step runs 0.0667, 0.0222, 0.0074, so three shrinks end the search.
    if (e[winner] < f) *axes[winner / 2] += winner % 2 == 0 ? step : -step;
    else step /= 3;
    f = e[winner];
  }

  double s[3];
  m_bright.GetAverages(s[0], s[1], s[2]);
  double* d = m_brightDensity;
  // The brightest samples count only when all three averages exceed 8191; otherwise the targets
  // are zero and the pull below is toward equal offsets.
  if (!(s[0] > 8191 && s[1] > 8191 && s[2] > 8191)) {
    d[0] = d[1] = d[2] = 0;
  } else {
    for (int32_t c = 0; c < 3; ++c) d[c] = Density(static_cast<int32_t>(s[c]));
  }
  const double dAverage = (d[0] + d[1] + d[2]) / 3;
  // Targets and offsets are both made zero-mean, so only their differences between channels are
  // compared.
  for (int32_t c = 0; c < 3; ++c) d[c] -= dAverage;
  const double oAverage = (oR + oG + oB) / 3;
  oR -= oAverage;
  oG -= oAverage;
  oB -= oAverage;

  // Each error sets one channel's distance from its target against the other two combined. A green
  // excess is cut by 35 %, and a red shortfall is made up by 60 %.
  const double eR = (oR - d[0]) - ((oG - d[1]) + (oB - d[2]));
  const double eG = (oG - d[1]) - ((oR - d[0]) + (oB - d[2]));
  if (eG > 0) oG -= 0.35 * eG;
  if (eR < 0) oR -= 0.6 * eR;

  const double dist = std::sqrt((oR - d[0]) * (oR - d[0]) + (oG - d[1]) * (oG - d[1]) + (oB - d[2]) * (oB - d[2]));
  // The weight falls with the distance to the target: 0 keeps the offsets, 0.1 keeps 70 % of them,
  // and from about 0.233 on the floor keeps 30 %.
  const double w = std::clamp(1 - 3 * dist, 0.3, 1.0);
  oR = w * oR + (1 - w) * d[0];
  oG = w * oG + (1 - w) * d[1];
  oB = w * oB + (1 - w) * d[2];
  return BalanceError(oR, oG, oB);
}

void CColorBalanceSearch::EvaluateChannels(double g, double& e1, double& e2, double& meanR, double& meanG,
                                           double& meanB) {
  SetMidtoneFromGamma(g);
  BuildCurves();
  for (int32_t c = 0; c < 3; ++c)
    if (!Usable(m_pWork[c]) || !Histogram(c) || !m_pCurves[c]) return;
  double above = 0, below = 0, mean[3];
  for (int32_t c = 0; c < 3; ++c) {
    m_pWork[c]->Remap(*Histogram(c), *m_pCurves[c]);
    // e1 is the largest share above the high level in any channel; e2 averages the three shares at
    // or below the low level.
    above = std::max(above, m_pWork[c]->PercentAtOrBelow(58982, 65536));
    below += m_pWork[c]->PercentAtOrBelow(393, 65536);
    mean[c] = m_pWork[c]->Mean(65536);
  }
  e1 = 100 - above;
  e2 = below / 3;
  meanR = mean[0];
  meanG = mean[1];
  meanB = mean[2];
}

void CColorBalanceSearch::EvaluateRed(double g, double& e1, double& e2, double& mean) {
  SetMidtoneFromGamma(g);
  BuildCurves();
  std::unique_ptr<CHistogram> red = Make<CHistogram>(4096);
  if (!Usable(red) || !Histogram(0) || !m_pCurves[0]) return;
  red->Remap(*Histogram(0), *m_pCurves[0]);
  e2 = red->PercentAtOrBelow(393, 65536);
  e1 = 100 - red->PercentAtOrBelow(55705, 65536);
  mean = red->Mean(65536);
}

bool CColorBalanceSearch::Classify() {
  // A fixed class is used as it is. An undecided one is decided from the histograms and stored, so
  // it is not decided again until SetFilmClass.
  if (m_filmClass == kFilmPerChannel) {
    m_singleCurve = false;
  } else if (m_filmClass == kFilmSingleCurve) {
    m_singleCurve = true;
  } else {
    m_singleCurve = false;
    const CHistogram* red = Histogram(0);
    const CHistogram* blue = Histogram(2);
    const double mR = red ? red->Mean(65536) : 0;
    const double mB = blue ? blue->Mean(65536) : 0;
    const double pB = blue ? blue->PercentAtOrBelow(4096.0 * 125 / 128, 65536) : 0;
    // One film curve is chosen when the blue mean is over three times the red mean, or when under
    // 97 % of blue lies at or below the threshold. With no red mean the choice stays per channel.
    if (mR > 0) m_singleCurve = mB / mR > 3.0 || pB < 97.0;
    m_filmClass = m_singleCurve ? kFilmSingleCurve : kFilmPerChannel;
  }
  return !m_singleCurve;
}

void CColorBalanceSearch::AnalysePerChannel() {
  int32_t passes = 0;
  double g = kStartGamma;
  double o[3] = {0, 0, 0};
  SearchBalance(o[0], o[1], o[2], 0.2);
  BuildCurves();
  double e1 = 0, e2 = 0, m[3] = {0, 0, 0};
  auto evaluate = [&] {
    EvaluateChannels(g, e1, e2, m[0], m[1], m[2]);
    return Luma(m[0], m[1], m[2]) / 65536;
  };
  double luma = evaluate();
  while (luma > kMeanHigh && passes < kMaxSteps) {
    g -= kGammaStep;
    SetGammaAndLevels(g);
    luma = evaluate();
    ++passes;
  }
  // When the downward walk uses every pass, gamma returns to the start and the upward walk cannot
  // run, because passes are already at the limit.
  if (passes > kMaxSteps - 1) g = kStartGamma;
  while (luma < kMeanLow && passes < kMaxSteps) {
    g += kGammaStep;
    SetGammaAndLevels(g);
    luma = evaluate();
    ++passes;
  }
  if (passes > kMaxSteps - 1) g = kStartGamma;
  SetGammaAndLevels(g);
  evaluate();
  // Clipped highlights against blocked shadows.
  if (passes < kMaxSteps) {
    // Gamma steps up while twice e1 is at most e2, and down otherwise. This stops once the two are
    // within 1 or after 50 steps; these steps are not counted in passes.
    for (int32_t i = 0; i < kMaxSteps && std::fabs(2 * e1 - e2) > 1; ++i) {
      g += 2 * e1 <= e2 ? kGammaStep : -kGammaStep;
      SetGammaAndLevels(g);
      evaluate();
    }
  }
  SetMidtoneFromGamma(m_densityShift + g);
  SetGammaAndLevels(g);
  BuildCurves();
  // A finished gamma below 0.08 starts the last balance search at the finer step 0.05.
  SearchBalance(o[0], o[1], o[2], g < 0.08 ? 0.05 : 0.2);
}

void CColorBalanceSearch::AnalyseSingleCurve() {
  int32_t passes = 0;
  const double base = m_densityShift;
  double g = kStartGamma;
  // Casts are cleared first: the single curve is placed by exposure alone, with the density shift
  // added to every trial gamma.
  ResetCasts();
  SetMidtoneFromGamma(base + g);
  BuildCurves();
  double e1 = 0, e2 = 0, m = 0;
  EvaluateRed(base + g, e1, e2, m);
  auto step = [&](double by) {
    g += by;
    SetGammaAndLevels(g);
    EvaluateRed(base + g, e1, e2, m);
    ++passes;
  };
  while (m / 65536 > kMeanHigh && passes < kMaxSteps) step(-kGammaStep);
  if (passes > kMaxSteps - 1) g = kStartGamma;
  while (m / 65536 < kMeanLow && passes < kMaxSteps) step(kGammaStep);
  if (passes > kMaxSteps - 1) g = kStartGamma;
  EvaluateRed(base + g, e1, e2, m);
  const double g1 = g;
  while (passes < kMaxSteps && (e2 + 1 < e1 || (e1 > 0.15 && e2 <= 0))) step(-kGammaStep);
  if (passes > kMaxSteps - 1) g = g1;
  while (passes < kMaxSteps && (e1 + 4 < e2 || (e2 > 0 && e1 <= 0))) step(kGammaStep);
  if (passes > kMaxSteps - 1) g = g1;
  SetMidtoneFromGamma(base + g);
  BuildCurves();
}

void CColorBalanceSearch::Analyse(int32_t mode) {
  m_mode = mode;
  // Casts and levels are saved first. Mode 1 restores the casts and keeps the new levels; mode 2
  // restores the levels and keeps the new casts; other modes keep both results.
  const CastVector casts[3] = {m_casts[0], m_casts[1], m_casts[2]};
  const int16_t levels[3] = {m_highlight, m_shadow, m_midtone};
  SetHighlight(0);
  SetShadow(0);
  if (Classify()) AnalysePerChannel();
  else AnalyseSingleCurve();
  if (m_midtone > 100 || m_midtone < -100) SetMidtone(m_midtone);
  if (IsAlternative()) AnalyseExposureOnly();
  CommitResults();
  if (mode == 1) {
    for (int32_t i = 0; i < 3; ++i) m_casts[i] = casts[i];
  } else if (mode == 2) {
    m_highlight = levels[0];
    m_shadow = levels[1];
    m_midtone = levels[2];
  }
  m_dirty = true;
  BuildCurves();
}

void CColorBalanceSearch::AnalyseExposureOnly() {
  // Levels start at zero so the exposure search runs from neutral curves; the casts are cleared
  // again once it ends.
  m_highlight = m_midtone = m_shadow = 0;
  m_dirty = true;
  BuildCurves();
  SetHighlight(0);
  SetShadow(0);
  if (Classify()) AnalysePerChannel();
  else AnalyseSingleCurve();
  if (m_midtone > 100 || m_midtone < -100) SetMidtone(m_midtone);
  for (auto& cast : m_casts) cast = CastVector{};
  m_dirty = true;
  BuildCurves();
}

void CColorBalanceSearch::AddSample(uint16_t r, uint16_t g, uint16_t b, bool full) {
  // Every pixel whose channel sum exceeds the bright threshold joins the bright list, ring pixels
  // included. The sum is an int, so 3 × 65535 fits, and histograms take the top 12 bits.
  if (r + g + b > m_bright.Threshold()) m_bright.Insert(r, g, b);
  if (!full) return;
  if (m_pRed) m_pRed->AddValue(r >> 4);
  if (m_pGreen) m_pGreen->AddValue(g >> 4);
  if (m_pBlue) m_pBlue->AddValue(b >> 4);
  m_dark.Offer(r, g, b);
}
