// Conversions between UTF-16 and the machine's ANSI code page for the registry's A functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::registry {

// The one place where the registry converts to and from the ANSI code page. Code page 1252 and
// UTF-8 (65001) are handled here; any other code page is treated as 1252. When the base area's
// MultiByteToWideChar/WideCharToMultiByte are available, these two functions call them instead.

// The machine's ANSI code page (1252 when there is no machine).
UINT AnsiCodePage();
// ANSI bytes to UTF-16; every byte (NUL included) maps to one unit in 1252.
std::u16string AnsiToWide(std::string_view text, UINT codePage);
// UTF-16 to ANSI; characters the code page cannot represent become '?'.
std::string WideToAnsi(std::u16string_view text, UINT codePage);

}  // namespace platform::registry
