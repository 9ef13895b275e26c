// Base of the filters that need neighbouring lines: a sliding window of five lines. Output line k
// is computed from input lines k-2 .. k+2, lines above the first and below the last replaced by the
// image's own first and last lines. The window takes only lines its source has delivered: when the
// source has none yet, the read ends early and the next read carries on where it stopped.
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
  // Times the bottom edge line was repeated into the window.
  int32_t edgeRepeats = 0;
  // Window lines 2, 3 and 4 filled before the first output line (0 to 3).
  int32_t primed = 0;
};
