// Base of the filters that need neighbouring lines: a sliding window of five lines.
#pragma once

#include <memory>

#include "CFilterNode.h"

class CKernelFilterNode : public CFilterNode {
 public:
  explicit CKernelFilterNode(AttributeBus* bus);
  ~CKernelFilterNode() override;

  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  // Computes one output line from the five window lines (line2 is the centre); returns how many
  // lines the window advances before the next output line.
  virtual int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                             const uint8_t* line3, const uint8_t* line4) = 0;

 protected:
  PipelineStatus ReadOneInto(CLineBand* band, int32_t& read);

  std::unique_ptr<CLineBand> window[5];
  bool windowOff = true;
  int32_t outputLines = 0;
  int32_t inputLines = 0;
  int32_t advance = 0;
  int32_t edgeRepeats = 0;
};
