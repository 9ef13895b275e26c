// Right behind the source: 16-bit samples, linearised when the scanner's data is gamma-encoded.
#include "CInputToneNode.h"

#include <new>

#include "AttributeIds.h"

// The map is allocated without throwing, and one that reports zero entries counts as a failed
// allocation. It is then deleted and Map() answers null, which makes PreOpen report out of memory.
CToneCurveHolder::CToneCurveHolder() : m_pMap(new (std::nothrow) CToneMap(65536, 1)) {
  if (m_pMap && m_pMap->Count() == 0) {
    delete m_pMap;
    m_pMap = nullptr;
  }
}

CToneCurveHolder::~CToneCurveHolder() { delete m_pMap; }

CInputToneNode::CInputToneNode(AttributeBus* bus) : CToneConvertNode(bus), m_pCurveHolder(new CToneCurveHolder) {}

CInputToneNode::~CInputToneNode() = default;

PipelineStatus CInputToneNode::PreOpen() {
  CToneMap* curve = m_pCurveHolder->Map();
  if (!curve) return kStatusOutOfMemory;
  // A non-zero fixed-gamma attribute selects the sRGB curve; otherwise SetGammaSlopeLimited builds
  // a 2.2 curve with limit 4. This is rebuilt on every open.
  if (GetAttributeLong(this, DV_ATTR_SCANNER_GAMMA_FIXED) != 0) curve->SetSrgbCurve();
  else curve->SetGammaSlopeLimited(2.2, 4);
  return CToneConvertNode::PreOpen();
}

PipelineStatus CInputToneNode::OnOpen() {
  outputFormat = inputFormat;
  outputFormat.SetLayout(2);
  const uint32_t code = inputFormat.formatCode;
  // Only format codes 5, 6 and 21 go through the table; any other code leaves the samples as they
  // are.
  if (code != 5 && code != 6 && code != 21) return kStatusOk;
  // The table is made once and reused on later opens. A table without exactly 65536 entries is
  // discarded as out of memory.
  if (!m_pTable) {
    m_pTable.reset(new (std::nothrow) CToneMap(65536, 1));
    if (!m_pTable || m_pTable->Count() != 65536) {
      m_pTable.reset();
      return kStatusOutOfMemory;
    }
  }
  // The order matters: resample the encoding curve into the table first, then invert it in place.
  m_pTable->Resample(*m_pCurveHolder->Map());
  m_pTable->Invert(*m_pTable);
  return kStatusOk;
}
