// Pre-filter marker and the two sharpen nodes.
#include "SharpenFilters.h"

#include <new>

#include "AttributeIds.h"
#include "FilterSupport.h"

using namespace filters;

// ---- Pre-filter ----------------------------------------------------------------------------------

CPreFilterNode::CPreFilterNode(AttributeBus* bus) : CFilterNode(bus) {
  // active starts true and no SetAttribute path changes it, so PREFILTER_ACTIVE always reads 1.
  // The sharpen nodes test it in OnOpen.
  active = true;
  RegisterAttribute(this, DV_ATTR_PREFILTER_OPTION);
  RegisterAttribute(this, DV_ATTR_PREFILTER_ACTIVE);
}

CPreFilterNode::~CPreFilterNode() {
  UnregisterAttribute(this, DV_ATTR_PREFILTER_OPTION);
  UnregisterAttribute(this, DV_ATTR_PREFILTER_ACTIVE);
}

int64_t CPreFilterNode::GetAttribute(int32_t id) {
  // Unknown ids read as 0.
  if (id == DV_ATTR_PREFILTER_OPTION) return option ? 1 : 0;
  if (id == DV_ATTR_PREFILTER_ACTIVE) return active ? 1 : 0;
  return 0;
}

void CPreFilterNode::SetAttribute(int32_t id, int64_t value) {
  // Only the low byte counts, so 0x100 turns the option off. Writes to PREFILTER_ACTIVE are
  // ignored.
  if (id == DV_ATTR_PREFILTER_OPTION) option = (value & 0xFF) != 0;
}

// ---- Sharpen base --------------------------------------------------------------------------------

CSharpenFilterBase::CSharpenFilterBase(AttributeBus* bus) : CKernelFilterNode(bus) {
  // The same three ids are unregistered in the destructor.
  RegisterAttribute(this, DV_ATTR_SHARPEN_LEVEL);
  RegisterAttribute(this, DV_ATTR_SHARPEN_USE_DEFAULT);
  RegisterAttribute(this, DV_ATTR_SHARPEN_KERNEL);
}

CSharpenFilterBase::~CSharpenFilterBase() {
  UnregisterAttribute(this, DV_ATTR_SHARPEN_LEVEL);
  UnregisterAttribute(this, DV_ATTR_SHARPEN_USE_DEFAULT);
  UnregisterAttribute(this, DV_ATTR_SHARPEN_KERNEL);
}

int64_t CSharpenFilterBase::GetAttribute(int32_t id) {
  if (id == DV_ATTR_SHARPEN_LEVEL) return level;
  if (id == DV_ATTR_SHARPEN_USE_DEFAULT) return useDefault ? 1 : 0;
  if (id == DV_ATTR_SHARPEN_KERNEL) return kernelMode;
  return 0;
}

void CSharpenFilterBase::SetAttribute(int32_t id, int64_t value) {
  // With the default switch on, the level is first put at 2. A different value then replaces it
  // and turns the switch off. For example, setting 3 gives level 3 and useDefault false. Setting 2
  // keeps the switch on.
  if (id == DV_ATTR_SHARPEN_LEVEL) {
    if (useDefault) ApplyDefaultLevel();
    const int32_t v = static_cast<int32_t>(value);
    if (v != level) {
      level = v;
      useDefault = false;
    }
  } else if (id == DV_ATTR_SHARPEN_USE_DEFAULT) {
    // ApplyDefaultLevel runs whichever way the switch is set, so the level becomes 2 in both
    // cases.
    useDefault = (value & 0xFF) != 0;
    ApplyDefaultLevel();
  } else if (id == DV_ATTR_SHARPEN_KERNEL) {
    kernelMode = static_cast<int32_t>(value);
  }
}

void CSharpenFilterBase::ApplyDefaultLevel() {
  // The early return sends no notification when the level is already 2.
  if (level == 2) return;
  level = 2;
  NotifyAttribute(this, DV_ATTR_SHARPEN_LEVEL);
}

