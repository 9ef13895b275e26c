// The automatic-levels node of reflective scans.
#include "CAutoLevelsNode.h"

#include <new>

#include "AttributeIds.h"

// The analyser is made without throwing, so it may be null; every use below checks it, and PreOpen
// turns its absence into kStatusOutOfMemory.
CAutoLevelsNode::CAutoLevelsNode(AttributeBus* bus)
    : CAutoAnalysisNode(bus), m_pAnalyser(new (std::nothrow) CExposureAnalyzer(bus)) {
  if (m_pAnalyser) m_pAnalyser->SetMode(false, false);
  AttachAnalysisIds({DV_ATTR_HIGHLIGHT, DV_ATTR_SHADOW, DV_ATTR_MIDTONE, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW,
                     DV_ATTR_AUTO_MIDTONE, DV_ATTR_HUE_X, DV_ATTR_HUE_Y});
  SubscribeAndFire(this, DV_ATTR_AUTO_LEVELS);
}

CAutoLevelsNode::~CAutoLevelsNode() = default;

void CAutoLevelsNode::OnAttributeChanged(int32_t id) {
  switch (id) {
    case DV_ATTR_ANALYSIS_RECT: TakeRectangle(); break;
    case DV_EVT_ANALYZE_EXPOSURE:
      // A request that is already pending is kept, so a later zero on the event does not cancel it
      // before the analysis closes.
      if (!m_exposurePending) m_exposurePending = GetAttributeLong(this, DV_EVT_ANALYZE_EXPOSURE) != 0;
      break;
    case DV_EVT_ANALYZE_COLOR:
      if (!m_colourPending) m_colourPending = GetAttributeLong(this, DV_EVT_ANALYZE_COLOR) != 0;
      break;
    case DV_ATTR_AUTO_LEVELS:
      // A change of auto levels starts analyses only when an input stage exists. Exposure is
      // always requested; colour only while auto levels or auto colour is on.
      if (GetAttributeLong(this, DV_ATTR_HAS_INPUT_STAGE) != 0) {
        m_exposurePending = true;
        m_colourPending =
            GetAttributeLong(this, DV_ATTR_AUTO_LEVELS) != 0 || GetAttributeLong(this, DV_ATTR_AUTO_COLOR) != 0;
      }
      break;
    case DV_EVT_RESET_EXPOSURE:
      // The alternative flag chooses which levels are restored and is cleared afterwards, so it
      // affects this one reset only.
      if (m_pAnalyser) m_pAnalyser->RestoreLevels(m_alternativeSet);
      Notify({DV_ATTR_HIGHLIGHT, DV_ATTR_MIDTONE, DV_ATTR_SHADOW, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_MIDTONE,
              DV_ATTR_AUTO_SHADOW});
      m_alternativeSet = false;
      break;
    case DV_EVT_RESET_COLOR:
      if (m_pAnalyser) m_pAnalyser->ResetCasts();
      Notify({DV_ATTR_HUE_X, DV_ATTR_HUE_Y});
      break;
    case DV_ATTR_INVERT:
      TakeInverted();
      Notify({DV_ATTR_HIGHLIGHT, DV_ATTR_MIDTONE, DV_ATTR_SHADOW, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_MIDTONE,
              DV_ATTR_AUTO_SHADOW});
      break;
    default: break;
  }
}

PipelineStatus CAutoLevelsNode::PreOpen() {
  active = true;
  // Both line counters start from zero on each open, so one page's count never carries over from
  // the last.
  m_linesSeen = 0;
  m_lineIndex = 0;
  if (!m_pAnalyser) return kStatusOutOfMemory;
  m_pAnalyser->ResetStatistics();
  m_pAnalyser->SetMode(false, false);
  return FetchCurves(m_pAnalyser->GetGrayCurve());
}

PipelineStatus CAutoLevelsNode::OnOpen() {
  UsePageRectangle();
  // A single-channel input marks the page gray, and the analyser is told so before any line is
  // counted.
  m_grayPage = inputFormat.channels == 1;
  if (m_pAnalyser) m_pAnalyser->SetGray(m_grayPage);
  return kStatusOk;
}

PipelineStatus CAutoLevelsNode::ProcessLines(int32_t& count, CLineBand* band) {
  // Counting runs only while an analysis is pending, and before the base transform handles the
  // band.
  if (m_exposurePending || m_colourPending) CountBand(count, band);
  CPixelTransformNode::ProcessLines(count, band);
  // A zero or negative count adds nothing to the lines seen.
  if (count > 0) m_linesSeen += count;
  return kStatusOk;
}

PipelineStatus CAutoLevelsNode::OnClose() {
  CloseAnalysis(true, {DV_ATTR_HIGHLIGHT, DV_ATTR_SHADOW, DV_ATTR_MIDTONE, DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW,
                       DV_ATTR_AUTO_MIDTONE});
  return kStatusOk;
}
