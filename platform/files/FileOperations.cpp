// Named-file operations: delete, copy, move, folders and attributes.
#include "FileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "AttributeStore.h"
#include "FileObject.h"
#include "FileSupport.h"
#include "PendingOperations.h"
#include "ShareModeLock.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// Opens a descriptor on which the share marks of the file's open handles can be checked.
DWORD OpenForShareCheck(const ResolvedPath& resolved, int& lockFd) {
  lockFd = OpenResolved(resolved, O_RDONLY);
  if (lockFd < 0) return Win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

bool SameHostFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

DWORD Locate(const Machine& machine, LPCWSTR name, PlatformPath& path, ResolvedPath& resolved, unsigned flags) {
  if (!name) return ERROR_INVALID_PARAMETER;
  DWORD err = PlatformPath::Parse(name, path, flags);
  if (err != ERROR_SUCCESS) return err;
  return path.Resolve(machine, resolved);
}

DWORD MissingError(const ResolvedPath& resolved) {
  return resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD MapGenericFileAccess(DWORD access) {
  DWORD mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (access & GENERIC_READ) mapped |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) mapped |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) mapped |= FILE_GENERIC_EXECUTE;
  if (access & GENERIC_ALL) mapped |= FILE_ALL_ACCESS;
  return mapped;
}

DWORD DeleteOne(Machine& machine, const PlatformPath& path, bool ignoreReadOnly) {
  ResolvedPath resolved;
  DWORD err = path.Resolve(machine, resolved);
  if (err != ERROR_SUCCESS) return err;
  if (!resolved.exists) return MissingError(resolved);
  if (resolved.isDirectory) return ERROR_ACCESS_DENIED;
  AttributeStore store(machine);
  if (!ignoreReadOnly && (store.AttributesOf(resolved.host, resolved.st) & FILE_ATTRIBUTE_READONLY))
    return ERROR_ACCESS_DENIED;
  int lockFd = -1;
  err = OpenForShareCheck(resolved, lockFd);
  if (err != ERROR_SUCCESS) return err;
  {
    ShareModeLock::Guard guard(lockFd);
    if (!ShareModeLock::Allows(lockFd, DELETE)) err = ERROR_SHARING_VIOLATION;
    else if (::unlinkat(resolved.parent->Fd(), resolved.leaf.c_str(), 0) != 0) err = Win32ErrorFromErrno(errno);
  }
  ::close(lockFd);
  if (err == ERROR_SUCCESS) store.Remove(resolved.host);
  return err;
}

DWORD MoveOne(Machine& machine, const PlatformPath& from, const PlatformPath& to, DWORD flags, bool atRestart) {
  ResolvedPath source, target;
  DWORD err = from.Resolve(machine, source);
  if (err != ERROR_SUCCESS) return err;
  if (!source.exists) return MissingError(source);
  if (from.IsRoot()) return ERROR_ACCESS_DENIED;
  err = to.Resolve(machine, target);
  if (err != ERROR_SUCCESS) return err;
  if (!target.parentExists) return ERROR_PATH_NOT_FOUND;
  if (to.IsRoot()) return ERROR_ACCESS_DENIED;
  if (from.Drive() != to.Drive() && (source.isDirectory || !(flags & MOVEFILE_COPY_ALLOWED)))
    return ERROR_NOT_SAME_DEVICE;
  if (to.IsInside(from)) return ERROR_SHARING_VIOLATION;

  AttributeStore store(machine);
  bool sameEntry = target.exists && SameHostFile(source.st, target.st);
  fs::path destination = target.host;
  std::string destinationLeaf = target.leaf;
  if (sameEntry) {
    // A change of case only: the name takes the new spelling.
    destinationLeaf = Utf16ToUtf8(to.Name());
    destination = target.host.parent_path() / destinationLeaf;
  } else if (target.exists) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return ERROR_ALREADY_EXISTS;
    if (target.isDirectory || source.isDirectory) return ERROR_ACCESS_DENIED;
    if (!atRestart && (store.AttributesOf(target.host, target.st) & FILE_ATTRIBUTE_READONLY))
      return ERROR_ACCESS_DENIED;
    int targetFd = -1;
    err = OpenForShareCheck(target, targetFd);
    if (err != ERROR_SUCCESS) return err;
    bool shared;
    {
      ShareModeLock::Guard guard(targetFd);
      shared = ShareModeLock::Allows(targetFd, DELETE);
    }
    ::close(targetFd);
    if (!shared) return ERROR_SHARING_VIOLATION;
  }

  int sourceFd = -1;
  if (!source.isDirectory) {
    err = OpenForShareCheck(source, sourceFd);
    if (err != ERROR_SUCCESS) return err;
  }
  {
    std::unique_ptr<ShareModeLock::Guard> guard;
    if (sourceFd >= 0) guard = std::make_unique<ShareModeLock::Guard>(sourceFd);
    if (sourceFd >= 0 && !ShareModeLock::Allows(sourceFd, DELETE)) err = ERROR_SHARING_VIOLATION;
    else if (::renameat(source.parent->Fd(), source.leaf.c_str(), target.parent->Fd(), destinationLeaf.c_str()) != 0)
      err = Win32ErrorFromErrno(errno);
  }
  if (sourceFd >= 0) ::close(sourceFd);
  if (err != ERROR_SUCCESS) return err;
  store.Move(source.host, destination);
  return ERROR_SUCCESS;
}

