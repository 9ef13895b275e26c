// File handles: CreateFile, reading and writing, the file pointer, size, type, flushing and times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "AttributeStore.h"
#include "FileObject.h"
#include "FileOperations.h"
#include "FileSupport.h"
#include "ShareModeLock.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/internal/Devices.h"

using namespace platform;
using namespace platform::files;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kCreatableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sets the last error and returns INVALID_HANDLE_VALUE, so each refusal in CreateFileW and
// OpenFolder is a single return.
HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// When the handle names no FileObject, the result is null with ERROR_INVALID_HANDLE already set,
// so callers only return FALSE.
std::shared_ptr<FileObject> LookupFile(HANDLE handle) {
  std::shared_ptr<FileObject> file = LookupHandleAs<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// The file object that owns `fd` and `lockFd` from now on; when it cannot be made (no memory),
// the descriptors are closed, so that no descriptor and no share lock outlives a failed open.
std::shared_ptr<FileObject> AdoptDescriptors(const std::shared_ptr<Machine>& machine, const ResolvedPath& resolved,
                                             int fd, int lockFd, DWORD access, DWORD flags, bool isDirectory) {
  try {
    return std::make_shared<FileObject>(machine, resolved, fd, lockFd, access, flags, isDirectory);
  } catch (...) {
    // OpenFolder passes -1 for lockFd, so the lock descriptor is closed only when one was opened;
    // the rethrow lets the caller's catch turn the exception into a failed result.
    if (lockFd >= 0) ::close(lockFd);
    ::close(fd);
    throw;
  }
}

// Folders open only with FILE_FLAG_BACKUP_SEMANTICS, and only through OPEN_EXISTING or
// OPEN_ALWAYS. No share-mode lock is taken for them, because lockFd is -1.
HANDLE OpenFolder(const std::shared_ptr<Machine>& machine, const ResolvedPath& resolved, DWORD access,
                  DWORD disposition, DWORD flags) {
  if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) return FailHandle(ERROR_ACCESS_DENIED);
  // The folder already exists, so CREATE_NEW reports it as existing, while CREATE_ALWAYS and
  // TRUNCATE_EXISTING, which would replace or empty it, are denied.
  if (disposition == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);
  if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) return FailHandle(ERROR_ACCESS_DENIED);
  int fd = OpenResolved(resolved, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FailHandle(Win32ErrorFromErrno(errno));
  auto folder = AdoptDescriptors(machine, resolved, fd, -1, access, flags, true);
  HANDLE handle = InsertHandle(folder);
  // OPEN_ALWAYS on an existing object succeeds but leaves ERROR_ALREADY_EXISTS, the same as the
  // file path does at the end of CreateFileW.
  SetLastError(disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Reads or writes the whole count unless the end of the file or an error comes first.
bool TransferAll(int fd, bool write, BYTE* data, DWORD count, off_t offset, bool positioned, DWORD& done,
                 DWORD& error) {
  // The loop is needed because read and write may move fewer bytes than asked. A positioned
  // transfer adds done to offset, so each retry continues where the last one stopped: with count
  // 10 and a first pwrite of 4, the next pwrite starts at offset+4 with 6 left. The result is
  // false only for an error other than EINTR, and done keeps the bytes already moved.
  done = 0;
  while (done < count) {
    ssize_t n;
    if (write)
      n = positioned ? ::pwrite(fd, data + done, count - done, offset + done) : ::write(fd, data + done, count - done);
    else
      n = positioned ? ::pread(fd, data + done, count - done, offset + done) : ::read(fd, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Win32ErrorFromErrno(errno);
      return false;
    }
    if (n == 0) break;  // end of file
    done += DWORD(n);
  }
  return true;
}

BOOL Transfer(HANDLE hFile, bool write, BYTE* buffer, DWORD count, LPDWORD lpDone, LPOVERLAPPED lpOverlapped) {
  // Device handles are routed away before lpDone is cleared, so for them TransferDevice alone sets
  // the count.
  if (devices::IsDeviceHandle(hFile)) return devices::TransferDevice(hFile, write, buffer, count, lpDone, lpOverlapped);
  if (lpDone) *lpDone = 0;
  std::shared_ptr<FileObject> file = LookupFile(hFile);
  if (!file) return FALSE;
  if (file->IsDirectory()) return FailBool(ERROR_INVALID_FUNCTION);
  if (write ? !file->CanWrite() : !file->CanRead()) return FailBool(ERROR_ACCESS_DENIED);
  if ((file->Flags() & FILE_FLAG_OVERLAPPED) && !lpOverlapped) return FailBool(ERROR_INVALID_PARAMETER);
  if (count && !buffer) return FailBool(ERROR_NOACCESS);
  // Holding the file's mutex across the transfer and the seek after it keeps two callers on one
  // handle from interleaving positions.
  std::lock_guard<std::mutex> guard(file->Lock());
  int fd = file->Fd();
  off_t offset = 0;
  bool positioned = false;
  if (lpOverlapped) {
    // Joins the two halves of the offset: OffsetHigh 1 with Offset 0x10 gives 0x100000010.
    offset = off_t((ULONGLONG(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset);
    positioned = true;
  }
  // An append-only handle writes at the current end and ignores any OVERLAPPED offset. positioned
  // is cleared so write() uses the position lseek just set, and no re-seek follows.
  if (write && file->AppendOnly()) {
    offset = ::lseek(fd, 0, SEEK_END);
    positioned = false;
  }
  DWORD done = 0, error = 0;
  bool ok = TransferAll(fd, write, buffer, count, offset, positioned, done, error);
  // A transfer at a given offset leaves the handle's position after it, as on the platform.
  if (positioned && !(file->Flags() & FILE_FLAG_OVERLAPPED)) ::lseek(fd, offset + done, SEEK_SET);
  if (lpDone) *lpDone = done;
  // The OVERLAPPED results are filled in even when the transfer failed, with InternalHigh holding
  // the bytes moved before the error.
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = done;
  }
  // On a handle opened for overlapped transfers the request completes at once and says so through
  // its event (the low bit of the event handle only asks not to be queued to a completion port).
  if (lpOverlapped && lpOverlapped->hEvent && (file->Flags() & FILE_FLAG_OVERLAPPED))
    SetEvent(reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(lpOverlapped->hEvent) & ~uintptr_t(1)));
  if (!ok) return FailBool(error);
  // A positioned read that finds nothing, at or past the end, fails with ERROR_HANDLE_EOF. A plain
  // read at the end succeeds with 0 bytes, and a count of 0 never fails here.
  if (!write && lpOverlapped && count && !done) return FailBool(ERROR_HANDLE_EOF);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

// The order of steps is: validate, route devices, locate the path, and then take either the folder
// branch or the file branch. The file branch opens or creates the file, takes the share lock on a
// second descriptor, truncates, records attributes and inserts the handle. The function-try-block
// turns exceptions, such as bad_alloc from the attribute store, into a failed handle.
PLATFORM_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/, DWORD dwCreationDisposition,
                                DWORD dwFlagsAndAttributes, HANDLE /*hTemplateFile*/) try {
  if (!lpFileName) return FailHandle(ERROR_INVALID_PARAMETER);
  // This relies on the dispositions CREATE_NEW through TRUNCATE_EXISTING being one contiguous
  // range.
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING)
    return FailHandle(ERROR_INVALID_PARAMETER);
  if (devices::IsDevicePath(lpFileName)) return devices::OpenDevice(lpFileName, dwDesiredAccess, dwFlagsAndAttributes);
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return INVALID_HANDLE_VALUE;
  PlatformPath path;
  ResolvedPath resolved;
  DWORD err = Locate(*machine, lpFileName, path, resolved);
  if (err != ERROR_SUCCESS) return FailHandle(err);
  // A missing parent is reported as ERROR_PATH_NOT_FOUND before the target's own existence is
  // looked at.
  if (!resolved.parentExists) return FailHandle(ERROR_PATH_NOT_FOUND);

  DWORD access = MapGenericFileAccess(dwDesiredAccess);
  const DWORD flags = dwFlagsAndAttributes;
  // DELETE_ON_CLOSE adds DELETE to the access. As a result the read-only check below refuses it,
  // and the share lock sees the delete access.
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) access |= DELETE;
  if (dwCreationDisposition == TRUNCATE_EXISTING && !(access & FILE_WRITE_DATA)) return FailHandle(ERROR_INVALID_PARAMETER);
  if (resolved.exists && resolved.isDirectory)
    return OpenFolder(machine, resolved, access, dwCreationDisposition, flags);
  // A root or separator-terminated name that is not an existing folder is refused. If it names an
  // existing file it is an invalid name; otherwise the path is not found.
  if (path.IsRoot() || path.HasTrailingSeparator())
    return FailHandle(resolved.exists ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);

  // Execute counts as reading and append counts as writing. A request with neither still gets an
  // O_RDONLY descriptor, so an attribute-only handle can be fstat'ed.
  const bool dataRead = access & (FILE_READ_DATA | FILE_EXECUTE);
  const bool dataWrite = access & (FILE_WRITE_DATA | FILE_APPEND_DATA);
  int mode = dataWrite ? (dataRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  mode |= O_CLOEXEC;
  if (flags & FILE_FLAG_WRITE_THROUGH) mode |= O_DSYNC;

  AttributeStore store(*machine);
  bool existed = resolved.exists;
  int fd = -1;
  if (existed) {
    if (dwCreationDisposition == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);
    // The read-only mark comes from the attribute store, not the host permissions. It blocks
    // writing, deleting and truncating even where the host would allow them.
    DWORD attributes = store.AttributesOf(resolved.host, resolved.st);
    bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    if ((attributes & FILE_ATTRIBUTE_READONLY) && (dataWrite || (access & DELETE) || truncates))
      return FailHandle(ERROR_ACCESS_DENIED);
    // Replacing a hidden or system file needs the same attribute in the request.
    if (dwCreationDisposition == CREATE_ALWAYS &&
        (((attributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & FILE_ATTRIBUTE_HIDDEN)) ||
         ((attributes & FILE_ATTRIBUTE_SYSTEM) && !(flags & FILE_ATTRIBUTE_SYSTEM))))
      return FailHandle(ERROR_ACCESS_DENIED);
    // The existing file is opened without O_TRUNC. Truncation waits until after the share lock, so
    // an open refused by another handle's share mode leaves the content intact.
    fd = OpenResolved(resolved, mode);
    if (fd < 0) return FailHandle(Win32ErrorFromErrno(errno));
  } else {
    if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING)
      return FailHandle(ERROR_FILE_NOT_FOUND);
    // O_EXCL detects a file created by another process between Locate and this call. CREATE_ALWAYS
    // and OPEN_ALWAYS then reopen it as an existing file, while CREATE_NEW falls through to
    // ERROR_FILE_EXISTS.
    fd = OpenResolved(resolved, mode | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST && dwCreationDisposition != CREATE_NEW) {
      existed = true;  // made by another process just now
      fd = OpenResolved(resolved, mode);
    }
    if (fd < 0) return FailHandle(errno == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(errno));
  }

  // The share-mode lock lives on its own read-only descriptor. Each failure from here on closes
  // both descriptors, so no descriptor is left open.
  int lockFd = OpenResolved(resolved, O_RDONLY);
  if (lockFd < 0) {
    err = Win32ErrorFromErrno(errno);
    ::close(fd);
    return FailHandle(err);
  }
  err = ShareModeLock::Acquire(lockFd, access, dwShareMode);
  if (err != ERROR_SUCCESS) {
    ::close(lockFd);
    ::close(fd);
    return FailHandle(err);
  }
  auto file = AdoptDescriptors(machine, resolved, fd, lockFd, access, flags, false);
  // Only a file that already existed, including one created by a concurrent process, needs
  // emptying; a file created here is already empty.
  if (existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING)) {
    if (::ftruncate(fd, 0) != 0) return FailHandle(Win32ErrorFromErrno(errno));
  }
  // A new or replaced file takes the requested attributes, with the archive mark.
  if (!existed || dwCreationDisposition == CREATE_ALWAYS) {
    // A new file first drops any stale entries for its path and everything below it, so it never
    // inherits an old creation time. Then the requested attribute bits plus ARCHIVE are stored:
    // HIDDEN plus an unrelated flag bit stores HIDDEN|ARCHIVE, and a plain create stores ARCHIVE,
    // which equals the default, so SetAttributes skips the rewrite. CREATE_ALWAYS on an existing
    // file keeps its stored creation time.
    if (!existed) store.Remove(resolved.host);
    store.SetAttributes(resolved.host, false, (flags & kCreatableAttributes) | FILE_ATTRIBUTE_ARCHIVE);
  }
  HANDLE handle = InsertHandle(file);
  // ERROR_ALREADY_EXISTS is left only when CREATE_ALWAYS or OPEN_ALWAYS found the file; every
  // other success clears the last error.
  SetLastError(existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return handle;
} catch (...) {
  return platform::FailedWith(INVALID_HANDLE_VALUE);
}

