// Input-side converter: any source sample depth to 16 bits per sample, 8-bit data linearised
// through a 65536-entry table where the format code asks for it.
#pragma once

#include <memory>

#include "CFilterNode.h"
#include "CToneMap.h"

class CToneConvertNode : public CFilterNode {
 public:
  explicit CToneConvertNode(AttributeBus* bus);
  ~CToneConvertNode() override;

  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus FormatChanged() override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

 protected:
  static bool IsTableDriven(uint32_t code) { return code == 5 || code == 6 || code == 21 || code == 28; }
  void Convert(int32_t lines, const CLineBand& in, CLineBand* out) const;

  CLineBand m_band;
  std::unique_ptr<CToneMap> m_pTable;
  int32_t m_lineCounter = 0;
};
