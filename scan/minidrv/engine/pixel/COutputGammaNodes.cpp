// The output curve and the channel histograms.
#include "COutputGammaNodes.h"

#include <algorithm>
#include <new>

#include "AttributeIds.h"

CGamma18Node::CGamma18Node(AttributeBus* bus) : CPixelTransformNode(bus) {
  m_mode = kCommonCurve;
  // The curve starts as sRGB; if it cannot be allocated, toggling the gamma attribute later
  // changes no table.
  if (EnsureCurve(m_pCommon)) m_pCommon->SetSrgbCurve();
  RegisterAttribute(this, DV_ATTR_GAMMA18_CURVE);
  SubscribeAndFire(this, DV_ATTR_GAMMA_18);
}

CGamma18Node::~CGamma18Node() {
  UnregisterAttribute(this, DV_ATTR_GAMMA18_CURVE);
  Unsubscribe(this, DV_ATTR_GAMMA_18);
}

int64_t CGamma18Node::GetAttribute(int32_t id) {
  // The curve is published as its address, 0 when there is none.
  return id == DV_ATTR_GAMMA18_CURVE ? reinterpret_cast<int64_t>(m_pCommon.get()) : 0;
}

void CGamma18Node::OnAttributeChanged(int32_t id) {
  if (id != DV_ATTR_GAMMA_18) return;
  const bool on = GetAttributeLong(this, DV_ATTR_GAMMA_18) != 0;
  // Only a change of the flag rebuilds the curve.
  if (on == gamma18) return;
  gamma18 = on;
  if (m_pCommon) {
    // On selects gamma 1.8 with a slope limit of 16; off returns to the sRGB curve.
    if (gamma18) m_pCommon->SetGammaSlopeLimited(1.8, 16);
    else m_pCommon->SetSrgbCurve();
  }
  // The curve attribute is registered again after its table changed.
  RegisterAttribute(this, DV_ATTR_GAMMA18_CURVE);
}

// ---------------------------------------------------------------------------------------------

