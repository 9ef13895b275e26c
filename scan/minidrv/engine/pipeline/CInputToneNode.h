// Right behind the source: 16-bit samples, linearised through the inverse of the scanner's encoding
// curve when the profile says the data is gamma-encoded.
#pragma once

#include <memory>

#include "CToneConvertNode.h"

// Holds the encoding curve of the input tone node.
class CToneCurveHolder {
 public:
  CToneCurveHolder();
  virtual ~CToneCurveHolder();
  CToneMap* Map() const { return m_pMap; }

 private:
  CToneMap* m_pMap;
};

class CInputToneNode : public CToneConvertNode {
 public:
  explicit CInputToneNode(AttributeBus* bus);
  ~CInputToneNode() override;

  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;

 private:
  std::unique_ptr<CToneCurveHolder> m_pCurveHolder;
};