PipelineStatus CSharpenFilterBase::OnOpen() {
  PipelineStatus status = CKernelFilterNode::OnOpen();
  if (status != kStatusOk) return status;
  // windowOff is only ever set here, never cleared. A derived node that switched the window off
  // before calling this keeps it off.
  if (inputFormat.width < 5 || inputFormat.lines < 5 || inputFormat.layout != 2 || inputFormat.bitsPerPixel == 1)
    windowOff = true;
  return kStatusOk;
}

int32_t CSharpenFilterBase::FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                                       const uint8_t* line3, const uint8_t* line4) {
  // The five window lines are gathered so each kernel takes them as one array.
  const uint8_t* lines[5] = {line0, line1, line2, line3, line4};
  if (!IsDeep(inputFormat)) return 1;
  const bool colour = inputFormat.channels == 3;
  // Mode 1 and any unknown mode both take the default kernels.
  switch (kernelMode) {
    case 4: colour ? FilterColor4(out, lines) : FilterGray4(out, lines); break;
    case 2: colour ? FilterColor2(out, lines) : FilterGray2(out, lines); break;
    case 3: colour ? FilterColor3(out, lines) : FilterGray3(out, lines); break;
    default: colour ? FilterColor1(out, lines) : FilterGray1(out, lines); break;
  }
  return 1;
}

// ---- Laplacian sharpen ---------------------------------------------------------------------------

CSharpenFilter::CSharpenFilter(AttributeBus* bus) : CSharpenFilterBase(bus) {}

CSharpenFilter::~CSharpenFilter() = default;

int32_t CSharpenFilter::StrengthOfLevel(int32_t lvl) {
  static constexpr int32_t kIds[5] = {DV_ATTR_SHARP_SMOOTH_0, DV_ATTR_SHARP_SMOOTH_1, DV_ATTR_SHARP_SMOOTH_2,
                                      DV_ATTR_SHARP_SMOOTH_3, DV_ATTR_SHARP_SMOOTH_4};
  // The user's levels reach 5 while the profile gives strengths for 0 to 4.
  const int32_t index = lvl < 0 ? 0 : (lvl > 4 ? 4 : lvl);
  return static_cast<int32_t>(GetAttributeLong(this, kIds[index]));
}

// Both allocations are checked before any table is built. An out-of-memory result returns before
// the base OnOpen runs.
PipelineStatus CSharpenFilter::OnOpen() {
  ramp = NewCurve();
  strengthTable.reset(new (std::nothrow) int32_t[kStrengthEntries]);
  if (!ramp || !strengthTable) return kStatusOutOfMemory;
  // With the default switch on, the strength is taken from level 2.
  if (useDefault) ApplyDefaultLevel();
  int32_t s = StrengthOfLevel(level);
  // A rescaled image averages the level's strength with level 2's. For example, 40 and 20 give 30.
  if (inputFormat.rescaled) {
    const int32_t s2 = static_cast<int32_t>(GetAttributeLong(this, DV_ATTR_SHARP_SMOOTH_2));
    if (s2 != s) s = (s + s2) / 2;
  }
  // When SHARP_SMOOTH_7 is set and the data type is 0, the strength is forced to 0. That gives a
  // factor of 0, which turns the window off below.
  if (GetAttributeLong(this, DV_ATTR_SHARP_SMOOTH_7) != 0 && GetAttributeLong(this, DV_ATTR_DATA_TYPE) == 0) s = 0;
  const double f = SharpenFactor(s, inputFormat);
  BuildStrengthTable(f, *ramp, strengthTable.get());
  // windowOff is decided before CSharpenFilterBase::OnOpen, which can only add its own size and
  // format reasons.
  windowOff = f == 0 || GetAttributeLong(this, DV_ATTR_PREFILTER_ACTIVE) == 0;
  return CSharpenFilterBase::OnOpen();
}

PipelineStatus CSharpenFilter::OnClose() {
  ramp.reset();
  strengthTable.reset();
  return CKernelFilterNode::OnClose();
}

