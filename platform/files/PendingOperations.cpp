// File operations recorded for the machine's next start (MOVEFILE_DELAY_UNTIL_REBOOT).
#include "PendingOperations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "FileOperations.h"
#include "FileSupport.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace platform::files {

namespace {

constexpr char16_t kPrefix[] = u"\\??\\";

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  return text;
}

// Holds the list file open and locked.
class LockedFile {
 public:
  LockedFile(const std::filesystem::path& file, int lockType) {
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0)
      while (::flock(m_fd, lockType) != 0 && errno == EINTR) {
      }
  }
  ~LockedFile() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
};

std::u16string StripPrefix(const std::u16string& path) {
  std::u16string_view prefix(kPrefix);
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

}  // namespace

PendingOperations::PendingOperations(const Machine& machine) : m_file(machine.StateDir() / "pending-file-renames") {}

DWORD PendingOperations::Add(const Operation& op) {
  std::u16string text(kPrefix);
  text.append(op.source).push_back(u'\n');
  if (!op.isDelete) {
    if (op.replace) text.push_back(u'!');
    text.append(kPrefix).append(op.target);
  }
  text.push_back(u'\n');
  std::string bytes = Utf16ToUtf8(text);
  LockedFile file(m_file, LOCK_EX);
  if (file.fd() < 0) return Win32ErrorFromErrno(errno);
  if (::lseek(file.fd(), 0, SEEK_END) < 0) return Win32ErrorFromErrno(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Win32ErrorFromErrno(errno);
    done += size_t(n);
  }
  return ERROR_SUCCESS;
}

std::vector<PendingOperations::Operation> PendingOperations::Parse(const std::string& text) {
  std::vector<Operation> ops;
  std::istringstream in(text);
  std::string source, target;
  while (std::getline(in, source) && std::getline(in, target)) {
    Operation op;
    op.source = StripPrefix(Utf8ToUtf16(source));
    std::u16string t = Utf8ToUtf16(target);
    op.isDelete = t.empty();
    if (!t.empty() && t[0] == u'!') {
      op.replace = true;
      t.erase(0, 1);
    }
    op.target = StripPrefix(t);
    ops.push_back(op);
  }
  return ops;
}

std::vector<PendingOperations::Operation> PendingOperations::List() const {
  LockedFile file(m_file, LOCK_SH);
  if (file.fd() < 0) return {};
  return Parse(ReadAll(file.fd()));
}

int PendingOperations::ApplyAll(Machine& machine) {
  LockedFile file(m_file, LOCK_EX);
  if (file.fd() < 0) return 0;
  std::vector<Operation> ops = Parse(ReadAll(file.fd()));
  int failures = 0;
  for (const Operation& op : ops) {
    PlatformPath from, to;
    DWORD err = PlatformPath::Parse(op.source, from);
    if (err == ERROR_SUCCESS && op.isDelete) {
      ResolvedPath resolved;
      err = from.Resolve(machine, resolved);
      if (err == ERROR_SUCCESS)
        err = resolved.exists && resolved.isDirectory ? RemoveFolder(machine, from) : DeleteOne(machine, from, true);
    } else if (err == ERROR_SUCCESS) {
      err = PlatformPath::Parse(op.target, to);
      if (err == ERROR_SUCCESS)
        err = MoveOne(machine, from, to, MOVEFILE_COPY_ALLOWED | (op.replace ? MOVEFILE_REPLACE_EXISTING : 0), true);
    }
    if (err != ERROR_SUCCESS) ++failures;
  }
  if (::ftruncate(file.fd(), 0) != 0) ++failures;
  return failures;
}

}  // namespace platform::files

namespace platform {

int SimulateRestart() {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) return 0;
  return files::PendingOperations(*machine).ApplyAll(*machine);
}

}  // namespace platform
