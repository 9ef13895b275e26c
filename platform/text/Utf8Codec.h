// The one UTF-8 codec of the platform (Utf8ToUtf16/Utf16ToUtf8 and the CP_UTF8 conversions).
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Appends the UTF-8 form of n UTF-16 units to `out`. An unpaired surrogate becomes U+FFFD, or
// fails (false, `out` partly written) when `strict`.
bool EncodeUtf8(const char16_t* in, size_t n, bool strict, std::string& out);

// Appends the UTF-16 form of n UTF-8 bytes to `out`. An ill-formed sequence becomes one U+FFFD per
// maximal invalid part (the longest prefix that could begin a valid sequence, or one byte), or
// fails (false, `out` partly written) when `strict`.
bool DecodeUtf8(const unsigned char* in, size_t n, bool strict, std::u16string& out);

}  // namespace platform
