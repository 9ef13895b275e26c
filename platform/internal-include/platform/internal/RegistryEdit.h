// Changes of one registry value that read and rewrite it in one transaction (for other areas).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::registry {

// Gets the value as stored (*exists false: there is none; then *type is REG_NONE and *data empty)
// and changes it in place. Returning ERROR_SUCCESS stores the result (with *exists cleared: deletes
// the value); any other code leaves the value alone and is returned. It runs inside the registry's
// lock and transaction: it must not call registry functions.
using ValueEdit = std::function<LONG(bool* exists, DWORD* type, std::string* data)>;

// Reads and rewrites value `name` of an open key in one transaction, so that processes changing
// the value at once lose nothing (two processes appending to a list both find their entries).
// The handle needs KEY_QUERY_VALUE and KEY_SET_VALUE, and the user must be allowed to write the
// key (ERROR_ACCESS_DENIED otherwise). Keys of the HKEY_CLASSES_ROOT view are refused with
// ERROR_INVALID_PARAMETER.
LONG EditValue(HKEY key, std::u16string_view name, const ValueEdit& edit);

// The same for HKEY_LOCAL_MACHINE\<subKey>, done as the system itself (the user's rights do not
// apply), for what the platform does while it starts. ERROR_FILE_NOT_FOUND when the key is missing.
LONG EditMachineValue(std::u16string_view subKey, std::u16string_view name, const ValueEdit& edit);

}  // namespace platform::registry
