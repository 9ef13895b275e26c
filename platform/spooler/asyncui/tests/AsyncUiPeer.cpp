// asyncuipeer.dll: entry points for the asynchronous UI host's tests. EchoEntry answers the UTF-16
// text at the start of its record in a new 520-byte block; NullEntry answers nothing.
#include <cstring>

#include "platform/Platform.h"

extern "C" PLATFORM_EXPORT LPWSTR WINAPI EchoEntry(LPVOID data) {
  auto* reply = static_cast<LPWSTR>(LocalAlloc(LPTR, 520));
  if (!reply) return nullptr;
  const auto* text = static_cast<const WCHAR*>(data);
  for (size_t i = 0; i < 259 && text[i]; ++i) reply[i] = text[i];
  return reply;
}

extern "C" PLATFORM_EXPORT LPWSTR WINAPI NullEntry(LPVOID) { return nullptr; }
