// The machine's folders and drives: Windows, system and temporary folders, temporary file names,
// shell folders, free space and drive types.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileOperations.h"
#include "FileSupport.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"
#include "platform/internal/ShellFolders.h"

using namespace platform;
using namespace platform::files;
namespace fs = std::filesystem;

namespace {

// Calls the given Machine getter, so each folder function shares the machine check and copy-out.
// It returns 0 when there is no machine, otherwise CopyOutString's result.
UINT FolderW(std::u16string (Machine::*folder)() const, LPWSTR buffer, UINT size) {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  return CopyOutString(((*machine).*folder)(), buffer, size);
}

// The folder is converted to ANSI before copying, so sizes count ANSI bytes.
UINT FolderA(std::u16string (Machine::*folder)() const, LPSTR buffer, UINT size) {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  return CopyOutString(Utf16ToAnsi(((*machine).*folder)()), buffer, size);
}

// Appends the trailing backslash that the temp path always carries.
std::u16string TempPath(const Machine& machine) { return machine.TempDirectory() + u"\\"; }

// Uses CurrentMachine, so no machine gives HRESULT_FROM_WIN32(ERROR_NOT_READY). The CSIDL flag
// bits are stripped before lookup, and an unknown folder yields an empty path and E_INVALIDARG.
HRESULT ShellFolderPath(int csidl, std::u16string& out) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) return HRESULT_FROM_WIN32(ERROR_NOT_READY);
  out = ShellFolder(*machine, csidl & ~CSIDL_FLAG_MASK);
  if (out.empty()) return E_INVALIDARG;
  // The machine has every shell folder from its start; make one that is missing so far, one level
  // after the other beneath the drive's folder.
  PlatformPath path;
  // A parse error skips the loop, because its condition checks error, and is returned as an
  // HRESULT.
  DWORD error = PlatformPath::Parse(out, path);
  // Walks down from the drive root one component at a time. "C:\Users\me\Desktop" resolves
  // C:\Users, then C:\Users\me, then C:\Users\me\Desktop, making each one that is missing.
  PlatformPath step = PlatformPath::DriveRoot(path.Drive());
  for (size_t i = 0; error == ERROR_SUCCESS && i < path.Components().size(); ++i) {
    step = step.Child(path.Components()[i]);
    ResolvedPath resolved;
    error = step.Resolve(*machine, resolved);
    // An existing folder moves on to the next level; a resolve error ends the loop through its
    // condition.
    if (error != ERROR_SUCCESS || (resolved.exists && resolved.isDirectory)) continue;
    // A file in a folder's place gives ERROR_ALREADY_EXISTS. EEXIST from mkdirat counts as
    // success, so a folder appearing between resolve and mkdirat is accepted.
    if (resolved.exists) error = ERROR_ALREADY_EXISTS;
    else if (!resolved.parent) error = ERROR_PATH_NOT_FOUND;
    else if (::mkdirat(resolved.parent->Fd(), resolved.leaf.c_str(), 0777) != 0 && errno != EEXIST)
      error = Win32ErrorFromErrno(errno);
  }
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

// Resolves a folder argument (null: the current drive's root) to an existing host folder.
DWORD ExistingFolder(const Machine& machine, LPCWSTR name, fs::path& host) {
  // A null name means the current drive's root: the first three characters of the current
  // directory, e.g. "D:\work" gives "D:\".
  std::u16string text = name ? std::u16string(name) : PlatformPath::CurrentDirectory().substr(0, 3);
  PlatformPath path;
  ResolvedPath resolved;
  // Locate fails first, then a missing folder, then a non-folder, each with its own error; host is
  // set only on success.
  DWORD err = Locate(machine, text.c_str(), path, resolved);
  if (err != ERROR_SUCCESS) return err;
  if (!resolved.exists) return ERROR_PATH_NOT_FOUND;
  if (!resolved.isDirectory) return ERROR_DIRECTORY;
  host = resolved.host;
  return ERROR_SUCCESS;
}

}  // namespace

