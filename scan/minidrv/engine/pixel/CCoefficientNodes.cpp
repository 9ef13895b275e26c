// Channel coefficient curves: offset ramp, gamma and gain per channel.
#include "CCoefficientNodes.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "AttributeIds.h"

namespace {

// Black points come from the profile and may be negative or beyond the range: they are held to
// the sample range instead of wrapping around in 16 bits.
int32_t BlackPoint(double value) {
  // Also catches NaN. For example, -3 gives 0, 70000 gives 65535, and 12.7 gives 12.
  if (!(value > 0)) return 0;
  return value >= 65535 ? 65535 : static_cast<int32_t>(value);
}

// Which coefficient an id carries: kind 0 offset, 1 gain, 2 gamma; channel 0..3.
struct CoeffSlot {
  int32_t id;
  int kind;
  int channel;
};

// Only the reflective table has channel 3, the gray entries, with 12 ids. The slide and negative
// tables have 9 ids each.
constexpr CoeffSlot kReflective[] = {
    {DV_ATTR_COEFF_GAMMA_R, 2, 0},  {DV_ATTR_COEFF_GAMMA_G, 2, 1},  {DV_ATTR_COEFF_GAMMA_B, 2, 2},
    {DV_ATTR_COEFF_GAIN_R, 1, 0},   {DV_ATTR_COEFF_GAIN_G, 1, 1},   {DV_ATTR_COEFF_GAIN_B, 1, 2},
    {DV_ATTR_COEFF_OFFSET_R, 0, 0}, {DV_ATTR_COEFF_OFFSET_G, 0, 1}, {DV_ATTR_COEFF_OFFSET_B, 0, 2},
    {DV_ATTR_GRAY_OFFSET, 0, 3},    {DV_ATTR_GRAY_GAIN, 1, 3},      {DV_ATTR_GRAY_GAMMA, 2, 3}};

constexpr CoeffSlot kSlide[] = {
    {DV_ATTR_SLIDE_OFFSET_R, 0, 0}, {DV_ATTR_SLIDE_OFFSET_G, 0, 1}, {DV_ATTR_SLIDE_OFFSET_B, 0, 2},
    {DV_ATTR_SLIDE_GAIN_R, 1, 0},   {DV_ATTR_SLIDE_GAIN_G, 1, 1},   {DV_ATTR_SLIDE_GAIN_B, 1, 2},
    {DV_ATTR_SLIDE_GAMMA_R, 2, 0},  {DV_ATTR_SLIDE_GAMMA_G, 2, 1},  {DV_ATTR_SLIDE_GAMMA_B, 2, 2}};

constexpr CoeffSlot kNegative[] = {
    {DV_ATTR_NEG_OFFSET_R, 0, 0}, {DV_ATTR_NEG_OFFSET_G, 0, 1}, {DV_ATTR_NEG_OFFSET_B, 0, 2},
    {DV_ATTR_NEG_GAIN_R, 1, 0},   {DV_ATTR_NEG_GAIN_G, 1, 1},   {DV_ATTR_NEG_GAIN_B, 1, 2},
    {DV_ATTR_NEG_GAMMA_R, 2, 0},  {DV_ATTR_NEG_GAMMA_G, 2, 1},  {DV_ATTR_NEG_GAMMA_B, 2, 2}};

// Stores the value of id into its field; true when the id is one of the table's and the value
// changed.
template <size_t N>
bool Store(CAttributeClient* self, const CoeffSlot (&table)[N], int32_t id, double* offset, double* gain,
           double* gamma, bool* known) {
  *known = false;
  for (const CoeffSlot& slot : table) {
    if (slot.id != id) continue;
    *known = true;
    // The kind picks the array and the channel picks the element.
    double* field = slot.kind == 0 ? &offset[slot.channel] : slot.kind == 1 ? &gain[slot.channel] : &gamma[slot.channel];
    const double value = GetAttributeReal(self, id);
    // An unchanged value answers false, so no rebuild is asked for.
    if (value == *field) return false;
    *field = value;
    return true;
  }
  // An id not in the table leaves known false.
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CChannelCoeffsNode::CChannelCoeffsNode(AttributeBus* bus) : CPixelTransformNode(bus) {
  m_mode = kChannelCurves;
  // Subscribes to each of the 12 reflective ids.
  for (const CoeffSlot& slot : kReflective) SubscribeAndFire(this, slot.id);
}

CChannelCoeffsNode::~CChannelCoeffsNode() {
  for (const CoeffSlot& slot : kReflective) Unsubscribe(this, slot.id);
}

void CChannelCoeffsNode::OnAttributeChanged(int32_t id) {
  bool known = false;
  // Marks the curves dirty only when a stored value actually changed.
  if (Store(this, kReflective, id, offset, gain, gamma, &known)) m_dirty = true;
}

void CChannelCoeffsNode::Rebuild() {
  CToneMap* curves[4] = {m_pRed.get(), m_pGreen.get(), m_pBlue.get(), m_pCommon.get()};
  for (int c = 0; c < 4; ++c) {
    CToneMap& curve = *curves[c];
    curve.SetIdentity();
    // The offset is in 8-bit units, so it is scaled to 16 bits: offset 2 gives 2 * 65535 / 255 =
    // 514. The order is remap, then gamma, then gain.
    curve.Remap(BlackPoint(offset[c] * 65535.0 / 255.0), 65535, 0, 65535);
    curve.ApplyGamma(gamma[c]);
    curve.Scale(gain[c]);
  }
  m_dirty = false;
}

PipelineStatus CChannelCoeffsNode::PreOpen() {
  // The four curves are made on the first open and rebuilt only when dirty.
  if (!EnsureCurve(m_pRed) || !EnsureCurve(m_pGreen) || !EnsureCurve(m_pBlue) || !EnsureCurve(m_pCommon))
    return kStatusOutOfMemory;
  if (m_dirty) Rebuild();
  // Gains and the gray entries do not enter this test.
  const bool neutral = gamma[0] == 1 && gamma[1] == 1 && gamma[2] == 1 && offset[0] == 0 && offset[1] == 0 && offset[2] == 0;
  active = !neutral;
  bypass = neutral;
  return kStatusOk;
}

PipelineStatus CChannelCoeffsNode::OnOpen() {
  // Bypass is set only when both the layout is not 2 and there are not 3 channels. For example,
  // 3-channel input with layout 1 still goes through the curves.
  if (inputFormat.layout != 2 && inputFormat.channels != 3) bypass = true;
  return kStatusOk;
}

// ---------------------------------------------------------------------------------------------

CSlideCoeffsNode::CSlideCoeffsNode(AttributeBus* bus) : CPixelTransformNode(bus) {
  m_mode = kChannelCurves;
  for (const CoeffSlot& slot : kSlide) SubscribeAndFire(this, slot.id);
}

CSlideCoeffsNode::~CSlideCoeffsNode() {
  for (const CoeffSlot& slot : kSlide) Unsubscribe(this, slot.id);
}

void CSlideCoeffsNode::OnAttributeChanged(int32_t id) {
  bool known = false;
  if (Store(this, kSlide, id, offset, gain, gamma, &known)) m_dirty = true;
}

void CSlideCoeffsNode::Rebuild() {
  CToneMap* curves[3] = {m_pRed.get(), m_pGreen.get(), m_pBlue.get()};
  // Adding 0.5 rounds the offset. For example, 100.6 gives a black level of 101.
  for (int c = 0; c < 3; ++c) curves[c]->SetLevels(BlackPoint(offset[c] + 0.5), 65535);
  CToneMap temp(65536, 1);
  // Without the temporary curve, the curves keep only their levels and m_dirty stays set, so the
  // next open rebuilds them.
  if (temp.Count() != 65536) return;
  for (int c = 0; c < 3; ++c) {
    // Each channel's gamma is built from identity, then composed into its curve. The gain is
    // applied last.
    temp.SetIdentity();
    temp.SetGamma(gamma[c]);
    curves[c]->Compose(temp);
  }
  for (int c = 0; c < 3; ++c) curves[c]->Scale(gain[c]);
  m_dirty = false;
}

PipelineStatus CSlideCoeffsNode::OnOpen() {
  // Curves that are made new here have never been built, so a rebuild is forced.
  if (!m_pRed || !m_pGreen || !m_pBlue) m_dirty = true;
  if (!EnsureCurve(m_pRed) || !EnsureCurve(m_pGreen) || !EnsureCurve(m_pBlue)) return kStatusOutOfMemory;
  if (m_dirty) Rebuild();
  // Processing happens only for input IsDeepRgb accepts, and every other format is bypassed.
  active = IsDeepRgb(inputFormat);
  bypass = !active;
  return kStatusOk;
}

PipelineStatus CSlideCoeffsNode::OnClose() { return kStatusOk; }

// ---------------------------------------------------------------------------------------------

CNegCoeffsNode::CNegCoeffsNode(AttributeBus* bus) : CPixelTransformNode(bus) {
  m_mode = kChannelCurves;
  for (const CoeffSlot& slot : kNegative) SubscribeAndFire(this, slot.id);
}

CNegCoeffsNode::~CNegCoeffsNode() {
  for (const CoeffSlot& slot : kNegative) Unsubscribe(this, slot.id);
}

void CNegCoeffsNode::OnAttributeChanged(int32_t id) {
  bool known = false;
  Store(this, kNegative, id, offset, gain, gamma, &known);
  // Unlike the other two nodes, any known id marks the curves dirty, even with the same value.
  if (known) m_dirty = true;
}

void CNegCoeffsNode::RebuildCurves() {
  // The temporary curve takes the red curve's count. With no red curve the count is 0, the rebuild
  // is skipped and m_dirty stays set.
  CToneMap temp(m_pRed ? m_pRed->Count() : 0, 2);
  if (temp.Count() == 0) return;
  CToneMap* curves[3] = {m_pRed.get(), m_pGreen.get(), m_pBlue.get()};
  for (CToneMap* curve : curves) curve->SetIdentity();
  // The offsets are already in 16-bit units, so they are not scaled.
  for (int c = 0; c < 3; ++c) curves[c]->Remap(BlackPoint(offset[c]), 65535, 0, 65535);
  for (int c = 0; c < 3; ++c) curves[c]->Scale(gain[c]);
  for (int c = 0; c < 3; ++c) {
    temp.SetGamma(gamma[c]);
    curves[c]->Compose(temp);
  }
  m_dirty = false;
}

PipelineStatus CNegCoeffsNode::PreOpen() {
  // The node is always active and never bypassed, whatever the input format.
  active = true;
  bypass = false;
  // Any missing curve is made and forces a rebuild.
  for (auto* slot : {&m_pRed, &m_pGreen, &m_pBlue}) {
    if (*slot) continue;
    m_dirty = true;
    if (!EnsureCurve(*slot)) return kStatusOutOfMemory;
  }
  if (m_dirty) RebuildCurves();
  return kStatusOk;
}

PipelineStatus CNegCoeffsNode::ProcessLines(int32_t& count, CLineBand* band) {
  return active ? CPixelTransformNode::ProcessLines(count, band) : kStatusOk;
}
