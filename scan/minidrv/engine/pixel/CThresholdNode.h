// Line art: 16-bit gray to one bit per pixel against a fixed or automatic threshold.
#pragma once

#include <vector>

#include "CFilterNode.h"

class CThresholdNode : public CFilterNode {
 public:
  explicit CThresholdNode(AttributeBus* bus);
  ~CThresholdNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  // The threshold from the level histogram: 2 % darkest and brightest levels, weighted 51 : 49.
  uint16_t AutomaticThreshold() const;

  uint16_t threshold = 28160;
  uint16_t fallback = 28160;
  uint32_t outputCode = 12;
  int32_t lineArtChannel = 1;
  bool automaticPending = false;
  bool rectGiven = false;
  uint8_t histogramSwitch = 0;
  ScanRect rect{0, 0, 0, 0};
  bool inverted = false;
  std::vector<uint32_t> levels;
  std::vector<uint32_t> reduced;
  int32_t lineIndex = 0;
  int32_t pixelCount = 0;
  int32_t publishedCount = 0;
  int64_t aux = 0;
  bool Bypassed() const { return bypass; }

 private:
  void Threshold(const CLineBand& in, CLineBand& out, int32_t lines) const;
  void Count(const CLineBand& in, int32_t lines);
  CLineBand m_inputBand;
};
