// Path mapping for the other areas and the path functions: full paths, current and long paths.
#include "platform/Boundary.h"
#include "platform/internal/Paths.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "FileSupport.h"
#include "PlatformPath.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace platform {

namespace fs = std::filesystem;
using files::PlatformPath;
using files::ResolvedPath;

// Maps a platform path to its host path without requiring it to exist; parsing allows no
// wildcards. Passing no error pointer is allowed.
bool HostPathFromPlatform(std::u16string_view platformPath, fs::path& hostPath, DWORD* error) {
  DWORD dummy = 0;
  // The dummy lets later code write err unconditionally.
  DWORD& err = error ? *error : dummy;
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) {
    err = ERROR_NOT_READY;
    return false;
  }
  PlatformPath path;
  err = PlatformPath::Parse(platformPath, path);
  if (err != ERROR_SUCCESS) return false;
  ResolvedPath resolved;
  err = path.Resolve(*machine, resolved);
  if (err != ERROR_SUCCESS) return false;
  hostPath = resolved.host;
  return true;
}

// Opens only an existing file: O_CREAT is stripped, so nothing is created. A missing file is
// ERROR_FILE_NOT_FOUND when its folder exists, otherwise ERROR_PATH_NOT_FOUND.
int OpenPlatformFile(std::u16string_view platformPath, int flags, fs::path* hostPath, DWORD* error) {
  DWORD dummy = 0;
  DWORD& err = error ? *error : dummy;
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) {
    err = ERROR_NOT_READY;
    return -1;
  }
  PlatformPath path;
  err = PlatformPath::Parse(platformPath, path);
  if (err != ERROR_SUCCESS) return -1;
  ResolvedPath resolved;
  err = path.Resolve(*machine, resolved);
  if (err != ERROR_SUCCESS) return -1;
  if (!resolved.exists) {
    err = resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return -1;
  }
  int fd = OpenResolved(resolved, flags & ~O_CREAT);
  if (fd < 0) {
    // ELOOP is reported as ERROR_ACCESS_DENIED rather than through the general errno mapping.
    err = errno == ELOOP ? DWORD(ERROR_ACCESS_DENIED) : files::Win32ErrorFromErrno(errno);
    return -1;
  }
  if (hostPath) *hostPath = resolved.host;
  err = ERROR_SUCCESS;
  return fd;
}

// Reverses the mapping: a host path under the machine root's "drive_<letter>" folder becomes
// "<LETTER>:\...". So <root>/drive_c/Users/me gives "C:\Users\me". A relative path is made
// absolute against the process's working directory; a path outside the machine gives empty.
std::u16string PlatformPathFromHost(const fs::path& hostPath) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine || hostPath.empty()) return {};
  std::error_code ec;
  fs::path absolute = hostPath.is_absolute() ? hostPath : fs::absolute(hostPath, ec);
  if (ec) return {};
  // Try the path as written first (a link placed into the machine keeps its place there), then
  // with links resolved (a path that reaches the machine through a link).
  for (int attempt = 0; attempt < 2; ++attempt) {
    // lexically_normal only removes "." and ".." textually; weakly_canonical resolves links in the
    // existing prefix.
    fs::path candidate = attempt == 0 ? absolute.lexically_normal() : fs::weakly_canonical(absolute, ec);
    if (ec) return {};
    fs::path rel = candidate.lexically_relative(machine->Root());
    auto it = rel.begin();
    // A path outside the root starts with "..", which fails the drive check below.
    if (rel.empty() || it == rel.end()) continue;
    std::string drive = it->string();
    // Exactly "drive_" plus one lowercase letter; "drive_C" or "drive_ab" is no drive.
    if (drive.size() != 7 || drive.compare(0, 6, "drive_") != 0 || drive[6] < 'a' || drive[6] > 'z') continue;
    std::u16string out;
    out.push_back(char16_t(drive[6] - 'a' + 'A'));
    out += u":\\";
    bool first = true;
    for (++it; it != rel.end(); ++it) {
      // Empty and "." elements, such as a trailing slash leaves, are skipped; a bare drive folder
      // gives "C:\".
      if (it->empty() || *it == ".") continue;
      if (!first) out.push_back(u'\\');
      out += Utf8ToUtf16(it->string());
      first = false;
    }
    return out;
  }
  return {};
}

