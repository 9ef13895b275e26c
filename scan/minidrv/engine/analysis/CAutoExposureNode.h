// Automatic exposure of positive transparencies: the midtone applied in optical density through a
// film curve relative to the analyser's white points, then the analyser's channel curves; counts
// the centre of each page while an analysis is pending. Lines other than 16-bit RGB pass untouched.
#pragma once

#include <memory>

#include "CAutoAnalysisNode.h"
#include "CExposureAnalysisBase.h"
#include "CFilmNodes.h"

class CAutoExposureNode : public CAutoAnalysisNode {
 public:
  explicit CAutoExposureNode(AttributeBus* bus);
  ~CAutoExposureNode() override;

  void OnAttributeChanged(int32_t id) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus PreOpen() override;
  // 2 when the film curve or the density tables are missing.
  PipelineStatus OnOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;
  PipelineStatus OnClose() override;

  virtual bool IsGrayPage() const { return m_grayPage; }
  virtual void SetGrayPage(bool gray) { m_grayPage = gray; }

  CExposureAnalysisBase* TransparencyAnalyser() const { return m_pAnalyser.get(); }
  // The film curve of the last open (null before the first).
  const CToneMap* FilmCurve() const { return m_pFilmCurve.get(); }

 protected:
  CHistogramAnalyzer* Analyser() const override { return m_pAnalyser.get(); }

 private:
  // The film curve for the analyser's midtone level.
  PipelineStatus BuildFilmCurve();

  std::unique_ptr<CExposureAnalysisBase> m_pAnalyser;
  std::unique_ptr<CDensityBalance> m_pBalance;
  std::unique_ptr<CToneMap> m_pFilmCurve;
};
