// Sample lists kept sorted by brightness.
#include "CSampleList.h"

#include <algorithm>
#include <new>

// A list whose entries could not be allocated has capacity 0: it takes nothing and stays empty.
CSampleList::CSampleList(int32_t capacity) : m_capacity(std::max(0, capacity)) {
  // At least one entry is allocated, zeroed by (), even for capacity 0; nothrow gives null on
  // failure instead of throwing.
  m_pEntries.reset(new (std::nothrow) RgbSample[m_capacity > 0 ? m_capacity : 1]());
  if (!m_pEntries) m_capacity = 0;
}

CSampleList::~CSampleList() = default;

bool CSampleList::GetAverages(double& red, double& green, double& blue) const {
  red = green = blue = 0;
  if (m_count <= 0) return false;
  double r = 0, g = 0, b = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    r += m_pEntries[i].red;
    g += m_pEntries[i].green;
    b += m_pEntries[i].blue;
  }
  // Divides by the entries in use, not by the capacity.
  red = r / m_count;
  green = g / m_count;
  blue = b / m_count;
  return true;
}

void CSampleList::InsertAt(int32_t i, const RgbSample& s) {
  // A position at or past the capacity drops the sample, so a full list refuses one that sorts
  // last.
  if (i >= m_capacity) return;
  for (int32_t k = m_capacity - 1; k > i; --k) m_pEntries[k] = m_pEntries[k - 1];
  m_pEntries[i] = s;
  m_count = std::min(m_count + 1, m_capacity);
}

CBrightSampleList::CBrightSampleList(int32_t capacity) : CSampleList(capacity) { Clear(); }

void CBrightSampleList::Clear() {
  m_count = 0;
  m_threshold = 0;
  for (int32_t i = 0; i < m_capacity; ++i) m_pEntries[i] = RgbSample{0, 0, 0};
}

void CBrightSampleList::Insert(uint16_t red, uint16_t green, uint16_t blue) {
  const RgbSample s{red, green, blue};
  int32_t i = 0;
  while (i < m_count && Sum(m_pEntries[i]) >= Sum(s)) ++i;
  InsertAt(i, s);
  m_threshold = m_count == m_capacity && m_capacity > 0 ? Sum(m_pEntries[m_capacity - 1]) : 0;
}

CDarkSampleList::CDarkSampleList(int32_t capacity, int32_t ceiling) : CSampleList(capacity), m_ceiling(ceiling) {
  Clear();
}

void CDarkSampleList::Clear() {
  m_count = 0;
  // This lies above every sum of components up to the ceiling: with ceiling 65535 it is 196608, so
  // such samples are taken until the list fills.
  m_threshold = 3 * (m_ceiling + 1);
  for (int32_t i = 0; i < m_capacity; ++i) m_pEntries[i] = RgbSample{0, 0, 0};
}

void CDarkSampleList::Insert(uint16_t red, uint16_t green, uint16_t blue) {
  const RgbSample s{red, green, blue};
  int32_t i = 0;
  while (i < m_count && Sum(m_pEntries[i]) <= Sum(s)) ++i;
  InsertAt(i, s);
  m_threshold = m_count == m_capacity && m_capacity > 0 ? Sum(m_pEntries[m_capacity - 1]) : 3 * (m_ceiling + 1);
}

int32_t CDarkSampleList::Offer(uint16_t red, uint16_t green, uint16_t blue) {
  // Only a sum strictly below the threshold goes in; once the list is full, the threshold is the
  // largest sum kept.
  if (red + green + blue < m_threshold) Insert(red, green, blue);
  return m_threshold;
}
