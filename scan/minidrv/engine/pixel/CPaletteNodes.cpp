// Error diffusion to a palette, the palette node and the analysis-control node.
#include "CPaletteNodes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AttributeIds.h"
#include "CPixelTransformNode.h"
#include "Palettes.h"

namespace {

// Offsets visited around each palette colour's cell, nearest first.
constexpr int8_t kSearch[100][3] = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 0, 0}, {0, 2, 0},
    {0, 0, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {2, 1, 1}, {1, 2, 1}, {0, 2, 1}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2},
    {2, 2, 0}, {2, 2, 1}, {2, 0, 2}, {2, 1, 2}, {1, 2, 2}, {0, 2, 2}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {3, 1, 0},
    {1, 3, 0}, {3, 0, 1}, {3, 1, 1}, {1, 3, 1}, {0, 3, 1}, {2, 2, 2}, {1, 0, 3}, {1, 1, 3}, {0, 1, 3}, {3, 2, 0},
    {2, 3, 0}, {3, 2, 1}, {2, 3, 1}, {3, 0, 2}, {3, 1, 2}, {1, 3, 2}, {0, 3, 2}, {2, 0, 3}, {2, 1, 3}, {1, 2, 3},
    {0, 2, 3}, {4, 0, 0}, {0, 4, 0}, {3, 2, 2}, {2, 3, 2}, {2, 2, 3}, {0, 0, 4}, {4, 1, 0}, {3, 3, 0}, {1, 4, 0},
    {4, 0, 1}, {4, 1, 1}, {3, 3, 1}, {1, 4, 1}, {0, 4, 1}, {3, 0, 3}, {3, 1, 3}, {1, 3, 3}, {0, 3, 3}, {1, 0, 4},
    {1, 1, 4}, {0, 1, 4}, {4, 2, 0}, {2, 4, 0}, {4, 2, 1}, {2, 4, 1}, {4, 0, 2}, {4, 1, 2}, {3, 3, 2}, {1, 4, 2},
    {0, 4, 2}, {3, 2, 3}, {2, 3, 3}, {2, 0, 4}, {2, 1, 4}, {1, 2, 4}, {0, 2, 4}, {4, 2, 2}, {2, 4, 2}, {2, 2, 4},
    {5, 0, 0}, {4, 3, 0}, {3, 4, 0}, {0, 5, 0}, {4, 3, 1}, {3, 4, 1}, {4, 0, 3}, {4, 1, 3}, {3, 3, 3}, {1, 4, 3}};

// Rounds an 8-bit channel value to the nearest of 16 cell coordinates and caps the result at 15.
// For example, 200 gives (208 >> 4) = 13, and 250 gives 258 >> 4 = 16, which is held to 15.
int Coordinate(int value) { return std::min(15, (value + 8) >> 4); }

// Narrows after clamping, so carried dither errors stay inside the int16 range of the error
// buffers instead of wrapping.
int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) { return static_cast<int16_t>(std::clamp(v, lo, hi)); }

}  // namespace

// m_inputBand is bound to inputFormat, so its line size follows whatever format Open later copies
// in. The default palette and map are built here, before any input format is known. OnOpen builds
// them again once the channel count is real. The constructor and destructor must cover the same
// inclusive id range.
CHistogramNode::CHistogramNode(AttributeBus* bus) : CFilterNode(bus), m_inputBand(&inputFormat) {
  FillDefaultPalette(palette);
  FillEmptyPalette(paletteByIndex);
  IndexPalette(palette);
  map.zero = 0;
  map.cells = 4096;
  BuildColorMap();
  for (int32_t id = DV_ATTR_DITHER_NOISE; id <= DV_ATTR_PALETTE_SPARE; ++id) RegisterAttribute(this, id);
  Subscribe(this, DV_ATTR_DATA_TYPE);
}

CHistogramNode::~CHistogramNode() {
  for (int32_t id = DV_ATTR_DITHER_NOISE; id <= DV_ATTR_PALETTE_SPARE; ++id) UnregisterAttribute(this, id);
  Unsubscribe(this, DV_ATTR_DATA_TYPE);
}

