// Output-side converter: 16-bit results to the layout the sink asks for (8-bit, BGR, aligned lines).
#pragma once

#include "CFilterNode.h"

class CFormatConverter : public CFilterNode {
 public:
  explicit CFormatConverter(AttributeBus* bus);
  ~CFormatConverter() override;

  // Stores the layout and applies it to the output format (set from the sink before opening).
  void SetLayout(uint32_t layout);

  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus FormatChanged() override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

 private:
  void Convert(int32_t lines, const CLineBand& in, CLineBand* out) const;

  uint32_t m_layout = 4;
  CLineBand m_band;
};
