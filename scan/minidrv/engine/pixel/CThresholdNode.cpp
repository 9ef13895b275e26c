// Thresholding, the level histogram and the automatic threshold.
#include "CThresholdNode.h"

#include <algorithm>
#include <cstring>

#include "AttributeIds.h"

namespace {
// These ids are registered in the constructor and unregistered in the destructor from this one
// list, so an id added here gets both.
constexpr int32_t kOwned[] = {DV_ATTR_THRESHOLD,           DV_ATTR_THRESHOLD_AUX,   DV_ATTR_THRESHOLD_DEFAULT,
                              DV_EVT_ANALYZE_THRESHOLD,    DV_ATTR_THRESHOLD_PRESET, DV_ATTR_THRESHOLD_RECT,
                              DV_ATTR_THRESHOLD_PIXELS,    DV_ATTR_THRESHOLD_HISTOGRAM, DV_ATTR_THRESHOLD_STATS,
                              DV_ATTR_LINEART_CHANNEL};
constexpr int32_t kListened[] = {DV_ATTR_DATA_TYPE, DV_ATTR_INVERT, DV_ATTR_GRAY_CHANNEL};

uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }
}  // namespace

CThresholdNode::CThresholdNode(AttributeBus* bus) : CFilterNode(bus), m_inputBand(&inputFormat) {
  // One counter per 16-bit level; the published histogram has 4096 bins of 16 levels each.
  levels.assign(65536, 0);
  reduced.assign(4096, 0);
  for (int32_t id : kOwned) RegisterAttribute(this, id);
  for (int32_t id : kListened) SubscribeAndFire(this, id);
}

CThresholdNode::~CThresholdNode() {
  for (int32_t id : kOwned) UnregisterAttribute(this, id);
  for (int32_t id : kListened) Unsubscribe(this, id);
}

int64_t CThresholdNode::GetAttribute(int32_t id) {
  switch (id) {
    // With inversion on, the threshold is reported and set as 65535 minus the stored value, so
    // setting 10000 stores 55535 and reads back 10000.
    case DV_ATTR_THRESHOLD: return inverted ? 65535 - threshold : threshold;
    case DV_ATTR_THRESHOLD_DEFAULT: return fallback;
    case DV_ATTR_THRESHOLD_HISTOGRAM: return reinterpret_cast<int64_t>(reduced.data());
    case DV_ATTR_THRESHOLD_PIXELS: return publishedCount;
    case DV_ATTR_THRESHOLD_STATS: return histogramSwitch;
    case DV_ATTR_THRESHOLD_RECT: return reinterpret_cast<int64_t>(&rect);
    case DV_ATTR_LINEART_CHANNEL: return lineArtChannel;
    default: return 0;
  }
}

void CThresholdNode::SetAttribute(int32_t id, int64_t value) {
  switch (id) {
    case DV_ATTR_THRESHOLD: threshold = Clamp16(inverted ? 65535 - value : value); break;
    case DV_ATTR_THRESHOLD_DEFAULT: fallback = Clamp16(value); break;
    case DV_ATTR_THRESHOLD_PRESET: {
      // Presets 1 to 5 are stored as they are, without the inversion; other values change nothing.
      static const uint16_t presets[] = {39424, 33792, 28160, 23467, 20114};
      if (value >= 1 && value <= 5) {
        threshold = presets[value - 1];
        NotifyAttribute(this, DV_ATTR_THRESHOLD);
      }
      break;
    }
    case DV_ATTR_THRESHOLD_AUX: aux = value; break;
    case DV_ATTR_THRESHOLD_STATS: histogramSwitch = static_cast<uint8_t>(value); break;
    case DV_ATTR_THRESHOLD_RECT:
      // The value is the address of a ScanRect to copy; 0 turns the rectangle off but keeps its
      // old contents.
      if (value != 0) std::memcpy(&rect, reinterpret_cast<const void*>(value), sizeof rect);
      rectGiven = value != 0;
      break;
    case DV_ATTR_LINEART_CHANNEL:
      // 0 and 5 give channel 1; any other value is taken only while the source is present. The raw
      // value, cut to 8 bits, also switches the histogram on, so 5 gives channel 1 with counting
      // on.
      if (value == 0 || value == 5) lineArtChannel = 1;
      else lineArtChannel = GetAttributeLong(this, DV_ATTR_SOURCE_PRESENT) != 0 ? static_cast<int32_t>(value) : 1;
      histogramSwitch = static_cast<uint8_t>(value);
      break;
    default: break;
  }
}

