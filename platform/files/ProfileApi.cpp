// The private-profile functions: reading and writing INI files with the platform's rules for
// missing files, sections and keys, quotes, defaults and buffer truncation.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "AttributeStore.h"
#include "FileOperations.h"
#include "FileSupport.h"
#include "ProfileFile.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Text.h"

using namespace platform;
using namespace platform::files;
namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_killDuringWrite{false};  // platform/testing/KillPoints.h

// The platform path of a profile file: a name without a folder lies in the Windows folder; null
// names the system's profile.
std::u16string ProfilePath(const Machine& machine, LPCWSTR fileName) {
  std::u16string name = fileName ? std::u16string(fileName) : std::u16string(u"win.ini");
  if (name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos)
    return machine.WindowsDirectory() + u"\\" + name;
  return name;
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, size_t(n));
  }
}

// Reads a profile file; nullopt with the last error set when it cannot be read.
std::optional<ProfileFile> ReadProfile(LPCWSTR fileName) {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return std::nullopt;
  std::u16string name = ProfilePath(*machine, fileName);
  PlatformPath path;
  ResolvedPath resolved;
  DWORD err = Locate(*machine, name.c_str(), path, resolved);
  if (err == ERROR_SUCCESS && (!resolved.exists || resolved.isDirectory)) err = ERROR_FILE_NOT_FOUND;
  // Writers replace the whole file at once, so whatever this opens is a complete text.
  int fd = err == ERROR_SUCCESS ? OpenResolved(resolved, O_RDONLY) : -1;
  if (err == ERROR_SUCCESS && fd < 0) err = Win32ErrorFromErrno(errno);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return std::nullopt;
  }
  std::string bytes;
  bool ok;
  {
    FdCloser closer(fd);
    ok = ReadAll(fd, bytes);
  }
  if (!ok) {
    SetLastError(ERROR_READ_FAULT);
    return std::nullopt;
  }
  return ProfileFile::Parse(bytes);
}

