// The histogram analyser's page analyses: levels from percentiles, colour balance, and the
// gray-balance and midtone searches they run.
#include <algorithm>
#include <cmath>
#include <new>

#include "CHistogramAnalyzer.h"

namespace {

// 18 % of full scale: the target of the midtone search.
constexpr double kMidGray = 11796.48;

// Levels of the sampled curves: one a histogram bin, at the bin's lowest level.
constexpr int32_t kSamples = 4096;
// log2(65536 / 4096): sample i stands for level i << 4, the lowest level of bin i.
constexpr int32_t kSampleShift = 4;

}  // namespace

// Each channel's mean level after its curve comes either from the bins moved through the whole
// curve into the scratch histogram, or from the sampled curve read at the bin levels. Means 30000,
// 31000 and 32000 with a negative target give target 31000 and error 1e6 + 0 + 1e6 = 2e6.
double CHistogramAnalyzer::MeansError(double target, bool sampled) {
  if (!m_pScratch || m_pScratch->Bins() == 0) return 0.0;
  double means[3];
  for (int32_t c = 0; c < 3; ++c) {
    const CHistogram* h = Histogram(c);
    if (!h || !m_pCurves[c]) return 0.0;
    if (sampled) {
      means[c] = h->MeanThrough(m_pSamples.get() + c * kSamples, 65536);
      // Passed up as NaN so that TrialError builds whole curves instead.
      if (std::isnan(means[c])) return means[c];
    } else {
      m_pScratch->Remap(*h, *m_pCurves[c]);
      means[c] = m_pScratch->Mean(65536);
    }
  }
  if (target < 0) target = (means[0] + means[1] + means[2]) / 3;
  double sum = 0.0;
  for (const double mean : means) sum += (mean - target) * (mean - target);
  return sum;
}

double CHistogramAnalyzer::GrayBalanceError(double x, double y) {
  const CastVector kept = m_casts[1];
  m_casts[1] = CastVector{x, y};
  m_dirty = true;
  // BuildCurves clears m_dirty, so the curves and gains stay those of (x, y) even after the stored
  // cast is put back below.
  BuildCurves();
  const double error = MeansError(-1.0);
  m_casts[1] = kept;
  return error;
}

// m is truncated toward zero into the level. With apply, the midtone gamma is composed into the
// built curves once more, even at gamma 1.
double CHistogramAnalyzer::MidtoneError(double m, bool apply) {
  // Unclamped on purpose: the searches keep m inside their own bounds.
  m_midtone = static_cast<int16_t>(std::trunc(m));
  m_dirty = true;
  BuildCurves();
  if (apply) ApplyMidtone();
  const double error = MeansError(kMidGray);
  // Leaves level m stored and the curves marked for a rebuild.
  m_midtone = static_cast<int16_t>(std::trunc(m));
  m_dirty = true;
  return error;
}

double CHistogramAnalyzer::TrialError(double x, double y) {
  if (SampledSearch()) {
    const CastVector kept = m_casts[1];
    // Only m_pSamples is written on this path; the channel curves are left as they were.
    m_casts[1] = CastVector{x, y};
    m_dirty = true;
    const bool sampled = BuildSampledCurves();
    m_casts[1] = kept;
    // The gains now hold the trial cast's values, so the flag makes the next BuildCurves recompute
    // them from the restored cast.
    m_dirty = true;
    if (sampled) {
      const double error = MeansError(-1.0, true);
      if (!std::isnan(error)) return error;
    }
  }
  return GrayBalanceError(x, y);
}

