// OutputDebugStringW/A: the process's debug sink and the machine's debug log.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/DebugSink.h"

namespace platform {

namespace {

constexpr size_t kSinkLimit = 1u << 20;

struct Sink {
  std::mutex lock;
  std::string text;
};

Sink& TheSink() {
  static Sink* sink = new Sink;  // never destroyed: modules may write from exit handlers
  return *sink;
}

// The sink's lock is a leaf, taken last before a fork so that a child never inherits it held (see
// Handles.cpp).
__attribute__((constructor(101))) void RegisterDebugSinkForkHandlers() {
  ::pthread_atfork([] { TheSink().lock.lock(); }, [] { TheSink().lock.unlock(); }, [] { TheSink().lock.unlock(); });
}

// Appends to <machine>/.machine/debug.log in one write (O_APPEND), so that lines of several
// processes do not mix.
void AppendToMachineLog(const std::string& text) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine || text.empty()) return;
  std::string path = (machine->StateDir() / "debug.log").string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= size_t(n);
  }
  ::close(fd);
}

void Emit(const std::string& utf8) {
  {
    Sink& s = TheSink();
    std::lock_guard<std::mutex> guard(s.lock);
    s.text += utf8;
    if (s.text.size() > kSinkLimit) s.text.erase(0, s.text.size() - kSinkLimit);
  }
  AppendToMachineLog(utf8);
}

}  // namespace

std::string DebugSinkContents() {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.text;
}

void ClearDebugSink() {
  Sink& s = TheSink();
  std::lock_guard<std::mutex> guard(s.lock);
  s.text.clear();
}

}  // namespace platform

PLATFORM_API void OutputDebugStringW(LPCWSTR lpOutputString) try {
  if (!lpOutputString) return;
  DWORD saved = GetLastError();  // writing debug output leaves the last error alone
  platform::Emit(platform::Utf16ToUtf8(lpOutputString));
  SetLastError(saved);
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API void OutputDebugStringA(LPCSTR lpOutputString) try {
  if (!lpOutputString) return;
  DWORD saved = GetLastError();
  platform::Emit(platform::Utf16ToUtf8(platform::AnsiToUtf16(lpOutputString)));
  SetLastError(saved);
} catch (...) {
  platform::SetLastErrorFromException();
}
