// Share modes of open files, enforced between all handles of every process of the machine.
#include "ShareModeLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/Errors.h"
#include "platform/Files.h"

namespace platform::files {

namespace {

// Marker bytes: far past any file's data, so the locks never meet real byte-range locks.
constexpr off_t kMarkerBase = off_t(1) << 62;
enum Kind { kRead = 0, kWrite = 1, kDelete = 2 };
constexpr off_t HasMarker(Kind k) { return kMarkerBase + k; }
constexpr off_t DeniesMarker(Kind k) { return kMarkerBase + 3 + k; }

bool HasKind(DWORD access, Kind k) {
  switch (k) {
    case kRead: return (access & (FILE_READ_DATA | FILE_EXECUTE)) != 0;
    case kWrite: return (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    case kDelete: return (access & DELETE) != 0;
  }
  return false;
}

bool Shares(DWORD shareMode, Kind k) {
  switch (k) {
    case kRead: return (shareMode & FILE_SHARE_READ) != 0;
    case kWrite: return (shareMode & FILE_SHARE_WRITE) != 0;
    case kDelete: return (shareMode & FILE_SHARE_DELETE) != 0;
  }
  return false;
}

// True when another open file description holds a lock on the marker byte.
bool Held(int fd, off_t marker) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = marker;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool Mark(int fd, off_t marker) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = marker;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

ShareModeLock::Guard::Guard(int fd) : m_fd(fd) {
  while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

ShareModeLock::Guard::~Guard() { ::flock(m_fd, LOCK_UN); }

bool ShareModeLock::Allows(int lockFd, DWORD access) {
  for (Kind k : {kRead, kWrite, kDelete})
    if (HasKind(access, k) && Held(lockFd, DeniesMarker(k))) return false;
  return true;
}

DWORD ShareModeLock::Acquire(int lockFd, DWORD access, DWORD shareMode) {
  // An open for attributes only takes part in no share check, as on the platform.
  if (!HasKind(access, kRead) && !HasKind(access, kWrite) && !HasKind(access, kDelete)) return ERROR_SUCCESS;
  Guard guard(lockFd);
  if (!Allows(lockFd, access)) return ERROR_SHARING_VIOLATION;
  for (Kind k : {kRead, kWrite, kDelete})
    if (!Shares(shareMode, k) && Held(lockFd, HasMarker(k))) return ERROR_SHARING_VIOLATION;
  for (Kind k : {kRead, kWrite, kDelete}) {
    if (HasKind(access, k)) Mark(lockFd, HasMarker(k));
    if (!Shares(shareMode, k)) Mark(lockFd, DeniesMarker(k));
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::files
