// Bounded walks over values that others wrote: multi-strings (InputSlot, QXMInputSlotHCIMap,
// UserDefinedMedia, OutputBinNames) and the core driver's tray-to-form table. Every walk stays within
// the value's size; a missing terminator ends the entry and the list.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace featuremodel {

class MultiSzWalk {
 public:
  MultiSzWalk() = default;
  // `bytes` of UTF-16 data (an odd last byte is ignored); null data is an empty list.
  MultiSzWalk(const void* data, size_t bytes)
      : m_data(static_cast<const WCHAR*>(data)), m_units(data ? bytes / sizeof(WCHAR) : 0) {}

  // The next entry; false at the end of the list. An empty entry is an entry unless it is the list's
  // closing terminator (the value's last unit).
  bool Next(std::u16string_view* entry) {
    if (m_pos >= m_units) return false;
    size_t end = m_pos;
    while (end < m_units && m_data[end] != 0) ++end;
    if (end == m_pos && end + 1 >= m_units) {
      m_pos = m_units;
      return false;
    }
    *entry = std::u16string_view(m_data + m_pos, end - m_pos);
    m_pos = end < m_units ? end + 1 : m_units;
    return true;
  }
  // Skips `units` units (clamped to the value's end).
  void Skip(size_t units) { m_pos = m_pos + units < m_units ? m_pos + units : m_units; }
  // The number of entries of the whole list.
  static size_t Count(const void* data, size_t bytes) {
    MultiSzWalk walk(data, bytes);
    std::u16string_view entry;
    size_t n = 0;
    while (walk.Next(&entry)) ++n;
    return n;
  }

 private:
  const WCHAR* m_data = nullptr;
  size_t m_units = 0;
  size_t m_pos = 0;
};

// One entry of a tray-to-form table.
struct TrayFormEntry {
  std::u16string_view tray;
  std::u16string_view form;
};

// The entries of a tray-to-form table (after the size word for PostScript); the table ends at an
// empty tray name, at the value's end, or at an entry cut short by it.
inline std::vector<TrayFormEntry> ReadTrayFormTable(const void* data, size_t bytes, bool postScript) {
  std::vector<TrayFormEntry> entries;
  MultiSzWalk walk(data, bytes);
  if (postScript) walk.Skip(1);
  TrayFormEntry entry;
  while (walk.Next(&entry.tray) && !entry.tray.empty() && walk.Next(&entry.form)) {
    entries.push_back(entry);
    // The third part: "0" and its terminator, or two zero units.
    walk.Skip(2);
  }
  return entries;
}

}  // namespace featuremodel