void CSharpenFilter::Run(uint8_t* out, const uint8_t* const* lines, int32_t step, int32_t samples) {
  const uint16_t* u = Samples(lines[1]);
  const uint16_t* c = Samples(lines[2]);
  const uint16_t* b = Samples(lines[3]);
  uint16_t* o = Samples(out);
  // A line with fewer than two pixels has no interior and is copied.
  if (samples < 2 * step) {
    CopyLine(out, lines[2], inputFormat);
    return;
  }
  // The first and last pixel of every channel pass unchanged, so k ± step stays inside the line.
  for (int32_t k = 0; k < step; ++k) {
    o[k] = c[k];
    o[samples - 1 - k] = c[samples - 1 - k];
  }
  const int32_t* table = strengthTable.get() + 65536;
  // Vertical neighbours share index k and horizontal ones lie ± step away. For example, a centre
  // of 30000 with all four neighbours at 20000 gives l = 40000. With f ≈ 0.354 the table adds
  // 14142, giving 44142.
  for (int32_t k = step; k < samples - step; ++k) {
    int32_t l = 4 * c[k] - u[k] - b[k] - c[k - step] - c[k + step];
    l = std::clamp(l, -65535, 65535);
    o[k] = Clamp16(static_cast<int64_t>(c[k]) + table[l]);
  }
}

void CSharpenFilter::Gray(uint8_t* out, const uint8_t* const* lines) { Run(out, lines, 1, LineSamples(inputFormat)); }

void CSharpenFilter::Color(uint8_t* out, const uint8_t* const* lines) { Run(out, lines, 3, LineSamples(inputFormat)); }

// ---- Sharpen and smooth in the gamma domain ------------------------------------------------------

CSharpenSmoothFilter::CSharpenSmoothFilter(AttributeBus* bus)
    : CSharpenFilterBase(bus), transferTable(new int32_t[kTransferEntries]()) {
  SubscribeAndFire(this, DV_ATTR_SHARP_SMOOTH2_14);
  SubscribeAndFire(this, DV_ATTR_SHARP_SMOOTH2_15);
}

CSharpenSmoothFilter::~CSharpenSmoothFilter() {
  Unsubscribe(this, DV_ATTR_SHARP_SMOOTH2_14);
  Unsubscribe(this, DV_ATTR_SHARP_SMOOTH2_15);
}

void CSharpenSmoothFilter::OnAttributeChanged(int32_t id) {
  // Both values are read as reals. cap keeps 70 until its attribute fires.
  if (id == DV_ATTR_SHARP_SMOOTH2_14) smoothSlope = GetAttributeReal(this, DV_ATTR_SHARP_SMOOTH2_14);
  else if (id == DV_ATTR_SHARP_SMOOTH2_15) cap = GetAttributeReal(this, DV_ATTR_SHARP_SMOOTH2_15);
}

