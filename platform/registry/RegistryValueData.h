// Value data handed to callers: the size protocol and RegGetValue's type rules.
#pragma once

#include <string>

#include "platform/Types.h"

namespace platform::registry {

// Hands out value data by the platform's size protocol: *lpType (optional) gets the type; with
// lpData null *lpcbData gets the size; a buffer smaller than the data gives ERROR_MORE_DATA and
// the size needed. With `terminateIfRoom`, string data that lacks its terminator gets one when the
// buffer has room for it (not counted in the size), as the ANSI forms do.
LONG CopyValueData(DWORD type, const std::string& data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData,
                   bool terminateIfRoom);

// RegGetValue's view of a value: strings end with their terminator(s) (two for REG_MULTI_SZ);
// REG_EXPAND_SZ text is expanded with ExpandEnvironmentStringsW and becomes REG_SZ, unless
// `flags` has RRF_NOEXPAND. Returns ERROR_SUCCESS or the error of the expansion.
LONG PrepareGetValue(DWORD flags, DWORD* type, std::string* data);
// RegGetValue's type filter: ERROR_UNSUPPORTED_TYPE for a type the RRF_RT_* flags exclude,
// ERROR_DATATYPE_MISMATCH for a DWORD or QWORD of the wrong size.
LONG CheckGetValueType(DWORD flags, DWORD type, size_t size);

// True for the types whose data is text (converted by the ANSI functions).
inline bool IsStringType(DWORD type) { return type == 1 || type == 2 || type == 7; }

}  // namespace platform::registry