// Parses without checking names and keeps a trailing separator except on a root: "C:\a\b\" stays
// "C:\a\b\", while "C:\" gets no second one.
std::u16string FullPlatformPath(std::u16string_view text, DWORD* error) {
  PlatformPath path;
  DWORD err = PlatformPath::Parse(text, path, PlatformPath::kNoNameCheck);
  if (error) *error = err;
  if (err != ERROR_SUCCESS) return {};
  std::u16string full = path.ToString();
  if (path.HasTrailingSeparator() && !path.IsRoot()) full.push_back(u'\\');
  return full;
}

}  // namespace platform

using namespace platform;
using namespace platform::files;

PLATFORM_API DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) try {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD error = 0;
  std::u16string full = FullPlatformPath(lpFileName, &error);
  if (full.empty()) {
    SetLastError(error);
    return 0;
  }
  DWORD rc = CopyOutString(full, lpBuffer, nBufferLength);
  // A result below the buffer length means the copy completed. For "C:\a\b.txt" the file part
  // points at "b.txt"; a path ending in a backslash gets null.
  if (rc < nBufferLength && lpFilePart) {
    size_t slash = full.rfind(u'\\');
    *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
  }
  return rc;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) try {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD error = 0;
  // The file part is searched in the ANSI text, so the pointer offset counts bytes.
  std::u16string full = FullPlatformPath(AnsiToUtf16(lpFileName), &error);
  if (full.empty()) {
    SetLastError(error);
    return 0;
  }
  std::string text = Utf16ToAnsi(full);
  DWORD rc = CopyOutString(text, lpBuffer, nBufferLength);
  if (rc < nBufferLength && lpFilePart) {
    size_t slash = text.rfind('\\');
    *lpFilePart = slash + 1 < text.size() ? lpBuffer + slash + 1 : nullptr;
  }
  return rc;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) try {
  // Returns the stored platform current directory as the platform sees it.
  return CopyOutString(PlatformPath::CurrentDirectory(), lpBuffer, nBufferLength);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) try {
  return CopyOutString(Utf16ToAnsi(PlatformPath::CurrentDirectory()), lpBuffer, nBufferLength);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) try {
  if (!lpPathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  PlatformPath path;
  DWORD err = PlatformPath::Parse(lpPathName, path);
  ResolvedPath resolved;
  // Each check runs only when the earlier ones succeeded, so the first failure is the one
  // reported.
  if (err == ERROR_SUCCESS) err = path.Resolve(*machine, resolved);
  if (err == ERROR_SUCCESS && !resolved.exists)
    err = resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (err == ERROR_SUCCESS && !resolved.isDirectory) err = ERROR_DIRECTORY;
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  // The parsed, normalized form is stored, not the caller's text.
  PlatformPath::SetCurrentDirectoryPath(path.ToString());
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL SetCurrentDirectoryA(LPCSTR lpPathName) try {
  AnsiArg path(lpPathName);
  return SetCurrentDirectoryW(path.get());
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API DWORD GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer) try {
  if (!lpszShortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  // The machine's files have no short names, so every existing path is already in its long form.
  std::u16string text(lpszShortPath);
  PlatformPath path;
  DWORD err = PlatformPath::Parse(text, path);
  ResolvedPath resolved;
  if (err == ERROR_SUCCESS) err = path.Resolve(*machine, resolved);
  if (err == ERROR_SUCCESS && !resolved.exists)
    err = resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return 0;
  }
  // After the existence check, the caller's text is returned exactly as given, not normalized.
  return CopyOutString(text, lpszLongPath, cchBuffer);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}
