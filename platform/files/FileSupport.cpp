// Helpers shared by the files area: host error mapping, file times, ANSI arguments and buffer protocols.
#include "FileSupport.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/internal/ForkOrder.h"

namespace platform::files {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;

std::mutex& LockFileGate() {
  static std::mutex* gate = new std::mutex;  // never destroyed: fork handlers use it
  return *gate;
}

thread_local int t_lockFileScopes = 0;

}  // namespace

}  // namespace platform::files

namespace platform {

void RegisterLockFileForkHandlers() {
  static std::once_flag once;
  // Registered at first use, so after the base area's leaf locks: fork takes this gate first.
  std::call_once(once, [] {
    ::pthread_atfork([] { files::LockFileGate().lock(); }, [] { files::LockFileGate().unlock(); },
                     [] { files::LockFileGate().unlock(); });
  });
}

}  // namespace platform

namespace platform::files {

LockFileScope::LockFileScope() {
  RegisterLockFileForkHandlers();
  if (t_lockFileScopes++ == 0) LockFileGate().lock();
}

LockFileScope::~LockFileScope() {
  if (--t_lockFileScopes == 0) LockFileGate().unlock();
}

std::shared_ptr<Machine> RequireMachine() {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) SetLastError(ERROR_NOT_READY);
  return machine;
}

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EINVAL: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EIO: return ERROR_GEN_FAILURE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ELOOP: return ERROR_ACCESS_DENIED;  // a link where none is followed (O_NOFOLLOW)
    default: return ERROR_GEN_FAILURE;
  }
}

ULONGLONG FileTimeToQuad(const FILETIME& ft) {
  return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FileTimeFromQuad(ULONGLONG value) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(value & 0xFFFFFFFFu);
  ft.dwHighDateTime = DWORD(value >> 32);
  return ft;
}

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  long long units = (long long)ts.tv_sec * 10000000LL + ts.tv_nsec / 100;
  long long value = units + (long long)kUnixEpochAsFileTime;
  return FileTimeFromQuad(value < 0 ? 0 : ULONGLONG(value));
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  long long units = (long long)FileTimeToQuad(ft) - (long long)kUnixEpochAsFileTime;
  struct timespec ts;
  long long sec = units / 10000000LL;
  long long rem = units % 10000000LL;
  if (rem < 0) {
    rem += 10000000LL;
    --sec;
  }
  ts.tv_sec = time_t(sec);
  ts.tv_nsec = long(rem * 100);
  return ts;
}

FILETIME HostCreationTime(const std::string& hostPath, const struct stat& st) {
  struct statx sx;
  if (::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts;
    ts.tv_sec = sx.stx_btime.tv_sec;
    ts.tv_nsec = sx.stx_btime.tv_nsec;
    return FileTimeFromTimespec(ts);
  }
  const struct timespec& a = st.st_ctim;
  const struct timespec& b = st.st_mtim;
  bool aFirst = a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
  return FileTimeFromTimespec(aFirst ? a : b);
}

DWORD CopyOutString(std::u16string_view text, LPWSTR buffer, DWORD size) {
  if (buffer && text.size() < size) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
    buffer[text.size()] = 0;
    return DWORD(text.size());
  }
  return DWORD(text.size() + 1);
}

DWORD CopyOutString(std::string_view text, LPSTR buffer, DWORD size) {
  if (buffer && text.size() < size) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return DWORD(text.size());
  }
  return DWORD(text.size() + 1);
}

}  // namespace platform::files
