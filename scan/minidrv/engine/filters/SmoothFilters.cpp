// Noise coring, the gamma-domain smoother and the blur.
#include "SmoothFilters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "AttributeIds.h"
#include "FilterSupport.h"

using namespace filters;

// ---- Noise coring --------------------------------------------------------------------------------

CNoiseCoringFilter::CNoiseCoringFilter(AttributeBus* bus) : CKernelFilterNode(bus) {
  // The default amount 4 stands until a DV_ATTR_SHARP_SMOOTH_6 change replaces amountOn; the
  // qualified call runs this class's SetAmount without virtual dispatch.
  CNoiseCoringFilter::SetAmount(4);
  RegisterAttribute(this, DV_ATTR_SMOOTHING);
  SubscribeAndFire(this, DV_ATTR_SHARP_SMOOTH_6);
  SubscribeAndFire(this, DV_ATTR_SHARP_SMOOTH_5);
}

// Undoes each registration and subscription made by the constructor, one for one.
CNoiseCoringFilter::~CNoiseCoringFilter() {
  UnregisterAttribute(this, DV_ATTR_SMOOTHING);
  Unsubscribe(this, DV_ATTR_SHARP_SMOOTH_6);
  Unsubscribe(this, DV_ATTR_SHARP_SMOOTH_5);
}

// Answers only DV_ATTR_SMOOTHING, as 0 or 1; every other id reads as 0.
int64_t CNoiseCoringFilter::GetAttribute(int32_t id) { return id == DV_ATTR_SMOOTHING ? (smoothing ? 1 : 0) : 0; }

void CNoiseCoringFilter::SetAttribute(int32_t id, int64_t value) {
  // Only the low byte decides: 256 turns smoothing off, 257 turns it on.
  if (id == DV_ATTR_SMOOTHING) smoothing = (value & 0xFF) != 0;
}

void CNoiseCoringFilter::OnAttributeChanged(int32_t id) {
  // The value is narrowed to int16_t, keeping its low 16 bits (65537 becomes 1); the _6 id sets
  // the amount used with smoothing on, the _5 id the one used with it off, as Amount() picks.
  if (id == DV_ATTR_SHARP_SMOOTH_6) SetAmount(static_cast<int16_t>(GetAttributeLong(this, DV_ATTR_SHARP_SMOOTH_6)));
  else if (id == DV_ATTR_SHARP_SMOOTH_5) SetAmountOff(static_cast<int16_t>(GetAttributeLong(this, DV_ATTR_SHARP_SMOOTH_5)));
}

PipelineStatus CNoiseCoringFilter::OnOpen() {
  // amountOn <= 0 switches the window off whatever smoothing is; with smoothing off, amountOff
  // must also be positive, and only layout 2 is filtered.
  windowOff = amountOn <= 0 || (!smoothing && amountOff <= 0) || inputFormat.layout != 2 ||
              inputFormat.formatCode == 24 || inputFormat.formatCode == 26;
  // The amount comes from the profile (any 16-bit value): the limit is formed in 64 bits and held
  // to the differences the table covers, never below 0.
  const auto limit = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Amount()} * 524280 / 4095, 0, 4096));
  // Index 4096 + i holds the correction for a neighbour-sum difference i, capped at ±limit and
  // scaled by 3/32, truncating toward zero. With amount 4, limit = 4 × 524280 / 4095 = 512, so i =
  // 100 gives 9, i = -100 gives -9 and any i ≥ 512 gives 48. The table is rebuilt on every open.
  for (int32_t i = -4096; i <= 4096; ++i) coringTable[4096 + i] = std::clamp(i, -limit, limit) * 3 / 32;
  return CKernelFilterNode::OnOpen();
}

void CNoiseCoringFilter::Gray(uint16_t* o, const uint16_t* u, const uint16_t* c, const uint16_t* b, int32_t w) const {
  // Grey corrects by the mean gap itself, so its limit is on the plain 16-bit scale: amount 4
  // gives 4 × 65535 / 4095 = 64, one eighth of the colour cap.
  const auto limit = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Amount()} * 65535 / 4095, 0, 65535));
  // Two pixels at each end are copied; FilterLine only calls this with w ≥ 4, so these four writes
  // stay in the line.
  o[0] = c[0];
  o[1] = c[1];
  o[w - 2] = c[w - 2];
  o[w - 1] = c[w - 1];
  for (int32_t x = 2; x < w - 2; ++x) {
    const int32_t s = u[x - 1] + u[x] + u[x + 1] + c[x - 1] + c[x + 1] + b[x - 1] + b[x] + b[x + 1];
    // s − 8·c is eight times the gap to the neighbour mean; the shift gives the gap itself.
    // Neighbours all 1080 around 1000 give 640 >> 3 = 80.
    int32_t d = (s - 8 * c[x]) >> 3;
    // With amount 4 that 80 is cut to 64, so the sample becomes 1064.
    d = std::clamp(d, -limit, limit);
    o[x] = Clamp16(c[x] + d);
  }
}