// The palette and map are handed out as their addresses cast to int64, so they stay valid only
// while this node lives.
int64_t CHistogramNode::GetAttribute(int32_t id) {
  switch (id) {
    case DV_ATTR_DITHER_NOISE: return noiseMask;
    case DV_ATTR_DITHER_SERPENTINE: return serpentine ? 1 : 0;
    case DV_ATTR_PALETTE: return reinterpret_cast<int64_t>(&palette);
    case DV_ATTR_PALETTE_BY_INDEX:
    case DV_ATTR_COLOR_MAP:
      if (mapStale) {
        BuildColorMap();
        mapStale = false;
      }
      // Both ids share one lazy rebuild because BuildColorMap also refreshes paletteByIndex
      // through IndexPalette.
      return id == DV_ATTR_COLOR_MAP ? reinterpret_cast<int64_t>(&map) : reinterpret_cast<int64_t>(&paletteByIndex);
    default: return 0;
  }
}

void CHistogramNode::SetAttribute(int32_t id, int64_t value) {
  // The mask is ANDed with each noise value, so 0 adds no noise at all.
  if (id == DV_ATTR_DITHER_NOISE) noiseMask = static_cast<uint16_t>(value);
  else if (id == DV_ATTR_DITHER_SERPENTINE) serpentine = value != 0;
}

void CHistogramNode::OnAttributeChanged(int32_t id) {
  if (id != DV_ATTR_DATA_TYPE) return;
  static const uint32_t codes[] = {24, 26, 19, 9, 22};
  const int64_t t = GetAttributeLong(this, DV_ATTR_DATA_TYPE);
  // Data types 0 to 4 each pick a format code from the table. Any other value leaves outputCode as
  // it was.
  if (t >= 0 && t <= 4) outputCode = codes[t];
}

void CHistogramNode::IndexPalette(const PaletteTable& source) {
  // A palette from outside may name more than 256 entries or indexes beyond the table.
  const int count = std::min<int>(source.count, 256);
  paletteByIndex.count = static_cast<uint16_t>(count);
  // Each entry lands in the slot named by its own index field, not its position in the source.
  // Slots that no entry names keep their earlier contents. The loops that follow walk slots 0 to
  // count-1.
  for (int i = 0; i < count; ++i) {
    const PaletteEntry& e = source.entries[i];
    if (e.index < 256) paletteByIndex.entries[e.index] = e;
  }
}

void CHistogramNode::BuildColorMap() {
  // Single-channel input uses the 256-entry gray table. Any other channel count builds the
  // 4096-cell RGB map.
  if (inputFormat.channels == 1) BuildGrayMap();
  else BuildInverseColorMap();
}

// For every 8-bit gray value, picks the palette slot whose red component is nearest. Only red is
// compared. Because of the strict <, a tie keeps the earlier slot. With entries of red 0 and 255,
// v = 127 maps to 0 (127 against 128), and v = 128 maps to 255.
void CHistogramNode::BuildGrayMap() {
  IndexPalette(palette);
  const int count = paletteByIndex.count;
  for (int v = 0; v < 256; ++v) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
      const int d = std::abs(paletteByIndex.entries[i].red - v);
      if (d < bestDistance) {
        bestDistance = d;
        best = paletteByIndex.entries[i].index & 0xFF;
      }
    }
    m_grayMap[v] = static_cast<uint8_t>(best);
  }
}

// Grows a region outward from each palette colour's cell, one kSearch offset at a time. The first
// colour to reach a cell claims it. Offsets are the outer loop and colours the inner loop, so at
// equal offset the lower slot wins. The loop stops once all 4096 cells are claimed or the 100
// offsets run out. A colour of (255,0,0) starts at coordinates (15,0,0), which is cell 0xF00.
void CHistogramNode::BuildInverseColorMap() {
  IndexPalette(palette);
  const int count = paletteByIndex.count;
  std::vector<int16_t> cells(4096, -1);
  std::vector<int> coords(static_cast<size_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    coords[3 * i] = Coordinate(paletteByIndex.entries[i].red);
    coords[3 * i + 1] = Coordinate(paletteByIndex.entries[i].green);
    coords[3 * i + 2] = Coordinate(paletteByIndex.entries[i].blue);
  }
  int set = 0;
  for (int k = 0; k < 100 && set < 4096; ++k) {
    for (int i = 0; i < count; ++i) {
      // The three sign bits flip each component of the offset. When an offset component is 0, both
      // signs reach the same cell, and the cell >= 0 test skips the repeat.
      for (int sign = 0; sign < 8; ++sign) {
        const int r = coords[3 * i] + ((sign & 4) ? -kSearch[k][0] : kSearch[k][0]);
        const int g = coords[3 * i + 1] + ((sign & 2) ? -kSearch[k][1] : kSearch[k][1]);
        const int b = coords[3 * i + 2] + ((sign & 1) ? -kSearch[k][2] : kSearch[k][2]);
        if (r < 0 || r > 15 || g < 0 || g > 15 || b < 0 || b > 15) continue;
        int16_t& cell = cells[r << 8 | g << 4 | b];
        if (cell >= 0) continue;
        cell = static_cast<int16_t>(paletteByIndex.entries[i].index);
        ++set;
      }
    }
  }
  map.zero = 0;
  map.cells = 4096;
  // Unclaimed cells hold 255 only until FillColorMapGaps overwrites them.
  for (int c = 0; c < 4096; ++c) map.index[c] = cells[c] < 0 ? 255 : static_cast<uint8_t>(cells[c] & 0xFF);
  if (set < 4096) FillColorMapGaps(cells.data());
}