void CThresholdNode::OnAttributeChanged(int32_t id) {
  switch (id) {
    case DV_ATTR_DATA_TYPE: {
      const int64_t t = GetAttributeLong(this, DV_ATTR_DATA_TYPE);
      // Data type 0 gives format 24, 1 gives 26, and anything else gives 12, which PreOpen leaves
      // bypassed.
      outputCode = t == 0 ? 24 : t == 1 ? 26 : 12;
      break;
    }
    case DV_ATTR_INVERT:
      inverted = GetAttributeLong(this, DV_ATTR_INVERT) != 0;
      // The reported threshold depends on the inversion, so listeners are told.
      NotifyAttribute(this, DV_ATTR_THRESHOLD);
      break;
    case DV_ATTR_GRAY_CHANNEL: {
      const int64_t v = GetAttributeLong(this, DV_ATTR_GRAY_CHANNEL);
      lineArtChannel = v == 0 ? 1 : static_cast<int32_t>(v);
      break;
    }
    case DV_ATTR_THRESHOLD_DEFAULT:
      threshold = fallback;
      NotifyAttribute(this, DV_ATTR_THRESHOLD);
      break;
    // Counting starts with the next reads, and the threshold is computed at close.
    case DV_EVT_ANALYZE_THRESHOLD: automaticPending = true; break;
    default: break;
  }
}

PipelineStatus CThresholdNode::PreOpen() {
  active = outputCode == 24 || outputCode == 26;
  bypass = !active;
  return kStatusOk;
}

PipelineStatus CThresholdNode::OnOpen() {
  if (!bypass) outputFormat.SetFormat(outputCode);
  lineIndex = 0;
  linesDone = 0;
  pixelCount = 0;
  std::fill(levels.begin(), levels.end(), 0u);
  return kStatusOk;
}

PipelineStatus CThresholdNode::ReadLines(int32_t& count, CLineBand* band) {
  if (bypass) return CTransformNode::ReadLines(count, band);
  if (count < 0 || !band) return kStatusBadArgument;
  if (!m_inputBand.Resize(count) && count > 0 && inputFormat.bytesPerLine > 0) return kStatusOutOfMemory;
  const PipelineStatus status = CTransformNode::ReadLines(count, &m_inputBand);
  if (status != kStatusOk) return status;
  const int32_t lines = std::min({count, m_inputBand.capacity, band->capacity});
  if (lines <= 0 || !m_inputBand.data) return kStatusOk;
  // Only 16-bit gray input (19) is thresholded; otherwise the output band is left as it is.
  if (inputFormat.formatCode == 19 && band->data) Threshold(m_inputBand, *band, lines);
  if (automaticPending || histogramSwitch != 0) {
    Count(m_inputBand, lines);
    linesDone += lines;
  }
  return kStatusOk;
}

void CThresholdNode::Threshold(const CLineBand& in, CLineBand& out, int32_t lines) const {
  const int32_t width = inputFormat.width;
  const int32_t bytes = (width + 7) / 8;
  if (static_cast<int64_t>(width) * 2 > in.stride || bytes > out.stride) return;
  const uint16_t t = threshold;
  for (int32_t y = 0; y < lines; ++y) {
    const auto* src = reinterpret_cast<const uint16_t*>(in.data + static_cast<int64_t>(y) * in.stride);
    uint8_t* dst = out.data + static_cast<int64_t>(y) * out.stride;
    // Clearing the line first keeps the fill bits of the last byte at 0.
    std::memset(dst, 0, static_cast<size_t>(bytes));
    // A level above the threshold sets the bit, with bit 7 for the leftmost pixel, so x = 10 sets
    // 0x20 in byte 1; a level equal to the threshold stays 0.
    for (int32_t x = 0; x < width; ++x)
      if (src[x] > t) dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | 0x80 >> (x & 7));
  }
}

