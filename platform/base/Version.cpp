// The platform version, computer name, user name and the user's rights, from the machine profile.
#include <cstring>
#include <string>

#include "LocaleTable.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "platform/internal/Handles.h"

namespace platform {

namespace {

// The profile, or false with ERROR_NOT_READY when the process has no machine.
bool ReadProfile(MachineProfile& profile) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  // The shared pointer keeps the machine alive while its profile is assigned into the caller's
  // record, which then stands on its own.
  profile = machine->Profile();
  return true;
}

// Copies the four version numbers and the service pack text into either record width. Char follows
// the text's string type, so the wide entry point passes UTF-16 and the narrow one its ANSI
// conversion.
template <class Record, class Char>
void FillVersion(Record& v, const MachineProfile& p, const std::basic_string<Char>& csd) {
  v.dwMajorVersion = p.dwMajorVersion;
  v.dwMinorVersion = p.dwMinorVersion;
  v.dwBuildNumber = p.dwBuildNumber;
  v.dwPlatformId = p.dwPlatformId;
  // The text field is zeroed first and at most 127 units are copied, so a 128-unit field always
  // keeps a zero terminator. A 200-unit text is cut to its first 127.
  std::memset(v.szCSDVersion, 0, sizeof v.szCSDVersion);
  size_t n = csd.size() < 127 ? csd.size() : 127;
  std::memcpy(v.szCSDVersion, csd.data(), n * sizeof(Char));
}

// The suite mask is always VER_SUITE_SINGLEUSERTS, whatever the profile holds, and the reserved
// byte is cleared.
template <class RecordEx>
void FillVersionEx(RecordEx& v, const MachineProfile& p) {
  v.wServicePackMajor = p.wServicePackMajor;
  v.wServicePackMinor = p.wServicePackMinor;
  v.wSuiteMask = VER_SUITE_SINGLEUSERTS;
  v.wProductType = p.wProductType;
  v.wReserved = 0;
}

// The NetBIOS form of the computer name: upper case, at most 15 characters.
std::u16string NetBiosName(const MachineProfile& p) {
  // The name is truncated first and upper-cased afterwards, and both steps count UTF-16 units.
  return ToUpper(std::u16string_view(p.computerName).substr(0, MAX_COMPUTERNAME_LENGTH));
}

}  // namespace

}  // namespace platform

using namespace platform;

PLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) try {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the two exact record sizes are accepted. Any other value, larger ones included, fails
  // with ERROR_INSUFFICIENT_BUFFER before the profile is read.
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  MachineProfile p;
  if (!ReadProfile(p)) return FALSE;
  FillVersion(*lpVersionInformation, p, p.szCSDVersion);
  // The cast holds only because the size check proved the caller's record is the extended form.
  if (size == sizeof(OSVERSIONINFOEXW)) FillVersionEx(*reinterpret_cast<OSVERSIONINFOEXW*>(lpVersionInformation), p);
  return TRUE;
} catch (...) {
  // The function try block catches every exception, so none leaves the entry point and the result
  // is whatever FailedWith makes of FALSE.
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) try {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  MachineProfile p;
  if (!ReadProfile(p)) return FALSE;
  // The service pack text is converted to ANSI before FillVersion cuts it, so the 127 limit counts
  // bytes of the converted text.
  FillVersion(*lpVersionInformation, p, Utf16ToAnsi(p.szCSDVersion));
  if (size == sizeof(OSVERSIONINFOEXA)) FillVersionEx(*reinterpret_cast<OSVERSIONINFOEXA*>(lpVersionInformation), p);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

namespace {

// GetComputerName's protocol: *size is the capacity with the terminator on entry and the length
// without it on success; a short buffer gives ERROR_BUFFER_OVERFLOW and the size needed.
template <class Char>
BOOL ComputerNameOut(const std::basic_string<Char>& name, Char* buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null buffer is treated like a short one. For a 4-character name, an entry *size of 4 gets
  // ERROR_BUFFER_OVERFLOW and 5 back. An entry *size of 5 copies 5 units and leaves 4.
  if (*size < name.size() + 1 || !buffer) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(Char));
  *size = DWORD(name.size());
  return TRUE;
}

// GetUserName's protocol: *size is the capacity with the terminator on entry and the length with
// it on success; a short buffer gives ERROR_INSUFFICIENT_BUFFER and the size needed.
template <class Char>
BOOL UserNameOut(const std::basic_string<Char>& name, Char* buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This is the same check as ComputerNameOut, but success also counts the terminator. For a
  // 3-character name, an entry *size of 4 succeeds and stays 4.
  if (*size < name.size() + 1 || !buffer) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(Char));
  *size = DWORD(name.size() + 1);
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) try {
  MachineProfile p;
  if (!ReadProfile(p)) return FALSE;
  return ComputerNameOut(NetBiosName(p), lpBuffer, nSize);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) try {
  MachineProfile p;
  if (!ReadProfile(p)) return FALSE;
  // The name is cut and upper-cased in UTF-16 before conversion, so the size protocol counts the
  // converted characters.
  return ComputerNameOut(Utf16ToAnsi(NetBiosName(p)), lpBuffer, nSize);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) try {
  MachineProfile p;
  if (!ReadProfile(p)) return FALSE;
  // The user name is passed as stored, with no truncation or case change.
  return UserNameOut(p.userName, lpBuffer, pcbBuffer);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) try {
  MachineProfile p;
  if (!ReadProfile(p)) return FALSE;
  return UserNameOut(Utf16ToAnsi(p.userName), lpBuffer, pcbBuffer);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL IsUserAnAdmin() try {
  std::shared_ptr<Machine> machine = CurrentMachine();
  // Unlike the other entry points, this one skips ReadProfile, so having no machine gives FALSE
  // without setting a last error.
  if (!machine) return FALSE;
  MachineProfile p = machine->Profile();
  // An administrator whose profile is also marked restricted counts as not an administrator.
  return p.isAdministrator && !p.isRestricted ? TRUE : FALSE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process) try {
  if (!Wow64Process) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handle value -1 is accepted without a table lookup, and any other handle must be in the
  // process's handle table. The answer then comes from the current profile, and hProcess plays no
  // further part.
  if (hProcess != reinterpret_cast<HANDLE>(LONG_PTR(-1)) && !LookupHandle(hProcess)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *Wow64Process = CurrentProfileOrDefault().is64Bit ? TRUE : FALSE;
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
