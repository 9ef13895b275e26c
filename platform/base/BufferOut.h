// The platform's buffer protocol for functions that return a text and its length.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/Base.h"

namespace platform {

// Copies `text` and its terminator into `buffer` of `capacity` units. Capacity 0 asks for the
// size: returns the units needed including the terminator. A negative capacity or a null buffer
// with a capacity fails with ERROR_INVALID_PARAMETER; a short buffer with
// ERROR_INSUFFICIENT_BUFFER (returning 0). On success returns the units written with the terminator.
template <class Char>
int CopyOutWithTerminator(std::basic_string_view<Char> text, Char* buffer, int capacity) {
  if (capacity < 0 || (capacity > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t needed = text.size() + 1;
  if (needed > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (capacity == 0) return int(needed);
  if (size_t(capacity) < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
  buffer[text.size()] = Char(0);
  return int(needed);
}

}  // namespace platform
