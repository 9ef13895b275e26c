// Pending requests, statistics rectangle, counting and closing analysis of the automatic nodes.
#include "CAutoAnalysisNode.h"

#include <algorithm>

#include "AttributeIds.h"

CAutoAnalysisNode::CAutoAnalysisNode(AttributeBus* bus) : CPixelTransformNode(bus) { m_mode = kChannelCurves; }

CAutoAnalysisNode::~CAutoAnalysisNode() = default;

// Returns 0 both for ids GetLevel does not own and when there is no analyser.
int64_t CAutoAnalysisNode::GetAttribute(int32_t id) {
  int64_t value = 0;
  return GetLevel(id, value) ? value : 0;
}

void CAutoAnalysisNode::SetAttribute(int32_t id, int64_t value) { SetLevel(id, value); }

// Reset events and the data type are only listened to. The rectangle, the two analysis requests
// and the invert switch are also delivered at once with their present values.
void CAutoAnalysisNode::AttachAnalysisIds(std::initializer_list<int32_t> owned) {
  for (const int32_t id : owned) RegisterAttribute(this, id);
  Subscribe(this, DV_EVT_RESET_EXPOSURE);
  Subscribe(this, DV_EVT_RESET_COLOR);
  Subscribe(this, DV_ATTR_DATA_TYPE);
  SubscribeAndFire(this, DV_ATTR_ANALYSIS_RECT);
  SubscribeAndFire(this, DV_EVT_ANALYZE_EXPOSURE);
  SubscribeAndFire(this, DV_EVT_ANALYZE_COLOR);
  SubscribeAndFire(this, DV_ATTR_INVERT);
}

bool CAutoAnalysisNode::IsAlternativeAnalysis() const { return Analyser() && Analyser()->IsAlternative(); }

void CAutoAnalysisNode::SetAlternativeAnalysis(bool flag) {
  if (CHistogramAnalyzer* a = Analyser()) a->SetAlternative(flag);
  if (flag) m_alternativeSet = true;
}

// Works in 64 bits so large coordinates cannot overflow. Example: top 0, bottom 1000, left 0,
// right 800 gives dy = 125.5 truncated to 125 and dx = 100. The result is top 125, bottom 875,
// left 100, right 700. Each far side is held at or past its near side.
ScanRect CAutoAnalysisNode::Deflate(const ScanRect& r) {
  const int64_t height = static_cast<int64_t>(r.bottom) - r.top, width = static_cast<int64_t>(r.right) - r.left;
  const auto dy = static_cast<int32_t>(static_cast<double>(height) * 0.25 / 2 + 0.5);
  const auto dx = static_cast<int32_t>(static_cast<double>(width) * 0.25 / 2 + 0.5);
  ScanRect d = r;
  d.top = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(r.top) + dy, INT32_MIN, INT32_MAX));
  d.bottom = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(r.bottom) - dy, d.top));
  d.left = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(r.left) + dx, INT32_MIN, INT32_MAX));
  d.right = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(r.right) - dx, d.left));
  return d;
}

// On an inverted page, highlight and shadow trade places and change sign. An analyser shadow of 30
// reads as highlight -30, and the midtone is negated. The hue ids read the midtone cast unchanged.
bool CAutoAnalysisNode::GetLevel(int32_t id, int64_t& value) const {
  const CHistogramAnalyzer* a = Analyser();
  if (!a) return false;
  switch (id) {
    case DV_ATTR_HIGHLIGHT:
    case DV_ATTR_AUTO_HIGHLIGHT: value = m_inverted ? -a->GetShadow() : a->GetHighlight(); return true;
    case DV_ATTR_SHADOW:
    case DV_ATTR_AUTO_SHADOW: value = m_inverted ? -a->GetHighlight() : a->GetShadow(); return true;
    case DV_ATTR_MIDTONE:
    case DV_ATTR_AUTO_MIDTONE: value = m_inverted ? -a->GetMidtone() : a->GetMidtone(); return true;
    case DV_ATTR_HUE_X: value = RealToFixed(a->GetCast(1).x); return true;
    case DV_ATTR_HUE_Y: value = RealToFixed(a->GetCast(1).y); return true;
    default: return false;
  }
}

// The value is cut to int16_t first; the analyser's setters then clamp it to -100..100. Inverted
// example: setting highlight 40 stores analyser shadow -40.
bool CAutoAnalysisNode::SetLevel(int32_t id, int64_t value) {
  CHistogramAnalyzer* a = Analyser();
  if (!a) return false;
  const int16_t level = static_cast<int16_t>(value);
  switch (id) {
    case DV_ATTR_HIGHLIGHT:
    case DV_ATTR_AUTO_HIGHLIGHT:
      if (m_inverted)
        a->SetShadow(-level);
      else
        a->SetHighlight(level);
      return true;
    case DV_ATTR_SHADOW:
    case DV_ATTR_AUTO_SHADOW:
      if (m_inverted)
        a->SetHighlight(-level);
      else
        a->SetShadow(level);
      return true;
    case DV_ATTR_MIDTONE:
    case DV_ATTR_AUTO_MIDTONE: a->SetMidtone(m_inverted ? -level : level); return true;
    case DV_ATTR_HUE_X:
    case DV_ATTR_HUE_Y: {
      // Only the addressed component is replaced; the other keeps the current midtone cast value.
      CastVector cast = a->GetCast(1);
      (id == DV_ATTR_HUE_X ? cast.x : cast.y) = FixedToReal(static_cast<int32_t>(value));
      a->SetCast(1, cast);
      return true;
    }
    default: return false;
  }
}

