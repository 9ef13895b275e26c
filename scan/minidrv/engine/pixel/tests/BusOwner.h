// The owner of ids that the nodes under test read: answers fixed values, reals as 16.16 and records
// by address.
#pragma once

#include <map>

#include "AttributeBus.h"
#include "CAttributeClient.h"

namespace pixeltest {

class BusOwner : public CAttributeClient {
 public:
  explicit BusOwner(AttributeBus* bus) : CAttributeClient(bus) {}
  // Registers id and sets its value (notifying listeners).
  void Long(int32_t id, int64_t value) {
    if (!m_values.count(id)) RegisterAttribute(this, id);
    m_values[id] = value;
    NotifyAttribute(this, id);
  }
  void Real(int32_t id, double value) { Long(id, RealToFixed(value)); }
  void Record(int32_t id, const void* address) { Long(id, reinterpret_cast<int64_t>(address)); }
  int64_t GetAttribute(int32_t id) override {
    auto it = m_values.find(id);
    return it == m_values.end() ? 0 : it->second;
  }
  void SetAttribute(int32_t id, int64_t value) override { m_values[id] = value; }

 private:
  std::map<int32_t, int64_t> m_values;
};

}  // namespace pixeltest
