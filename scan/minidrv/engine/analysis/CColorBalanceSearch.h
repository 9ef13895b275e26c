// The analyser of negative film: channel curves that are film characteristic curves placed by
// density shifts, an exposure search over a gamma value and a compass search for the three channel
// density offsets that balance the page's colour, pulled toward its brightest samples.
#pragma once

#include <cstdint>
#include <memory>

#include "CAnalysisBase.h"
#include "CSampleList.h"
#include "CToneMap.h"

class CColorBalanceSearch : public CAnalysisBase {
 public:
  static constexpr int32_t kFilmUndecided = 1;
  static constexpr int32_t kFilmPerChannel = 2;
  static constexpr int32_t kFilmSingleCurve = 3;

  // step: the density step between the rows of the film tables; 0 takes the built-in steps.
  explicit CColorBalanceSearch(double step);
  ~CColorBalanceSearch() override;

  void ResetStatistics() override;
  void Analyse(int32_t mode) override;
  void BuildCurves() override;
  // Exposure alone, with the casts left at (0, 0).
  virtual void AnalyseExposureOnly();
  // Decides between one curve per channel (true) and a single film curve.
  virtual bool Classify();
  virtual void AnalysePerChannel();
  virtual void AnalyseSingleCurve();

  void SetFilmClass(int32_t filmClass);
  int32_t FilmClass() const { return m_filmClass; }
  bool SingleCurve() const { return m_singleCurve; }
  double GetDensityShift() const { return m_densityShift; }
  void SetDensityShift(double v);
  double GetChannelShift(int32_t channel) const;
  void SetChannelShift(int32_t channel, double v);
  // The channel curve (red 0, green 1, blue 2); null when it could not be made.
  CGammaToneMap* GetCurve(int32_t channel) const;

  // midtone := trunc((g - 0.35) x 100), stored as it is; true when it lies in -100..100.
  bool SetMidtoneFromGamma(double g);
  static double MidtoneToGamma(int32_t m) { return m / 100.0 + 0.35; }
  // The midtone of g, and the highlight and shadow that go with it.
  void SetGammaAndLevels(double g);
  static double Luma(double r, double g, double b) { return 0.3 * r + 0.59 * g + 0.11 * b; }
  // Moves the three density offsets to the balance of the page; answers the remaining error.
  double SearchBalance(double& oR, double& oG, double& oB, double step);
  // Spread of the three channel mean densities with the cast the offsets give.
  double BalanceError(double oR, double oG, double oB);
  // With gamma g: the share above 90 % (e1), the mean share at or below 0.6 % (e2), channel means.
  void EvaluateChannels(double g, double& e1, double& e2, double& meanR, double& meanG, double& meanB);
  // The same on the red channel alone, with 85 % for e1.
  void EvaluateRed(double g, double& e1, double& e2, double& mean);

  // Counts a pixel of the page into the histograms and the sample lists (ring pixels go only to
  // the bright list).
  void AddSample(uint16_t r, uint16_t g, uint16_t b, bool full);
  const CBrightSampleList& BrightSamples() const { return m_bright; }

 private:
  CBrightSampleList m_bright{10};
  CDarkSampleList m_dark{10, 65535};
  std::unique_ptr<CGammaToneMap> m_pCurves[3];
  std::unique_ptr<CGammaToneMap> m_pFilmCurve;
  std::unique_ptr<CHistogram> m_pWork[3];
  double m_densityShift = 0.0;
  double m_channelShift[3] = {0.0, 0.0, 0.0};
  CastVector m_midtoneOffset{0.1, -0.15};
  int32_t m_filmClass = kFilmUndecided;
  bool m_singleCurve = false;
  double m_brightDensity[3] = {0.0, 0.0, 0.0};
};
