// The reading functions whose UTF-16 and ANSI forms differ only in the characters they hand out.
#pragma once

#include <string_view>

#include "platform/Types.h"

namespace platform::registry {

// Each takes the exported function's arguments (names in UTF-16) and checks them as it does. With
// Char = char16_t names, classes and string data are handed out as stored; with Char = char they
// are converted to the machine's ANSI code page, and string data that lacks its terminator gets one
// when the buffer has room for it.
template <class Char>
LONG QueryValue(HKEY key, std::u16string_view name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
template <class Char>
LONG EnumKey(HKEY key, DWORD index, Char* name, LPDWORD nameCount, LPDWORD reserved, Char* keyClass,
             LPDWORD classCount, PFILETIME lastWrite);
template <class Char>
LONG EnumValue(HKEY key, DWORD index, Char* name, LPDWORD nameCount, LPDWORD reserved, LPDWORD type, LPBYTE data,
               LPDWORD size);
template <class Char>
LONG QueryInfoKey(HKEY key, Char* keyClass, LPDWORD classCount, LPDWORD reserved, LPDWORD subkeys,
                  LPDWORD maxSubkeyName, LPDWORD maxSubkeyClass, LPDWORD values, LPDWORD maxValueName,
                  LPDWORD maxValueData, LPDWORD securityDescriptor, PFILETIME lastWrite);

}  // namespace platform::registry
