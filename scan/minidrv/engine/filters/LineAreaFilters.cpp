// Line sharpen and area filters.
#include "LineAreaFilters.h"

#include <cstring>
#include <new>

#include "AttributeIds.h"
#include "FilterSupport.h"

using namespace filters;

// ---- Line sharpen --------------------------------------------------------------------------------

CLineSharpenFilter::CLineSharpenFilter(AttributeBus* bus)
    : CFilterNode(bus), lineBand(std::make_unique<CLineBand>(&inputFormat)) {
  RegisterAttribute(this, DV_ATTR_LINE_SHARPEN);
}

CLineSharpenFilter::~CLineSharpenFilter() { UnregisterAttribute(this, DV_ATTR_LINE_SHARPEN); }

PipelineStatus CLineSharpenFilter::OnOpen() {
  // The one-line band is needed only when filtering. In bypass, mode 0 or non-16-bit lines pass
  // straight through.
  bypass = !(mode != 0 && IsDeep(inputFormat));
  if (!bypass && !lineBand->Resize(1)) return kStatusOutOfMemory;
  return kStatusOk;
}

PipelineStatus CLineSharpenFilter::OnClose() {
  // Resizing to zero frees the band whether or not OnOpen grew it.
  lineBand->Resize(0);
  return kStatusOk;
}

void CLineSharpenFilter::FilterOne(uint8_t* out, const uint8_t* in) const {
  // Modes other than 1 and 2 give radius 0 and take the copy path.
  const int32_t radius = mode == 1 ? 2 : (mode == 2 ? 4 : 0);
  // The kernel leaves `radius` pixels unchanged at each end; a narrower line has nothing between
  // them and is copied, so no tap reaches outside the line.
  if (radius == 0 || inputFormat.width < 2 * radius) {
    CopyLine(out, in, inputFormat);
    return;
  }
  // Colour lines interleave three samples, so the same channel of the next pixel lies 3 samples
  // away.
  const int32_t d = inputFormat.channels == 3 ? 3 : 1;
  const int32_t n = LineSamples(inputFormat);
  const int32_t margin = radius * d;
  const uint16_t* i = Samples(in);
  uint16_t* o = Samples(out);
  // The first and last `radius` pixels of every channel are copied, so each tap between them stays
  // inside the line.
  std::memcpy(o, i, static_cast<size_t>(margin) * 2);
  std::memcpy(o + n - margin, i + n - margin, static_cast<size_t>(margin) * 2);
  for (int32_t k = margin; k < n - margin; ++k) {
    int32_t v;
    if (mode == 1) {
      // The five weights sum to 4, so >> 2 leaves flat areas unchanged: all 1000 gives 4000 >> 2 =
      // 1000. Negative results are clipped to 0 by Clamp16.
      v = (-i[k - 2 * d] + i[k - d] + 4 * i[k] + i[k + d] - i[k + 2 * d]) >> 2;
    } else {
      // The nine weights sum to 8, hence >> 3.
      v = (-i[k - 4 * d] + i[k - 3 * d] + i[k - 2 * d] + i[k - d] + 4 * i[k] + i[k + d] + i[k + 2 * d] + i[k + 3 * d] -
           i[k + 4 * d]) >>
          3;
    }
    o[k] = Clamp16(v);
  }
}

PipelineStatus CLineSharpenFilter::ReadLines(int32_t& count, CLineBand* band) {
  // Bypass forwards the caller's whole request unchanged.
  if (bypass) return CTransformNode::ReadLines(count, band);
  if (count < 0) return kStatusBadArgument;
  // Lines are pulled one at a time into lineBand and filtered into row i of the caller's band.
  for (int32_t i = 0; i < count; ++i) {
    int32_t one = 1;
    PipelineStatus status = CTransformNode::ReadLines(one, lineBand.get());
    if (status != kStatusOk) return status;
    // Zero lines from upstream ends the read early, and count reports how many rows were actually
    // filled.
    if (one == 0) {
      count = i;
      return kStatusOk;
    }
    FilterOne(band->SampleAt(0, i), lineBand->data);
    linesDone += 1;
  }
  return kStatusOk;
}

// ---- Area filter ---------------------------------------------------------------------------------

CAreaFilter::CAreaFilter(AttributeBus* bus) : CKernelFilterNode(bus) {
  // The same five ids are unsubscribed in the destructor.
  for (int32_t id : {DV_ATTR_AREA_STRENGTH_RED, DV_ATTR_AREA_STRENGTH_GREEN, DV_ATTR_AREA_STRENGTH_BLUE,
                     DV_ATTR_AREA_EXTRA_1, DV_ATTR_AREA_EXTRA_2})
    SubscribeAndFire(this, id);
}

