// Histogram of 16-bit levels in 4096 bins (a level v counts in bin v >> 4) with the percentile and
// mean queries of the exposure analyses.
#pragma once

#include <cstdint>
#include <memory>

class CToneMap;

class CHistogram {
 public:
  // Allocates bins counters (the histogram has 0 bins when that fails; it then answers 0 to every
  // query and ignores every value).
  explicit CHistogram(int32_t bins = 4096);
  ~CHistogram();
  CHistogram(const CHistogram&) = delete;
  CHistogram& operator=(const CHistogram&) = delete;

  void Clear();
  // Counts one value in bin index; an index outside 0..bins-1 is ignored.
  void AddValue(int32_t index) {
    if (index >= 0 && index < m_bins) ++m_pBins[index];
  }
  // 0 for an index outside the histogram.
  uint32_t GetBin(int32_t index) const;
  // Sum of all bins (64-bit, so that a large page cannot wrap it).
  uint64_t Total() const;
  int32_t Bins() const { return m_bins; }

  // Mean bin scaled to `scale` (65536 gives the mean level); 0 when empty.
  double Mean(double scale) const;
  // The bin where the running sum from the bottom (top) first reaches percent of the total.
  int32_t LowBin(double percent) const;
  int32_t HighBin(double percent) const;
  // Those bins as levels on `scale`, rounded.
  int32_t LowLevel(double percent, int32_t scale) const;
  int32_t HighLevel(double percent, int32_t scale) const;
  // Percentage of the counts at or below level (on scale); 0 when empty.
  double PercentAtOrBelow(double level, double scale) const;
  // Sum of the bins first..last (clamped into the histogram).
  uint64_t SumOfBins(int32_t first, int32_t last) const;
  // Clears this histogram and counts every bin of source at the bin its level reaches through map.
  void Remap(const CHistogram& source, const CToneMap& map);
  // Mean(scale) of this histogram after Remap through a 65536-entry map given only at the levels of
  // the bins: levels[i] is the map's entry at bin i's level (i << 4 for 4096 bins). NaN when the
  // counts weigh too much for the sum to be exact (2^53).
  double MeanThrough(const uint16_t* levels, double scale) const;

 private:
  int32_t m_bins = 0;
  std::unique_ptr<uint32_t[]> m_pBins;
};
