// The automatic-exposure node of positive transparencies.
#include "CAutoExposureNode.h"

#include <algorithm>
#include <new>

#include "AttributeIds.h"

namespace {

// Pins a white point into sample range: 70000 becomes 65535 and -5 becomes 0.
uint16_t SampleOf(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

}  // namespace

// Both helpers use nothrow; a null analyser makes PreOpen report out of memory. The ids are
// attached last, after both helpers are set up.
CAutoExposureNode::CAutoExposureNode(AttributeBus* bus)
    : CAutoAnalysisNode(bus),
      m_pAnalyser(new (std::nothrow) CExposureAnalysisBase(bus)),
      m_pBalance(new (std::nothrow) CDensityBalance) {
  if (m_pAnalyser) {
    m_pAnalyser->SetMode(false, false);
    m_pAnalyser->SetFixedBlackFraction(0.0015);
  }
  if (m_pBalance) m_pBalance->Prepare();
  AttachAnalysisIds({DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE, DV_ATTR_HUE_X, DV_ATTR_HUE_Y});
}

CAutoExposureNode::~CAutoExposureNode() = default;

void CAutoExposureNode::OnAttributeChanged(int32_t id) {
  switch (id) {
    case DV_ATTR_ANALYSIS_RECT: TakeRectangle(); break;
    case DV_EVT_ANALYZE_EXPOSURE: m_exposurePending = GetAttributeLong(this, DV_EVT_ANALYZE_EXPOSURE) != 0; break;
    case DV_EVT_ANALYZE_COLOR: m_colourPending = GetAttributeLong(this, DV_EVT_ANALYZE_COLOR) != 0; break;
    // A pending alternative request forces the level reset, and only this event clears the
    // request.
    case DV_EVT_RESET_EXPOSURE:
      if (m_pAnalyser) m_pAnalyser->RestoreLevels(m_alternativeSet);
      Notify({DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_MIDTONE, DV_ATTR_AUTO_SHADOW});
      m_alternativeSet = false;
      break;
    case DV_EVT_RESET_COLOR:
      if (m_pAnalyser) m_pAnalyser->RestoreCasts(m_alternativeSet);
      Notify({DV_ATTR_HUE_X, DV_ATTR_HUE_Y});
      break;
    case DV_ATTR_INVERT:
      TakeInverted();
      Notify({DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_MIDTONE, DV_ATTR_AUTO_SHADOW});
      break;
    default: break;
  }
}

// The balance is applied on top of the base result, only when that result is non-zero, a film
// curve exists and the density tables are built.
PipelineStatus CAutoExposureNode::TransformColor(ColorRecord* record) {
  const PipelineStatus result = CPixelTransformNode::TransformColor(record);
  if (result != 0 && record && m_pBalance && m_pFilmCurve && CDensityTables::Built()) {
    uint16_t* c = record->second;
    m_pBalance->Apply(*m_pFilmCurve, c[0], c[1], c[2]);
  }
  return result;
}

PipelineStatus CAutoExposureNode::PreOpen() {
  active = true;
  bypass = false;
  m_linesSeen = 0;
  m_lineIndex = 0;
  if (!m_pAnalyser) return kStatusOutOfMemory;
  m_pAnalyser->ResetStatistics();
  m_pAnalyser->SetGray(m_grayPage);
  return FetchCurves(nullptr);
}

// Only format code 9 is processed; any other input is bypassed. The statistics rectangle is set
// first, even for a bypassed page. The 65536-entry film curve is made once and reset to identity
// on each open.
PipelineStatus CAutoExposureNode::OnOpen() {
  active = inputFormat.formatCode == 9;
  bypass = !active;
  UsePageRectangle();
  if (bypass) return kStatusOk;
  if (!m_pFilmCurve) {
    std::unique_ptr<CToneMap> curve(new (std::nothrow) CToneMap(65536, 1));
    if (!curve || curve->Count() != 65536) return kStatusOutOfMemory;
    m_pFilmCurve = std::move(curve);
  }
  m_pFilmCurve->SetIdentity();
  return BuildFilmCurve();
}

// A negative midtone scales the identity curve: m = -100 gives b = 0.5 and a factor of 2. A
// positive midtone compresses it: m = 100 gives k = 32768, so entry i becomes i / 2. m = 0 gives k
// = 65536, the identity.
PipelineStatus CAutoExposureNode::BuildFilmCurve() {
  const int32_t m = m_pAnalyser ? m_pAnalyser->GetMidtone() : 0;
  // The balance maps through the shared density tables: without them nothing can be applied.
  CDensityTables tables;
  if (!m_pBalance || !tables.Build()) return kStatusOutOfMemory;
  if (m < 0) {
    const double b = m * 0.5 / 100 + 1;
    m_pFilmCurve->Scale(1 / b);
    return kStatusOk;
  }
  const double b = m / 100.0;
  const auto k = static_cast<int64_t>(65536 / (b + 1) + 0.5);
  // i × k is computed in 64 bits, so 65535 × 65536 does not overflow.
  for (int32_t i = 0; i < 65536; ++i) m_pFilmCurve->SetEntry(i, static_cast<uint16_t>((i * k) >> 16));
  // Never brighter than six times the transmittance.
  for (int32_t v = 65535; v >= 0; --v) {
    const uint16_t t = tables.ToDensity(static_cast<int32_t>(tables.FromDensity(v) / 65535.0 * 6 * 65535 + 0.5));
    if (m_pFilmCurve->GetEntry(v) < t) m_pFilmCurve->SetEntry(v, t);
  }
  return kStatusOk;
}

PipelineStatus CAutoExposureNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (bypass) return kStatusOk;
  // The balance runs only while no exposure analysis is pending and the analyser is not in
  // alternative mode. With only colour pending, the counting below sees balanced samples.
  if (m_pAnalyser && !m_pAnalyser->IsAlternative() && !m_exposurePending && m_pBalance && m_pFilmCurve && band &&
      band->data && count > 0) {
    int32_t r, g, b;
    m_pAnalyser->GetWhitePoints(r, g, b);
    // White points above full scale (a highlight cast at white level 65535) are held to it.
    m_pBalance->SetReference(SampleOf(r), SampleOf(g), SampleOf(b));
    auto* s = reinterpret_cast<uint16_t*>(band->data);
    const int64_t triples = BandBytes(count, *band, inputFormat) / 6;
    for (int64_t i = 0; i < triples; ++i, s += 3) m_pBalance->Apply(*m_pFilmCurve, s[0], s[1], s[2]);
  }
  if (m_exposurePending || m_colourPending) CountBand(count, band);
  // The base status is ignored; the node always reports success. Only positive counts add to
  // m_linesSeen.
  CPixelTransformNode::ProcessLines(count, band);
  if (count > 0) m_linesSeen += count;
  return kStatusOk;
}

PipelineStatus CAutoExposureNode::OnClose() {
  // needLines is false, so a page whose line count is zero can still be analysed once its zero
  // lines have passed.
  CloseAnalysis(false, {DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW, DV_ATTR_AUTO_MIDTONE});
  return kStatusOk;
}
