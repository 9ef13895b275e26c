// Helpers of the filter tests: a page source of 16-bit lines that can hold lines back, a runner
// that opens a node, reads it in bands and closes it, and random pages.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <map>

#include "AttributeBus.h"
#include "CAttributeClient.h"
#include "CLineBand.h"
#include "CTransformNode.h"

// A page of 16-bit samples (format 19 gray or 9 colour, layout 2). With trickle set it delivers
// at most one line a call and nothing on every other call, as a page that is still arriving.
class PageSource : public CTransformNode {
 public:
  PageSource(bool colour, int32_t width, int32_t lines, std::vector<uint16_t> samples, bool trickle = false)
      : CTransformNode(nullptr), m_samples(std::move(samples)), m_trickle(trickle) {
    outputFormat.SetFormat(colour ? 9 : 19);
    outputFormat.SetLayout(2);
    outputFormat.SetWidth(width);
    outputFormat.SetLines(lines);
    outputFormat.xResolution = outputFormat.yResolution = 300;
  }
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    if (count < 0) return kStatusBadArgument;
    ++calls;
    if (m_trickle) {
      m_hold = !m_hold;
      count = m_hold ? 0 : std::min(count, 1);
    }
    const int32_t bpl = outputFormat.bytesPerLine;
    count = std::max(0, std::min(count, outputFormat.lines - m_next));
    if (count > 0 && bpl > 0)
      std::memcpy(band->data, reinterpret_cast<const uint8_t*>(m_samples.data()) + static_cast<size_t>(m_next) * bpl,
                  static_cast<size_t>(count) * bpl);
    m_next += count;
    delivered += count;
    return kStatusOk;
  }
  int32_t calls = 0;
  int32_t delivered = 0;

 private:
  std::vector<uint16_t> m_samples;
  bool m_trickle;
  bool m_hold = false;
  int32_t m_next = 0;
};

struct NodeRun {
  PipelineStatus openStatus = 0;
  PipelineStatus readStatus = 0;
  PipelineStatus closeStatus = 0;
  int32_t lines = 0;
  std::vector<uint16_t> samples;
};

// Open, reads of `bandLines` lines until a read delivers nothing (or `patience` empty reads in a
// row when the source trickles), Close.
inline NodeRun RunNode(CTransformNode& node, int32_t bandLines, int32_t patience = 1) {
  NodeRun run;
  run.openStatus = node.Open();
  if (run.openStatus != kStatusOk) {
    run.closeStatus = node.Close();
    return run;
  }
  const ImageFormat format = *node.GetOutputFormat();
  CLineBand band(node.GetOutputFormat());
  band.Resize(bandLines);
  const size_t lineSamples = static_cast<size_t>(format.bytesPerLine) / 2;
  int32_t empty = 0;
  for (int guard = 0; guard < 100000 && empty < patience; ++guard) {
    int32_t n = bandLines;
    run.readStatus = node.ReadLines(n, &band);
    if (run.readStatus != kStatusOk) break;
    if (n == 0) {
      ++empty;
      continue;
    }
    empty = 0;
    const uint16_t* p = reinterpret_cast<const uint16_t*>(band.data);
    run.samples.insert(run.samples.end(), p, p + lineSamples * n);
    run.lines += n;
  }
  run.closeStatus = node.Close();
  return run;
}

// The transfer of a second difference, evaluated from its definition.
inline int32_t TransferOf(int32_t d, double m, double h, double t, double cap) {
  const double q = d / 256.0;
  const double v = d < 0 ? std::max(q * m, std::min((-q - t) * h - t * m, cap))
                         : std::min(q * m, std::max((t - q) * h + t * m, -cap));
  return static_cast<int32_t>(std::trunc(v / 9 * 256));
}

inline std::vector<uint16_t> RandomSamples(size_t n, uint32_t seed, int32_t lo = 0, int32_t hi = 65535) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> dist(lo, hi);
  std::vector<uint16_t> v(n);
  for (auto& s : v) s = static_cast<uint16_t>(dist(rng));
  return v;
}

// Owner of the engine ids the filters read: values set by the test, reals stored in 16.16.
class SettingsOwner : public CAttributeClient {
 public:
  explicit SettingsOwner(AttributeBus* bus) : CAttributeClient(bus) {}
  ~SettingsOwner() override {
    for (const auto& [id, value] : m_values) UnregisterAttribute(this, id);
  }
  void Set(int32_t id, int64_t value) {
    if (!m_values.count(id)) RegisterAttribute(this, id);
    m_values[id] = value;
    NotifyAttribute(this, id);
  }
  void SetReal(int32_t id, double value) { Set(id, RealToFixed(value)); }
  int64_t GetAttribute(int32_t id) override {
    auto it = m_values.find(id);
    return it == m_values.end() ? 0 : it->second;
  }

 private:
  std::map<int32_t, int64_t> m_values;
};

// Sample of a page with lines above the first and below the last replaced by the edge lines.
struct PageView {
  const std::vector<uint16_t>& samples;
  int32_t width;
  int32_t lines;
  int32_t channels;
  int32_t At(int32_t x, int32_t y, int32_t k = 0) const {
    y = std::clamp(y, 0, lines - 1);
    return samples[(static_cast<size_t>(y) * width + x) * channels + k];
  }
};
