// Cutting the scan rectangle out of the image, and the area clip of near-white or near-black pixels.
#pragma once

#include "CFilterNode.h"
#include "CPixelTransformNode.h"

// Cuts the clamped scan rectangle out of the line stream: skips lines above it and copies a
// horizontal slice of each line inside it.
class CCropNode : public CFilterNode {
 public:
  explicit CCropNode(AttributeBus* bus);
  ~CCropNode() override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  bool cropEnabled = false;
  // Input pixels and lines; top and left are kept at 0 or more.
  ScanRect rect{0, 0, 0, 0};
  // Progress of the current scan, restarted in PreOpen.
  int32_t linesSkipped = 0;
  int32_t linesDelivered = 0;
  // Set in OnOpen from the clamped rectangle.
  int32_t cropHeight = 0;
  int32_t cropWidth = 0;
  // True when ReadLines hands reads to the base class unchanged.
  bool passThrough = false;
  bool forced = false;

 private:
  // Holds raw upstream lines before the slice is copied out.
  CLineBand m_inputBand;
};

class CAreaClipNode : public CPixelTransformNode {
 public:
  explicit CAreaClipNode(AttributeBus* bus);
  ~CAreaClipNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus UnmapSampleTable(SampleTable** table) override;
  PipelineStatus MapSampleTable(SampleTable* table) override;
  void AttachAttributes() override;
  void DetachAttributes() override;
  PipelineStatus PreOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;

  bool clipWhite = false;
  bool clipBlack = false;
  bool inverted = false;
  // Top and left inclusive, bottom and right exclusive.
  ScanRect rect{0, 0, 0, 0};
  // Line number within the scan since PreOpen.
  int32_t lineIndex = 0;

 private:
  void RebuildClipMap();
};
