// Look-up tables of unsigned 16-bit entries: curves from formulas and points, composition,
// inversion and resampling.
#include "CToneMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <new>

namespace {

// Gammas at or below this are not usable exponents (the profile ranges allow 0 and negatives).
constexpr double kMinimumGamma = 0.01;

// NaN and gammas at or below the minimum become 1.0, which SetGamma builds as the identity.
double UsableGamma(double g) { return g <= kMinimumGamma || std::isnan(g) ? 1.0 : g; }

// Computes x^p scaled to last, rounded half up and capped at last: x = 0.5, p = 0.5, last = 65535
// gives 46340.
int32_t RoundedPower(double x, double p, int32_t last) {
  double v = std::pow(x, p) * last + 0.5;
  if (!(v < last)) return last;  // also catches NaN
  return static_cast<int32_t>(v);
}

}  // namespace

// An empty range answers y1, and values outside the range, in either direction, take the nearer
// output end. MapLinear (128, 0, 256, 0, 65536) gives 32768.
int32_t MapLinear(int32_t v, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (x0 == x1) return y1;
  if (x0 < x1) {
    if (v < x0) return y0;
    if (v > x1) return y1;
  } else {
    if (v < x1) return y1;
    if (v > x0) return y0;
  }
  double r = (static_cast<double>(v) - x0) / (static_cast<double>(x1) - x0) * (static_cast<double>(y1) - y0) + y0;
  return static_cast<int32_t>(r >= 0 ? r + 0.499 : r - 0.499);
}

// m_identity starts false so that SetIdentity fills the new table. A failed allocation leaves the
// count at 0.
CToneMap::CToneMap(int32_t count, int32_t type)
    : m_count(0), m_pEntries(nullptr), m_type(type), m_gammaValid(false), m_identity(false), m_gamma(1.0),
      m_monotonic(false), m_monotonicStale(true) {
  if (count > 0) {
    m_pEntries = new (std::nothrow) uint16_t[count];
    if (m_pEntries) m_count = count;
  }
  SetIdentity();
}

CToneMap::~CToneMap() { delete[] m_pEntries; }

// Returns at once while the identity flag is set, so every writer that changes an entry must clear
// that flag.
void CToneMap::SetIdentity() {
  if (m_count == 0 || m_identity) return;
  for (int32_t i = 0; i < m_count; ++i) m_pEntries[i] = static_cast<uint16_t>(i);
  m_identity = true;
  m_monotonic = true;
  m_monotonicStale = false;
  m_gammaValid = false;
}

void CToneMap::SetEntry(int32_t i, uint16_t v) {
  if (i < 0 || i >= m_count) return;
  m_pEntries[i] = v;
  // Only a value differing from i clears the identity flag, and nothing here sets it again.
  if (v != i) m_identity = false;
  m_monotonicStale = true;
}

void CToneMap::SetSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (m_count == 0) return;
  const int32_t last = Last();
  if (x0 == x1) {
    if (x0 >= 0 && x0 <= last) m_pEntries[x0] = static_cast<uint16_t>(std::clamp(y0, 0, last));
  } else {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    // 64-bit accumulation: the 15-bit fixed point overflows 32 bits for large steps.
    int64_t slope = (static_cast<int64_t>(y1 - y0) * 32768) / (static_cast<int64_t>(x1) - x0);
    // acc holds y times 32768, and each entry is acc >> 15 after one slope per step. For (0, 0) to
    // (3, 10) the slope is 327680 / 3 = 109226, so x = 3 reaches 327678 >> 15 = 9 before the end
    // point is written as 10.
    int64_t acc = static_cast<int64_t>(y0) * 32768;
    int32_t from = x0;
    if (from < 0) {
      acc += slope * (0 - static_cast<int64_t>(from));
      from = 0;
    }
    const int64_t to = std::min<int64_t>(x1, last);
    const int64_t top = static_cast<int64_t>(last) << 15;
    const int64_t accAtEnd = from <= to ? acc + slope * (to - from) : acc;
    if (from <= to && acc >= 0 && acc <= top && accAtEnd >= 0 && accAtEnd <= top) {
      // The whole run lies inside the table's range (a straight line between two such values):
      // no clamping, and the fixed-point values fit 32 bits (unsigned steps wrap only past the end).
      uint32_t a = static_cast<uint32_t>(acc);
      const auto step = static_cast<uint32_t>(slope);
      uint16_t* out = m_pEntries + from;
      for (int64_t i = 0, n = to - from + 1; i < n; ++i, a += step) out[i] = static_cast<uint16_t>(a >> 15);
    } else {
      // Entries are clamped one by one, and a run lying wholly outside the table writes nothing.
      for (int64_t x = from; x <= x1 && x <= last; ++x, acc += slope)
        m_pEntries[x] = static_cast<uint16_t>(std::clamp<int64_t>(acc >> 15, 0, last));
    }
    // The truncated slope falls short of the end point by up to one step; land on it exactly.
    if (x1 >= 0 && x1 <= last) m_pEntries[x1] = static_cast<uint16_t>(std::clamp(y1, 0, last));
  }
  m_monotonicStale = true;
  m_identity = false;
  m_monotonic = false;
  m_gammaValid = false;
}