// Each cell still unclaimed takes its corner colour (coordinate × 16) and runs a full
// squared-distance search over every palette slot. The distance is kept in 64 bits. With an empty
// palette the 255 placeholders stay.
void CHistogramNode::FillColorMapGaps(int16_t* cells) {
  const int count = paletteByIndex.count;
  if (count == 0) return;
  for (int c = 0; c < 4096; ++c) {
    if (cells[c] >= 0) continue;
    const int r = (c >> 8) * 16, g = ((c >> 4) & 15) * 16, b = (c & 15) * 16;
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < count; ++i) {
      const PaletteEntry& e = paletteByIndex.entries[i];
      const int64_t d = int64_t{e.red - r} * (e.red - r) + int64_t{e.green - g} * (e.green - g) + int64_t{e.blue - b} * (e.blue - b);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    map.index[c] = static_cast<uint8_t>(paletteByIndex.entries[best].index & 0xFF);
  }
}

// The formats are copied from upstream even when its Open failed. FormatChanged and then OnOpen
// run only while every earlier step returned kStatusOk.
PipelineStatus CHistogramNode::Open() {
  PipelineStatus status = PreOpen();
  if (status == kStatusOk && upstream) {
    status = upstream->Open();
    inputFormat = *upstream->GetOutputFormat();
    outputFormat = inputFormat;
    if (status == kStatusOk) status = FormatChanged();
  }
  return status != kStatusOk ? status : OnOpen();
}

PipelineStatus CHistogramNode::FormatChanged() {
  if (upstream) {
    inputFormat = *upstream->GetOutputFormat();
    outputFormat = inputFormat;
  }
  // Bypass leaves the output format identical to the input. Otherwise the output takes outputCode,
  // and only code 22 carries a pointer to this node's palette. The change is passed downstream so
  // later nodes see the new format.
  if (!bypass) {
    outputFormat.SetFormat(outputCode);
    if (outputCode == 22) outputFormat.palette = &palette;
  }
  return downstream ? downstream->FormatChanged() : kStatusOk;
}

