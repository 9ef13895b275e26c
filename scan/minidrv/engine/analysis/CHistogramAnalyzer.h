// The histogram-driven analyser: white and black points from percentiles, casts turned into
// per-channel points and back, the three channel curves, and the gray-balance and midtone searches.
#pragma once

#include <cstdint>
#include <memory>

#include "CAnalysisBase.h"
#include "CAttributeClient.h"
#include "CToneMap.h"

class CHistogramAnalyzer : public CAnalysisBase, public CAttributeClient {
 public:
  explicit CHistogramAnalyzer(AttributeBus* bus);
  ~CHistogramAnalyzer() override;

  void ResetStatistics() override;
  // Replaces the levels (unless mode 2) and the casts (unless mode 1) from the counted page, commits
  // them and rebuilds the curves. A page without counted pixels changes nothing.
  void Analyse(int32_t mode) override;
  // Rebuilds the three channel curves from the levels, casts and points while dirty.
  void BuildCurves() override;

  virtual void AnalyseLevels(int32_t mode);
  virtual void AnalyseColorBalance();
  // Black divisor 7 with smallDivisor, else 10 in the alternative analysis, else 30.
  virtual void SetMode(bool fixed, bool smallDivisor);
  virtual void GetWhitePoints(int32_t& red, int32_t& green, int32_t& blue) const;
  virtual void GetBlackPoints(int32_t& red, int32_t& green, int32_t& blue) const;
  // Spread of the channel means after the curves built for midtone cast (x, y).
  virtual double GrayBalanceError(double x, double y);
  // Distance of the channel means from 18 % gray after the curves built for midtone level m.
  virtual double MidtoneError(double m, bool apply);
  // Compass search for the midtone cast of the smallest GrayBalanceError; returns that error, the
  // curves and points left as GrayBalanceError builds them for the cast found.
  virtual double SearchCast(double& x, double& y, double step);
  // Whether the search's trial points may work the channel curves out only at the levels of the
  // histogram bins (the only entries the error reads) instead of building whole curves; a subclass
  // whose BuildCurves builds other channel curves answers false.
  virtual bool SampledSearch() const { return true; }
  virtual void SearchMidtone(double& m, int32_t step, bool apply);
  virtual void ApplyMidtone();
  virtual void UpdateHighlight();
  virtual int32_t WhiteToHighlight(int32_t white) const;
  virtual int32_t OutputHighToHighlight(int32_t v) const;
  virtual void HighlightToWhite();
  virtual int32_t BlackToShadow(int32_t black) const;
  virtual void UpdateShadow();
  virtual int32_t OutputLowToShadow(int32_t v) const;
  virtual void ShadowToBlack();
  virtual double MidtoneGammaBase() const { return 1.0; }
  virtual void RebuildGains();

  // Turns cast v into the white points (index 0), midtone gains (1) or black points (2).
  void CastToGains(int32_t index, CastVector v);
  // The cast that the points of index give ((0, 0) for any other index or points summing to 0).
  CastVector GainsToCast(int32_t index) const;
  // The channel curve (0 red, 1 green, 2 blue); null when it could not be allocated.
  CToneMap* GetCurve(int32_t channel) const;
  void SetFixedBlackFraction(double f) { m_fixedBlackFraction = f; }

  // State read by the owning nodes and the tests.
  int32_t WhiteLevel() const { return m_whiteLevel; }
  int32_t BlackLevel() const { return m_blackLevel; }
  uint16_t OutputLow() const { return m_outputLow; }
  uint16_t OutputHigh() const { return m_outputHigh; }
  int32_t BlackDivisor() const { return m_blackDivisor; }
  int32_t MidtoneGain(int32_t channel) const { return m_gains[Channel(channel)]; }
  double CastWeight(int32_t index) const { return m_weights[CastSlot(index)]; }
  void SetCastWeights(double highlight, double midtone, double shadow);

 protected:
  static int32_t Channel(int32_t c) { return c < 0 ? 0 : c > 2 ? 2 : c; }
  // The curve steps after the points are known (levels curve, gains, output range, midtone).
  void BuildChannelCurves();
  // Composes the midtone gamma into the curves (and the extra curve when given); `always` skips
  // the test for gamma 1.
  void ComposeMidtone(bool always, CToneMap* extra = nullptr);
  // The colour-balance analysis up to the midtone search: white and black points from the 2 % and
  // 0.1 % percentiles, highlight and shadow casts, white and black levels; then the midtone cast.
  void BalancePointsAndMidtoneCast();
  // Its end: midtone level m, casts from the points, curves.
  void FinishColorBalance(double m);
  // The compass search; passes limits the number of passes (0 for no limit). Its trial points are
  // weighed by TrialError, the point it ends on by GrayBalanceError.
  double CompassSearch(double& x, double& y, double step, int32_t passes);
  // GrayBalanceError's value for cast (x, y), leaving the curves as they were and the dirty flag
  // set: worked out at the bins' levels where SampledSearch allows, else GrayBalanceError itself.
  virtual double TrialError(double x, double y);
  // The channel curves BuildCurves would build, at the level of every histogram bin, into
  // m_pSamples (points and levels are brought up to date as BuildCurves does); false when a curve,
  // the work space or a level cannot be had so.
  bool BuildSampledCurves();
  // Sum of the squared distances of the channel means after the curves from target (the average of
  // the means when target is negative); 0 when a temporary histogram is missing. `sampled` reads
  // the curves from m_pSamples (NaN when a mean cannot be formed exactly so).
  double MeansError(double target, bool sampled = false);

  std::unique_ptr<CToneMap> m_pCurves[3];
  CToneMap* m_pShared[3] = {nullptr, nullptr, nullptr};
  double m_weights[3] = {0.5, 0.5, 0.03};
  int32_t m_white[3] = {65535, 65535, 65535};
  int32_t m_gains[3] = {32768, 32768, 32768};
  int32_t m_black[3] = {0, 0, 0};
  int32_t m_blackDivisor = 30;
  int32_t m_whiteLevel = 65535;
  int32_t m_blackLevel = 0;
  uint16_t m_outputLow = 0;
  uint16_t m_outputHigh = 65535;
  double m_midtoneGammaScale = 1.0;
  double m_fixedWhiteFloor = 0.8;
  double m_fixedBlackFraction = 0.0;
  bool m_fixed = false;
  // Work space of the error functions, made once.
  std::unique_ptr<CHistogram> m_pScratch;
  std::unique_ptr<CToneMap> m_pTemp;
  // The sampled channel curves (4096 levels each), their levels curves alone (kept while the
  // channel's black and white ends stay) and the single-entry curves that fill them: the three
  // gains' and the midtone's.
  std::unique_ptr<uint16_t[]> m_pSamples;
  std::unique_ptr<uint16_t[]> m_pLevelSamples;
  int32_t m_sampledEnds[3][2] = {};
  bool m_levelSamplesKept[3] = {};
  std::unique_ptr<CCurvePoints[]> m_pPoints;
};