PipelineStatus CSharpenSmoothFilter::OnOpen() {
  // Layouts 2, 4, 5, 6, 7 and 9 are accepted, format codes 24 and 26 are excluded, and the
  // pre-filter must report active.
  const uint32_t layout = inputFormat.layout;
  const bool layoutOk = layout == 2 || layout == 4 || layout == 5 || layout == 6 || layout == 7 || layout == 9;
  windowOff = !(layoutOk && inputFormat.formatCode != 24 && inputFormat.formatCode != 26 &&
                GetAttributeLong(this, DV_ATTR_PREFILTER_ACTIVE) != 0);
  if (!windowOff) {
    struct Pair {
      int32_t gainId, thresholdId;
      double gain, threshold;
    };
    static constexpr Pair kPairs[5] = {{DV_ATTR_SHARP_SMOOTH2_2, DV_ATTR_SHARP_SMOOTH2_7, 0.5, 4.0},
                                       {DV_ATTR_SHARP_SMOOTH2_3, DV_ATTR_SHARP_SMOOTH2_8, 1.0, 4.0},
                                       {DV_ATTR_SHARP_SMOOTH2_4, DV_ATTR_SHARP_SMOOTH2_9, 1.5, 5.0},
                                       {DV_ATTR_SHARP_SMOOTH2_5, DV_ATTR_SHARP_SMOOTH2_10, 2.0, 5.0},
                                       {DV_ATTR_SHARP_SMOOTH2_6, DV_ATTR_SHARP_SMOOTH2_11, 2.5, 5.0}};
    // Levels 1 to 4 pick their own pair; every other level uses pair 0.
    const Pair& pair = kPairs[level >= 1 && level <= 4 ? level : 0];
    double h = pair.gain, t = pair.threshold;
    // The built-in gain and threshold apply unless SOURCE_READY reads 0. In that case both come
    // from the pair's attributes.
    if (GetAttributeLong(this, DV_ATTR_SOURCE_READY) == 0) {
      h = GetAttributeReal(this, pair.gainId);
      t = GetAttributeReal(this, pair.thresholdId);
    }
    // Transparency doubles the threshold, widening the range that is smoothed.
    if (GetAttributeLong(this, DV_ATTR_TRANSPARENCY) != 0) t = 2 * t;
    // The table is filled before the curves are built, and FilterLine relies on both.
    FillTransferTable(transferTable.get(), smoothSlope, h, t, cap);
    if (!curves.Build()) return kStatusOutOfMemory;
  }
  // This goes straight to CKernelFilterNode::OnOpen, so CSharpenFilterBase's size checks do not
  // apply to this node.
  return CKernelFilterNode::OnOpen();
}

PipelineStatus CSharpenSmoothFilter::OnClose() {
  // Only the curves are freed. transferTable lives as long as the node and is refilled at each
  // open.
  curves.Release();
  return kStatusOk;
}

void CSharpenSmoothFilter::Run(uint8_t* out, const uint8_t* ul, const uint8_t* cl, const uint8_t* bl, int32_t step,
                               int32_t samples) {
  const uint16_t* u = Samples(ul);
  const uint16_t* c = Samples(cl);
  const uint16_t* b = Samples(bl);
  uint16_t* o = Samples(out);
  if (samples < 2 * step) {
    CopyLine(out, cl, inputFormat);
    return;
  }
  for (int32_t k = 0; k < step; ++k) {
    o[k] = c[k];
    o[samples - 1 - k] = c[samples - 1 - k];
  }
  const uint16_t* g = curves.toGamma->Entries();
  const uint16_t* lin = curves.toLinear->Entries();
  for (int32_t k = step; k < samples - step; ++k) {
    // Work is done on gamma-encoded values. Each d is a neighbour pair's sum minus twice the
    // centre: two diagonals, the vertical and the horizontal.
    const int32_t a = g[c[k]];
    // Each d lies within ±131070, so kCentre + d stays inside the 262143 entries.
    const int32_t d1 = g[u[k - step]] + g[b[k + step]] - 2 * a;
    const int32_t d2 = g[u[k]] + g[b[k]] - 2 * a;
    const int32_t d3 = g[u[k + step]] + g[b[k - step]] - 2 * a;
    const int32_t d4 = g[c[k - step]] + g[c[k + step]] - 2 * a;
    // The four transferred moves add to the gamma value, giving a ninth of each move.
    const int64_t v = static_cast<int64_t>(a) + Transfer(d1) + Transfer(d2) + Transfer(d3) + Transfer(d4);
    // Clamping before the lookup keeps the index within toLinear's 65536 entries.
    o[k] = lin[Clamp16(v)];
  }
}

int32_t CSharpenSmoothFilter::FilterLine(uint8_t* out, const uint8_t*, const uint8_t* line1, const uint8_t* line2,
                                         const uint8_t* line3, const uint8_t*) {
  if (windowOff) return 0;
  if (inputFormat.layout != 2) {
    // Kernels exist for 16-bit samples only: other lines pass unchanged.
    CopyLine(out, line2, inputFormat);
    return 1;
  }
  // Colour steps 3 samples to reach the same channel of the next pixel.
  const int32_t step = inputFormat.channels == 3 ? 3 : 1;
  Run(out, line1, line2, line3, step, LineSamples(inputFormat));
  return 1;
}