PipelineStatus CHistogramNode::OnOpen() {
  if (bypass) return kStatusOk;
  linesDone = 0;
  // The noise register is reseeded on every open, so the same image dithers the same way on each
  // scan.
  noise = 12354;
  directions = serpentine ? 2 : 1;
  try {
    // The buffer holds (width + 2) × 3 error values, zeroed. Allocation failure is reported as out
    // of memory instead of being thrown.
    m_errorLine.assign(static_cast<size_t>(std::max(0, inputFormat.width) + 2) * 3, 0);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  std::fill(std::begin(m_carried), std::end(m_carried), 0);
  // The map is rebuilt here because the input channel count is known only after the formats are
  // copied.
  BuildColorMap();
  mapStale = false;
  return kStatusOk;
}

PipelineStatus CHistogramNode::OnClose() {
  if (bypass) return kStatusOk;
  m_errorLine.clear();
  m_errorLine.shrink_to_fit();
  m_inputBand.Resize(0);
  return kStatusOk;
}

// Upstream lines go into the private m_inputBand as 16-bit samples, and the 8-bit indices are
// written into the caller's band. A failed resize counts as an error only when there are lines and
// bytes to hold. The lines converted are the smallest of the count returned by upstream and the
// two band capacities.
PipelineStatus CHistogramNode::ReadLines(int32_t& count, CLineBand* band) {
  if (bypass) return CTransformNode::ReadLines(count, band);
  if (count < 0 || !band) return kStatusBadArgument;
  if (!m_inputBand.Resize(count) && count > 0 && inputFormat.bytesPerLine > 0) return kStatusOutOfMemory;
  const PipelineStatus status = CTransformNode::ReadLines(count, &m_inputBand);
  if (status != kStatusOk) return status;
  const int32_t lines = std::min({count, m_inputBand.capacity, band->capacity});
  if (lines <= 0 || !band->data || !m_inputBand.data) return kStatusOk;
  if (inputFormat.channels == 1) DitherGrayBand(m_inputBand, *band, lines);
  else DitherColorBand(m_inputBand, *band, lines);
  return kStatusOk;
}

// A 16-bit shift register: it shifts left and XORs in a constant whenever bit 15 comes out set.
// The fixed seed from OnOpen gives a repeatable sequence.
uint16_t CHistogramNode::NextNoise() {
  noise = static_cast<uint16_t>(noise << 1);
  if (noise & 0x8000) noise ^= 0x457;
  return noise;
}

void CHistogramNode::DitherColorBand(const CLineBand& in, CLineBand& out, int32_t lines) {
  // Only whole 16-bit RGB lines that fit both bands are converted.
  const int32_t width = inputFormat.width;
  if (!IsDeepRgb(inputFormat) || static_cast<int64_t>(width) * 6 > in.stride || width > out.stride ||
      m_errorLine.size() < static_cast<size_t>(width) * 3)
    return;
  for (int32_t y = 0; y < lines; ++y) {
    // With directions 2, odd lines (linesDone % 2 == 1) run right to left. With 1 the remainder is
    // always 0, so every line runs forward. linesDone carries across calls, so the alternation
    // continues between bands.
    const bool backward = directions > 0 && linesDone % directions == 1;
    DitherColorLine(reinterpret_cast<const uint16_t*>(in.data + static_cast<int64_t>(y) * in.stride),
                    out.data + static_cast<int64_t>(y) * out.stride, backward);
    ++linesDone;
  }
}

// Each channel's top 8 bits plus the carried error are clamped to -256..511 and kept as the true
// value. Noise is added only to the copy used for the map lookup. The error against the chosen
// colour is split in two. Half, rounded toward minus infinity by the shift, goes to the error line
// for the next line. The rest, plus the error left at this column by the previous line, moves on
// to the next pixel. For example, err 7 splits as down 3 and right 4, and err -7 as down -4 and
// right -3.
void CHistogramNode::DitherColorLine(const uint16_t* src, uint8_t* dst, bool backward) {
  const int32_t width = inputFormat.width;
  for (int32_t n = 0; n < width; ++n) {
    const int32_t p = backward ? width - 1 - n : n;
    int32_t saved[3], q[3];
    for (int k = 0; k < 3; ++k) {
      // Backward lines visit channels 2, 1, 0, which changes which noise value each channel draws.
      // Storage is still indexed by c.
      const int c = backward ? 2 - k : k;
      const int32_t v = std::clamp((src[3 * p + c] >> 8) + m_carried[c], -256, 511);
      saved[c] = v;
      q[c] = std::clamp(v + (NextNoise() & noiseMask), 0, 255);
    }
    // The key keeps the top 4 bits of each channel. For example, q = (200,100,50) gives (0xC0 <<
    // 4) | 0x60 | 3 = 0xC63.
    const uint8_t index = map.index[(q[0] & 0xF0) << 4 | (q[1] & 0xF0) | q[2] >> 4];
    dst[p] = index;
    const PaletteEntry& e = paletteByIndex.entries[index];
    const int32_t colour[3] = {e.red, e.green, e.blue};
    for (int c = 0; c < 3; ++c) {
      const int32_t err = saved[c] - colour[c];
      const int32_t down = err >> 1;
      const int32_t right = err - down;
      m_carried[c] = Clamp16(right + m_errorLine[3 * p + c], INT16_MIN, INT16_MAX);
      m_errorLine[3 * p + c] = Clamp16(down, INT16_MIN, INT16_MAX);
    }
  }
}

// Works on one 16-bit sample per pixel, using carried slot 0 and one error value per column. The
// indices are then packed to the output bit depth.
void CHistogramNode::DitherGrayBand(const CLineBand& in, CLineBand& out, int32_t lines) {
  const int32_t width = inputFormat.width;
  if (inputFormat.layout != 2 || static_cast<int64_t>(width) * 2 > in.stride || width > out.stride ||
      m_errorLine.size() < static_cast<size_t>(width))
    return;
  for (int32_t y = 0; y < lines; ++y) {
    const bool backward = directions > 0 && linesDone % directions == 1;
    const auto* src = reinterpret_cast<const uint16_t*>(in.data + static_cast<int64_t>(y) * in.stride);
    uint8_t* dst = out.data + static_cast<int64_t>(y) * out.stride;
    for (int32_t n = 0; n < width; ++n) {
      const int32_t p = backward ? width - 1 - n : n;
      const int32_t v = std::clamp((src[p] >> 8) + m_carried[0], -256, 511);
      const int32_t q = std::clamp(v + (NextNoise() & noiseMask), 0, 255);
      const uint8_t index = m_grayMap[q];
      dst[p] = index;
      const int32_t err = v - paletteByIndex.entries[index].red;
      const int32_t down = err >> 1;
      m_carried[0] = Clamp16(err - down + m_errorLine[p], INT16_MIN, INT16_MAX);
      m_errorLine[p] = Clamp16(down, INT16_MIN, INT16_MAX);
    }
    ++linesDone;
  }
  PackIndices(out, lines);
}

// Packs indices in place. Codes 24 to 27 take the low bit of eight indices per byte, first pixel
// in the top bit, and pad the tail with zeros. Codes 14 and 15 take two 4-bit indices per byte,
// high nibble first. Other codes leave the line as it is. The write position x/8 or x/2 never
// passes the read position x. For example, width 10 gives two bytes, and pixels 8 and 9 sit in the
// top two bits of the second byte.
void CHistogramNode::PackIndices(CLineBand& band, int32_t lines) {
  const uint32_t code = outputFormat.formatCode;
  const int32_t width = outputFormat.width;
  for (int32_t y = 0; y < lines; ++y) {
    uint8_t* line = band.data + static_cast<int64_t>(y) * band.stride;
    if (code == 24 || code == 25 || code == 26 || code == 27) {
      for (int32_t x = 0; x < width; x += 8) {
        uint8_t byte = 0;
        for (int32_t k = 0; k < 8; ++k) byte = static_cast<uint8_t>(byte << 1 | (x + k < width ? line[x + k] & 1 : 0));
        line[x / 8] = byte;
      }
    } else if (code == 14 || code == 15) {
      for (int32_t x = 0; x < width; x += 2)
        line[x / 2] = static_cast<uint8_t>((line[x] & 15) << 4 | (x + 1 < width ? line[x + 1] & 15 : 0));
    }
  }
}

// ---------------------------------------------------------------------------------------------

namespace {
// The same list is registered in the constructor and unregistered in the destructor, so the two
// always match.
constexpr int32_t kAnalysisIds[] = {DV_EVT_ANALYZE_EXPOSURE, DV_EVT_ANALYZE_COLOR, DV_ATTR_ANALYSIS_RECT, DV_ATTR_CURVE_ENABLE,
                                    DV_ATTR_NEGATIVE_FILM,   DV_ATTR_TRANSPARENCY, DV_ATTR_GAMMA_18};
}

CAnalysisControlNode::CAnalysisControlNode(AttributeBus* bus) : CFilterNode(bus) {
  for (int32_t id : kAnalysisIds) RegisterAttribute(this, id);
}

CAnalysisControlNode::~CAnalysisControlNode() {
  for (int32_t id : kAnalysisIds) UnregisterAttribute(this, id);
}

int64_t CAnalysisControlNode::GetAttribute(int32_t id) {
  switch (id) {
    // The rectangle's address is given out only after one has been set. Before that the value is
    // 0.
    case DV_ATTR_ANALYSIS_RECT: return rectSet ? reinterpret_cast<int64_t>(&rect) : 0;
    case DV_EVT_ANALYZE_EXPOSURE: return exposureRequested ? 1 : 0;
    case DV_EVT_ANALYZE_COLOR: return colourRequested ? 1 : 0;
    case DV_ATTR_CURVE_ENABLE: return curveStatistics;
    case DV_ATTR_GAMMA_18: return gamma18 ? 1 : 0;
    case DV_ATTR_NEGATIVE_FILM: return filmType;
    case DV_ATTR_TRANSPARENCY: return transparency ? 1 : 0;
    default: return 0;
  }
}

void CAnalysisControlNode::SetAttribute(int32_t id, int64_t value) {
  switch (id) {
    // The value is the address of a ScanRect to copy in. Passing 0 clears rectSet and keeps the
    // old bytes.
    case DV_ATTR_ANALYSIS_RECT:
      if (value != 0) std::memcpy(&rect, reinterpret_cast<const void*>(value), sizeof rect);
      rectSet = value != 0;
      break;
    // Analysis requests latch true whatever value is passed, and only OnClose clears them.
    case DV_EVT_ANALYZE_EXPOSURE: exposureRequested = true; break;
    case DV_EVT_ANALYZE_COLOR: colourRequested = true; break;
    case DV_ATTR_CURVE_ENABLE: curveStatistics = static_cast<uint8_t>(value); break;
    case DV_ATTR_GAMMA_18:
      // A notification goes out only when the stored state actually changes.
      if (value != (gamma18 ? 1 : 0)) {
        gamma18 = value != 0;
        NotifyAttribute(this, DV_ATTR_GAMMA_18);
      }
      break;
    case DV_ATTR_NEGATIVE_FILM:
      if (static_cast<uint8_t>(value) != filmType) {
        filmType = static_cast<uint8_t>(value);
        NotifyAttribute(this, DV_EVT_BEGIN_SCAN);
      }
      break;
    case DV_ATTR_TRANSPARENCY:
      if (value != (transparency ? 1 : 0)) {
        transparency = value != 0;
        // A value other than 0 or 1 still sets the flag but raises no notification. For example, 2
        // while the flag is false sets it true silently.
        if (value == 0 || value == 1) NotifyAttribute(this, DV_EVT_BEGIN_SCAN);
      }
      break;
    default: break;
  }
}

void CAnalysisControlNode::OnAttributeChanged(int32_t id) {
  // Requests raised by other nodes through notification latch the same way as a direct
  // SetAttribute.
  if (id == DV_EVT_ANALYZE_EXPOSURE) exposureRequested = true;
  else if (id == DV_EVT_ANALYZE_COLOR) colourRequested = true;
}

PipelineStatus CAnalysisControlNode::OnClose() {
  // Clearing the requests here limits each one to the scan during which it was made.
  exposureRequested = false;
  colourRequested = false;
  return kStatusOk;
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr int32_t kToneCurveIds[] = {DV_ATTR_CUSTOM_PALETTE, DV_ATTR_OPTIMISED_PALETTE, DV_ATTR_PALETTE_MODE,
                                     DV_ATTR_PALETTE_RECT,   DV_EVT_PALETTE_RELOAD,     DV_EVT_PALETTE_CHANGED,
                                     DV_EVT_COLLECT_PALETTE};
}

// The node starts bypassed. Only a data type of 4 switches dithering on, in OnAttributeChanged. A
// failed m_cells allocation is swallowed, leaving an empty vector that the later count and fill
// simply walk over. SetupPalette reads the data type current at construction.
CToneCurveNode::CToneCurveNode(AttributeBus* bus) : CHistogramNode(bus) {
  FillDefaultPalette(optimised);
  FillDefaultPalette(custom);
  try {
    m_cells.assign(4096, 0);
  } catch (const std::bad_alloc&) {
  }
  bypass = true;
  for (int32_t id : kToneCurveIds) RegisterAttribute(this, id);
  SetupPalette();
}

CToneCurveNode::~CToneCurveNode() {
  for (int32_t id : kToneCurveIds) UnregisterAttribute(this, id);
}

int64_t CToneCurveNode::GetAttribute(int32_t id) {
  switch (id) {
    case DV_ATTR_OPTIMISED_PALETTE: return reinterpret_cast<int64_t>(&optimised);
    // The custom palette, rectangle and event ids are write-only here and read back as 0.
    case DV_ATTR_PALETTE_MODE: return paletteType;
    case DV_ATTR_CUSTOM_PALETTE:
    case DV_ATTR_PALETTE_RECT:
    case DV_EVT_PALETTE_RELOAD:
    case DV_EVT_PALETTE_CHANGED:
    case DV_EVT_COLLECT_PALETTE: return 0;
    default: return CHistogramNode::GetAttribute(id);
  }
}

void CToneCurveNode::SetAttribute(int32_t id, int64_t value) {
  switch (id) {
    case DV_ATTR_CUSTOM_PALETTE:
      // The value is the address of a PaletteTable. The copied count is held to 256 so later
      // indexing stays inside the table.
      if (value != 0) {
        std::memcpy(&custom, reinterpret_cast<const void*>(value), sizeof custom);
        if (custom.count > 256) custom.count = 256;
      }
      break;
    case DV_ATTR_PALETTE_MODE:
      paletteType = static_cast<int32_t>(value);
      // A mode change forces data type 4 before rebuilding the palette, then announces the change.
      if (GetAttributeLong(this, DV_ATTR_DATA_TYPE) != 4) SetAttributeLong(this, DV_ATTR_DATA_TYPE, 4);
      SetupPalette();
      NotifyAttribute(this, DV_EVT_PALETTE_CHANGED);
      break;
    case DV_ATTR_PALETTE_RECT: break;
    case DV_EVT_COLLECT_PALETTE: collect = true; break;
    case DV_EVT_PALETTE_RELOAD:
    case DV_EVT_PALETTE_CHANGED: break;
    default: CHistogramNode::SetAttribute(id, value);
  }
}

// Reload rebuilds the palette and map at once. A change only marks the map stale, so GetAttribute
// or OnOpen rebuilds it. This override does not call the base version, so outputCode comes from
// SetupPalette instead of the base table. Bypass is set whenever the data type is not 4.
void CToneCurveNode::OnAttributeChanged(int32_t id) {
  switch (id) {
    case DV_EVT_PALETTE_RELOAD:
      SetupPalette();
      BuildColorMap();
      NotifyAttribute(this, DV_EVT_PALETTE_CHANGED);
      break;
    case DV_EVT_PALETTE_CHANGED: mapStale = true; break;
    case DV_EVT_COLLECT_PALETTE: collect = true; break;
    case DV_ATTR_DATA_TYPE: bypass = GetAttributeLong(this, DV_ATTR_DATA_TYPE) != 4; break;
    default: break;
  }
}

void CToneCurveNode::SetupPalette() {
  const int64_t d = GetAttributeLong(this, DV_ATTR_DATA_TYPE);
  // Data types 0 and 1 get a 2-level gray ramp, and type 2 gets a 256-level ramp. Type 4 takes the
  // palette chosen by paletteType. Other types leave the palette as it is. An unknown paletteType
  // returns before outputCode is set to 22.
  if (d == 0 || d == 1) {
    FillGrayRamp(palette, 2);
  } else if (d == 2) {
    FillGrayRamp(palette, 256);
  } else if (d == 4) {
    switch (paletteType) {
      case 1: FillDefaultPalette(palette); break;
      case 2: FillCubePalette(palette); break;
      case 3: palette = optimised; break;
      case 4: palette = custom; break;
      default: return;
    }
    outputCode = 22;
  }
}

PipelineStatus CToneCurveNode::OnOpen() {
  m_lines = 0;
  return CHistogramNode::OnOpen();
}

PipelineStatus CToneCurveNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (count < 0 || !band) return kStatusBadArgument;
  // Only counts lines while collecting on 16-bit RGB input. The pixel data is not touched.
  if (IsDeepRgb(inputFormat) && collect) m_lines += count;
  return kStatusOk;
}

PipelineStatus CToneCurveNode::OnClose() {
  // The palette is rebuilt only when the counted lines equal the format's line total, meaning the
  // whole image passed. Mode 3 then takes the new optimised palette, and the counters are cleared
  // so the next collection starts from zero.
  if (m_lines == inputFormat.lines && collect && IsDeepRgb(inputFormat)) {
    m_lines = 0;
    RebuildOptimisedPalette();
    if (paletteType == 3 && coloursFound > 0) {
      palette = optimised;
      SetupPalette();
      NotifyAttribute(this, DV_EVT_PALETTE_CHANGED);
    }
    std::fill(m_cells.begin(), m_cells.end(), 0u);
    collect = false;
  }
  return CHistogramNode::OnClose();
}

void CToneCurveNode::RebuildOptimisedPalette() {
  // No colours are recorded while lines pass, so no cell is ever filled: the optimised palette
  // becomes the standard colours.
  coloursFound = static_cast<int32_t>(std::count_if(m_cells.begin(), m_cells.end(), [](uint32_t n) { return n != 0; }));
  // The count is held to 256 so it fits a palette table.
  optimised.count = static_cast<uint16_t>(std::min(coloursFound, 256));
  if (coloursFound < 240) FillStandardPalette(optimised);
}
