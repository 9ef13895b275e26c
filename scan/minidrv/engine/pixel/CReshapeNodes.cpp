// Gray channel, mirror and invert.
#include "CReshapeNodes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "AttributeIds.h"
#include "CPixelTransformNode.h"

// ---------------------------------------------------------------------------------------------

CGrayChannelNode::CGrayChannelNode(AttributeBus* bus) : CFilterNode(bus), m_band(&inputFormat) {
  // Publishes the data type on the bus; other nodes such as CInvertNode and CThresholdNode read it
  // through GetAttributeLong, and the destructor removes the same id.
  RegisterAttribute(this, DV_ATTR_DATA_TYPE);
}

CGrayChannelNode::~CGrayChannelNode() { UnregisterAttribute(this, DV_ATTR_DATA_TYPE); }

int64_t CGrayChannelNode::GetAttribute(int32_t id) { return id == DV_ATTR_DATA_TYPE ? dataType : 0; }

void CGrayChannelNode::SetAttribute(int32_t id, int64_t value) {
  if (id == DV_ATTR_DATA_TYPE) dataType = static_cast<int32_t>(value);
}

PipelineStatus CGrayChannelNode::QueryFormat(void*) { return kStatusOutOfMemory; }

PipelineStatus CGrayChannelNode::PreOpen() {
  active = false;
  linesDone = 0;
  // Types 0 to 2 ask for 16-bit gray (12), and types 3 and 4 ask for no conversion (0); any other
  // value keeps the target of the previous open.
  if (dataType >= 0 && dataType <= 2) target = 12;
  else if (dataType == 3 || dataType == 4) target = 0;
  return kStatusOk;
}

PipelineStatus CGrayChannelNode::OnOpen() {
  // Only 16-bit RGB input with the gray target changes the output format, to 19; otherwise the
  // output format is not touched here.
  if (IsDeepRgb(inputFormat) && target == 12) outputFormat.SetFormat(19);
  return kStatusOk;
}

PipelineStatus CGrayChannelNode::OnClose() {
  m_band.Resize(0);
  return kStatusOk;
}

PipelineStatus CGrayChannelNode::ReadLines(int32_t& count, CLineBand* band) {
  if (!(IsDeepRgb(inputFormat) && outputFormat.channels == 1)) return CTransformNode::ReadLines(count, band);
  if (count < 0 || !band) return kStatusBadArgument;
  // A failed resize is an error only when lines of a non-zero size were asked for; a zero count
  // may leave the band without memory.
  if (!m_band.Resize(count) && count > 0 && inputFormat.bytesPerLine > 0) return kStatusOutOfMemory;
  // Upstream fills the staging band with RGB lines; count is passed by reference, so the value
  // used below is whatever the upstream read left in it.
  PipelineStatus status = CTransformNode::ReadLines(count, &m_band);
  if (status != kStatusOk) return status;
  const int32_t lines = std::min({count, m_band.capacity, band->capacity});
  const int32_t width = std::min(inputFormat.width, outputFormat.width);
  for (int32_t y = 0; y < lines && m_band.data && band->data; ++y) {
    const auto* in = reinterpret_cast<const uint16_t*>(m_band.data + static_cast<int64_t>(y) * m_band.stride);
    auto* out = reinterpret_cast<uint16_t*>(band->data + static_cast<int64_t>(y) * band->stride);
    // The green sample of pixel x sits at word 3x + 1, so pixel 2 is read from word 7 (red 6,
    // green 7, blue 8).
    for (int32_t x = 0; x < width; ++x) out[x] = in[3 * x + 1];
  }
  linesDone += count;
  return kStatusOk;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Swaps the nibbles, then the bit pairs, then neighbouring bits: 0x01 becomes 0x10, then 0x40 and
// finally 0x80.
uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

void MirrorLine(uint8_t* line, const ImageFormat& f) {
  const int32_t width = f.width;
  if (width <= 1) return;
  const uint32_t code = f.formatCode;
  if (code == 24 || code == 26) {
    const int32_t bytes = (width + 7) / 8;
    // Reversing the byte order and then the bits of each byte reverses the whole run of bytes × 8
    // bits.
    std::reverse(line, line + bytes);
    for (int32_t i = 0; i < bytes; ++i) line[i] = ReverseBits(line[i]);
    // The fill bits of the last byte came to the front: move the picture back to bit 7 of the
    // first byte so they stay at the end.
    const int shift = (8 - width % 8) % 8;
    // Example: 10 pixels in 16 bits leave 6 fill bits, so shift is 6; with a width that is a
    // multiple of 8, nothing moves.
    if (shift != 0) {
      for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t next = i + 1 < bytes ? line[i + 1] : 0;
        // Each byte takes its low bits from the top of the next one; the last byte is filled with
        // zeros, so the fill bits end up 0.
        line[i] = static_cast<uint8_t>(line[i] << shift | next >> (8 - shift));
      }
    }
    return;
  }
  int32_t words = 0;
  // Formats 9 and 11 hold three 16-bit words per pixel and 19 and 20 hold one; any other format is
  // left as it is.
  if (code == 9 || code == 11) words = 3;
  else if (code == 19 || code == 20) words = 1;
  if (words == 0) return;
  auto* p = reinterpret_cast<uint16_t*>(line);
  // Swaps whole pixels from both ends inward; the middle pixel of an odd width stays.
  for (int32_t a = 0, b = width - 1; a < b; ++a, --b)
    for (int32_t k = 0; k < words; ++k) std::swap(p[a * words + k], p[b * words + k]);
}