CCurveNode::CCurveNode(AttributeBus* bus) : CFilterNode(bus) {
  // allocated ends false if any histogram fails, even when the others succeeded.
  allocated = true;
  for (auto& h : histograms) {
    try {
      h.assign(kBins, 0);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  for (int32_t id : {DV_ATTR_CHANNEL_HISTOGRAM, DV_ATTR_HISTOGRAM_SELECT, DV_ATTR_HISTOGRAM_COUNT, DV_ATTR_HISTOGRAM_RED,
                     DV_ATTR_HISTOGRAM_GREEN, DV_ATTR_HISTOGRAM_BLUE})
    RegisterAttribute(this, id);
  SubscribeAndFire(this, DV_ATTR_ANALYSIS_RECT);
  Subscribe(this, DV_ATTR_CURVE_ENABLE);
  Subscribe(this, DV_ATTR_INVERT);
}

CCurveNode::~CCurveNode() {
  for (int32_t id : {DV_ATTR_CHANNEL_HISTOGRAM, DV_ATTR_HISTOGRAM_SELECT, DV_ATTR_HISTOGRAM_COUNT, DV_ATTR_HISTOGRAM_RED,
                     DV_ATTR_HISTOGRAM_GREEN, DV_ATTR_HISTOGRAM_BLUE})
    UnregisterAttribute(this, id);
}

int64_t CCurveNode::GetAttribute(int32_t id) {
  auto address = [&](int i) { return allocated ? reinterpret_cast<int64_t>(histograms[i].data()) : 0; };
  switch (id) {
    case DV_ATTR_CHANNEL_HISTOGRAM:
      // Selector 0 gives the pixel count; 1 to 3 give the published red, green and blue histograms
      // in slots 3 to 5; anything else gives 0.
      if (selector == 0) return publishedCount;
      return selector >= 1 && selector <= 3 ? address(2 + selector) : 0;
    case DV_ATTR_HISTOGRAM_COUNT: return publishedCount;
    case DV_ATTR_HISTOGRAM_RED: return address(3);
    case DV_ATTR_HISTOGRAM_GREEN: return address(4);
    case DV_ATTR_HISTOGRAM_BLUE: return address(5);
    default: return 0;
  }
}

void CCurveNode::SetAttribute(int32_t id, int64_t value) {
  if (id == DV_ATTR_HISTOGRAM_SELECT) selector = static_cast<int32_t>(value);
}

void CCurveNode::OnAttributeChanged(int32_t id) {
  if (id == DV_ATTR_ANALYSIS_RECT) {
    ScanRect r{};
    // A zero value means no rectangle, so whole lines are counted.
    if (GetAttributeLong(this, DV_ATTR_ANALYSIS_RECT) != 0 && GetAttributeRect(this, DV_ATTR_ANALYSIS_RECT, &r)) {
      rect = r;
      rectValid = true;
    } else {
      rectValid = false;
    }
  } else if (id == DV_ATTR_CURVE_ENABLE) {
    enabled = GetAttributeLong(this, DV_ATTR_CURVE_ENABLE) != 0;
  } else if (id == DV_ATTR_INVERT) {
    inverted = GetAttributeLong(this, DV_ATTR_INVERT) != 0;
  }
}

PipelineStatus CCurveNode::PreOpen() {
  active = true;
  lineCounter = 0;
  pixelCounter = 0;
  return allocated ? kStatusOk : kStatusOutOfMemory;
}

PipelineStatus CCurveNode::OnOpen() {
  // Only the working histograms 0 to 2 are cleared; slots 3 to 5 keep the last completed scan.
  if (enabled && allocated)
    for (int i = 0; i < 3; ++i) std::fill(histograms[i].begin(), histograms[i].end(), 0u);
  return kStatusOk;
}

PipelineStatus CCurveNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (count < 0 || !band) return kStatusBadArgument;
  // The count is cut to the lines left: with 1000 lines, lineCounter 990 and count 32, count
  // becomes 10, also for the caller.
  if (static_cast<int64_t>(lineCounter) + count > inputFormat.lines) count = std::max(0, inputFormat.lines - lineCounter);
  if (enabled && allocated && band->data) Count(std::min(count, band->capacity), *band);
  return kStatusOk;
}

void CCurveNode::Count(int32_t lines, const CLineBand& band) {
  const int32_t channels = inputFormat.channels;
  if (inputFormat.layout != 2 || (channels != 3 && channels != 1)) return;
  const int32_t width = inputFormat.width;
  if (static_cast<int64_t>(width) * channels * 2 > band.stride) return;
  uint32_t* r = histograms[0].data();
  uint32_t* g = histograms[1].data();
  uint32_t* b = histograms[2].data();
  for (int32_t y = 0; y < lines; ++y, ++lineCounter) {
    // Here the rectangle is inclusive on all sides, and lineCounter advances for skipped lines
    // too.
    if (rectValid && (lineCounter < rect.top || lineCounter > rect.bottom)) continue;
    const auto* p = reinterpret_cast<const uint16_t*>(band.data + static_cast<int64_t>(y) * band.stride);
    int32_t from = 0, to = width - 1;
    if (rectValid) {
      from = std::max(from, rect.left);
      to = std::min(to, rect.right);
    }
    for (int32_t x = from; x <= to; ++x) {
      if (channels == 3) {
        // Shifting by 4 maps a 16-bit sample to bin 0 to 4095; 40000 lands in bin 2500.
        ++r[p[3 * x] >> 4];
        ++g[p[3 * x + 1] >> 4];
        ++b[p[3 * x + 2] >> 4];
      } else {
        // A gray sample counts once in each of the three histograms.
        const int bin = p[x] >> 4;
        ++r[bin];
        ++g[bin];
        ++b[bin];
      }
      ++pixelCounter;
    }
  }
}

PipelineStatus CCurveNode::OnClose() {
  // Results are published only when exactly every line of the image was counted.
  if (!enabled || !allocated || lineCounter != inputFormat.lines) return kStatusOk;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kBins; ++i) histograms[3 + c][inverted ? kBins - 1 - i : i] = histograms[c][i];
  publishedCount = pixelCounter;
  NotifyAttribute(this, DV_ATTR_CHANNEL_HISTOGRAM);
  return kStatusOk;
}
