// The ordinal table a module built with qx_add_module(... EXPORTS name@ordinal ...) carries.
#pragma once

#include <cstdint>

namespace platform {

// One exported function reachable by ordinal. The table is a data export named
// kModuleOrdinalsSymbol and ends with an entry whose name is null.
struct ModuleOrdinal {
  uint32_t ordinal;
  const char* name;
};

inline constexpr const char kModuleOrdinalsSymbol[] = "qx_module_ordinals";

}  // namespace platform
