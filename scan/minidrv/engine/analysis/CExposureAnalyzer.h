// The analyser of reflective scans: the histogram analyser with the user's brightness and
// contrast, a gray curve built from the levels alone, and the feeder and preset defaults.
#pragma once

#include <memory>

#include "CHistogramAnalyzer.h"

// Maps v linearly from [x0, x1] onto [y0, y1], clamped to y0 / y1 outside the interval; y1 when
// x0 = x1.
double MapLinearReal(double v, double x0, double x1, double y0, double y1);

class CExposureAnalyzer : public CHistogramAnalyzer {
 public:
  // Owns the brightness, contrast and exposure-preset ids and follows the feeder, default white
  // level and feeder black level ids of the bus.
  explicit CExposureAnalyzer(AttributeBus* bus);
  ~CExposureAnalyzer() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;

  // Highlight from the default white level, midtone 0, shadow from the feeder black level when the
  // feeder is in use; then the curves.
  void ResetLevels() override;
  // The channel curves of the base, then the gray curve (levels, output range, midtone).
  void BuildCurves() override;

  // The gray curve; null when it could not be allocated.
  virtual CToneMap* GetGrayCurve() const;
  // Brightness and contrast, each clamped to -127..128, live as the white and black ends and the
  // highlight and shadow levels; the getters derive them back from the levels.
  virtual void SetBrightness(int32_t b);
  virtual void SetContrast(int32_t c);
  virtual int32_t GetBrightness();
  virtual int32_t GetContrast();

  int32_t DefaultWhite() const { return m_defaultWhite; }
  int32_t FeederBlack() const { return m_feederBlack; }
  bool Feeder() const { return m_feeder; }

 private:
  void ApplyPreset(int64_t preset);

  bool m_feeder = false;
  int32_t m_defaultWhite = 52428;
  int32_t m_feederBlack = 0;
  std::unique_ptr<CToneMap> m_pGrayCurve;
};