bool CHistogramAnalyzer::BuildSampledCurves() {
  // The work arrays are allocated once and kept across searches; a failed allocation is retried on
  // the next call.
  if (!m_pSamples) m_pSamples.reset(new (std::nothrow) uint16_t[3 * kSamples]);
  if (!m_pLevelSamples) m_pLevelSamples.reset(new (std::nothrow) uint16_t[3 * kSamples]);
  if (!m_pPoints) m_pPoints.reset(new (std::nothrow) CCurvePoints[4]);
  if (!m_pSamples || !m_pLevelSamples || !m_pPoints || !m_pTemp) return false;
  for (const auto& curve : m_pCurves)
    if (!curve || curve->Count() != 65536) return false;
  // BuildCurves' steps, then BuildChannelCurves' at the sampled levels only.
  RebuildGains();
  HighlightToWhite();
  ShadowToBlack();
  const int32_t minW = std::min({m_white[0], m_white[1], m_white[2]});
  const int32_t maxK = std::max({m_black[0], m_black[1], m_black[2]});
  const bool gains = m_gains[0] != 32768 || m_gains[1] != 32768 || m_gains[2] != 32768;
  for (int32_t c = 0; c < 3; ++c) {
    // lo and hi are BuildChannelCurves' ends. With blacks {1000, 2000, 3000} and black level 500,
    // red's lo is 1000 - 3000 + 500 = -1500.
    const int32_t lo = m_black[c] - maxK + m_blackLevel;
    const auto hi = static_cast<int32_t>(static_cast<int64_t>(m_white[c] - minW) * m_whiteLevel / 65535 + m_whiteLevel);
    uint16_t* levels = m_pLevelSamples.get() + c * kSamples;
    // The levels curve depends only on lo and hi, so it is reused while both stay. The kept flag
    // is cleared first so that a fill that stops halfway is not taken as kept later.
    if (!m_levelSamplesKept[c] || m_sampledEnds[c][0] != lo || m_sampledEnds[c][1] != hi) {
      m_levelSamplesKept[c] = false;
      CCurvePoints& curve = m_pPoints[c];
      curve.SetLevels(lo, hi);
      for (int32_t i = 0; i < kSamples; ++i) {
        const int32_t v = curve.At(i << kSampleShift);
        if (v < 0) return false;  // the curve would keep an entry of an earlier build
        levels[i] = static_cast<uint16_t>(v);
      }
      m_sampledEnds[c][0] = lo;
      m_sampledEnds[c][1] = hi;
      m_levelSamplesKept[c] = true;
    }
    uint16_t* s = m_pSamples.get() + c * kSamples;
    if (gains) {
      // The point object that filled the levels is reused for the gain; the levels themselves are
      // already stored in m_pLevelSamples.
      CCurvePoints& gain = m_pPoints[c];
      gain.SetGammaSlopeLimited(m_gains[c] / 32768.0, 4);
      for (int32_t i = 0; i < kSamples; ++i) s[i] = static_cast<uint16_t>(gain.At(levels[i]));
    } else {
      std::copy(levels, levels + kSamples, s);
    }
  }
  // The output range is narrowed after the gains and before the midtone, as in BuildChannelCurves.
  if (m_outputLow != 0 || m_outputHigh != 65535)
    for (int32_t i = 0; i < 3 * kSamples; ++i)
      m_pSamples[i] = static_cast<uint16_t>(std::clamp(MapLinear(m_pSamples[i], 0, 65535, m_outputLow, m_outputHigh), 0, 65535));
  double v = m_midtone / 100.0;
  // A negative midtone weighs half: -40 gives v = -0.2 and gamma 0.8 on base 1, while 40 gives
  // 1.4.
  if (v < 0) v /= 2;
  const double gamma = v + MidtoneGammaBase();
  if (gamma != 1.0) {
    CCurvePoints& midtone = m_pPoints[3];
    midtone.SetGammaSlopeLimited(gamma, 4);
    for (int32_t i = 0; i < 3 * kSamples; ++i) m_pSamples[i] = static_cast<uint16_t>(midtone.At(m_pSamples[i]));
  }
  return true;
}

// Each pass tries the four neighbours at distance step and moves to the best one that lowers the
// error. When none does, step is divided by 3. Starting at 0.1, three passes without a gain (0.1,
// 0.033, 0.011) end the search at 0.0037.
double CHistogramAnalyzer::CompassSearch(double& x, double& y, double step, int32_t passes) {
  double f = TrialError(x, y);
  const bool limited = passes > 0;
  while (step >= 0.01 && (!limited || passes > 0)) {
    const double nx[4] = {x + step, x - step, x, x};
    const double ny[4] = {y, y, y + step, y - step};
    int32_t winner = -1;
    double best = f;
    for (int32_t i = 0; i < 4; ++i) {
      const double e = TrialError(nx[i], ny[i]);
      if (e < best) {
        best = e;
        winner = i;
      }
    }
    if (winner < 0) {
      step /= 3;
    } else {
      x = nx[winner];
      y = ny[winner];
    }
    f = best;
    if (limited) --passes;
  }
  // TrialError leaves the curves untouched, so the point found is built once more in full here.
  return GrayBalanceError(x, y);
}