CMirrorNode::CMirrorNode(AttributeBus* bus) : CFilterNode(bus) {
  RegisterAttribute(this, DV_ATTR_MIRROR);
  RegisterAttribute(this, DV_ATTR_MIRROR_ACTIVE);
  RegisterAttribute(this, DV_EVT_MIRROR_TOGGLED);
  Subscribe(this, DV_EVT_ORIENTATION_RESET);
}

CMirrorNode::~CMirrorNode() {
  UnregisterAttribute(this, DV_ATTR_MIRROR);
  UnregisterAttribute(this, DV_ATTR_MIRROR_ACTIVE);
  UnregisterAttribute(this, DV_EVT_MIRROR_TOGGLED);
  Unsubscribe(this, DV_EVT_ORIENTATION_RESET);
}

int64_t CMirrorNode::GetAttribute(int32_t id) {
  return id == DV_ATTR_MIRROR || id == DV_ATTR_MIRROR_ACTIVE ? (mirror ? 1 : 0) : 0;
}

void CMirrorNode::SetAttribute(int32_t id, int64_t value) {
  // The flag is not set here. A different value only sends the toggle event, and the flip happens
  // in OnAttributeChanged, so setting the same value twice changes nothing.
  if (id == DV_ATTR_MIRROR && (value != 0) != mirror) NotifyAttribute(this, DV_EVT_MIRROR_TOGGLED);
}

void CMirrorNode::OnAttributeChanged(int32_t id) {
  if (id == DV_EVT_MIRROR_TOGGLED) mirror = !mirror;
  else if (id == DV_EVT_ORIENTATION_RESET) mirror = false;
}

PipelineStatus CMirrorNode::TransformColor(ColorRecord*) { return 0; }

PipelineStatus CMirrorNode::PreOpen() {
  // The flag is taken at open, so a change during a scan takes effect at the next open.
  active = mirror;
  bypass = !mirror;
  return kStatusOk;
}

PipelineStatus CMirrorNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (!band || !band->data || !active || count <= 0) return kStatusOk;
  // A line must hold its pixels before it is turned round.
  const int64_t need = inputFormat.formatCode == 24 || inputFormat.formatCode == 26
                           ? (static_cast<int64_t>(inputFormat.width) + 7) / 8
                           : static_cast<int64_t>(inputFormat.width) * inputFormat.bytesPerPixel;
  if (need > band->stride) return kStatusOk;
  const int32_t lines = std::min(count, band->capacity);
  for (int32_t y = 0; y < lines; ++y) MirrorLine(band->data + static_cast<int64_t>(y) * band->stride, inputFormat);
  return kStatusOk;
}

