// Neighbourhood filters of the input stage: noise coring, the edge-preserving smoother and the
// 1 2 1 blur, on 16-bit samples.
#pragma once

#include <memory>

#include "CKernelFilterNode.h"
#include "CToneMap.h"
#include "FilterSupport.h"

// Moves each sample towards the mean of its eight neighbours by at most a small amount.
class CNoiseCoringFilter : public CKernelFilterNode {
 public:
  explicit CNoiseCoringFilter(AttributeBus* bus);
  ~CNoiseCoringFilter() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnOpen() override;
  int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                     const uint8_t* line3, const uint8_t* line4) override;
  virtual void SetAmount(int16_t value) { amountOn = value; }
  virtual void SetAmountOff(int16_t value) { amountOff = value; }

  // The coring amount of this pass on the 12-bit scale.
  int32_t Amount() const { return smoothing ? amountOn : amountOff; }

  int16_t amountOn = 0;
  int16_t amountOff = 0;
  bool smoothing = true;
  int32_t coringTable[8193] = {};

 private:
  void Gray(uint16_t* o, const uint16_t* u, const uint16_t* c, const uint16_t* b, int32_t w) const;
  void Color(uint16_t* o, const uint16_t* u, const uint16_t* c, const uint16_t* b, int32_t samples) const;
};

// Edge-preserving 3 × 3 smoother in a gamma-2.2 domain.
class CSmoothFilter : public CKernelFilterNode {
 public:
  explicit CSmoothFilter(AttributeBus* bus);
  ~CSmoothFilter() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;
  int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                     const uint8_t* line3, const uint8_t* line4) override;

  int32_t Transfer(int32_t d) const { return transferTable[131071 + d]; }

  bool smoothing = true;
  double slope = 1.0;
  double threshold = 6.0;
  std::unique_ptr<int32_t[]> transferTable;
  filters::GammaCurves curves;
  bool firstLine = false;

 private:
  // First and last pixel of the centre line and of the line below as they arrived, kept before
  // the lines are converted in place.
  uint16_t m_edgeCentre[6] = {};
  uint16_t m_edgeBelow[6] = {};
};

// Fixed blur 1 2 1 / 2 4 2 / 1 2 1; no setting of the system switches it on.
class CBlurFilter : public CKernelFilterNode {
 public:
  explicit CBlurFilter(AttributeBus* bus);
  ~CBlurFilter() override;

  PipelineStatus OnOpen() override;
  int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                     const uint8_t* line3, const uint8_t* line4) override;

  bool enabled = false;
};
