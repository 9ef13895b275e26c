// A small cabinet writer for test fixtures: one folder, stored or MSZIP, no checksums, no sets.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::testing {

struct CabinetEntry {
  std::string name;  // as stored in the cabinet (the ANSI code page; no UTF-8 flag)
  std::vector<BYTE> data;
};

enum class CabinetCompression { Stored, MsZip };

// The bytes of a cabinet holding the entries in one folder.
std::vector<BYTE> BuildCabinet(const std::vector<CabinetEntry>& entries, CabinetCompression compression);
// Writes BuildCabinet's bytes to a platform path (the folder must exist); false when it cannot.
bool WriteCabinet(const std::u16string& path, const std::vector<CabinetEntry>& entries,
                  CabinetCompression compression);

}  // namespace platform::testing