// ---------------------------------------------------------------------------------------------

CInvertNode::CInvertNode(AttributeBus* bus) : CFilterNode(bus) {
  palette.count = 0;
  for (int i = 0; i < 256; ++i) palette.entries[i] = PaletteEntry{static_cast<uint16_t>(i), 0, 0, 0};
  AttachAttributes();
}

CInvertNode::~CInvertNode() { DetachAttributes(); }

void CInvertNode::AttachAttributes() {
  RegisterAttribute(this, DV_ATTR_INVERT);
  RegisterAttribute(this, DV_ATTR_INVERT_POLARITY);
}

void CInvertNode::DetachAttributes() {
  UnregisterAttribute(this, DV_ATTR_INVERT);
  UnregisterAttribute(this, DV_ATTR_INVERT_POLARITY);
}

int64_t CInvertNode::GetAttribute(int32_t id) {
  if (id == DV_ATTR_INVERT) return invert ? 1 : 0;
  if (id == DV_ATTR_INVERT_POLARITY) return polarity ? 1 : 0;
  return 0;
}

void CInvertNode::SetAttribute(int32_t id, int64_t value) {
  if (id == DV_ATTR_INVERT) {
    if (invert && value == 0 && outputFormat.palette == &palette) {
      outputFormat.palette = inputFormat.palette;
      NotifyAttribute(this, DV_EVT_PALETTE_CHANGED);
    }
    invert = value != 0;
  } else if (id == DV_ATTR_INVERT_POLARITY) {
    polarity = value != 0;
  }
}

PipelineStatus CInvertNode::PreOpen() {
  // Inverts when the flag equals the polarity: with the default polarity true, invert 1 is active;
  // with polarity false, invert 0 is.
  active = invert == polarity;
  bypass = !active;
  return kStatusOk;
}

PipelineStatus CInvertNode::OnOpen() {
  outputFormat.polarity = polarity;
  // For data type 4 with an input palette, each component becomes 255 minus itself; all 256 slots
  // are copied, not only the first count.
  if (active && GetAttributeLong(this, DV_ATTR_DATA_TYPE) == 4 && inputFormat.palette) {
    const PaletteTable& in = *inputFormat.palette;
    palette.count = in.count;
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& e = in.entries[i];
      palette.entries[i] = PaletteEntry{e.index, static_cast<uint16_t>(255 - e.red), static_cast<uint16_t>(255 - e.green),
                                        static_cast<uint16_t>(255 - e.blue)};
    }
    outputFormat.palette = &palette;
    NotifyAttribute(this, DV_EVT_PALETTE_CHANGED);
  }
  return kStatusOk;
}

PipelineStatus CInvertNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (!band || !band->data || !active || count <= 0) return kStatusOk;
  // Example: asking for 64 lines of 14880 bytes from a band of 32 lines with stride 14880 gives
  // 476160 bytes.
  const int64_t bytes = BandBytes(count, *band, inputFormat);
  switch (inputFormat.formatCode) {
    case 0: case 12: case 14: case 24: case 26:
      for (int64_t i = 0; i < bytes; ++i) band->data[i] = static_cast<uint8_t>(~band->data[i]);
      break;
    case 9: case 19: {
      auto* w = reinterpret_cast<uint16_t*>(band->data);
      // For 16-bit formats 9 and 19, each word is complemented, so 0x1234 becomes 0xEDCB, and an
      // odd last byte is left. Other codes leave the band as it is but still count the lines.
      for (int64_t i = 0; i < bytes / 2; ++i) w[i] = static_cast<uint16_t>(~w[i]);
      break;
    }
    default: break;
  }
  linesDone += count;
  return kStatusOk;
}

PipelineStatus CInvertNode::TransformColor(ColorRecord* record) {
  const PipelineStatus result = upstream ? upstream->TransformColor(record) : 0;
  // A bypassed node passes the result on unchanged, and a result of 0 leaves the record untouched.
  if (bypass || !record) return result;
  if (result == 0) return 0;
  for (uint16_t& c : record->second) c = static_cast<uint16_t>(~c);
  return result;
}
