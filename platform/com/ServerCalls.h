// The calls the COM area makes into the registry and the module loader, in one place.
#pragma once

#include <string>

#include "platform/Types.h"

namespace platform::com {

// Reads the default value of HKEY_CLASSES_ROOT\<subKey> as text. False when the key or the
// value is missing or the value is not a string.
bool ReadClassesRootDefault(const std::u16string& subKey, std::u16string& value);

// Loads a server module by its platform path as the platform's COM does (LoadLibraryExW with
// LOAD_WITH_ALTERED_SEARCH_PATH). Null when it does not load.
HMODULE LoadServerModule(const std::u16string& path);
// An export of a loaded module by name, or null.
void* ServerExport(HMODULE module, const char* name);
void FreeServerModule(HMODULE module);

}  // namespace platform::com
