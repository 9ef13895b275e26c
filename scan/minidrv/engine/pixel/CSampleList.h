// Fixed-capacity lists of RGB samples ordered by red + green + blue.
#pragma once

#include <cstdint>
#include <memory>

struct RgbSample {
  uint16_t red, green, blue;
};

class CSampleList {
 public:
  explicit CSampleList(int32_t capacity);
  virtual ~CSampleList();
  // Averages over the entries in use; false (and 0, 0, 0) when the list is empty.
  virtual bool GetAverages(double& red, double& green, double& blue) const;
  virtual void Clear() = 0;
  virtual int32_t GetCount() const { return m_count; }
  virtual void Insert(uint16_t red, uint16_t green, uint16_t blue) = 0;

  int32_t Capacity() const { return m_capacity; }
  int32_t Threshold() const { return m_threshold; }
  const RgbSample& At(int32_t i) const { return m_pEntries[i]; }

 protected:
  static int32_t Sum(const RgbSample& s) { return s.red + s.green + s.blue; }
  // Puts the sample at position i, moving the entries below it down one place (the last falls off).
  void InsertAt(int32_t i, const RgbSample& s);

  int32_t m_capacity;
  int32_t m_count = 0;
  int32_t m_threshold = 0;
  std::unique_ptr<RgbSample[]> m_pEntries;
};

// Brightest first; the threshold is the sum of the last slot (0 while the list is not full).
class CBrightSampleList : public CSampleList {
 public:
  explicit CBrightSampleList(int32_t capacity);
  void Clear() override;
  void Insert(uint16_t red, uint16_t green, uint16_t blue) override;
};

// Darkest first; an unfilled slot counts as 3 x (ceiling + 1).
class CDarkSampleList : public CSampleList {
 public:
  CDarkSampleList(int32_t capacity, int32_t ceiling);
  void Clear() override;
  void Insert(uint16_t red, uint16_t green, uint16_t blue) override;
  // Inserts when the sum is below the threshold; returns the threshold.
  virtual int32_t Offer(uint16_t red, uint16_t green, uint16_t blue);

 private:
  int32_t m_ceiling;
};
