// Histogram of 16-bit levels and its percentile and mean queries.
#include "CHistogram.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "CToneMap.h"

// The counters start at zero through the trailing (); a non-positive count or a failed nothrow
// allocation leaves m_bins at 0, which every loop below treats as an empty histogram.
CHistogram::CHistogram(int32_t bins) {
  if (bins > 0) m_pBins.reset(new (std::nothrow) uint32_t[static_cast<size_t>(bins)]());
  m_bins = m_pBins ? bins : 0;
}

CHistogram::~CHistogram() = default;

// With 0 bins fill_n writes nothing, so the null array of a failed allocation is never touched.
void CHistogram::Clear() { std::fill_n(m_pBins.get(), m_bins, 0u); }

uint32_t CHistogram::GetBin(int32_t index) const { return index >= 0 && index < m_bins ? m_pBins[index] : 0; }

uint64_t CHistogram::Total() const {
  uint64_t sum = 0;
  for (int32_t i = 0; i < m_bins; ++i) sum += m_pBins[i];
  return sum;
}

uint64_t CHistogram::SumOfBins(int32_t first, int32_t last) const {
  uint64_t sum = 0;
  for (int32_t i = std::max(first, 0); i <= last && i < m_bins; ++i) sum += m_pBins[i];
  return sum;
}

double CHistogram::Mean(double scale) const {
  const uint64_t total = Total();
  if (total == 0) return 0.0;
  double weighted = 0.0;
  for (int32_t i = 0; i < m_bins; ++i) weighted += static_cast<double>(i) * m_pBins[i];
  // The mean bin is divided by the bin count and then scaled: 4096 bins holding everything in bin
  // 2048 give 2048 / 4096 * 65536 = 32768.
  return weighted / static_cast<double>(total) * scale / m_bins;
}

int32_t CHistogram::LowBin(double percent) const {
  if (m_bins == 0) return 0;
  const double target = percent / 100.0 * static_cast<double>(Total());
  double sum = 0.0;
  for (int32_t i = 0; i < m_bins; ++i) {
    sum += m_pBins[i];
    // A percent of 0 makes the target 0, so the first bin is returned at once even when it is
    // empty; HighBin returns the top bin the same way.
    if (sum >= target) return i;
  }
  // Reached only when the running sum never reaches the target, as for a percent above 100.
  return m_bins - 1;
}

int32_t CHistogram::HighBin(double percent) const {
  if (m_bins == 0) return 0;
  const double target = percent / 100.0 * static_cast<double>(Total());
  double sum = 0.0;
  for (int32_t i = m_bins - 1; i >= 0; --i) {
    sum += m_pBins[i];
    if (sum >= target) return i;
  }
  return 0;
}

int32_t CHistogram::LowLevel(double percent, int32_t scale) const {
  if (m_bins == 0) return 0;
  // Bin 4000 of 4096 on scale 65536 gives 4000 * 16 = 64000; the added 0.5 rounds, since the value
  // is never negative.
  return static_cast<int32_t>(static_cast<double>(LowBin(percent)) * scale / m_bins + 0.5);
}

int32_t CHistogram::HighLevel(double percent, int32_t scale) const {
  if (m_bins == 0) return 0;
  return static_cast<int32_t>(static_cast<double>(HighBin(percent)) * scale / m_bins + 0.5);
}

double CHistogram::PercentAtOrBelow(double level, double scale) const {
  const uint64_t total = Total();
  if (m_bins == 0 || total == 0 || scale == 0.0) return 0.0;
  // The level becomes the nearest bin: 32768 on scale 65536 with 4096 bins gives 2048.5, so bin
  // 2048. The bin is then clamped into 0..bins-1.
  const double at = level / scale * m_bins + 0.5;
  const int32_t b = at <= 0.0 ? 0 : at >= m_bins - 1 ? m_bins - 1 : static_cast<int32_t>(at);
  return static_cast<double>(SumOfBins(0, b)) * 100.0 / static_cast<double>(total);
}

void CHistogram::Remap(const CHistogram& source, const CToneMap& map) {
  Clear();
  if (m_bins == 0 || source.m_bins == 0 || map.Count() == 0) return;
  // shift is log2 of the map entries per bin. A 65536-entry map over 4096 bins gives 4, so source
  // bin i reads entry i << 4 and lands in bin entry >> 4.
  const int32_t shift = static_cast<int32_t>(std::lround(std::log2(static_cast<double>(map.Count()) / m_bins)));
  if (shift < 0 || shift > 16) return;
  const uint16_t* entries = map.Entries();
  for (int32_t i = 0; i < source.m_bins; ++i) {
    const int64_t at = static_cast<int64_t>(i) << shift;
    // Stops once a bin's level passes the map's last entry.
    if (at >= map.Count()) break;
    const int32_t to = entries[at] >> shift;
    if (to < m_bins) m_pBins[to] += source.m_pBins[i];
  }
}

double CHistogram::MeanThrough(const uint16_t* levels, double scale) const {
  if (m_bins == 0 || !levels) return 0.0;
  // The shift Remap uses for a 65536-entry map: 4 for 4096 bins.
  const int32_t shift = static_cast<int32_t>(std::lround(std::log2(65536.0 / m_bins)));
  if (shift < 0 || shift > 16) return 0.0;
  // Remap keeps every count (a level lands in a bin of the same histogram) and Mean's products and
  // sums are whole numbers: summed in 64 bits they are exactly what Mean sums in double while
  // they stay below 2^53.
  uint64_t total = 0, weighted = 0;
  for (int32_t i = 0; i < m_bins && (static_cast<int64_t>(i) << shift) < 65536; ++i) {
    total += m_pBins[i];
    // levels[i] >> shift is the bin Remap would move bin i into. For 4096 bins it is at most 65535
    // >> 4 = 4095, so no count is dropped.
    weighted += static_cast<uint64_t>(levels[i] >> shift) * m_pBins[i];
  }
  if (total == 0) return 0.0;
  // Past 2^53 a double sum in Mean could round, and this value would no longer match it. NaN lets
  // the caller fall back to Remap and Mean.
  if (weighted >= (uint64_t{1} << 53)) return std::nan("");
  return static_cast<double>(weighted) / static_cast<double>(total) * scale / m_bins;
}
