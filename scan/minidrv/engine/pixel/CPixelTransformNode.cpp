// Curves applied sample by sample, and the colour requests mapped through them.
#include "CPixelTransformNode.h"

#include <new>

CPixelTransformNode::CPixelTransformNode(AttributeBus* bus) : CFilterNode(bus) { active = true; }

CPixelTransformNode::~CPixelTransformNode() = default;

// Builds the curve only if the slot is empty, with a 65536-entry table, one entry per 16-bit
// value. A table of any other size is discarded, so ProcessLines can index it with any uint16
// sample. An existing curve is kept even when type differs.
bool CPixelTransformNode::EnsureCurve(std::unique_ptr<CToneMap>& slot, int32_t type) {
  if (slot) return true;
  slot.reset(new (std::nothrow) CToneMap(65536, type));
  if (slot && slot->Count() != 65536) slot.reset();
  return slot != nullptr;
}

PipelineStatus CPixelTransformNode::QueryFormat(void*) { return kStatusOutOfMemory; }

PipelineStatus CPixelTransformNode::ComposeToneMap(void* request) {
  auto* r = static_cast<ToneMapRequest*>(request);
  if (!r || !r->map) return 3;
  // Composes only in common-curve mode. In channel mode the request's map is returned unchanged.
  if (m_mode == kCommonCurve && m_pCommon) r->map->Compose(*m_pCommon);
  return 2;
}

PipelineStatus CPixelTransformNode::TransformColor(ColorRecord* record) {
  if (!upstream) return 0;
  const PipelineStatus result = upstream->TransformColor(record);
  // Upstream maps the record first, then this node's curves apply on top. Channel mode needs
  // three-channel input and all three curves; otherwise the colour passes unchanged.
  if (bypass || result == 0 || !record) return result;
  uint16_t* c = record->second;
  if (m_mode == kCommonCurve) {
    if (m_pCommon)
      for (int i = 0; i < 3; ++i) c[i] = m_pCommon->GetEntry(c[i]);
  } else if (m_mode == kChannelCurves && inputFormat.channels == 3 && m_pRed && m_pGreen && m_pBlue) {
    c[0] = m_pRed->GetEntry(c[0]);
    c[1] = m_pGreen->GetEntry(c[1]);
    c[2] = m_pBlue->GetEntry(c[2]);
  }
  return result;
}

// Downstream undoes its mapping first, then this node applies inverse lookups. This is the reverse
// of the order in MapSampleTable, so the two undo each other. At most 256 entries are touched, and
// channels without a curve are left alone.
PipelineStatus CPixelTransformNode::UnmapSampleTable(SampleTable** table) {
  if (!downstream) return 0;
  const PipelineStatus result = downstream->UnmapSampleTable(table);
  if (result != 0) return result;
  if (!table || !*table) return 0;
  SampleTable& t = **table;
  const bool common = m_mode == kCommonCurve;
  const CToneMap* maps[3] = {common ? m_pCommon.get() : m_pRed.get(), common ? m_pCommon.get() : m_pGreen.get(),
                             common ? m_pCommon.get() : m_pBlue.get()};
  uint16_t* values[3] = {t.red, t.green, t.blue};
  for (int32_t i = 0; i < t.count && i < 256; ++i)
    for (int c = 0; c < 3; ++c)
      if (maps[c]) values[c][i] = static_cast<uint16_t>(maps[c]->InverseLookup(values[c][i]));
  return 0;
}

PipelineStatus CPixelTransformNode::MapSampleTable(SampleTable* table) {
  if (!downstream) return 0;
  // The forward curves apply before the table is passed downstream.
  if (table) {
    const bool common = m_mode == kCommonCurve;
    const CToneMap* maps[3] = {common ? m_pCommon.get() : m_pRed.get(), common ? m_pCommon.get() : m_pGreen.get(),
                               common ? m_pCommon.get() : m_pBlue.get()};
    uint16_t* values[3] = {table->red, table->green, table->blue};
    for (int32_t i = 0; i < table->count && i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        if (maps[c]) values[c][i] = maps[c]->GetEntry(values[c][i]);
  }
  return downstream->MapSampleTable(table);
}

PipelineStatus CPixelTransformNode::PreOpen() {
  active = true;
  return kStatusOk;
}

// Maps the band in place. bytes/6 and bytes/2 drop any trailing partial triple or sample. In
// channel mode a missing curve leaves the whole band untouched instead of falling back to the
// common curve.
PipelineStatus CPixelTransformNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (!band || !band->data || count <= 0 || !active || bypass) return kStatusOk;
  const int64_t bytes = BandBytes(count, *band, inputFormat);
  auto* s = reinterpret_cast<uint16_t*>(band->data);
  if (m_mode == kChannelCurves && IsDeepRgb(inputFormat)) {
    if (!m_pRed || !m_pGreen || !m_pBlue) return kStatusOk;
    const uint16_t* r = m_pRed->Entries();
    const uint16_t* g = m_pGreen->Entries();
    const uint16_t* b = m_pBlue->Entries();
    const int64_t triples = bytes / 6;
    for (int64_t i = 0; i < triples; ++i, s += 3) {
      s[0] = r[s[0]];
      s[1] = g[s[1]];
      s[2] = b[s[2]];
    }
    return kStatusOk;
  }
  if (!m_pCommon) return kStatusOk;
  const uint16_t* m = m_pCommon->Entries();
  const int64_t samples = bytes / 2;
  for (int64_t i = 0; i < samples; ++i) s[i] = m[s[i]];
  return kStatusOk;
}