void CToneMap::SetGamma(double g) {
  if (m_count == 0) return;
  g = UsableGamma(g);
  if (g >= 0.99 && g <= 1.01) {
    SetIdentity();
    m_gamma = g;
    m_gammaValid = true;
    return;
  }
  // The rebuild is skipped when the last valid build used a gamma within 0.001, which relies on
  // m_gammaValid being cleared whenever the table changes.
  if (m_gammaValid && std::fabs(m_gamma - g) < 0.001) return;
  m_gamma = g;
  // The segment step below is 256 for 65536 entries of type 1, 4 for 1024, 1 for 100 entries and 2
  // for any type 2 table.
  const int32_t last = Last();
  // Tables below 256 entries still advance: a step of 0 would never end the loop.
  const int32_t step = m_type == 2 ? 2 : std::max(1, m_count / 256);
  const double p = 1.0 / g;
  const double scale = last > 0 ? 1.0 / last : 0.0;
  for (int32_t e = 0; e < m_count; e += step) {
    // Each segment joins two exact nodes and is capped at the last entry, and the next segment's
    // first entry overwrites its end point. With 65536 entries the final segment spans 65280 to
    // 65535.
    int32_t h = std::min(e + step, last);
    int32_t t = RoundedPower(e * scale, p, last);
    int32_t w = RoundedPower(std::min(e + step, last) * scale, p, last);
    SetSegment(e, t, h, w);
  }
  if (m_type == 2)
    for (int32_t i = 0; i < std::min(2, m_count); ++i) m_pEntries[i] = static_cast<uint16_t>(RoundedPower(i * scale, p, last));
  m_monotonic = true;
  m_monotonicStale = false;
  m_gammaValid = true;
  m_identity = false;
}

// After SetGamma, the first entry from 1 whose value over its index is at most s ends a straight
// line from the origin; the search stops at the last entry if none qualifies. That segment clears
// m_gammaValid, so a later SetGamma with the same gamma rebuilds the table.
void CToneMap::SetGammaSlopeLimited(double g, double s) {
  m_type = 1;
  SetGamma(g);
  if (m_count < 2) return;
  int32_t i = 1;
  while (i < Last() && static_cast<double>(m_pEntries[i]) / i > s) ++i;
  SetSegment(0, 0, i, m_pEntries[i]);
}

// Blocks of count / 256 entries, at least 1, become 12-bit fixed-point lines between powered
// values. y carries the value at a block's start and m the powered entry at its end. With 65536
// entries, block 0 runs from power (entry 0) to power (entry 256).
void CToneMap::ApplyGamma(double g) {
  g = UsableGamma(g);
  if (m_identity) SetGamma(g);
  if (m_count == 0 || (g >= 0.99 && g <= 1.01)) return;
  const int32_t last = Last();
  const int32_t n = std::max(1, m_count / 256);
  const double p = 1.0 / g;
  const double scale = last > 0 ? 1.0 / last : 0.0;
  int32_t y = RoundedPower(m_pEntries[0] * scale, p, last);
  for (int32_t h = 0; h < m_count; h += n) {
    // The block ends at the table's end when count is not a multiple of the block size.
    int32_t end = std::min(h + n, m_count);
    // The end entry is read before any block writes it: the next block's first entry, or for the
    // final block its own last entry.
    int32_t i = end < m_count ? end : last;
    int32_t m = RoundedPower(m_pEntries[i] * scale, p, last);
    if (i == h) {
      m_pEntries[h] = static_cast<uint16_t>(m);
    } else {
      int64_t slope = (static_cast<int64_t>(m - y) * 4096) / (i - h);
      for (int32_t j = h; j < end; ++j)
        m_pEntries[j] = static_cast<uint16_t>(std::clamp<int64_t>(y + (((j - h) * slope) >> 12), 0, last));
    }
    y = m;
  }
  m_identity = false;
  m_monotonicStale = true;
  m_gammaValid = false;
}

