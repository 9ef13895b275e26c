// The output sink of a page: builds the bitmap header and announces each band to the engine.
#include "COutputSinkNode.h"

#include "AttributeIds.h"

COutputSinkNode::COutputSinkNode(AttributeBus* bus) : CImageSinkNode(bus) {
  RegisterAttribute(this, DV_EVT_OUTPUT_HEADER);
  RegisterAttribute(this, DV_EVT_OUTPUT_BAND);
  RegisterAttribute(this, DV_ATTR_OUTPUT_READY);
  RegisterAttribute(this, DV_ATTR_OUTPUT_BAND_RECT);
}

COutputSinkNode::~COutputSinkNode() {
  UnregisterAttribute(this, DV_EVT_OUTPUT_HEADER);
  UnregisterAttribute(this, DV_EVT_OUTPUT_BAND);
  UnregisterAttribute(this, DV_ATTR_OUTPUT_READY);
  UnregisterAttribute(this, DV_ATTR_OUTPUT_BAND_RECT);
}

// Pointers to the node's own members travel as int64_t values and stay valid while the node lives.
// The band pointer is the one last announced, null before the first band. Unknown ids answer 0.
int64_t COutputSinkNode::GetAttribute(int32_t id) {
  switch (id) {
    case DV_EVT_OUTPUT_HEADER: return reinterpret_cast<int64_t>(&m_header);
    case DV_EVT_OUTPUT_BAND: return reinterpret_cast<int64_t>(m_pCurrentBand);
    case DV_ATTR_OUTPUT_BAND_RECT: return reinterpret_cast<int64_t>(&m_bandRect);
    case DV_ATTR_OUTPUT_READY: return m_ready ? 1 : 0;
    default: return 0;
  }
}

PipelineStatus COutputSinkNode::OnOpen() {
  // Each page's band rectangles start again at row 0.
  linesDone = 0;
  m_ready = m_header.SetFromFormat(outputFormat);
  // The header is announced even when SetFromFormat fails, and receivers then read
  // DV_ATTR_OUTPUT_READY as 0.
  NotifyAttribute(this, DV_EVT_OUTPUT_HEADER);
  return m_ready ? kStatusOk : kStatusOutOfMemory;
}

PipelineStatus COutputSinkNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (count < 0 || !band) return kStatusBadArgument;
  // A read that delivered no line has no band to announce.
  if (count == 0) return kStatusOk;
  // The rectangle and band must be in place before the notification, since the receiver reads them
  // through GetAttribute during it. After 100 lines, a band of 20 gives rows 100 to 120 across the
  // header's width.
  m_bandRect = ScanRect{linesDone, 0, linesDone + count, m_header.InfoHeader()->biWidth};
  m_pCurrentBand = band;
  NotifyAttribute(this, DV_EVT_OUTPUT_BAND);
  linesDone += count;
  return kStatusOk;
}