// Exceptions become 0 through FailedWith; otherwise this is CopyOutString's result for the Windows
// folder.
PLATFORM_API UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) try {
  return FolderW(&Machine::WindowsDirectory, lpBuffer, uSize);
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

PLATFORM_API UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) try {
  return FolderA(&Machine::WindowsDirectory, lpBuffer, uSize);
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

PLATFORM_API UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) try {
  return FolderW(&Machine::SystemDirectory, lpBuffer, uSize);
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

PLATFORM_API UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) try {
  return FolderA(&Machine::SystemDirectory, lpBuffer, uSize);
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

// The length comes first here, the reverse of the other folder functions; it is passed on as
// CopyOutString's size.
PLATFORM_API DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  return CopyOutString(TempPath(*machine), lpBuffer, nBufferLength);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  // Converted to ANSI before copying, so the size counts bytes.
  return CopyOutString(Utf16ToAnsi(TempPath(*machine)), lpBuffer, nBufferLength);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

namespace {

// Forms "<path>\<prefix><hex>.tmp" and, with unique 0, creates the first free one.
UINT TempFileName(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, std::u16string& name) {
  // Checked before the machine, so a null folder fails even without one.
  if (!lpPathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return 0;
  PlatformPath folder;
  ResolvedPath resolved;
  DWORD err = Locate(*machine, lpPathName, folder, resolved);
  // Every way of not finding an existing folder reports ERROR_DIRECTORY.
  if (err != ERROR_SUCCESS || !resolved.exists || !resolved.isDirectory) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // The name is built from the caller's text as written, not the resolved path; a separator is
  // appended unless one ends it.
  std::u16string base(lpPathName);
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base.push_back(u'\\');
  // At most three prefix characters are kept; a null prefix adds none.
  std::u16string prefix = lpPrefixString ? std::u16string(lpPrefixString).substr(0, 3) : std::u16string();
  // Uppercase hex without padding: prefix "tmp" and 0x1A2B give "<folder>\tmp1A2B.tmp". Eight
  // chars hold any 16-bit value.
  auto form = [&](UINT number) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    return base + prefix + Utf8ToUtf16(hex) + u".tmp";
  };
  // Only the low 16 bits count: 0x12345 becomes 0x2345, and 0x10000 becomes 0, taking the creating
  // path.
  uUnique &= 0xFFFF;
  // When creating, the number is not known yet, so the longest form, "FFFF", is checked. The name
  // must stay under MAX_PATH to leave room for the terminator.
  if (form(uUnique ? uUnique : 0xFFFF).size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  // A nonzero number only forms the name; no file is created or checked.
  if (uUnique) {
    name = form(uUnique);
    return uUnique;
  }
  // Start where other processes are unlikely to be, then take the next free number.
  static std::atomic<unsigned> counter{0};
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Mixes microseconds, the process id and a per-process counter, masked to 16 bits, so concurrent
  // callers start apart.
  unsigned start = unsigned(ts.tv_nsec / 1000 + ::getpid() * 7919u + counter.fetch_add(1) * 131u) & 0xFFFF;
  for (unsigned i = 0; i < 0xFFFF; ++i) {
    // Maps to 1..0xFFFF and never 0: with start 0xFFFE, i=0 gives 0xFFFF and i=1 gives 1.
    UINT number = ((start + i) % 0xFFFF) + 1;  // 1 .. 0xFFFF
    std::u16string candidate = form(number);
    // CREATE_NEW claims a number only if no file has it. The empty file stays on disk after
    // closing.
    HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      name = candidate;
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    DWORD e = GetLastError();
    // Any error other than an existing file stops the search, leaving CreateFileW's error.
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return 0;
  }
  // Reached only when all 0xFFFF numbers are taken.
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // namespace

// The name is copied with MAX_PATH as size, which the length check in TempFileName keeps it under.
PLATFORM_API UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) try {
  if (!lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  UINT number = TempFileName(lpPathName, lpPrefixString, uUnique, name);
  if (number) CopyOutString(name, lpTempFileName, MAX_PATH);
  return number;
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

// Both arguments are converted to UTF-16, and the result is converted back to ANSI.
PLATFORM_API UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) try {
  if (!lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  AnsiArg path(lpPathName), prefix(lpPrefixString);
  std::u16string name;
  UINT number = TempFileName(path.get(), prefix.get(), uUnique, name);
  if (number) CopyOutString(Utf16ToAnsi(name), lpTempFileName, MAX_PATH);
  return number;
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

// Each output is optional. Byte counts are block counts times f_frsize: f_bavail 1000 and f_frsize
// 4096 give 4,096,000 bytes available to the caller, while f_bfree counts all free blocks.
PLATFORM_API BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                      PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  fs::path host;
  DWORD err = ExistingFolder(*machine, lpDirectoryName, host);
  struct statvfs vfs;
  // statvfs runs only when the folder was found, so err holds the first failure.
  if (err == ERROR_SUCCESS && ::statvfs(host.c_str(), &vfs) != 0) err = Win32ErrorFromErrno(errno);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = ULONGLONG(vfs.f_bavail) * vfs.f_frsize;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = ULONGLONG(vfs.f_blocks) * vfs.f_frsize;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = ULONGLONG(vfs.f_bfree) * vfs.f_frsize;
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                      PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) try {
  AnsiArg name(lpDirectoryName);
  return GetDiskFreeSpaceExW(name.get(), lpFreeBytesAvailableToCaller, lpTotalNumberOfBytes, lpTotalNumberOfFreeBytes);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API UINT GetDriveTypeW(LPCWSTR lpRootPathName) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return DRIVE_UNKNOWN;
  // A null root means the current drive's root, as in ExistingFolder.
  std::u16string root = lpRootPathName ? std::u16string(lpRootPathName) : PlatformPath::CurrentDirectory().substr(0, 3);
  // Only a drive's root has a drive type: "C:\", "C:/" or "C:".
  bool isRoot = (root.size() == 2 || (root.size() == 3 && (root[2] == u'\\' || root[2] == u'/'))) && root[1] == u':' &&
                ((root[0] >= u'A' && root[0] <= u'Z') || (root[0] >= u'a' && root[0] <= u'z'));
  // A path below a root, such as "C:\dir", is not a drive root.
  if (!isRoot) return DRIVE_NO_ROOT_DIR;
  std::error_code ec;  // a link in the drive's place is no drive
  // Every drive present as a real folder is fixed. symlink_status with an error code makes a
  // missing or linked drive folder DRIVE_NO_ROOT_DIR instead of throwing.
  return fs::is_directory(fs::symlink_status(machine->DriveRoot(char(root[0])), ec)) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

PLATFORM_API UINT GetDriveTypeA(LPCSTR lpRootPathName) try {
  AnsiArg name(lpRootPathName);
  return GetDriveTypeW(name.get());
} catch (...) {
  return platform::FailedWith<UINT>(0);
}

// Window, token and flags are ignored. The output is cleared first, so a failure leaves an empty
// string.
PLATFORM_API HRESULT SHGetFolderPathW(HWND /*hwnd*/, int csidl, HANDLE /*hToken*/, DWORD /*dwFlags*/, LPWSTR pszPath) try {
  if (!pszPath) return E_INVALIDARG;
  pszPath[0] = 0;
  std::u16string path;
  HRESULT hr = ShellFolderPath(csidl, path);
  if (FAILED(hr)) return hr;
  CopyOutString(path, pszPath, MAX_PATH);
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT SHGetFolderPathA(HWND /*hwnd*/, int csidl, HANDLE /*hToken*/, DWORD /*dwFlags*/, LPSTR pszPath) try {
  if (!pszPath) return E_INVALIDARG;
  pszPath[0] = 0;
  std::u16string path;
  HRESULT hr = ShellFolderPath(csidl, path);
  if (FAILED(hr)) return hr;
  CopyOutString(Utf16ToAnsi(path), pszPath, MAX_PATH);
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

// The folder id is mapped to a CSIDL and then handled like SHGetFolderPath. The result is a
// CoTaskMemAlloc copy for the caller to free with CoTaskMemFree, and it stays null on every
// failure.
PLATFORM_API HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD /*dwFlags*/, HANDLE /*hToken*/,
                                          PWSTR* ppszPath) try {
  if (!ppszPath) return E_INVALIDARG;
  *ppszPath = nullptr;
  int csidl = CsidlOfKnownFolder(rfid);
  if (csidl < 0) return E_INVALIDARG;
  std::u16string path;
  HRESULT hr = ShellFolderPath(csidl, path);
  if (FAILED(hr)) return hr;
  // One more character for the terminator, which memcpy copies along.
  auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  *ppszPath = copy;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}
