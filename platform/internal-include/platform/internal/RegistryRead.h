// Reads of the registry for other areas of the stand-in: one value in one registry call, and the
// stamp that tells a per-process copy of registry data whether it is still what the store holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::registry {

// Reads value `name` of <root>\<subKey> as the system (the user's rights do not apply), in one
// registry call: what RegOpenKeyExW with all rights, RegQueryValueExW and RegCloseKey give, with
// the same error codes, but with the key walked once. Path and name end at their first NUL, as
// the exports' C strings do.
LONG ReadValueAsSystem(HKEY root, std::u16string_view subKey, std::u16string_view name, DWORD* type,
                       std::string* data);

// Where the current machine's registry stands: two equal stamps mean that no change of any
// process was committed to it in between (every write moves the machine-wide change counter and
// a change of the current machine moves `machine`).
struct WriteStamp {
  uint64_t machine = 0;
  uint64_t word = 0;
  bool operator==(const WriteStamp&) const = default;
};

// The stamp as of now; false when the registry cannot be used or a write is in progress in some
// process (then nothing read now may be kept).
bool CurrentWriteStamp(WriteStamp* stamp);

}  // namespace platform::registry