// points holds n (x, y) pairs. Inner segments come first, then flat runs from 0 to the first x and
// from the last x to the end. {64, 0, 192, 65535} gives 0 below 64, a ramp, and 65535 above 192.
void CToneMap::SetCurvePoints(const uint16_t* points, int32_t n) {
  if (!points || n <= 0) return;
  for (int32_t k = 0; k + 1 < n; ++k)
    SetSegment(points[2 * k], points[2 * k + 1], points[2 * k + 2], points[2 * k + 3]);
  SetSegment(0, points[1], points[0], points[1]);
  SetSegment(points[2 * (n - 1)], points[2 * (n - 1) + 1], Last(), points[2 * (n - 1) + 1]);
}

// Three segments are drawn in order. With black equal to white, the ramp writes entry black as 0
// and the third segment then overwrites it with last.
void CToneMap::SetLevels(int32_t black, int32_t white) {
  const int32_t last = Last();
  SetSegment(0, 0, black, 0);
  SetSegment(black, 0, white, last);
  SetSegment(white, last, last, last);
  m_identity = false;
  m_gammaValid = false;
}

// Maps each entry's value, not its index, and clamps the result: Remap (0, 65535, 65535, 0) turns
// v into 65535 - v.
void CToneMap::Remap(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  const int32_t last = Last();
  for (int32_t i = 0; i < m_count; ++i)
    m_pEntries[i] = static_cast<uint16_t>(std::clamp(MapLinear(m_pEntries[i], x0, x1, y0, y1), 0, last));
  m_identity = false;
  m_gammaValid = false;
  m_monotonicStale = true;
}

void CToneMap::Scale(double factor) {
  const int32_t last = Last();
  for (int32_t i = 0; i < m_count; ++i) {
    double v = factor * m_pEntries[i] + 0.5;
    m_pEntries[i] = static_cast<uint16_t>(v <= 0 ? 0 : (v >= last ? last : static_cast<int32_t>(v)));
  }
  m_identity = false;
  m_monotonicStale = true;
}

// Equal counts copy the entries. A smaller source is stretched on both axes by the ratio of counts
// and joined by segments, so 256 into 65536 puts (j, v) at (256 j, 256 v). A larger source is
// sampled at the nearest index, with its values shrunk by that ratio.
void CToneMap::Resample(const CToneMap& source) {
  if (m_count == 0 || source.m_count == 0) return;
  if (source.m_count == m_count) {
    if (&source != this) std::memcpy(m_pEntries, source.m_pEntries, sizeof(uint16_t) * m_count);
    m_identity = source.m_identity;
    m_monotonicStale = true;
  } else if (source.m_count < m_count) {
    for (int32_t j = 0; j + 1 < source.m_count; ++j)
      SetSegment(MapLinear(j, 0, source.m_count, 0, m_count), MapLinear(source.m_pEntries[j], 0, source.m_count, 0, m_count),
                 MapLinear(j + 1, 0, source.m_count, 0, m_count),
                 MapLinear(source.m_pEntries[j + 1], 0, source.m_count, 0, m_count));
    m_identity = false;
  } else {
    const int32_t last = Last();
    for (int32_t i = 0; i + 1 < m_count; ++i) {
      int32_t k = std::clamp(MapLinear(i, 0, m_count, 0, source.m_count), 0, source.m_count - 1);
      m_pEntries[i] = static_cast<uint16_t>(std::clamp(MapLinear(source.m_pEntries[k], 0, source.m_count, 0, m_count), 0, last));
    }
    m_identity = false;
    m_monotonicStale = true;
  }
  m_gammaValid = false;
}

