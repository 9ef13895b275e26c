// Input-stage filters along the line (five- or nine-tap sharpening) and the per-channel area
// sharpening; no setting of the system switches them on.
#pragma once

#include <memory>

#include "CKernelFilterNode.h"
#include "CToneMap.h"

class CLineSharpenFilter : public CFilterNode {
 public:
  explicit CLineSharpenFilter(AttributeBus* bus);
  ~CLineSharpenFilter() override;

  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  // Filters one line; lines narrower than the kernel's two unchanged margins are copied.
  void FilterOne(uint8_t* out, const uint8_t* in) const;

  std::unique_ptr<CLineBand> lineBand;
  // 0 off, 1 five taps, 2 nine taps; other values copy the line.
  int32_t mode = 0;
};

class CAreaFilter : public CKernelFilterNode {
 public:
  explicit CAreaFilter(AttributeBus* bus);
  ~CAreaFilter() override;

  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;
  int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                     const uint8_t* line3, const uint8_t* line4) override;

  int32_t strength[3] = {0, 0, 0};
  int32_t extra[2] = {0, 0};
  int32_t leftMargin = 0;
  int32_t rightMargin = 0;
  std::unique_ptr<CToneMap> ramp[3];
  std::unique_ptr<int32_t[]> strengthTable[3];
};