// Zero height or zero width counts as no rectangle. m_statsRect is then left as it was until
// UsePageRectangle replaces it.
void CAutoAnalysisNode::TakeRectangle() {
  ScanRect r{0, 0, 0, 0};
  GetAttributeRect(this, DV_ATTR_ANALYSIS_RECT, &r);
  if (static_cast<int64_t>(r.bottom) - r.top <= 0 || static_cast<int64_t>(r.right) - r.left < 1) {
    m_rectGiven = false;
    return;
  }
  m_givenRect = r;
  m_rectGiven = true;
  m_statsRect = Deflate(r);
}

// Needs inputFormat to be known, so it belongs in open, not in the attribute handler.
void CAutoAnalysisNode::UsePageRectangle() {
  if (!m_rectGiven) m_statsRect = Deflate(ScanRect{0, 0, inputFormat.lines, inputFormat.width});
}

void CAutoAnalysisNode::TakeInverted() { m_inverted = GetAttributeLong(this, DV_ATTR_INVERT) != 0; }

// Gray pages feed the same sample into all three histograms. m_lineIndex runs on across bands and
// counts every line, inside the rectangle or not, so it must be reset before each page.
void CAutoAnalysisNode::CountBand(int32_t count, const CLineBand* band) {
  CHistogramAnalyzer* a = Analyser();
  const bool rgb = inputFormat.formatCode == 9, gray = inputFormat.formatCode == 19;
  if (!a || (!rgb && !gray) || !band || !band->data || count <= 0) return;
  CHistogram* h[3] = {a->Histogram(0), a->Histogram(1), a->Histogram(2)};
  if (!h[0] || !h[1] || !h[2]) return;
  const int32_t channels = rgb ? 3 : 1;
  // Only the lines and pixels the band really holds are read.
  const int32_t lines = std::min(count, band->capacity);
  // Caps pixels by what one band line holds: a stride of 6000 bytes with RGB samples gives 6000 /
  // 6 = 1000 pixels, even if the format claims more.
  const int64_t fit = std::min<int64_t>(inputFormat.width, band->stride / (2 * channels));
  const auto pixels = static_cast<int32_t>(std::max<int64_t>(fit, 0));
  const int32_t first = std::max(m_statsRect.left, 0), last = std::min(m_statsRect.right, pixels - 1);
  for (int32_t y = 0; y < lines; ++y, ++m_lineIndex) {
    // Both rectangle edges are inclusive, so the bottom line and the right column are counted.
    if (m_lineIndex < m_statsRect.top || m_lineIndex > m_statsRect.bottom) continue;
    const auto* line = reinterpret_cast<const uint16_t*>(band->data + static_cast<int64_t>(y) * band->stride);
    for (int32_t j = first; j <= last; ++j) {
      const uint16_t* p = line + static_cast<int64_t>(j) * channels;
      h[0]->AddValue(p[0] >> 4);
      h[1]->AddValue(p[rgb ? 1 : 0] >> 4);
      h[2]->AddValue(p[rgb ? 2 : 0] >> 4);
    }
  }
}

// A missing analyser curve, or a map that cannot be made, reports out of memory. The gray map is
// optional and only filled when gray is given.
PipelineStatus CAutoAnalysisNode::FetchCurves(const CToneMap* gray) {
  CHistogramAnalyzer* a = Analyser();
  if (!a) return kStatusOutOfMemory;
  a->BuildCurves();
  std::unique_ptr<CToneMap>* maps[3] = {&m_pRed, &m_pGreen, &m_pBlue};
  for (int32_t c = 0; c < 3; ++c) {
    const CToneMap* curve = a->GetCurve(c);
    if (!curve || !EnsureCurve(*maps[c])) return kStatusOutOfMemory;
    (*maps[c])->Assign(*curve);
  }
  if (gray && EnsureCurve(m_pCommon)) m_pCommon->Assign(*gray);
  return kStatusOk;
}

void CAutoAnalysisNode::Notify(std::initializer_list<int32_t> ids) {
  for (const int32_t id : ids) NotifyAttribute(this, id);
}

// Analyses only when a request is pending and the lines seen equal the page's line count.
// needLines additionally rules out a page of zero lines.
void CAutoAnalysisNode::CloseAnalysis(bool needLines, std::initializer_list<int32_t> exposureIds) {
  CHistogramAnalyzer* a = Analyser();
  const bool pending = m_exposurePending || m_colourPending;
  // A pass that ended early analyses nothing and keeps its requests for the next one.
  if (a && pending && (!needLines || m_linesSeen != 0) && m_linesSeen == inputFormat.lines) {
    // The reset is forced when an alternative analysis was requested but the analyser is no longer
    // in that mode. The casts then start from zero instead of from the committed copy.
    if (m_colourPending) a->RestoreCasts(!a->IsAlternative() && m_alternativeSet);
    // Both pending requests give mode 0, exposure only gives 1, and colour only gives 2.
    a->Analyse(m_exposurePending && m_colourPending ? 0 : m_exposurePending ? 1 : 2);
    if (m_exposurePending) {
      m_exposurePending = false;
      Notify(exposureIds);
    }
    if (m_colourPending) {
      m_colourPending = false;
      Notify({DV_ATTR_HUE_X, DV_ATTR_HUE_Y});
    }
  }
  // Cleared after every pass, analysed or not, so the next pass counts from zero.
  m_linesSeen = 0;
}
