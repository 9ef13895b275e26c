// The platform libraries that the stand-in itself answers for (kernel32.dll, user32.dll ...).
#pragma once

#include <string_view>

#include "platform/Types.h"

namespace platform {

// The file names of the platform's own libraries, lower-case (kernel32.dll, winspool.drv ...).
// They load by name from anywhere, need no file, never unload, and export the stand-in's functions.
const char16_t* const* SystemLibraryNames(size_t& count);
// Whether `fileName` (a file name without folder, any case) is one of them.
bool IsSystemLibrary(std::u16string_view fileName);
// The function that a platform library exports under `ordinal`, or null.
const char* SystemLibraryOrdinal(std::u16string_view fileName, WORD ordinal);
// The symbol that answers `name` when a platform library is asked for it by name.
const char* SystemLibrarySymbol(std::u16string_view fileName, const char* name);

}  // namespace platform