DWORD RemoveFolder(Machine& machine, const PlatformPath& path) {
  ResolvedPath resolved;
  DWORD err = path.Resolve(machine, resolved);
  if (err != ERROR_SUCCESS) return err;
  if (!resolved.exists) return MissingError(resolved);
  if (!resolved.isDirectory) return ERROR_DIRECTORY;
  if (path.IsRoot()) return ERROR_ACCESS_DENIED;
  AttributeStore store(machine);
  if (store.AttributesOf(resolved.host, resolved.st) & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  // The process holds its current directory open.
  PlatformPath current;
  if (PlatformPath::Parse(PlatformPath::CurrentDirectory(), current, PlatformPath::kNoNameCheck) == ERROR_SUCCESS &&
      current.SameAs(path))
    return ERROR_SHARING_VIOLATION;
  if (::unlinkat(resolved.parent->Fd(), resolved.leaf.c_str(), AT_REMOVEDIR) != 0)
    return (errno == ENOTEMPTY || errno == EEXIST) ? ERROR_DIR_NOT_EMPTY : Win32ErrorFromErrno(errno);
  store.Remove(resolved.host);
  return ERROR_SUCCESS;
}

}  // namespace platform::files

using namespace platform;
using namespace platform::files;

namespace {

BOOL Result(DWORD error) {
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL DeleteFileW(LPCWSTR lpFileName) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  PlatformPath path;
  if (!lpFileName) return Result(ERROR_PATH_NOT_FOUND);
  DWORD err = PlatformPath::Parse(lpFileName, path);
  if (err == ERROR_SUCCESS) err = DeleteOne(*machine, path, false);
  return Result(err);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL DeleteFileA(LPCSTR lpFileName) try {
  AnsiArg name(lpFileName);
  return DeleteFileW(name.get());
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  PlatformPath fromPath, toPath;
  ResolvedPath source, target;
  DWORD err = Locate(*machine, lpExistingFileName, fromPath, source);
  if (err != ERROR_SUCCESS) return Result(err);
  if (!source.exists) return Result(MissingError(source));
  if (source.isDirectory) return Result(ERROR_ACCESS_DENIED);
  err = Locate(*machine, lpNewFileName, toPath, target);
  if (err != ERROR_SUCCESS) return Result(err);
  if (!target.parentExists) return Result(ERROR_PATH_NOT_FOUND);
  if (target.exists) {
    if (bFailIfExists) return Result(ERROR_FILE_EXISTS);
    if (target.isDirectory) return Result(ERROR_ACCESS_DENIED);
    if (SameHostFile(source.st, target.st)) return Result(ERROR_SHARING_VIOLATION);
  }
  AttributeStore store(*machine);
  DWORD attributes = store.AttributesOf(source.host, source.st) & ~FILE_ATTRIBUTE_NORMAL;

  HANDLE in = CreateFileW(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE out = CreateFileW(lpNewFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes | FILE_ATTRIBUTE_ARCHIVE,
                           nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    err = GetLastError();
    CloseHandle(in);
    return Result(err);
  }
  std::shared_ptr<FileObject> inFile = LookupHandleAs<FileObject>(in);
  std::shared_ptr<FileObject> outFile = LookupHandleAs<FileObject>(out);
  std::vector<BYTE> buffer(1 << 16);
  err = ERROR_SUCCESS;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
      err = GetLastError();
      break;
    }
    if (got == 0) break;
    if (!WriteFile(out, buffer.data(), got, &put, nullptr)) {
      err = GetLastError();
      break;
    }
  }
  if (err == ERROR_SUCCESS) {
    // The copy keeps the last-write time of its source.
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = source.st.st_mtim;
    ::futimens(outFile->Fd(), times);
  }
  outFile.reset();
  inFile.reset();
  CloseHandle(in);
  CloseHandle(out);
  if (err != ERROR_SUCCESS) {
    DeleteOne(*machine, toPath, true);  // no half-copied file stays behind
    return Result(err);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) try {
  AnsiArg from(lpExistingFileName), to(lpNewFileName);
  return CopyFileW(from.get(), to.get(), bFailIfExists);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  if (!lpExistingFileName) return Result(ERROR_INVALID_PARAMETER);
  PlatformPath from, to;
  DWORD err = PlatformPath::Parse(lpExistingFileName, from);
  if (err != ERROR_SUCCESS) return Result(err);
  if (lpNewFileName && *lpNewFileName) {
    err = PlatformPath::Parse(lpNewFileName, to);
    if (err != ERROR_SUCCESS) return Result(err);
  }
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (dwFlags & MOVEFILE_COPY_ALLOWED) return Result(ERROR_INVALID_PARAMETER);
    // The pending list is a value of the machine's registry, which a restricted user cannot write
    // (ERROR_ACCESS_DENIED).
    PendingOperations::Operation op;
    op.source = from.ToString();
    op.isDelete = !lpNewFileName || !*lpNewFileName;
    if (!op.isDelete) op.target = to.ToString();
    op.replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
    return Result(PendingOperations::Add(op));
  }
  if (!lpNewFileName || !*lpNewFileName) return Result(ERROR_INVALID_PARAMETER);
  return Result(MoveOne(*machine, from, to, dwFlags, false));
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) try {
  AnsiArg from(lpExistingFileName), to(lpNewFileName);
  return MoveFileExW(from.get(), to.get(), dwFlags);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) try {
  return MoveFileExW(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) try {
  AnsiArg from(lpExistingFileName), to(lpNewFileName);
  return MoveFileExW(from.get(), to.get(), MOVEFILE_COPY_ALLOWED);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  PlatformPath path;
  ResolvedPath resolved;
  DWORD err = Locate(*machine, lpPathName, path, resolved);
  if (err != ERROR_SUCCESS) return Result(err);
  if (resolved.exists) return Result(ERROR_ALREADY_EXISTS);
  if (!resolved.parentExists) return Result(ERROR_PATH_NOT_FOUND);
  if (::mkdirat(resolved.parent->Fd(), resolved.leaf.c_str(), 0777) != 0) return Result(Win32ErrorFromErrno(errno));
  AttributeStore(*machine).Remove(resolved.host);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) try {
  AnsiArg path(lpPathName);
  return CreateDirectoryW(path.get(), lpSecurityAttributes);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR lpPathName) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  if (!lpPathName) return Result(ERROR_PATH_NOT_FOUND);
  PlatformPath path;
  DWORD err = PlatformPath::Parse(lpPathName, path);
  if (err == ERROR_SUCCESS) err = RemoveFolder(*machine, path);
  return Result(err);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL RemoveDirectoryA(LPCSTR lpPathName) try {
  AnsiArg path(lpPathName);
  return RemoveDirectoryW(path.get());
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                       LPVOID lpFileInformation) try {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return Result(ERROR_INVALID_PARAMETER);
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  PlatformPath path;
  ResolvedPath resolved;
  DWORD err = Locate(*machine, lpFileName, path, resolved);
  if (err != ERROR_SUCCESS) return Result(err);
  if (!resolved.exists) return Result(MissingError(resolved));
  AttributeStore store(*machine);
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  data->dwFileAttributes = store.AttributesOf(resolved.host, resolved.st);
  data->ftCreationTime = store.CreationTimeOf(resolved.host, resolved.st);
  data->ftLastAccessTime = FileTimeFromTimespec(resolved.st.st_atim);
  data->ftLastWriteTime = FileTimeFromTimespec(resolved.st.st_mtim);
  ULONGLONG size = resolved.isDirectory ? 0 : ULONGLONG(resolved.st.st_size);
  data->nFileSizeHigh = DWORD(size >> 32);
  data->nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API DWORD GetFileAttributesW(LPCWSTR lpFileName) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return INVALID_FILE_ATTRIBUTES;
  PlatformPath path;
  ResolvedPath resolved;
  DWORD err = Locate(*machine, lpFileName, path, resolved);
  if (err == ERROR_SUCCESS && !resolved.exists) err = MissingError(resolved);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributeStore(*machine).AttributesOf(resolved.host, resolved.st);
} catch (...) {
  return platform::FailedWith<DWORD>(INVALID_FILE_ATTRIBUTES);
}

PLATFORM_API DWORD GetFileAttributesA(LPCSTR lpFileName) try {
  AnsiArg name(lpFileName);
  return GetFileAttributesW(name.get());
} catch (...) {
  return platform::FailedWith<DWORD>(INVALID_FILE_ATTRIBUTES);
}

PLATFORM_API BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) try {
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return FALSE;
  PlatformPath path;
  ResolvedPath resolved;
  DWORD err = Locate(*machine, lpFileName, path, resolved);
  if (err == ERROR_SUCCESS && !resolved.exists) err = MissingError(resolved);
  if (err != ERROR_SUCCESS) return Result(err);
  AttributeStore(*machine).SetAttributes(resolved.host, resolved.isDirectory, dwFileAttributes);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) try {
  AnsiArg name(lpFileName);
  return SetFileAttributesW(name.get(), dwFileAttributes);
} catch (...) {
  return platform::FailedWith(FALSE);
}