void CThresholdNode::Count(const CLineBand& in, int32_t lines) {
  if (inputFormat.formatCode != 19) return;
  const int32_t width = inputFormat.width;
  if (static_cast<int64_t>(width) * 2 > in.stride) return;
  for (int32_t y = 0; y < lines; ++y, ++lineIndex) {
    // lineIndex counts from OnOpen across calls and advances on skipped rows too; top and bottom
    // are inclusive.
    if (rectGiven && (lineIndex < rect.top || lineIndex > rect.bottom)) continue;
    const auto* src = reinterpret_cast<const uint16_t*>(in.data + static_cast<int64_t>(y) * in.stride);
    // Columns are held to the line, and a left edge past the right edge counts nothing.
    const int32_t from = rectGiven ? std::max(0, rect.left) : 0;
    const int32_t to = rectGiven ? std::min(width - 1, rect.right) : width - 1;
    for (int32_t x = from; x <= to; ++x) {
      ++levels[src[x]];
      ++pixelCount;
    }
  }
}

uint16_t CThresholdNode::AutomaticThreshold() const {
  const int64_t n = pixelCount;
  // With too few pixels for percentiles, the fallback is used.
  if (n <= 100) return fallback;
  // Finds the lowest level at which the running count reaches b, or 65535 when it never does.
  auto darkLevel = [&](int64_t b) {
    int64_t sum = 0;
    int32_t i = 0;
    for (; i < 65535; ++i) {
      sum += levels[i];
      if (sum >= b) break;
    }
    return i;
  };
  // This is 2 % rounded, so 10000 pixels give b = 200.
  int64_t b = static_cast<int64_t>(n * 0.02 + 0.5);
  int32_t i = darkLevel(b);
  // When 2 % reaches past the fallback, 0.5 % is used instead (50 of 10000), and that smaller b
  // also serves the bright end.
  if (i > fallback) {
    b = static_cast<int64_t>(n * 0.005 + 0.5);
    i = darkLevel(b);
  }
  int64_t sum = 0;
  int32_t j = 65535;
  for (; j > 0; --j) {
    sum += levels[j];
    if (sum >= b) break;
  }
  // Example: i = 4000 and j = 60000 give (204000 + 2940000) / 100 = 31440.
  return static_cast<uint16_t>((51LL * i + 49LL * j) / 100);
}

PipelineStatus CThresholdNode::OnClose() {
  m_inputBand.Resize(0);
  if (automaticPending) {
    // The automatic value replaces the threshold once; the flag is cleared, so the next scan keeps
    // that value.
    threshold = AutomaticThreshold();
    automaticPending = false;
    NotifyAttribute(this, DV_ATTR_THRESHOLD);
  }
  // The histogram is published only when every line of the scan was counted and the switch is on.
  if (linesDone != inputFormat.lines || histogramSwitch == 0) return kStatusOk;
  for (int k = 0; k < 4096; ++k) {
    uint32_t s = 0;
    // Each bin sums 16 levels; when inverted, bin 0 takes the top levels 65535 down to 65520.
    for (int l = 0; l < 16; ++l) s += levels[inverted ? 65535 - 16 * k - l : 16 * k + l];
    reduced[k] = s;
  }
  publishedCount = pixelCount;
  NotifyAttribute(this, DV_ATTR_THRESHOLD_PIXELS);
  NotifyAttribute(this, DV_ATTR_THRESHOLD_HISTOGRAM);
  return kStatusOk;
}

PipelineStatus CThresholdNode::TransformColor(ColorRecord* record) {
  const PipelineStatus result = upstream ? upstream->TransformColor(record) : 0;
  if (result == 0 || !record) return result;
  if (outputCode == 24 || outputCode == 26)
    for (uint16_t& c : record->second) c = c >= threshold ? 65535 : 0;
  return result;
}