// With equal counts, the identity flag stays true only if it was true before and every copied
// entry equals its index.
void CToneMap::Assign(const CToneMap& source) {
  bool identity = m_identity;
  Resample(source);
  if (source.m_count == m_count) {
    m_identity = identity;
    for (int32_t i = 0; i < m_count && m_identity; ++i)
      if (m_pEntries[i] != i) m_identity = false;
  }
  m_gammaValid = false;
}

// An identity map takes other's entries, and an identity other changes nothing. Each entry value
// indexes other, so it must be below other's count.
void CToneMap::Compose(const CToneMap& other) {
  if (m_identity) {
    Resample(other);
    return;
  }
  if (other.m_identity) return;
  m_gammaValid = false;
  if (other.m_count != m_count || m_count == 0) return;
  if (&other == this) {
    // Composing with itself needs a copy: entry i reads other at this[i], which the loop may
    // already have overwritten.
    CToneMap temp(m_count, 1);
    if (temp.m_count == 0) return;
    std::memcpy(temp.m_pEntries, m_pEntries, sizeof(uint16_t) * m_count);
    for (int32_t i = 0; i < m_count; ++i) m_pEntries[i] = other.m_pEntries[temp.m_pEntries[i]];
  } else {
    // Each entry reads only itself: composing in place needs no copy (the analysers compose
    // thousands of times in one search).
    for (int32_t i = 0; i < m_count; ++i) m_pEntries[i] = other.m_pEntries[m_pEntries[i]];
  }
  m_monotonicStale = true;
}

// The direction comes from the first and last entries, with a flat curve counting as falling.
// Monotonicity is checked once and cached in the mutable flags until a writer marks it stale. A
// monotonic table is searched with halving steps from count / 2 - 1: on the 8-entry identity, v =
// 5 visits 3, 7 and 5 and returns 5.
int32_t CToneMap::InverseLookup(int32_t v) const {
  if (m_count == 0) return 0;
  const int32_t last = Last();
  const bool increasing = m_pEntries[0] < m_pEntries[last];
  if (m_monotonicStale) {
    m_monotonic = true;
    for (int32_t i = 1; i < m_count && m_monotonic; ++i)
      m_monotonic = increasing ? m_pEntries[i] >= m_pEntries[i - 1] : m_pEntries[i] <= m_pEntries[i - 1];
    m_monotonicStale = false;
  }
  if (m_monotonic) {
    int32_t step = m_count / 2;
    int32_t pos = std::max(0, step - 1);
    while (step != 0) {
      if (m_pEntries[pos] == v) break;
      bool down = increasing ? m_pEntries[pos] > v : m_pEntries[pos] < v;
      pos = down ? std::max(0, pos - step) : std::min(last, pos + step);
      step /= 2;
    }
    if (increasing) {
      if (m_pEntries[pos] < v && pos < m_count - 2) ++pos;
    } else {
      if (m_pEntries[pos] < v && pos >= 1) --pos;
    }
    return pos;
  }
  // Without monotonicity, the first entry that reaches v in the curve's direction wins, and if
  // none does the last index is returned.
  for (int32_t i = 0; i < m_count; ++i)
    if (increasing ? m_pEntries[i] >= v : m_pEntries[i] <= v) return i;
  return last;
}

// Entry i becomes the index at which source reaches value i.
void CToneMap::Invert(const CToneMap& source) {
  if (source.m_count != m_count || m_count == 0) return;
  m_gammaValid = false;
  if (&source == this) {
    CToneMap temp(m_count, 1);
    if (temp.m_count == 0) return;
    std::memcpy(temp.m_pEntries, m_pEntries, sizeof(uint16_t) * m_count);
    // The copy carries the identity's cached monotonic flag. Marking it stale makes InverseLookup
    // recheck the copied entries before it trusts a binary search.
    temp.m_identity = false;
    temp.m_monotonicStale = true;
    for (int32_t i = 0; i < m_count; ++i) m_pEntries[i] = static_cast<uint16_t>(temp.InverseLookup(i));
  } else {
    for (int32_t i = 0; i < m_count; ++i) m_pEntries[i] = static_cast<uint16_t>(source.InverseLookup(i));
  }
  m_identity = false;
  m_monotonicStale = true;
}

