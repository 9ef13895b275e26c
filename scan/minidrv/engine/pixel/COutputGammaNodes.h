// Output encoding (sRGB, or gamma 1.8 while the switch is on) and the channel histograms of the
// image that passes.
#pragma once

#include <memory>
#include <vector>

#include "CPixelTransformNode.h"

class CGamma18Node : public CPixelTransformNode {
 public:
  explicit CGamma18Node(AttributeBus* bus);
  ~CGamma18Node() override;
  int64_t GetAttribute(int32_t id) override;
  void OnAttributeChanged(int32_t id) override;

  bool gamma18 = false;
  const CToneMap* Curve() const { return m_pCommon.get(); }
};

class CCurveNode : public CFilterNode {
 public:
  static constexpr int kBins = 4096;

  explicit CCurveNode(AttributeBus* bus);
  ~CCurveNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;
  PipelineStatus OnClose() override;

  // Accumulating (0..2) and published (3..5) histograms of red, green and blue.
  std::vector<uint32_t> histograms[6];
  bool allocated = false;
  int32_t lineCounter = 0;
  int32_t pixelCounter = 0;
  int32_t publishedCount = 1;
  int32_t selector = 1;
  ScanRect rect{0, 0, 0, 0};
  bool rectValid = false;
  bool enabled = true;
  bool inverted = false;

 private:
  void Count(int32_t lines, const CLineBand& band);
};