CAreaFilter::~CAreaFilter() {
  for (int32_t id : {DV_ATTR_AREA_STRENGTH_RED, DV_ATTR_AREA_STRENGTH_GREEN, DV_ATTR_AREA_STRENGTH_BLUE,
                     DV_ATTR_AREA_EXTRA_1, DV_ATTR_AREA_EXTRA_2})
    Unsubscribe(this, id);
}

void CAreaFilter::OnAttributeChanged(int32_t id) {
  const int32_t v = static_cast<int32_t>(GetAttributeLong(this, id));
  // The subtraction puts red, green and blue into strength[0], [1] and [2]. It relies on the three
  // ids being consecutive.
  if (id >= DV_ATTR_AREA_STRENGTH_RED && id <= DV_ATTR_AREA_STRENGTH_BLUE) strength[id - DV_ATTR_AREA_STRENGTH_RED] = v;
  else if (id == DV_ATTR_AREA_EXTRA_1) extra[0] = v;
  else if (id == DV_ATTR_AREA_EXTRA_2) extra[1] = v;
}

PipelineStatus CAreaFilter::OnOpen() {
  PipelineStatus status = CKernelFilterNode::OnOpen();
  if (status != kStatusOk) return status;
  // The kernel is skipped for pages under 5 × 5, non-16-bit or 1-bit data, data type 0,
  // transparency, or when all three strengths are zero.
  windowOff = inputFormat.width < 5 || inputFormat.lines < 5 || inputFormat.layout != 2 ||
              inputFormat.bitsPerPixel == 1 || GetAttributeLong(this, DV_ATTR_DATA_TYPE) == 0 ||
              GetAttributeLong(this, DV_ATTR_TRANSPARENCY) != 0 ||
              (strength[0] == 0 && strength[1] == 0 && strength[2] == 0);
  if (windowOff) return kStatusOk;
  // Margins of at least one pixel keep c[k − d] and c[k + d] inside the line.
  if (leftMargin == 0) leftMargin = 1;
  if (rightMargin == 0) rightMargin = 1;
  // One ramp and one table per channel. On an out-of-memory return, anything already allocated
  // stays until OnClose resets it.
  for (int k = 0; k < 3; ++k) {
    ramp[k] = NewCurve();
    strengthTable[k].reset(new (std::nothrow) int32_t[kStrengthEntries]);
    if (!ramp[k] || !strengthTable[k]) return kStatusOutOfMemory;
    BuildStrengthTable(SharpenFactor(strength[k], inputFormat), *ramp[k], strengthTable[k].get());
  }
  return kStatusOk;
}

PipelineStatus CAreaFilter::OnClose() {
  for (int k = 0; k < 3; ++k) {
    ramp[k].reset();
    strengthTable[k].reset();
  }
  return CKernelFilterNode::OnClose();
}

int32_t CAreaFilter::FilterLine(uint8_t* out, const uint8_t*, const uint8_t* line1, const uint8_t* line2,
                                const uint8_t* line3, const uint8_t*) {
  if (!IsDeep(inputFormat)) return 1;
  const int32_t w = inputFormat.width;
  const int32_t d = inputFormat.channels == 3 ? 3 : 1;
  // A line narrower than both margins together has no interior and is copied.
  if (w < leftMargin + rightMargin || leftMargin < 1 || rightMargin < 1) {
    CopyLine(out, line2, inputFormat);
    return 1;
  }
  const uint16_t* u = Samples(line1);
  const uint16_t* c = Samples(line2);
  const uint16_t* b = Samples(line3);
  uint16_t* o = Samples(out);
  const int32_t n = w * d;
  std::memcpy(o, c, static_cast<size_t>(leftMargin * d) * 2);
  std::memcpy(o + n - rightMargin * d, c + n - rightMargin * d, static_cast<size_t>(rightMargin * d) * 2);
  for (int32_t k = leftMargin * d; k < n - rightMargin * d; ++k) {
    // Gray lines use the green table.
    const int32_t* table = strengthTable[d == 3 ? k % 3 : 1].get() + 65536;
    // The Laplacian is four times the centre minus the pixels above, below, left and right. It can
    // reach ±262140 before the clamp.
    int32_t l = 4 * c[k] - u[k] - b[k] - c[k - d] - c[k + d];
    l = std::clamp(l, -65535, 65535);
    // A flat area gives l = 0, and table[0] is r[0] = 0, so the pixel is unchanged.
    o[k] = Clamp16(static_cast<int64_t>(c[k]) + table[l]);
  }
  return 1;
}