// Caps the search at 1000 passes.
double CHistogramAnalyzer::SearchCast(double& x, double& y, double step) { return CompassSearch(x, y, step, 1000); }

// Walks m upward by step while the error keeps falling, stepping back on the first trial that does
// not improve, then walks downward the same way. Each direction stops after about 100 trials. With
// step 20, the upward walk continues while m < 80 and the downward walk while m > -60.
void CHistogramAnalyzer::SearchMidtone(double& m, int32_t step, bool apply) {
  const int16_t saved = m_midtone;
  double best = MidtoneError(m, apply);
  double f;
  int32_t counter = 100;
  do {
    m += step;
    f = MidtoneError(m, apply);
    if (f < best)
      best = f;
    else
      m -= step;
  } while (f <= best && m < 100 - step && counter-- > 0);
  counter = 100;
  do {
    m -= step;
    f = MidtoneError(m, apply);
    if (f < best)
      best = f;
    else
      m += step;
  } while (f <= best && m > -100 + 2 * step && counter-- > 0);
  // The best level is returned through m. The stored level is put back, and the curves are left
  // from the last trial.
  m_midtone = saved;
}

void CHistogramAnalyzer::AnalyseLevels(int32_t mode) {
  // Nothing counted (an analysis area off the page): keep the present levels.
  if (!HasStatistics()) return;
  int32_t w[3], k[3];
  for (int32_t c = 0; c < 3; ++c) {
    // Each channel's white is taken at its top 0.5 % of counts and its black at its bottom 0.1 %.
    w[c] = Histogram(c)->HighLevel(0.5, 65536);
    k[c] = Histogram(c)->LowLevel(0.1, 65536);
  }
  if (m_fixed) {
    const int32_t top = std::max({w[0], w[1], w[2]});
    // With the default floor of 0.8, a highest white below 52428 is raised to 52428.
    m_whiteLevel = top / 65536.0 > m_fixedWhiteFloor ? top : static_cast<int32_t>(65536 * m_fixedWhiteFloor);
    m_blackLevel = static_cast<int32_t>(65536 * m_fixedBlackFraction);
    for (int32_t i = 0; i < 3; ++i) CastToGains(i, CastVector{});
  } else {
    m_whiteLevel = std::max({w[0], w[1], w[2]});
    int32_t limit = 500;
    int32_t wb[3];
    // Each white becomes its bin in 4096. A zero bin takes the smaller of the other two; if a zero
    // still remains, wb[0] becomes 3264.
    for (int32_t c = 0; c < 3; ++c) wb[c] = 4096 * w[c] / 65536;
    if (wb[0] == 0) wb[0] = std::min(wb[1], wb[2]);
    if (wb[1] == 0) wb[1] = std::min(wb[0], wb[2]);
    if (wb[2] == 0) wb[2] = std::min(wb[0], wb[1]);
    if (wb[0] == 0 || wb[1] == 0 || wb[2] == 0) wb[0] = 3264;
    // Each channel clipped in the top bin widens the window below m by 12 bins.
    for (const int32_t b : wb)
      if (b == 4095) limit += 12;
    // A weighted bin in which blue counts half: {4000, 3900, 3800} gives (3800 + 7800 + 8000) / 5
    // = 3920.
    const int32_t m = (wb[2] + 2 * wb[1] + 2 * wb[0]) / 5;
    bool adjusted = false;
    // Only runs when m lies above bin 2047, that is, above half scale.
    if (16 * m > 32767) {
      // Percentages in 64 bits: counts times 100 overflow 32 bits on a large page.
      const uint64_t total = m_pGreen->Total();
      const uint64_t s1 = m_pGreen->SumOfBins(m - limit, m - 1) * 100 / total;
      const uint64_t s2 = m_pGreen->SumOfBins(3100, 3599) * 100 / total;
      const int32_t c = std::min(m_whiteLevel, 16 * m);
      const uint64_t strong = m_gray ? 55 : 35;
      const int32_t step = m_gray ? 1280 : 3840;
      adjusted = true;
      // For example, s1 = 40 on a non-gray page is above 35, so the white level becomes c - 7680.
      if (s1 > strong)
        m_whiteLevel = c - 7680;
      else if (s1 > 18)
        m_whiteLevel = c - step;
      else if (s2 > 18 && m > 3600)
        m_whiteLevel -= step;
      else
        adjusted = false;
    }
    // When no rule lowered it, the white level stays at least 45874, which is 70 % of 65535.
    if (!adjusted && m_whiteLevel < 45874.5) m_whiteLevel = 45874;
    // The black level is the lowest channel black, but no more than 1507.
    m_blackLevel = std::min({k[0], k[1], k[2], 1507});
    for (int32_t i = 0; i < 3; ++i) CastToGains(i, CastVector{});
  }
  m_outputLow = 0;
  m_outputHigh = 65535;
  SetHighlight(MapLinear(m_whiteLevel, 16384, 65535, 100, 0));
  // With divisor 30, a black level of 1092 on the range 0..2184 gives shadow -50.
  SetShadow(MapLinear(m_blackLevel, 0, 65536 / m_blackDivisor, 0, -100));
  if (mode == 0 || mode == 2) {
    double x = 0.0, y = 0.0;
    SearchCast(x, y, 0.1);
    // Modes 0 and 2 keep a third of the cast found.
    CastToGains(1, CastVector{x / 3, y / 3});
    m_casts[1] = GainsToCast(1);
  }
  // The casts are read back from the points, so the next RebuildGains rebuilds these same points.
  for (int32_t i = 0; i < 3; ++i) m_casts[i] = GainsToCast(i);
  m_midtone = 0;
  m_dirty = true;
  BuildCurves();
}

