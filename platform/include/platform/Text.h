// UTF-8 and UTF-16 conversions for the stand-in's own C++ code (hosts, tests and the platform areas).
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16. Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Length of a zero-terminated UTF-16 string (0 for null).
size_t WideLength(const WCHAR* text);
// Case-insensitive comparison of UTF-16 text as the platform's registry and file names compare
// (simple upper-casing of each code unit, invariant culture).
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// Upper-cases one UTF-16 code unit the way CharUpperW does for single characters.
char16_t UpperChar(char16_t c);
std::u16string ToUpper(std::u16string_view text);

}  // namespace platform
