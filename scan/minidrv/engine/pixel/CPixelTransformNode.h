// Base of the nodes whose work on a pixel is a look-up on each 16-bit sample: up to three channel
// curves and one common curve, applied to every band, and the colour requests of the chain.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "CFilterNode.h"
#include "CToneMap.h"
#include "SampleTable.h"

// The request of ComposeToneMap: a pixel format code and a curve to extend.
struct ToneMapRequest {
  uint32_t formatCode;
  CToneMap* map;
};

class CPixelTransformNode : public CFilterNode {
 public:
  static constexpr int16_t kCommonCurve = 1;
  static constexpr int16_t kChannelCurves = 3;

  explicit CPixelTransformNode(AttributeBus* bus);
  ~CPixelTransformNode() override;

  PipelineStatus QueryFormat(void* request) override;
  PipelineStatus ComposeToneMap(void* request) override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus UnmapSampleTable(SampleTable** table) override;
  PipelineStatus MapSampleTable(SampleTable* table) override;
  PipelineStatus PreOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;

  int16_t Mode() const { return m_mode; }
  bool Bypassed() const { return bypass; }
  bool Active() const { return active; }

 protected:
  // Creates a 65536-entry curve in slot when it has none; false when that fails.
  static bool EnsureCurve(std::unique_ptr<CToneMap>& slot, int32_t type = 1);

  std::unique_ptr<CToneMap> m_pRed;
  std::unique_ptr<CToneMap> m_pGreen;
  std::unique_ptr<CToneMap> m_pBlue;
  std::unique_ptr<CToneMap> m_pCommon;
  int16_t m_mode = kCommonCurve;
};

// The bytes of count lines of format that the band really holds.
inline int64_t BandBytes(int32_t count, const CLineBand& band, const ImageFormat& format) {
  const int64_t wanted = static_cast<int64_t>(count) * format.bytesPerLine;
  const int64_t held = static_cast<int64_t>(band.capacity) * band.stride;
  return wanted < held ? wanted : held;
}

// trunc(x × 1024 + 0.5), the pixel fixed point of 10 fractional bits, held to [-limit, limit];
// not a number gives 0. Coefficients come from profiles and item values, so any real is taken.
inline int32_t ToFixed10(double x, int32_t limit = INT32_MAX) {
  const double v = x * 1024 + 0.5;
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(limit)) return limit;
  if (v <= -static_cast<double>(limit)) return -limit;
  return static_cast<int32_t>(v);
}

// True for lines of 16-bit samples in red, green, blue order.
inline bool IsDeepRgb(const ImageFormat& f) { return f.layout == 2 && f.channels == 3; }
