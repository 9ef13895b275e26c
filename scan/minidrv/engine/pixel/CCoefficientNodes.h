// Per-channel response correction: black offset, gain and gamma per channel from the scanner
// profile, built into three curves (and a gray curve for the reflective node).
#pragma once

#include "CPixelTransformNode.h"

// Reflective scans (flatbed or feeder coefficients); offsets in 8-bit units.
class CChannelCoeffsNode : public CPixelTransformNode {
 public:
  explicit CChannelCoeffsNode(AttributeBus* bus);
  ~CChannelCoeffsNode() override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;

  bool Dirty() const { return m_dirty; }
  // Offset (8-bit units), gain and gamma of red, green, blue and gray.
  double offset[4] = {0, 0, 0, 0};
  double gain[4] = {1, 1, 1, 1};
  double gamma[4] = {1, 1, 1, 1};

 private:
  void Rebuild();
  bool m_dirty = true;
};

// Positive transparencies; offsets in 16-bit units; works on 16-bit RGB only.
class CSlideCoeffsNode : public CPixelTransformNode {
 public:
  explicit CSlideCoeffsNode(AttributeBus* bus);
  ~CSlideCoeffsNode() override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  bool Dirty() const { return m_dirty; }
  double offset[3] = {0, 0, 0};
  double gain[3] = {1, 1, 1};
  double gamma[3] = {1, 1, 1};

 private:
  void Rebuild();
  bool m_dirty = true;
};

// Negative film; offsets in 16-bit units; the gain is applied before the gamma.
class CNegCoeffsNode : public CPixelTransformNode {
 public:
  explicit CNegCoeffsNode(AttributeBus* bus);
  ~CNegCoeffsNode() override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus PreOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;
  virtual void RebuildCurves();

  bool Dirty() const { return m_dirty; }
  double offset[3] = {0, 0, 0};
  double gain[3] = {1, 1, 1};
  double gamma[3] = {1, 1, 1};

 private:
  bool m_dirty = true;
};
