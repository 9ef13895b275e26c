// SetupAPI class keys: the registry key of a setup class under the machine's Class key.
#include "platform/Boundary.h"
#include "platform/SetupApi.h"

PLATFORM_API HKEY SetupDiOpenClassRegKey(const GUID* ClassGuid, REGSAM samDesired) try {
  char16_t path[128] = u"SYSTEM\\CurrentControlSet\\Control\\Class";
  if (ClassGuid) {
    size_t length = 0;
    while (path[length]) ++length;
    path[length++] = u'\\';
    StringFromGUID2(*ClassGuid, path + length, int(sizeof path / sizeof path[0] - length));
  }
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, samDesired, &key);
  if (status != ERROR_SUCCESS) {
    SetLastError(DWORD(status));
    return static_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  return key;
} catch (...) {
  return platform::FailedWith(static_cast<HKEY>(INVALID_HANDLE_VALUE));
}
