// Fuzzing entry of the published tray table: any count, index and table bytes.
#include "TrayTableFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CDocCentricPage.h"

void TrayTableFuzzOne(const uint8_t* data, size_t size) {
  if (size < 8) return;
  DWORD count = 0, index = 0;
  std::memcpy(&count, data, 4);
  std::memcpy(&index, data + 4, 4);
  // The table in a block of its own size, so that a read past it is seen.
  std::vector<BYTE> table(data + 8, data + size);
  DWORD id = 0;
  BOOL found = FindTrayIdInTable(table.empty() ? nullptr : table.data(), static_cast<DWORD>(table.size()), count,
                                 index, &id);
  if (!found) return;
  if (index >= count) std::abort();
  // An independent walk: `index` names, each followed by four bytes, lie wholly within the table.
  size_t at = 0;
  for (DWORD record = 0; record <= index; ++record) {
    while (at + 1 < table.size() && (table[at] | table[at + 1])) at += 2;
    if (at + 2 + 4 > table.size()) std::abort();
    at += 2;
    if (record == index && std::memcmp(&id, table.data() + at, 4) != 0) std::abort();
    at += 4;
  }
}