void CHistogramAnalyzer::BalancePointsAndMidtoneCast() {
  int32_t k[3];
  for (int32_t c = 0; c < 3; ++c) {
    const CHistogram* h = Histogram(c);
    m_white[c] = h ? h->HighLevel(2, 65536) : 65535;
    m_black[c] = k[c] = h ? h->LowLevel(0.1, 65536) : 0;
  }
  m_casts[0] = GainsToCast(0);
  CastToGains(1, CastVector{});
  m_casts[2] = GainsToCast(2);
  // A quarter of the curve at least.
  m_whiteLevel = std::max({m_white[0], m_white[1], m_white[2], 16384});
  // Blacks {800, 1200, 600} halve to {400, 600, 300}, giving a black level of 600.
  for (int32_t& b : k) b /= 2;
  m_blackLevel = std::max({k[0], k[1], k[2]});
  UpdateHighlight();
  UpdateShadow();
  m_midtone = 0;
  double x = 0.0, y = 0.0;
  SearchCast(x, y, 0.1);
  // Unlike AnalyseLevels, the full cast is kept.
  CastToGains(1, CastVector{x, y});
  m_casts[1] = GainsToCast(1);
}

void CHistogramAnalyzer::FinishColorBalance(double m) {
  SetMidtone(static_cast<int32_t>(std::trunc(m)));
  for (int32_t i = 0; i < 3; ++i) m_casts[i] = GainsToCast(i);
  m_dirty = true;
  BuildCurves();
}

void CHistogramAnalyzer::AnalyseColorBalance() {
  SetCastWeights(0.5, 0.5, 0.1);
  m_highlight = m_midtone = m_shadow = 0;
  for (CastVector& cast : m_casts) cast = CastVector{};
  m_dirty = true;
  // Builds neutral curves from zeroed settings and casts before the points are taken.
  BuildCurves();
  BalancePointsAndMidtoneCast();
  double m = m_midtone;
  SearchMidtone(m, 20, false);
  FinishColorBalance(m);
}

void CHistogramAnalyzer::Analyse(int32_t mode) {
  // A page without counted pixels (an analysis area off the page, a page of no lines) keeps the
  // levels and casts it has.
  if (!HasStatistics()) return;
  m_mode = mode;
  CastVector casts[3] = {m_casts[0], m_casts[1], m_casts[2]};
  const int16_t levels[3] = {m_highlight, m_shadow, m_midtone};
  if (m_alternative)
    AnalyseColorBalance();
  else
    AnalyseLevels(mode);
  // CommitResults runs while the analysed values are in place. Afterwards, mode 1 restores the
  // earlier casts and mode 2 the earlier levels, and then the curves are rebuilt.
  CommitResults();
  if (mode == 1) std::copy_n(casts, 3, m_casts);
  if (mode == 2) {
    m_highlight = levels[0];
    m_shadow = levels[1];
    m_midtone = levels[2];
  }
  m_dirty = true;
  BuildCurves();
}