void CToneMap::SetSrgbCurve() {
  if (m_count == 0) return;
  const int32_t last = Last();
  for (int32_t i = 0; i < m_count; ++i) {
    double a = last > 0 ? static_cast<double>(i) / last : 0.0;
    double value = a <= 0.00304 ? 12.92 * a * last : std::min((1.055 * std::pow(a, 1 / 2.4) - 0.055) * last, static_cast<double>(last));
    m_pEntries[i] = static_cast<uint16_t>(value + 0.5);
  }
  // Recording gamma 2.2 as valid makes a later SetGamma within 0.001 of 2.2 keep this sRGB table.
  m_gamma = 2.2;
  m_gammaValid = true;
  m_monotonic = true;
  m_identity = false;
  m_monotonicStale = false;
}

CCurvePoints::Line CCurvePoints::Line::Of(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t last) {
  // As CToneMap::SetSegment writes its entries.
  Line l;
  // A default Line, with from 1 above to 0 and endX -1, answers -1 everywhere. A zero-width
  // segment keeps only its end point.
  l.last = last;
  if (x0 == x1) {
    if (x0 >= 0 && x0 <= last) {
      l.endX = x0;
      l.endValue = std::clamp(y0, 0, last);
    }
    return l;
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  if (x1 >= 0 && x1 <= last) {
    l.endX = x1;
    l.endValue = std::clamp(y1, 0, last);
  }
  l.slope = (static_cast<int64_t>(y1 - y0) * 32768) / (static_cast<int64_t>(x1) - x0);
  l.start = static_cast<int64_t>(y0) * 32768;
  l.from = x0;
  if (l.from < 0) {
    l.start += l.slope * (0 - l.from);
    l.from = 0;
  }
  l.to = std::min<int64_t>(x1, last);
  return l;
}

void CCurvePoints::SetLevels(int32_t black, int32_t white) {
  if (m_kind == Kind::kLevels && black == m_black && white == m_white) return;
  m_kind = Kind::kLevels;
  m_black = black;
  m_white = white;
  // The three segments of CToneMap::SetLevels in their order.
  m_levels[0] = Line::Of(0, 0, black, 0, 65535);
  m_levels[1] = Line::Of(black, 0, white, 65535, 65535);
  m_levels[2] = Line::Of(white, 65535, 65535, 65535, 65535);
}

void CCurvePoints::SetGammaSlopeLimited(double gamma, double maximumSlope) {
  if (m_kind == Kind::kGamma && gamma == m_gamma && maximumSlope == m_slopeLimit) return;
  m_kind = Kind::kGamma;
  m_gamma = gamma;
  m_slopeLimit = maximumSlope;
  const double g = UsableGamma(gamma);
  m_identity = g >= 0.99 && g <= 1.01;
  m_power = 1.0 / g;
  std::fill(std::begin(m_known), std::end(m_known), false);
  std::fill(std::begin(m_nodeKnown), std::end(m_nodeKnown), false);
  // As CToneMap::SetGammaSlopeLimited: the first entry from 1 on whose slope from the origin is
  // within the limit ends the straight dark segment.
  int32_t i = 1;
  while (i < 65535 && static_cast<double>(Unlimited(i)) / i > maximumSlope) ++i;
  m_limit = i;
  m_limitLine = Line::Of(0, 0, i, Unlimited(i), 65535);
}

// Each node is computed once per curve. The index k * 256 is capped at 65535, so Node (256) is the
// exact last entry, as in SetGamma.
int32_t CCurvePoints::Node(int32_t k) {
  if (!m_nodeKnown[k]) {
    constexpr int32_t last = 65535;
    const double scale = 1.0 / last;
    m_nodes[k] = RoundedPower(std::min(k * 256, last) * scale, m_power, last);
    m_nodeKnown[k] = true;
  }
  return m_nodes[k];
}

void CCurvePoints::MakeSegment(int32_t k) {
  const int32_t e = k * 256;
  // As SetGamma with a step of 256, segment k joins nodes k and k + 1.
  m_segments[k] = Line::Of(e, Node(k), std::min(e + 256, 65535), Node(k + 1), 65535);
  m_known[k] = true;
}

// Segments are tried from the last one written. With black 1000 and white 60000, x = 500 falls
// outside the third and second segments and gets 0 from the first.
int32_t CCurvePoints::LevelsAt(int32_t x) const {
  if (m_kind != Kind::kLevels) return -1;
  // A later segment overwrites an earlier one.
  int32_t v = m_levels[2].At(x);
  if (v < 0) v = m_levels[1].At(x);
  if (v < 0) v = m_levels[0].At(x);
  return v;
}

CGammaToneMap::CGammaToneMap(int32_t count, const double (*table)[3], double step, uint16_t rows, uint16_t splitRow)
    : CToneMap(count, 1), m_pTable(table), m_step(step), m_rows(rows), m_splitRow(splitRow) {}

CGammaToneMap::~CGammaToneMap() { delete m_pAux; }

// An optical density d becomes the index 10^-d times last, truncated and clamped. On 65536
// entries, d = 0 gives last and d = 0.3 gives 32845, while large or NaN densities give 0.
int32_t CGammaToneMap::DensityToIndex(double d) const {
  const int32_t last = Last();
  double v = std::pow(10.0, -d) * last;
  if (!(v > 0)) return 0;
  if (v >= last) return last;
  return static_cast<int32_t>(v);
}

// Blends the row's three densities. From splitRow on, the shoulder gives d0 at 1, d1 at 0 and d2
// at -1, so s = 0.5 gives 0.5 d0 + 0.5 d1. Below splitRow, the toe gives d2 at 1 and d0 at -1.
double CGammaToneMap::FilmCurveValue(int32_t row, double s, double t) const {
  s = std::clamp(s, -1.0, 1.0);
  t = std::clamp(t, -1.0, 1.0);
  const double* d = m_pTable[row];
  if (row >= m_splitRow) return s >= 0 ? d[0] * s + d[1] * (1 - s) : d[2] * -s + d[1] * (1 + s);
  return t >= 0 ? d[2] * t + d[1] * (1 - t) : d[0] * -t + d[1] * (1 + t);
}

bool CGammaToneMap::Build(double a, double s, double t, const CToneMap* in) {
  if (m_count == 0 || !m_pTable || m_rows < 2) return true;
  auto x = [&](double d) {
    int32_t i = DensityToIndex(d);
    return in ? static_cast<int32_t>(in->GetEntry(i)) : i;
  };
  // Row r's input is the density r * step - shift, passed through inputMap when one is given, and
  // its output is the row's blended density.
  for (int32_t r = 0; r + 1 < m_rows; ++r)
    SetSegment(x(r * m_step - a), DensityToIndex(FilmCurveValue(r, s, t)), x((r + 1) * m_step - a),
               DensityToIndex(FilmCurveValue(r + 1, s, t)));
  // Beyond the last row's index, and from row 0's index on, the curve stays flat at those rows'
  // values.
  int32_t k = x((m_rows - 1) * m_step - a);
  for (int32_t i = 0; i < k; ++i) m_pEntries[i] = m_pEntries[k];
  int32_t e = x(-a);
  for (int32_t i = e; i < m_count; ++i) m_pEntries[i] = m_pEntries[e];
  return true;
}

bool CGammaToneMap::SetFilmCurve(double a, double s, double t) {
  if (s == m_shoulder && t == m_toe && a == m_shift) return false;
  m_shoulder = s;
  m_toe = t;
  m_shift = a;
  return Build(a, s, t, nullptr);
}

bool CGammaToneMap::SetFilmCurveGamma(double a, double s, double t, double g) {
  g = UsableGamma(g);
  if (s == m_shoulder && t == m_toe && a == m_shift && g == m_lastGamma) return false;
  m_shoulder = s;
  m_toe = t;
  m_shift = a;
  // The inverse gamma map is made on first use and rebuilt only when gamma changes, by building
  // the gamma curve and inverting it in place.
  if (g != m_lastGamma || !m_pAux) {
    m_lastGamma = g;
    if (!m_pAux) m_pAux = new (std::nothrow) CToneMap(m_count, 1);
    if (m_pAux) {
      m_pAux->SetGamma(g);
      m_pAux->Invert(*m_pAux);
    }
  }
  return Build(a, s, t, m_pAux && m_pAux->Count() == m_count ? m_pAux : nullptr);
}
