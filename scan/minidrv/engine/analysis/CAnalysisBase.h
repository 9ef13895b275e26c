// Base of the page analysers: three channel histograms, the highlight, shadow and midtone levels,
// three colour casts, their committed copies and the reset, restore and commit protocol.
#pragma once

#include <cstdint>
#include <memory>

#include "CHistogram.h"
#include "CastVector.h"

class CAnalysisBase {
 public:
  static constexpr int32_t kHighlightCast = 0;
  static constexpr int32_t kMidtoneCast = 1;
  static constexpr int32_t kShadowCast = 2;

  CAnalysisBase();
  virtual ~CAnalysisBase();
  CAnalysisBase(const CAnalysisBase&) = delete;
  CAnalysisBase& operator=(const CAnalysisBase&) = delete;

  // Empties the statistics of a page.
  virtual void ResetStatistics() = 0;
  // Sets the three casts to (0, 0).
  virtual void ResetCasts();
  // Sets the three levels to 0 and rebuilds the curves.
  virtual void ResetLevels();
  // Brings back the committed levels (casts), or resets them when none were committed or force is
  // set; then rebuilds the curves.
  virtual void RestoreLevels(bool force);
  virtual void RestoreCasts(bool force);
  // mode 0: levels and casts, 1: levels only, 2: casts only.
  virtual void Analyse(int32_t mode) = 0;
  virtual void BuildCurves() = 0;
  virtual void Idle() {}
  // Copies the levels (unless mode 2) and the casts (unless mode 1) to their committed copies.
  virtual void CommitResults();

  // Levels are kept in -100..100.
  void SetHighlight(int32_t v);
  int16_t GetHighlight() const { return m_highlight; }
  void SetShadow(int32_t v);
  int16_t GetShadow() const { return m_shadow; }
  void SetMidtone(int32_t v);
  int16_t GetMidtone() const { return m_midtone; }
  // index 0 highlight, 2 shadow, any other the midtone cast.
  CastVector GetCast(int32_t index) const;
  // Stores v (shortened to length 1 when longer; the caller's vector is shortened too).
  void SetCast(int32_t index, CastVector& v);
  void SetGray(bool gray);
  bool IsGray() const { return m_gray; }
  void SetAlternative(bool alternative);
  bool IsAlternative() const { return m_alternative; }
  bool IsDirty() const { return m_dirty; }
  bool LevelsCommitted() const { return m_levelsCommitted; }
  bool CastsCommitted() const { return m_castsCommitted; }
  int32_t AnalysisMode() const { return m_mode; }

  // The channel histograms (red 0, green 1, blue 2; null when allocation failed or index is out of range).
  CHistogram* Histogram(int32_t channel) const;
  // True when the histograms exist and the green one holds counts.
  bool HasStatistics() const;

  // Optical density -log10(max(v, 1) / 65535).
  static double Density(int32_t v);

 protected:
  CastVector& CastAt(int32_t index) { return m_casts[CastSlot(index)]; }
  static int32_t CastSlot(int32_t index) { return index == kHighlightCast ? 0 : index == kShadowCast ? 2 : 1; }

  std::unique_ptr<CHistogram> m_pRed;
  std::unique_ptr<CHistogram> m_pGreen;
  std::unique_ptr<CHistogram> m_pBlue;
  int16_t m_highlight = 0;
  int16_t m_shadow = 0;
  int16_t m_midtone = 0;
  CastVector m_casts[3];
  bool m_dirty = true;
  bool m_gray = false;
  bool m_alternative = false;
  bool m_levelsCommitted = false;
  bool m_castsCommitted = false;
  int16_t m_committedHighlight = 0;
  int16_t m_committedShadow = 0;
  int16_t m_committedMidtone = 0;
  CastVector m_committedCasts[3];
  int32_t m_mode = 0;
};