void CNoiseCoringFilter::Color(uint16_t* o, const uint16_t* u, const uint16_t* c, const uint16_t* b,
                               int32_t samples) const {
  // Colour samples are interleaved, so the two end pixels are six samples at each end and the same
  // channel of a neighbour lies three samples away.
  std::memcpy(o, c, 6 * sizeof(uint16_t));
  std::memcpy(o + samples - 6, c + samples - 6, 6 * sizeof(uint16_t));
  for (int32_t k = 6; k < samples - 6; ++k) {
    const int32_t s = u[k - 3] + u[k] + u[k + 3] + c[k - 3] + c[k + 3] + b[k - 3] + b[k] + b[k + 3];
    // Held to the table's ±4096 range; since limit never exceeds 4096, the table is flat beyond it
    // anyway.
    const int32_t d = std::clamp(s - 8 * c[k], -4096, 4096);
    // Same example as grey: a gap of 80 gives 640, capped at 512 for amount 4, then 512 × 3 / 32 =
    // 48, so colour moves the sample by 48 where grey moves it by 64.
    o[k] = Clamp16(c[k] + coringTable[4096 + d]);
  }
}

int32_t CNoiseCoringFilter::FilterLine(uint8_t* out, const uint8_t*, const uint8_t* line1, const uint8_t* line2,
                                       const uint8_t* line3, const uint8_t*) {
  if (!IsDeep(inputFormat)) return 1;
  // The kernel keeps two pixels unchanged at each end: narrower lines pass as they are.
  if (inputFormat.width < 4) {
    CopyLine(out, line2, inputFormat);
    return 1;
  }
  // Three channels take the colour path; any other count takes the grey path with the width as
  // sample count.
  if (inputFormat.channels == 3)
    Color(Samples(out), Samples(line1), Samples(line2), Samples(line3), LineSamples(inputFormat));
  else
    Gray(Samples(out), Samples(line1), Samples(line2), Samples(line3), inputFormat.width);
  return 1;
}

// ---- Gamma-domain smoother -----------------------------------------------------------------------

CSmoothFilter::CSmoothFilter(AttributeBus* bus) : CKernelFilterNode(bus), transferTable(new int32_t[kTransferEntries]()) {
  RegisterAttribute(this, DV_ATTR_SMOOTHING);
  SubscribeAndFire(this, DV_ATTR_SHARP_SMOOTH2_13);
  SubscribeAndFire(this, DV_ATTR_SHARP_SMOOTH2_12);
}

CSmoothFilter::~CSmoothFilter() {
  UnregisterAttribute(this, DV_ATTR_SMOOTHING);
  Unsubscribe(this, DV_ATTR_SHARP_SMOOTH2_13);
  Unsubscribe(this, DV_ATTR_SHARP_SMOOTH2_12);
}

int64_t CSmoothFilter::GetAttribute(int32_t id) { return id == DV_ATTR_SMOOTHING ? (smoothing ? 1 : 0) : 0; }

void CSmoothFilter::SetAttribute(int32_t id, int64_t value) {
  // Same switch handling as the coring filter: only the low byte of the value counts.
  if (id == DV_ATTR_SMOOTHING) smoothing = (value & 0xFF) != 0;
}

void CSmoothFilter::OnAttributeChanged(int32_t id) {
  // Both are read as reals and only stored; they take effect at the next OnOpen, which fills the
  // transfer table from them.
  if (id == DV_ATTR_SHARP_SMOOTH2_13) slope = GetAttributeReal(this, DV_ATTR_SHARP_SMOOTH2_13);
  else if (id == DV_ATTR_SHARP_SMOOTH2_12) threshold = GetAttributeReal(this, DV_ATTR_SHARP_SMOOTH2_12);
}

PipelineStatus CSmoothFilter::OnOpen() {
  const uint32_t layout = inputFormat.layout;
  const bool layoutOk = layout == 2 || layout == 4 || layout == 5 || layout == 6 || layout == 7 || layout == 9;
  // Unlike the coring filter, smoothing off always closes this window; more layouts are accepted,
  // but FilterLine filters only layout 2 and copies the rest.
  windowOff = !smoothing || !layoutOk || inputFormat.formatCode == 24 || inputFormat.formatCode == 26;
  if (!windowOff) {
    firstLine = true;
    // Table and curves are prepared only when the window is on; FillTransferTable gets the slope,
    // a fifth of it and the threshold.
    FillTransferTable(transferTable.get(), slope, 0.2 * slope, threshold, 0.0);
    // A failed Build returns at once, before the base OnOpen runs.
    if (!curves.Build()) return kStatusOutOfMemory;
  }
  return CKernelFilterNode::OnOpen();
}

PipelineStatus CSmoothFilter::OnClose() {
  // Frees the gamma curves built in OnOpen.
  curves.Release();
  return kStatusOk;
}

