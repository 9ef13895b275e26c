// The analyser of positive transparencies: curves that carry only the colour balance and the
// shadow end (the node applies the midtone in density), unless the alternative analysis asks for
// the full curves and a stronger colour balance.
#pragma once

#include "CHistogramAnalyzer.h"

class CExposureAnalysisBase : public CHistogramAnalyzer {
 public:
  explicit CExposureAnalysisBase(AttributeBus* bus);
  ~CExposureAnalysisBase() override;

  // Full curves in the alternative analysis; otherwise identity curves with the midtone gains, the
  // black level and the lifted black end.
  void BuildCurves() override;
  void AnalyseColorBalance() override;
  // The compass search without a limit on its passes.
  double SearchCast(double& x, double& y, double step) override;
  // Its curves are not the channel curves the sampled trial points work out.
  bool SampledSearch() const override { return false; }
  // Walks the midtone level up to `upper` (100 - step when upper is 100 or more) and down to
  // -100 + 2 step; a step of equal error is kept. The level itself is left as it was.
  virtual void SearchMidtoneBounded(double& m, int32_t step, int32_t upper, bool apply);
};
