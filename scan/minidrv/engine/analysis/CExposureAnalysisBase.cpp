// Curves, colour balance and searches of the transparency analyser.
#include "CExposureAnalysisBase.h"

// Weight 0 starts at 0.22 here, against 0.45 in the reflective analyser.
CExposureAnalysisBase::CExposureAnalysisBase(AttributeBus* bus) : CHistogramAnalyzer(bus) { m_weights[0] = 0.22; }

CExposureAnalysisBase::~CExposureAnalysisBase() = default;

void CExposureAnalysisBase::BuildCurves() {
  // The alternative analysis runs the full base build first; the build below still depends on
  // m_dirty.
  if (m_alternative) CHistogramAnalyzer::BuildCurves();
  if (!m_dirty) return;
  RebuildGains();
  HighlightToWhite();
  ShadowToBlack();
  for (auto& curve : m_pCurves)
    if (curve) curve->SetIdentity();
  if (m_pTemp) {
    // A gain of 32768 means 1.0. Only when some channel differs is each curve bent by its gain
    // over 32768, so 49152 gives 1.5, with slope limited to 4.
    if (m_gains[0] != 32768 || m_gains[1] != 32768 || m_gains[2] != 32768)
      for (int32_t c = 0; c < 3; ++c) {
        if (!m_pCurves[c]) continue;
        m_pTemp->SetGammaSlopeLimited(m_gains[c] / 32768.0, 4);
        m_pCurves[c]->Compose(*m_pTemp);
      }
    if (m_blackLevel != 0) {
      m_pTemp->SetLevels(m_blackLevel, 65535);
      for (auto& curve : m_pCurves)
        if (curve) curve->Compose(*m_pTemp);
    }
    if (m_outputLow != 0) {
      m_pTemp->SetSegment(0, m_outputLow, 65535, 65535);
      for (auto& curve : m_pCurves)
        if (curve) curve->Compose(*m_pTemp);
    }
  }
  m_dirty = false;
}

double CExposureAnalysisBase::SearchCast(double& x, double& y, double step) { return CompassSearch(x, y, step, 0); }

void CExposureAnalysisBase::SearchMidtoneBounded(double& m, int32_t step, int32_t upper, bool apply) {
  const int16_t saved = m_midtone;
  double best = MidtoneError(m, apply);
  // The upward walk stops at the first worse step, which it undoes, or at hi (80 for step 20 and
  // upper 100). The downward walk stops the same way, or at −100 + 2 step.
  const int32_t hi = upper >= 100 ? 100 - step : upper;
  double f;
  do {
    m += step;
    f = MidtoneError(m, apply);
    if (f > best)
      m -= step;
    else
      best = f;
  } while (f <= best && m < hi);
  do {
    m -= step;
    f = MidtoneError(m, apply);
    if (f > best)
      m += step;
    else
      best = f;
  } while (f <= best && m > -100 + 2 * step);
  m_midtone = saved;
}

void CExposureAnalysisBase::AnalyseColorBalance() {
  SetCastWeights(1.3, 0.5, 0.1);
  // Levels and casts start neutral so the balance search begins from identity gains.
  m_highlight = m_midtone = m_shadow = 0;
  for (int32_t i = 0; i < 3; ++i) CastToGains(i, CastVector{});
  m_dirty = true;
  BuildCurves();
  BalancePointsAndMidtoneCast();
  double m = m_midtone;
  SearchMidtoneBounded(m, 20, 100, false);
  FinishColorBalance(m);
}