PLATFORM_API HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) try {
  // The ANSI name is converted and forwarded. This function's own catch covers a conversion that
  // throws.
  AnsiArg name(lpFileName);
  return CreateFileW(name.get(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
} catch (...) {
  return platform::FailedWith(INVALID_HANDLE_VALUE);
}

PLATFORM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                           LPOVERLAPPED lpOverlapped) try {
  return Transfer(hFile, false, static_cast<BYTE*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                            LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) try {
  // const is cast away only because Transfer takes one buffer type; on the write path the buffer
  // is only read from.
  return Transfer(hFile, true, static_cast<BYTE*>(const_cast<void*>(lpBuffer)), nNumberOfBytesToWrite,
                  lpNumberOfBytesWritten, lpOverlapped);
} catch (...) {
  return platform::FailedWith(FALSE);
}

namespace {

// Moves the position; false with the last error set when the move is refused.
bool Seek(HANDLE hFile, LONGLONG distance, DWORD method, LONGLONG& position) {
  std::shared_ptr<FileObject> file = LookupFile(hFile);
  if (!file) return false;
  if (file->IsDirectory()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  std::lock_guard<std::mutex> guard(file->Lock());
  LONGLONG base = 0;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = ::lseek(file->Fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    if (::fstat(file->Fd(), &st) != 0) {
      SetLastError(Win32ErrorFromErrno(errno));
      return false;
    }
    base = st.st_size;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Both an addition that would overflow and a negative result are refused with
  // ERROR_NEGATIVE_SEEK. For example, a base of 100 with a distance of -200 is refused, while any
  // target past the end is allowed.
  if ((distance > 0 && base > LLONG_MAX - distance) || base + distance < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  LONGLONG target = base + distance;
  if (::lseek(file->Fd(), off_t(target), SEEK_SET) < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
  }
  // position is written only on success, so callers see it unchanged after a refusal.
  position = target;
  return true;
}

}  // namespace

PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) try {
  // With a high part, the two halves form one 64-bit distance: a high part of -1 with a low part
  // of 0xFFFFFFF0 gives -16. Without one, the LONG low part is sign-extended, so -1 stays -1.
  LONGLONG distance = lpDistanceToMoveHigh
                          ? LONGLONG((ULONGLONG(DWORD(*lpDistanceToMoveHigh)) << 32) | DWORD(lDistanceToMove))
                          : LONGLONG(lDistanceToMove);
  LONGLONG position = 0;
  if (!lpDistanceToMoveHigh) {
    // Without a high part the new position must fit 32 bits; check before moving.
    std::shared_ptr<FileObject> file = LookupHandleAs<FileObject>(hFile);
    // Only the no-high-part call is checked. For example, a size of 0xFFFFFFF0 with FILE_END and a
    // distance of 0x20 would reach 0x100000010, so it is refused without moving. A folder, an
    // unknown handle or a bad method skips the check and lets Seek report the error.
    if (file && !file->IsDirectory() && dwMoveMethod <= FILE_END) {
      LONGLONG base = 0;
      if (dwMoveMethod == FILE_CURRENT) base = ::lseek(file->Fd(), 0, SEEK_CUR);
      struct stat st;
      if (dwMoveMethod == FILE_END && ::fstat(file->Fd(), &st) == 0) base = st.st_size;
      if (base + distance > LONGLONG(0xFFFFFFFFu)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
      }
    }
  }
  if (!Seek(hFile, distance, dwMoveMethod, position)) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(ULONGLONG(position) >> 32);
  // Callers tell a position whose low part is 0xFFFFFFFF from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return DWORD(ULONGLONG(position) & 0xFFFFFFFFu);
} catch (...) {
  return platform::FailedWith<DWORD>(INVALID_SET_FILE_POINTER);
}

// The full 64-bit distance is used with no 32-bit limit, and lpNewFilePointer may be null.
PLATFORM_API BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                   DWORD dwMoveMethod) try {
  LONGLONG position = 0;
  if (!Seek(hFile, liDistanceToMove.QuadPart, dwMoveMethod, position)) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

// The file is cut or extended to the current position. This needs FILE_WRITE_DATA specifically, so
// append-only access is not enough. The mutex keeps the position from moving between lseek and
// ftruncate.
PLATFORM_API BOOL SetEndOfFile(HANDLE hFile) try {
  std::shared_ptr<FileObject> file = LookupFile(hFile);
  if (!file) return FALSE;
  if (file->IsDirectory()) return FailBool(ERROR_INVALID_FUNCTION);
  if (!(file->Access() & FILE_WRITE_DATA)) return FailBool(ERROR_ACCESS_DENIED);
  std::lock_guard<std::mutex> guard(file->Lock());
  off_t position = ::lseek(file->Fd(), 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->Fd(), position) != 0) return FailBool(Win32ErrorFromErrno(errno));
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) try {
  std::shared_ptr<FileObject> file = LookupFile(hFile);
  if (!file) return FALSE;
  if (!lpFileSize) return FailBool(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (::fstat(file->Fd(), &st) != 0) return FailBool(Win32ErrorFromErrno(errno));
  // A folder reports size 0, whatever fstat says.
  lpFileSize->QuadPart = file->IsDirectory() ? 0 : st.st_size;
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) try {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  // For example, a size of 0x100000005 gives a high part of 1 and returns 5.
  if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(ULONGLONG(size.QuadPart) >> 32);
  // A size whose low part is 0xFFFFFFFF is told from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return DWORD(ULONGLONG(size.QuadPart) & 0xFFFFFFFFu);
} catch (...) {
  return platform::FailedWith<DWORD>(INVALID_FILE_SIZE);
}

PLATFORM_API DWORD GetFileType(HANDLE hFile) try {
  // Every handle that LookupFile finds, folders included, reports FILE_TYPE_DISK.
  if (!LookupFile(hFile)) return FILE_TYPE_UNKNOWN;
  SetLastError(ERROR_SUCCESS);
  return FILE_TYPE_DISK;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile) try {
  if (devices::IsDeviceHandle(hFile)) return devices::FlushDevice(hFile);
  std::shared_ptr<FileObject> file = LookupFile(hFile);
  if (!file) return FALSE;
  // A handle without write access is refused before fsync is called.
  if (!file->CanWrite()) return FailBool(ERROR_ACCESS_DENIED);
  if (::fsync(file->Fd()) != 0) return FailBool(Win32ErrorFromErrno(errno));
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                              LPFILETIME lpLastWriteTime) try {
  std::shared_ptr<FileObject> file = LookupFile(hFile);
  if (!file) return FALSE;
  struct stat st;
  if (::fstat(file->Fd(), &st) != 0) return FailBool(Win32ErrorFromErrno(errno));
  // The creation time comes from the attribute store, or from the host when none was set. The
  // access and write times come straight from fstat, and each output pointer is optional.
  if (lpCreationTime) *lpCreationTime = AttributeStore(*file->OwningMachine()).CreationTimeOf(file->HostPath(), st);
  if (lpLastAccessTime) *lpLastAccessTime = FileTimeFromTimespec(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                              const FILETIME* lpLastWriteTime) try {
  std::shared_ptr<FileObject> file = LookupFile(hFile);
  if (!file) return FALSE;
  if (!(file->Access() & FILE_WRITE_ATTRIBUTES)) return FailBool(ERROR_ACCESS_DENIED);
  // A null time, 0 and 0xFFFFFFFF'FFFFFFFF leave that time as it is.
  auto given = [](const FILETIME* ft) {
    // 0 and all-ones both mean "keep this time", which matches the UTIME_OMIT defaults set just
    // below.
    return ft && FileTimeToQuad(*ft) != 0 && FileTimeToQuad(*ft) != ~0ULL;
  };
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (given(lpLastAccessTime)) times[0] = TimespecFromFileTime(*lpLastAccessTime);
  if (given(lpLastWriteTime)) times[1] = TimespecFromFileTime(*lpLastWriteTime);
  // The host times are set first. If futimens fails, the creation time is not stored either.
  if (::futimens(file->Fd(), times) != 0) return FailBool(Win32ErrorFromErrno(errno));
  if (given(lpCreationTime))
    AttributeStore(*file->OwningMachine()).SetCreationTime(file->HostPath(), FileTimeToQuad(*lpCreationTime));
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
