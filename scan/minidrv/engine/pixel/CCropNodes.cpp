// Crop and area clip.
#include "CCropNodes.h"

#include <algorithm>
#include <cstring>

#include "AttributeIds.h"
#include "platform/Registry.h"

namespace {

// The per-user switch that marks a scan read from a bitmap file.
bool ScanFromFileSwitch() {
  HKEY key = nullptr;
  // Any failure to open the key, or a value that is missing, not a DWORD or zero, reads as false,
  // and PreOpen then crops only when the force attribute is set.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\Stovemark", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, value = 0, size = sizeof value;
  // The type check keeps a value of another registry type from counting as on, even when its first
  // four bytes are nonzero.
  const bool on = RegQueryValueExW(key, u"ScanFromFile", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD && value != 0;
  RegCloseKey(key);
  return on;
}

// Both tests are on integers, so a rectangle with no rows or no columns is empty; for example top
// 10 and bottom 10 give zero height.
bool Empty(const ScanRect& r) { return r.bottom - r.top <= 0 || r.right - r.left < 1; }

}  // namespace

// The input band is handed a pointer to this node's own input format, not a copy.
CCropNode::CCropNode(AttributeBus* bus) : CFilterNode(bus), m_inputBand(&inputFormat) {
  Subscribe(this, DV_ATTR_SCAN_RECT);
  Subscribe(this, DV_ATTR_CROP_FORCE);
}

CCropNode::~CCropNode() {
  Unsubscribe(this, DV_ATTR_SCAN_RECT);
  Unsubscribe(this, DV_ATTR_CROP_FORCE);
}

void CCropNode::OnAttributeChanged(int32_t id) {
  // While a forced crop is on, new scan rectangles are ignored and the last one is kept.
  if (id == DV_ATTR_SCAN_RECT && !forced) {
    ScanRect r{0, 0, 0, 0};
    if (GetAttributeRect(this, DV_ATTR_SCAN_RECT, &r)) {
      rect = r;
      // Negative origins are pulled to 0 here, but right and bottom are clipped only in OnOpen,
      // once the input size is known.
      rect.top = std::max(0, rect.top);
      rect.left = std::max(0, rect.left);
    }
  } else if (id == DV_ATTR_CROP_FORCE) {
    forced = GetAttributeLong(this, DV_ATTR_CROP_FORCE) != 0;
  }
}

PipelineStatus CCropNode::PreOpen() {
  // Cropping is on when a non-empty rectangle meets the per-user file switch, or whenever the
  // force attribute is set; with an empty rectangle OnOpen still leaves the node in pass-through.
  cropEnabled = (!Empty(rect) && ScanFromFileSwitch()) || GetAttributeLong(this, DV_ATTR_CROP_FORCE) != 0;
  // ReadLines resumes from these counters across calls, so they must restart on every open.
  linesSkipped = 0;
  linesDelivered = 0;
  return kStatusOk;
}

PipelineStatus CCropNode::OnOpen() {
  // Pass-through is the default, so each early return below leaves the node transparent.
  passThrough = true;
  if (Empty(rect)) return kStatusOk;
  rect.top = std::max(0, rect.top);
  rect.left = std::max(0, rect.left);
  // For example a 2000 x 3000 input with left 50, top 100, right 2500 and bottom 400 clips right
  // to 2000, giving cropWidth 1950 and cropHeight 300.
  rect.right = std::min(rect.right, inputFormat.width);
  rect.bottom = std::min(rect.bottom, inputFormat.lines);
  cropWidth = rect.right - rect.left;
  cropHeight = rect.bottom - rect.top;
  // The output format takes the crop size first; the branches below replace it with the input
  // format whenever no crop happens.
  outputFormat.SetWidth(cropWidth);
  outputFormat.SetLines(cropHeight);
  // The input and the crop must both be at least 3 pixels wide and 3 lines high; anything smaller
  // fails with a bad-argument status.
  if (inputFormat.width > 2 && cropWidth > 2 && inputFormat.lines > 2 && cropHeight > 2) {
    const uint32_t code = inputFormat.formatCode;
    const bool workingFamily = inputFormat.layout == 2 && code != 24 && code != 26;
    passThrough = !(cropEnabled && workingFamily);
    if (passThrough) outputFormat = inputFormat;
    return kStatusOk;
  }
  outputFormat = inputFormat;
  return kStatusBadArgument;
}

PipelineStatus CCropNode::ReadLines(int32_t& count, CLineBand* band) {
  if (passThrough) return CTransformNode::ReadLines(count, band);
  if (count < 0 || !band) return kStatusBadArgument;
  // A failed resize only counts when lines were asked for and the format has a line length, so a
  // zero-line request still passes.
  if (!m_inputBand.Resize(count) && count > 0 && inputFormat.bytesPerLine > 0) return kStatusOutOfMemory;
  const int32_t requested = count;
  // Lines above the crop are read into the input band and dropped, at most requested lines per
  // upstream call; for top 100 and 32 requested, one call reads 32, 32, 32 and 4 before it
  // delivers anything.
  while (linesSkipped < rect.top) {
    int32_t n = std::min(rect.top - linesSkipped, requested);
    if (n <= 0) break;
    PipelineStatus status = upstream ? upstream->ReadLines(n, &m_inputBand) : kStatusOk;
    if (status != kStatusOk) return status;
    linesSkipped += n;
    NotifyAttribute(this, DV_ATTR_PERCENT_DONE);
    // Upstream reports through n how many lines it gave; an upstream that gives none ends the loop
    // rather than spinning.
    if (n == 0) break;
  }
  int32_t n = std::min(requested, cropHeight - linesDelivered);
  // A count of 0 with an OK status means no line: either the top margin is not fully consumed or
  // all cropHeight lines were already delivered.
  if (linesSkipped < rect.top || n <= 0) {
    count = 0;
    return kStatusOk;
  }
  PipelineStatus status = upstream ? upstream->ReadLines(n, &m_inputBand) : kStatusOk;
  if (status != kStatusOk) return status;
  NotifyAttribute(this, DV_ATTR_PERCENT_DONE);
  // Each output line is the slice starting left pixels in, one output line long; at 6 bytes per
  // pixel and left 50 it starts at byte 300.
  const int64_t offset = static_cast<int64_t>(rect.left) * inputFormat.bytesPerPixel;
  const int64_t bytes = outputFormat.bytesPerLine;
  n = std::min({n, band->capacity, m_inputBand.capacity});
  // Lines are copied only when the slice fits inside an input line and inside an output line, and
  // the target band has memory.
  if (offset + bytes <= m_inputBand.stride && bytes <= band->stride && band->data)
    for (int32_t y = 0; y < n; ++y)
      std::memcpy(band->data + static_cast<int64_t>(y) * band->stride,
                  m_inputBand.data + static_cast<int64_t>(y) * m_inputBand.stride + offset, static_cast<size_t>(bytes));
  linesDelivered += n;
  count = n;
  return kStatusOk;
}

PipelineStatus CCropNode::OnClose() {
  // After a crop ran, the output format is set back to the crop size.
  if (cropEnabled && !passThrough) {
    outputFormat.SetWidth(cropWidth);
    outputFormat.SetLines(cropHeight);
  }
  m_inputBand.Resize(0);
  return kStatusOk;
}

// ---------------------------------------------------------------------------------------------

CAreaClipNode::CAreaClipNode(AttributeBus* bus) : CPixelTransformNode(bus) {
  m_mode = kCommonCurve;
  AttachAttributes();
}

CAreaClipNode::~CAreaClipNode() { DetachAttributes(); }

void CAreaClipNode::AttachAttributes() {
  RegisterAttribute(this, DV_ATTR_CLIP_WHITE);
  RegisterAttribute(this, DV_ATTR_CLIP_BLACK);
  Subscribe(this, DV_ATTR_CLIP_RECT);
  SubscribeAndFire(this, DV_ATTR_INVERT);
}

void CAreaClipNode::DetachAttributes() {
  UnregisterAttribute(this, DV_ATTR_CLIP_WHITE);
  UnregisterAttribute(this, DV_ATTR_CLIP_BLACK);
  Unsubscribe(this, DV_ATTR_CLIP_RECT);
  Unsubscribe(this, DV_ATTR_INVERT);
}

int64_t CAreaClipNode::GetAttribute(int32_t id) {
  if (id == DV_ATTR_CLIP_WHITE) return clipWhite ? 1 : 0;
  if (id == DV_ATTR_CLIP_BLACK) return clipBlack ? 1 : 0;
  return 0;
}

void CAreaClipNode::SetAttribute(int32_t id, int64_t value) {
  // Only the low byte of the value decides, so 256 reads as off.
  const bool v = static_cast<uint8_t>(value) != 0;
  // The clip map is rebuilt only when a flag actually changes.
  if (id == DV_ATTR_CLIP_WHITE && v != clipWhite) {
    clipWhite = v;
    RebuildClipMap();
  } else if (id == DV_ATTR_CLIP_BLACK && v != clipBlack) {
    clipBlack = v;
    RebuildClipMap();
  }
}

void CAreaClipNode::OnAttributeChanged(int32_t id) {
  if (id == DV_ATTR_INVERT) inverted = GetAttributeLong(this, DV_ATTR_INVERT) != 0;
  else if (id == DV_ATTR_CLIP_RECT) GetAttributeRect(this, DV_ATTR_CLIP_RECT, &rect);
}

// These three forward straight to CTransformNode, skipping any CPixelTransformNode version.
PipelineStatus CAreaClipNode::TransformColor(ColorRecord* record) { return CTransformNode::TransformColor(record); }
PipelineStatus CAreaClipNode::UnmapSampleTable(SampleTable** table) { return CTransformNode::UnmapSampleTable(table); }
PipelineStatus CAreaClipNode::MapSampleTable(SampleTable* table) { return CTransformNode::MapSampleTable(table); }

void CAreaClipNode::RebuildClipMap() {
  // Without a curve nothing is built, and PreOpen then reports out of memory.
  if (!EnsureCurve(m_pCommon)) return;
  // Starting from identity lets a flag that was turned off undo its entries.
  m_pCommon->SetIdentity();
  // The top 256 codes, 65280 to 65535, map to 0, so near-white becomes black.
  if (clipWhite)
    for (int i = 65280; i < 65536; ++i) m_pCommon->SetEntry(i, 0);
  // The bottom 256 codes, 0 to 255, map to 65535, so near-black becomes white.
  if (clipBlack)
    for (int i = 0; i < 256; ++i) m_pCommon->SetEntry(i, 65535);
}

PipelineStatus CAreaClipNode::PreOpen() {
  active = true;
  m_mode = kCommonCurve;
  // lineIndex restarts so the clip rectangle is matched against the line numbers of this scan.
  lineIndex = 0;
  RebuildClipMap();
  return m_pCommon ? kStatusOk : kStatusOutOfMemory;
}

PipelineStatus CAreaClipNode::ProcessLines(int32_t& count, CLineBand* band) {
  if ((!clipWhite && !clipBlack) || !band || !band->data || count <= 0) return kStatusOk;
  const int32_t lines = std::min(count, band->capacity);
  const int32_t width = inputFormat.width;
  const bool rgb = IsDeepRgb(inputFormat);
  const bool gray = inputFormat.layout == 2 && inputFormat.channels == 1;
  const int32_t words = rgb ? 3 : 1;
  // A line of 16-bit samples must fit in the stride: a width of 1000 needs 6000 bytes for RGB and
  // 2000 for gray.
  if ((!rgb && !gray) || static_cast<int64_t>(width) * words * 2 > band->stride) {
    return kStatusOk;
  }
  // Inversion swaps the two rules: when inverted, clipBlack sends near-white pixels to black and
  // clipWhite sends near-black pixels to white.
  const bool toBlack = (clipWhite && !inverted) || (clipBlack && inverted);
  const bool toWhite = (clipBlack && !inverted) || (clipWhite && inverted);
  for (int32_t y = 0; y < lines; ++y, ++lineIndex) {
    if (lineIndex < rect.top || lineIndex >= rect.bottom) continue;
    auto* p = reinterpret_cast<uint16_t*>(band->data + static_cast<int64_t>(y) * band->stride);
    for (int32_t x = std::max(0, rect.left); x < std::min(width, rect.right); ++x) {
      if (gray) {
        // Gray samples go through the curve from RebuildClipMap, which does not look at the invert
        // flag.
        p[x] = m_pCommon->GetEntry(p[x]);
        continue;
      }
      uint16_t* px = p + 3 * x;
      // One channel above 65279 is enough to blacken all three; the near-black test runs only when
      // this one did not fire.
      if (toBlack && (px[0] > 65279 || px[1] > 65279 || px[2] > 65279)) px[0] = px[1] = px[2] = 0;
      else if (toWhite && (px[0] < 256 || px[1] < 256 || px[2] < 256)) px[0] = px[1] = px[2] = 65535;
    }
  }
  return kStatusOk;
}
