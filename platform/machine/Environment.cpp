// The machine's environment variables: GetEnvironmentVariable and ExpandEnvironmentStrings.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/ShellFolders.h"

using namespace platform;

namespace {

// The NetBIOS form of the computer name, as GetComputerNameW gives it.
std::u16string ComputerName() {
  DWORD saved = GetLastError();
  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  std::u16string out = GetComputerNameW(name, &size) ? std::u16string(name, size) : std::u16string();
  SetLastError(saved);
  return out;
}

// The value of one of the machine's variables; nothing for a name the machine does not have.
std::optional<std::u16string> MachineVariable(const Machine& machine, std::u16string_view name) {
  auto is = [&](std::u16string_view known) { return CompareNoCase(name, known) == 0; };
  if (is(u"TEMP") || is(u"TMP")) return machine.TempDirectory();
  if (is(u"windir") || is(u"SystemRoot")) return machine.WindowsDirectory();
  if (is(u"SystemDrive") || is(u"HOMEDRIVE")) return machine.WindowsDirectory().substr(0, 2);
  if (is(u"ProgramFiles")) return machine.ProgramFilesDirectory();
  if (is(u"CommonProgramFiles")) return machine.CommonFilesDirectory();
  if (is(u"USERPROFILE")) return machine.UserProfileDirectory();
  if (is(u"HOMEPATH")) return machine.UserProfileDirectory().substr(2);  // without the drive
  if (is(u"APPDATA")) return ShellFolder(machine, CSIDL_APPDATA);
  // The platform sets LOCALAPPDATA from major version 6 on.
  if (is(u"LOCALAPPDATA") && machine.Profile().dwMajorVersion >= 6) return ShellFolder(machine, CSIDL_LOCAL_APPDATA);
  if (is(u"ALLUSERSPROFILE")) return AllUsersProfileDirectory(machine);
  if (is(u"COMPUTERNAME")) return ComputerName();
  if (is(u"USERNAME")) return machine.Profile().userName;
  return std::nullopt;
}

// Replaces each %NAME% of a known variable. An unknown name is copied with its opening '%', and
// its closing '%' may open the next name, as the platform scans.
std::u16string Expand(const Machine& machine, std::u16string_view source) {
  std::u16string out;
  size_t i = 0;
  while (i < source.size()) {
    if (source[i] != u'%') {
      out.push_back(source[i++]);
      continue;
    }
    size_t close = source.find(u'%', i + 1);
    if (close == std::u16string_view::npos) {
      out.append(source.substr(i));
      break;
    }
    std::u16string_view name = source.substr(i + 1, close - i - 1);
    std::optional<std::u16string> value = name.empty() ? std::nullopt : MachineVariable(machine, name);
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      out.append(source.substr(i, close - i));
      i = close;
    }
  }
  return out;
}

// Copies a whole result with its terminator when it fits; returns its size with the terminator.
template <class Char>
DWORD CopyExpanded(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  DWORD needed = DWORD(text.size() + 1);
  if (buffer && needed <= size) std::copy(text.c_str(), text.c_str() + needed, buffer);
  return needed;
}

// GetEnvironmentVariable's protocol: the length without the terminator when the value fits,
// otherwise the size needed with it.
template <class Char>
DWORD CopyValue(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  if (buffer && text.size() < size) {
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    return DWORD(text.size());
  }
  return DWORD(text.size() + 1);
}

std::shared_ptr<Machine> RequireMachine() {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) SetLastError(ERROR_NOT_READY);
  return machine;
}

// The caller's text in UTF-16 and back: the A functions use the machine's ANSI code page.
std::u16string FromCaller(const char16_t* text) { return text; }
std::u16string FromCaller(const char* text) { return AnsiToUtf16(text); }
template <class Char>
std::basic_string<Char> ToCaller(std::u16string text) {
  if constexpr (std::is_same_v<Char, char>) return Utf16ToAnsi(text);
  else return text;
}

// The shared bodies of the W and A functions, and their boundary.
template <class Char>
DWORD GetVariable(const Char* name, Char* buffer, DWORD size) try {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  std::optional<std::u16string> value = MachineVariable(*machine, FromCaller(name));
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyValue(ToCaller<Char>(*std::move(value)), buffer, size);
} catch (...) {
  return FailedWith<DWORD>(0);
}

template <class Char>
DWORD ExpandStrings(const Char* source, Char* buffer, DWORD size) try {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  return CopyExpanded(ToCaller<Char>(Expand(*machine, FromCaller(source))), buffer, size);
} catch (...) {
  return FailedWith<DWORD>(0);
}

}  // namespace

PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  return GetVariable(lpName, lpBuffer, nSize);
}

PLATFORM_API DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  return GetVariable(lpName, lpBuffer, nSize);
}

PLATFORM_API DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  return ExpandStrings(lpSrc, lpDst, nSize);
}

PLATFORM_API DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
  return ExpandStrings(lpSrc, lpDst, nSize);
}