// Writes `text` as the new content of the file that `resolved` names (`old` is its status): into a
// new file beside it, renamed over it, so that a process killed meanwhile leaves the old text or the
// new one.
DWORD ReplaceContent(const ResolvedPath& resolved, const struct stat& old, const std::string& text) {
  int parent = resolved.parent->Fd();
  std::string temp = resolved.leaf + ".~" + std::to_string(::getpid());
  int out = ::openat(parent, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) return Win32ErrorFromErrno(errno);
  DWORD err = ::fchmod(out, old.st_mode & 07777) == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(errno);
  size_t stop = g_killDuringWrite.exchange(false) ? text.size() / 2 : text.size();
  size_t done = 0;
  while (err == ERROR_SUCCESS && done < text.size()) {
    if (done == stop) ::kill(::getpid(), SIGKILL);  // a test's kill point
    ssize_t n = ::write(out, text.data() + done, (done < stop ? stop : text.size()) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = Win32ErrorFromErrno(errno);
    else done += size_t(n);
  }
  if (::close(out) != 0 && err == ERROR_SUCCESS) err = Win32ErrorFromErrno(errno);
  if (err == ERROR_SUCCESS && ::renameat(parent, temp.c_str(), parent, resolved.leaf.c_str()) != 0)
    err = Win32ErrorFromErrno(errno);
  if (err != ERROR_SUCCESS) ::unlinkat(parent, temp.c_str(), 0);
  return err;
}

// Reads, changes and writes back a profile file under an exclusive lock. `change` returns whether
// it changed the text. A change that only deletes does not create a missing file.
template <class F>
BOOL UpdateProfile(LPCWSTR fileName, bool onlyDeletes, F change) {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  std::u16string name = ProfilePath(*machine, fileName);
  LockFileScope forks;  // no fork while the locked file is open
  AttributeStore store(*machine);
  for (;;) {
    PlatformPath path;
    ResolvedPath resolved;
    DWORD err = Locate(*machine, name.c_str(), path, resolved);
    if (err == ERROR_SUCCESS && !resolved.parentExists) err = ERROR_PATH_NOT_FOUND;
    if (err == ERROR_SUCCESS && resolved.isDirectory) err = ERROR_ACCESS_DENIED;
    if (err == ERROR_SUCCESS && !resolved.exists && onlyDeletes) return TRUE;
    if (err == ERROR_SUCCESS && resolved.exists &&
        (store.AttributesOf(resolved.host, resolved.st) & FILE_ATTRIBUTE_READONLY))
      err = ERROR_ACCESS_DENIED;
    if (err != ERROR_SUCCESS) {
      SetLastError(err);
      return FALSE;
    }
    int fd = OpenResolved(resolved, O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
      SetLastError(Win32ErrorFromErrno(errno));
      return FALSE;
    }
    FdCloser closer(fd);  // and its lock released
    if (!resolved.exists) store.Remove(resolved.host);
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A writer that held the lock before may have put a new file in place meanwhile: then start
    // over with the file the name leads to now.
    struct stat mine, named;
    if (::fstat(fd, &mine) != 0 ||
        ::fstatat(resolved.parent->Fd(), resolved.leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
      continue;
    }
    std::string bytes;
    err = ReadAll(fd, bytes) ? ERROR_SUCCESS : ERROR_READ_FAULT;
    if (err == ERROR_SUCCESS) {
      ProfileFile profile = ProfileFile::Parse(bytes);
      if (change(profile)) {
        // The new file keeps the creation time of the one it replaces.
        FILETIME created = store.CreationTimeOf(resolved.host, mine);
        FILETIME host = HostCreationTime(resolved.host.native(), mine);
        if (FileTimeToQuad(created) == FileTimeToQuad(host)) store.SetCreationTime(resolved.host, FileTimeToQuad(created));
        err = ReplaceContent(resolved, mine, profile.Serialize());
      }
    }
    if (err != ERROR_SUCCESS) {
      SetLastError(err);
      return FALSE;
    }
    return TRUE;
  }
}

// Copies one value with the platform's truncation: at most size - 1 characters and a terminator;
// the result is the number of characters copied.
template <class Char>
DWORD CopyValue(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = value.size() < size ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n * sizeof(Char));
  buffer[n] = 0;
  SetLastError(n < value.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
  return DWORD(n);
}

// Copies a list of zero-terminated strings ended by one more zero. When it does not fit, the last
// string is cut, two zeros end the buffer and the result is size - 2.
template <class Char>
DWORD CopyList(const std::vector<std::basic_string<Char>>& items, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::basic_string<Char> all;
  for (const auto& item : items) {
    all += item;
    all.push_back(0);
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size() * sizeof(Char));
    buffer[all.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return DWORD(all.size());
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, all.data(), (size - 2) * sizeof(Char));
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

std::vector<std::string> ToAnsi(const std::vector<std::u16string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(Utf16ToAnsi(item));
  return out;
}

// What GetPrivateProfileString answers, before it is copied: one value or a list.
struct ProfileAnswer {
  bool isList = false;
  std::u16string value;
  std::vector<std::u16string> items;
  DWORD error = ERROR_SUCCESS;  // ERROR_FILE_NOT_FOUND when the default or an empty list stands in
};

ProfileAnswer QueryString(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPCWSTR lpFileName) {
  ProfileAnswer answer;
  std::optional<ProfileFile> profile = ReadProfile(lpFileName);
  if (!lpAppName || !lpKeyName) {
    answer.isList = true;
    if (!profile) answer.error = ERROR_FILE_NOT_FOUND;
    else if (!lpAppName) answer.items = profile->SectionNames();
    else if (!profile->KeyNames(lpAppName, answer.items)) answer.error = ERROR_FILE_NOT_FOUND;
    return answer;
  }
  std::u16string value;
  if (profile && profile->Value(lpAppName, lpKeyName, value)) {
    // One pair of matching quotes around the value is removed.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    answer.value = value;
    return answer;
  }
  // The default loses its trailing blanks.
  std::u16string def = lpDefault ? std::u16string(lpDefault) : std::u16string();
  while (!def.empty() && def.back() == u' ') def.pop_back();
  answer.value = def;
  answer.error = ERROR_FILE_NOT_FOUND;
  return answer;
}

std::optional<std::vector<std::u16string>> QuerySection(LPCWSTR lpAppName, LPCWSTR lpFileName) {
  std::optional<ProfileFile> profile = ReadProfile(lpFileName);
  std::vector<std::u16string> entries;
  if (!profile || !lpAppName || !profile->SectionEntries(lpAppName, entries)) return std::nullopt;
  return entries;
}

// Reads a decimal number as the platform does: blanks, an optional sign, then digits up to the
// first other character (none: 0); the value wraps at 32 bits.
UINT ParseProfileInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  uint32_t value = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') value = value * 10u + uint32_t(text[i++] - u'0');
  return negative ? UINT(0u - value) : UINT(value);
}

// The lines of a double-zero-terminated list.
template <class Char>
std::vector<std::basic_string<Char>> SplitList(const Char* list) {
  std::vector<std::basic_string<Char>> lines;
  while (*list) {
    std::basic_string<Char> line(list);
    list += line.size() + 1;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

PLATFORM_API DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                            LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) try {
  ProfileAnswer answer = QueryString(lpAppName, lpKeyName, lpDefault, lpFileName);
  DWORD n = answer.isList ? CopyList(answer.items, lpReturnedString, nSize)
                          : CopyValue(answer.value, lpReturnedString, nSize);
  if (answer.error != ERROR_SUCCESS && GetLastError() == ERROR_SUCCESS) SetLastError(answer.error);
  return n;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                            LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) try {
  AnsiArg app(lpAppName), key(lpKeyName), def(lpDefault), file(lpFileName);
  ProfileAnswer answer = QueryString(app.get(), key.get(), def.get(), file.get());
  DWORD n = answer.isList ? CopyList(ToAnsi(answer.items), lpReturnedString, nSize)
                          : CopyValue(Utf16ToAnsi(answer.value), lpReturnedString, nSize);
  if (answer.error != ERROR_SUCCESS && GetLastError() == ERROR_SUCCESS) SetLastError(answer.error);
  return n;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) try {
  if (!lpAppName || !lpKeyName) return UINT(nDefault);
  ProfileAnswer answer = QueryString(lpAppName, lpKeyName, u"", lpFileName);
  if (answer.value.empty()) return UINT(nDefault);
  return ParseProfileInt(answer.value);
} catch (...) {
  return platform::FailedWith(UINT(nDefault));
}

PLATFORM_API UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) try {
  AnsiArg app(lpAppName), key(lpKeyName), file(lpFileName);
  return GetPrivateProfileIntW(app.get(), key.get(), nDefault, file.get());
} catch (...) {
  return platform::FailedWith(UINT(nDefault));
}

PLATFORM_API DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                             LPCWSTR lpFileName) try {
  std::optional<std::vector<std::u16string>> entries = QuerySection(lpAppName, lpFileName);
  DWORD n = CopyList(entries ? *entries : std::vector<std::u16string>(), lpReturnedString, nSize);
  if (!entries) SetLastError(ERROR_FILE_NOT_FOUND);
  return n;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                             LPCSTR lpFileName) try {
  AnsiArg app(lpAppName), file(lpFileName);
  std::optional<std::vector<std::u16string>> entries = QuerySection(app.get(), file.get());
  DWORD n = CopyList(entries ? ToAnsi(*entries) : std::vector<std::string>(), lpReturnedString, nSize);
  if (!entries) SetLastError(ERROR_FILE_NOT_FOUND);
  return n;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) try {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) try {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                             LPCWSTR lpFileName) try {
  if (!lpAppName) {
    // All three null only flushes the platform's cache; the stand-in keeps none.
    if (!lpKeyName && !lpString) return FALSE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string app(lpAppName);
  if (!lpKeyName)
    return UpdateProfile(lpFileName, true, [&](ProfileFile& p) { return p.DeleteSection(app); });
  std::u16string key(lpKeyName);
  if (!lpString) return UpdateProfile(lpFileName, true, [&](ProfileFile& p) { return p.DeleteKey(app, key); });
  std::u16string value(lpString);
  return UpdateProfile(lpFileName, false, [&](ProfileFile& p) { return p.SetValue(app, key, value); });
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) try {
  AnsiArg app(lpAppName), key(lpKeyName), value(lpString), file(lpFileName);
  return WritePrivateProfileStringW(app.get(), key.get(), value.get(), file.get());
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) try {
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string app(lpAppName);
  if (!lpString) return UpdateProfile(lpFileName, true, [&](ProfileFile& p) { return p.DeleteSection(app); });
  std::vector<std::u16string> lines = SplitList(lpString);
  return UpdateProfile(lpFileName, false, [&](ProfileFile& p) { return p.ReplaceSection(app, lines); });
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) try {
  AnsiArg app(lpAppName), file(lpFileName);
  if (!lpString) return WritePrivateProfileSectionW(app.get(), nullptr, file.get());
  // Convert the double-zero-terminated list line by line.
  std::u16string list;
  for (const std::string& line : SplitList(lpString)) {
    list += AnsiToUtf16(line);
    list.push_back(0);
  }
  list.push_back(0);
  return WritePrivateProfileSectionW(app.get(), list.c_str(), file.get());
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                     LPWSTR lpReturnedString, DWORD nSize) try {
  return GetPrivateProfileStringW(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, u"win.ini");
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API BOOL WriteProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) try {
  return WritePrivateProfileStringW(lpAppName, lpKeyName, lpString, u"win.ini");
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) try {
  return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, "win.ini");
} catch (...) {
  return platform::FailedWith(FALSE);
}

namespace platform::testing {
void KillDuringNextProfileWrite() { g_killDuringWrite = true; }
}  // namespace platform::testing
