// Sharpening near the head of a chain: the pre-filter marker, the Laplacian sharpen node and the
// gamma-domain sharpen-and-smooth node, all on 16-bit samples.
#pragma once

#include <memory>

#include "CKernelFilterNode.h"
#include "CToneMap.h"
#include "FilterSupport.h"

// Passes every line through and announces that a pre-filter stage exists.
class CPreFilterNode : public CFilterNode {
 public:
  explicit CPreFilterNode(AttributeBus* bus);
  ~CPreFilterNode() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;

  bool option = false;
};

// Level, kernel mode and the default-level switch of both sharpen nodes.
class CSharpenFilterBase : public CKernelFilterNode {
 public:
  explicit CSharpenFilterBase(AttributeBus* bus);
  ~CSharpenFilterBase() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  PipelineStatus OnOpen() override;
  int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                     const uint8_t* line3, const uint8_t* line4) override;

  // Kernels by mode (1 and unknown modes, 4, 2, 3).
  virtual void FilterGray1(uint8_t* out, const uint8_t* const* lines) = 0;
  virtual void FilterGray4(uint8_t* out, const uint8_t* const* lines) = 0;
  virtual void FilterGray2(uint8_t* out, const uint8_t* const* lines) = 0;
  virtual void FilterGray3(uint8_t* out, const uint8_t* const* lines) = 0;
  virtual void FilterColor1(uint8_t* out, const uint8_t* const* lines) = 0;
  virtual void FilterColor4(uint8_t* out, const uint8_t* const* lines) = 0;
  virtual void FilterColor2(uint8_t* out, const uint8_t* const* lines) = 0;
  virtual void FilterColor3(uint8_t* out, const uint8_t* const* lines) = 0;
  // Puts the level at 2 and announces it.
  virtual void ApplyDefaultLevel();

  bool useDefault = false;
  int32_t kernelMode = 1;
  int32_t level = 0;
};

// 3 × 3 Laplacian through a strength table made from the profile's strength of the level.
class CSharpenFilter : public CSharpenFilterBase {
 public:
  explicit CSharpenFilter(AttributeBus* bus);
  ~CSharpenFilter() override;

  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;
  void FilterGray1(uint8_t* out, const uint8_t* const* lines) override { Gray(out, lines); }
  void FilterGray4(uint8_t* out, const uint8_t* const* lines) override { Gray(out, lines); }
  void FilterGray2(uint8_t* out, const uint8_t* const* lines) override { Gray(out, lines); }
  void FilterGray3(uint8_t* out, const uint8_t* const* lines) override { Gray(out, lines); }
  void FilterColor1(uint8_t* out, const uint8_t* const* lines) override { Color(out, lines); }
  void FilterColor4(uint8_t* out, const uint8_t* const* lines) override { Color(out, lines); }
  void FilterColor2(uint8_t* out, const uint8_t* const* lines) override { Color(out, lines); }
  void FilterColor3(uint8_t* out, const uint8_t* const* lines) override { Color(out, lines); }

  // The strength of a level: levels above 4 take level 4's, below 0 level 0's.
  int32_t StrengthOfLevel(int32_t lvl);

  std::unique_ptr<CToneMap> ramp;
  std::unique_ptr<int32_t[]> strengthTable;

 private:
  void Gray(uint8_t* out, const uint8_t* const* lines);
  void Color(uint8_t* out, const uint8_t* const* lines);
  void Run(uint8_t* out, const uint8_t* const* lines, int32_t step, int32_t samples);
};

// Sharpens large and smooths small second differences in a gamma-2.2 domain.
class CSharpenSmoothFilter : public CSharpenFilterBase {
 public:
  explicit CSharpenSmoothFilter(AttributeBus* bus);
  ~CSharpenSmoothFilter() override;

  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;
  int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                     const uint8_t* line3, const uint8_t* line4) override;
  // Never called: the node filters in FilterLine.
  void FilterGray1(uint8_t*, const uint8_t* const*) override {}
  void FilterGray4(uint8_t*, const uint8_t* const*) override {}
  void FilterGray2(uint8_t*, const uint8_t* const*) override {}
  void FilterGray3(uint8_t*, const uint8_t* const*) override {}
  void FilterColor1(uint8_t*, const uint8_t* const*) override {}
  void FilterColor4(uint8_t*, const uint8_t* const*) override {}
  void FilterColor2(uint8_t*, const uint8_t* const*) override {}
  void FilterColor3(uint8_t*, const uint8_t* const*) override {}

  int32_t Transfer(int32_t d) const { return transferTable[kCentre + d]; }

  double smoothSlope = 0.0;
  double cap = 70.0;
  std::unique_ptr<int32_t[]> transferTable;
  filters::GammaCurves curves;

 private:
  static constexpr int32_t kCentre = 131071;
  void Run(uint8_t* out, const uint8_t* u, const uint8_t* c, const uint8_t* b, int32_t step, int32_t samples);
};
