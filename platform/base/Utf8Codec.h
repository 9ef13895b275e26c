// The one UTF-16 to UTF-8 encoder of the base area (Utf16ToUtf8 and WideCharToMultiByte's CP_UTF8).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Appends the UTF-8 form of n UTF-16 units to `out`. An unpaired surrogate becomes U+FFFD, or
// fails (false, `out` partly written) when `strict`.
bool EncodeUtf8(const char16_t* in, size_t n, bool strict, std::string& out);

}  // namespace platform
