// The device-services library's test peer: where it records its calls, and its page's controls.
#pragma once

#include "DevToolsPeerIds.h"
#include "platform/Platform.h"

// Under HKEY_CURRENT_USER: DWORD values ServicesInit and ServicesDeInit count the calls.
inline constexpr char16_t kDevToolsPeerKey[] = u"Software\\Corvane\\TestPeers\\devtools";
