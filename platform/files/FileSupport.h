// Helpers shared by the files area: host error mapping, file times, ANSI arguments and buffer protocols.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/Types.h"

namespace platform::files {

// The current machine, or null with ERROR_NOT_READY as the thread's last error.
std::shared_ptr<Machine> RequireMachine();

// The platform's error code for a host errno value.
DWORD Win32ErrorFromErrno(int error);

// FILETIME (100 ns units since 1601-01-01 UTC) from and to host time.
FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);
ULONGLONG FileTimeToQuad(const FILETIME& ft);
FILETIME FileTimeFromQuad(ULONGLONG value);
// Creation time of a host file: its birth time where the host file system records one, else the
// earlier of its change and modification times.
FILETIME HostCreationTime(const std::string& hostPath, const struct stat& st);

// Held while a descriptor carrying an flock is open (a private-profile write, an update of the
// attribute store): fork waits until no thread holds one, so a child never shares such a lock and
// can neither keep it after its parent died nor wait for it itself. Scopes nest in one thread.
class LockFileScope {
 public:
  LockFileScope();
  ~LockFileScope();
  LockFileScope(const LockFileScope&) = delete;
  LockFileScope& operator=(const LockFileScope&) = delete;
};

// Closes a descriptor on every way out of its scope, an exception included (releasing an flock it
// carries).
class FdCloser {
 public:
  explicit FdCloser(int fd) : m_fd(fd) {}
  ~FdCloser() { ::close(m_fd); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int m_fd;
};

// A zero-terminated ANSI argument converted to UTF-16 through the machine's ANSI code page
// (platform::AnsiToUtf16); null stays null.
class AnsiArg {
 public:
  explicit AnsiArg(LPCSTR text) {
    if (text) m_text = AnsiToUtf16(text);
  }
  LPCWSTR get() const { return m_text ? m_text->c_str() : nullptr; }

 private:
  std::optional<std::u16string> m_text;
};

// The buffer protocol of GetCurrentDirectory, GetTempPath, GetWindowsDirectory and the like: copies
// the text with its terminator and returns its length when the buffer holds it, else returns the
// size needed including the terminator and leaves the buffer as it is.
DWORD CopyOutString(std::u16string_view text, LPWSTR buffer, DWORD size);
DWORD CopyOutString(std::string_view text, LPSTR buffer, DWORD size);

}  // namespace platform::files
