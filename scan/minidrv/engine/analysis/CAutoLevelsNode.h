// Automatic levels of reflective scans: applies the exposure analyser's channel curves (the gray
// curve on gray pages), counts the centre of each page while an analysis is pending and publishes
// the new levels and midtone cast once a whole page has passed.
#pragma once

#include <memory>

#include "CAutoAnalysisNode.h"
#include "CExposureAnalyzer.h"

class CAutoLevelsNode : public CAutoAnalysisNode {
 public:
  explicit CAutoLevelsNode(AttributeBus* bus);
  ~CAutoLevelsNode() override;

  void OnAttributeChanged(int32_t id) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;
  PipelineStatus OnClose() override;

  CExposureAnalyzer* ExposureAnalyser() const { return m_pAnalyser.get(); }

 protected:
  CHistogramAnalyzer* Analyser() const override { return m_pAnalyser.get(); }

 private:
  std::unique_ptr<CExposureAnalyzer> m_pAnalyser;
};