int32_t CSmoothFilter::FilterLine(uint8_t* out, const uint8_t*, const uint8_t* line1, const uint8_t* line2,
                                  const uint8_t* line3, const uint8_t*) {
  if (windowOff) return 0;
  if (inputFormat.layout != 2) {
    CopyLine(out, line2, inputFormat);
    return 1;
  }
  // step is the distance in samples to the same channel of the next pixel.
  const int32_t step = inputFormat.channels == 3 ? 3 : 1;
  const int32_t n = LineSamples(inputFormat);
  if (n < step) return 1;
  // The window lines are converted in place, each once: lines 1 and 2 at the first call, then each
  // line as it arrives at position 3. The window repeats edge lines in separate bands, so every
  // band is converted exactly once too.
  uint16_t* u = Samples(const_cast<uint8_t*>(line1));
  uint16_t* c = Samples(const_cast<uint8_t*>(line2));
  uint16_t* b = Samples(const_cast<uint8_t*>(line3));
  uint16_t* o = Samples(out);
  const uint16_t* g = curves.toGamma->Entries();
  const uint16_t* lin = curves.toLinear->Entries();
  // Saves the first pixel into kept[0..step) and the last into kept[3..3+step); grey uses only
  // kept[0] and kept[3].
  auto keepEdges = [&](uint16_t* kept, const uint16_t* line) {
    for (int32_t k = 0; k < step; ++k) {
      kept[k] = line[k];
      kept[3 + k] = line[n - step + k];
    }
  };
  if (firstLine) {
    firstLine = false;
    keepEdges(m_edgeCentre, c);
    for (int32_t k = 0; k < n; ++k) {
      u[k] = g[u[k]];
      c[k] = g[c[k]];
    }
  } else {
    // The window has moved down one line, so the below line's edges saved on the last call now
    // belong to the centre.
    std::memcpy(m_edgeCentre, m_edgeBelow, sizeof m_edgeCentre);
  }
  // Saved before the below line is converted, ready for the next call.
  keepEdges(m_edgeBelow, b);
  for (int32_t k = 0; k < n; ++k) b[k] = g[b[k]];
  for (int32_t k = step; k < n - step; ++k) {
    const int32_t a = c[k];
    // Second differences through the centre: two diagonals, the vertical and the horizontal. Each
    // lies in −131070..131070, so Transfer's index 131071 + d stays within 1..262141.
    const int32_t d1 = u[k - step] + b[k + step] - 2 * a;
    const int32_t d2 = u[k] + b[k] - 2 * a;
    const int32_t d3 = u[k + step] + b[k - step] - 2 * a;
    const int32_t d4 = c[k - step] + c[k + step] - 2 * a;
    // Each difference is mapped through the transfer table and added to the centre; where all four
    // mapped values are 0, the sample comes back as lin[a].
    const int64_t v = static_cast<int64_t>(a) + Transfer(d1) + Transfer(d2) + Transfer(d3) + Transfer(d4);
    o[k] = lin[Clamp16(v)];
  }
  // End pixels take the centre line's values saved before conversion, so they leave unchanged in
  // the linear domain.
  for (int32_t k = 0; k < step; ++k) {
    o[k] = m_edgeCentre[k];
    o[n - step + k] = m_edgeCentre[3 + k];
  }
  return 1;
}

// ---- Blur ----------------------------------------------------------------------------------------

CBlurFilter::CBlurFilter(AttributeBus* bus) : CKernelFilterNode(bus) { RegisterAttribute(this, DV_ATTR_BLUR); }

CBlurFilter::~CBlurFilter() { UnregisterAttribute(this, DV_ATTR_BLUR); }

PipelineStatus CBlurFilter::OnOpen() {
  // The window is on only when enabled is set and the input is deep.
  windowOff = !(enabled && IsDeep(inputFormat));
  return CKernelFilterNode::OnOpen();
}

int32_t CBlurFilter::FilterLine(uint8_t* out, const uint8_t*, const uint8_t* line1, const uint8_t* line2,
                                const uint8_t* line3, const uint8_t*) {
  if (!IsDeep(inputFormat)) return 1;
  const int32_t step = inputFormat.channels == 3 ? 3 : 1;
  const int32_t n = LineSamples(inputFormat);
  // Fewer than two pixels leave no interior pixel, so the line is copied.
  if (n < 2 * step) {
    CopyLine(out, line2, inputFormat);
    return 1;
  }
  const uint16_t* u = Samples(line1);
  const uint16_t* c = Samples(line2);
  const uint16_t* b = Samples(line3);
  uint16_t* o = Samples(out);
  // The first and last pixel, step samples each, are copied.
  for (int32_t k = 0; k < step; ++k) {
    o[k] = c[k];
    o[n - 1 - k] = c[n - 1 - k];
  }
  // Weights sum to 16, so the shift divides by 16: a flat area of 1000 gives 16000 >> 4 = 1000,
  // and the largest sum, 16 × 65535, fits in int32_t and comes back at most 65535.
  for (int32_t k = step; k < n - step; ++k)
    o[k] = static_cast<uint16_t>((u[k - step] + 2 * u[k] + u[k + step] + 2 * c[k - step] + 4 * c[k] + 2 * c[k + step] +
                                  b[k - step] + 2 * b[k] + b[k + step]) >>
                                 4);
  return 1;
}
