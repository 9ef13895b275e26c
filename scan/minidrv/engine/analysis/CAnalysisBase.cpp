// Levels, casts and their committed copies shared by the page analysers.
#include "CAnalysisBase.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Clamps in 32 bits before narrowing, so any level outside -100..100 is pinned to the nearer end:
// 250 and 40000 both become 100, and neither wraps in the int16_t.
int16_t ClampLevel(int32_t v) { return static_cast<int16_t>(std::clamp(v, -100, 100)); }

// Nothrow allocation, so a failed histogram is null rather than an exception. Histogram() then
// hands out null and HasStatistics() is false. The 4096 bins match the 12-bit values CountBand
// produces by shifting 16-bit samples right by 4.
std::unique_ptr<CHistogram> NewHistogram() { return std::unique_ptr<CHistogram>(new (std::nothrow) CHistogram(4096)); }

}  // namespace

CAnalysisBase::CAnalysisBase() : m_pRed(NewHistogram()), m_pGreen(NewHistogram()), m_pBlue(NewHistogram()) {}

CAnalysisBase::~CAnalysisBase() = default;

// Goes through SetCast, so the dirty flag is raised. The curves are not rebuilt here; RestoreCasts
// rebuilds them after calling this.
void CAnalysisBase::ResetCasts() {
  for (int32_t i = 0; i < 3; ++i) {
    CastVector zero;
    SetCast(i, zero);
  }
}

void CAnalysisBase::ResetLevels() {
  SetHighlight(0);
  SetMidtone(0);
  SetShadow(0);
  BuildCurves();
}

// force discards the committed copy; e.g. RestoreLevels(true) always yields 0, 0, 0 even after a
// commit.
void CAnalysisBase::RestoreLevels(bool force) {
  if (!m_levelsCommitted || force) {
    ResetLevels();
    return;
  }
  SetHighlight(m_committedHighlight);
  SetMidtone(m_committedMidtone);
  SetShadow(m_committedShadow);
  BuildCurves();
}

void CAnalysisBase::RestoreCasts(bool force) {
  if (!m_castsCommitted || force) {
    ResetCasts();
  } else {
    for (int32_t i = 0; i < 3; ++i) {
      CastVector v = m_committedCasts[i];
      SetCast(i, v);
    }
  }
  BuildCurves();
}

// m_mode is read here and not set in this file. Mode 2 (casts only) leaves the committed levels
// untouched, mode 1 (levels only) leaves the committed casts untouched, and mode 0 commits both.
void CAnalysisBase::CommitResults() {
  if (m_mode != 2) {
    m_committedHighlight = m_highlight;
    m_committedShadow = m_shadow;
    m_committedMidtone = m_midtone;
    m_levelsCommitted = true;
  }
  if (m_mode != 1) {
    for (int32_t i = 0; i < 3; ++i) m_committedCasts[i] = m_casts[i];
    m_castsCommitted = true;
  }
}

void CAnalysisBase::SetHighlight(int32_t v) {
  m_highlight = ClampLevel(v);
  m_dirty = true;
}

void CAnalysisBase::SetShadow(int32_t v) {
  m_shadow = ClampLevel(v);
  m_dirty = true;
}

void CAnalysisBase::SetMidtone(int32_t v) {
  m_midtone = ClampLevel(v);
  m_dirty = true;
}

CastVector CAnalysisBase::GetCast(int32_t index) const { return m_casts[CastSlot(index)]; }

// Limit() runs on the caller's object before the copy is stored, so the caller sees the shortened
// vector too.
void CAnalysisBase::SetCast(int32_t index, CastVector& v) {
  v.Limit();
  m_casts[CastSlot(index)] = v;
  m_dirty = true;
}

// Dirty only on a real change; setting the same value twice leaves the flag as it was.
void CAnalysisBase::SetGray(bool gray) {
  if (gray != m_gray) m_dirty = true;
  m_gray = gray;
}

void CAnalysisBase::SetAlternative(bool alternative) {
  if (alternative != m_alternative) m_dirty = true;
  m_alternative = alternative;
}

CHistogram* CAnalysisBase::Histogram(int32_t channel) const {
  switch (channel) {
    case 0: return m_pRed.get();
    case 1: return m_pGreen.get();
    case 2: return m_pBlue.get();
    default: return nullptr;
  }
}

// Only the green histogram's counts are checked; red and blue just have to exist.
bool CAnalysisBase::HasStatistics() const {
  return m_pRed && m_pGreen && m_pBlue && m_pGreen->Bins() > 0 && m_pGreen->Total() > 0;
}

// A zero sample is treated as 1 to keep log10 finite. Full scale 65535 gives density 0, and 6554
// gives about 1.0.
double CAnalysisBase::Density(int32_t v) { return -std::log10(std::max(v, 1) / 65535.0); }
