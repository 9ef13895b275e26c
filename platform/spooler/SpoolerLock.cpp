// The spooler's machine-wide lock (an flock on a file of the machine's state folder).
#include "SpoolerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "SpoolerStore.h"
#include "platform/Machine.h"

namespace platform::spooler {

namespace {

// The lock this thread holds: its descriptor and how many holders on this thread share it.
thread_local int t_fd = -1;
thread_local int t_depth = 0;

}  // namespace

SpoolerLock::SpoolerLock() {
  if (t_depth++ > 0) return;
  try {
    auto machine = CurrentMachine();
    if (!machine) throw std::system_error(ENOENT, std::generic_category(), "no machine");
    // Each holder opens the file itself: locks of separate opens exclude each other also inside
    // one process, and a forked child never shares a parent's.
    std::string path = (machine->StateDir() / "spooler.lock").string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "spooler lock");
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(), "spooler lock");
    }
    t_fd = fd;
    FinishPendingPrinterChange();
  } catch (...) {
    if (t_fd >= 0) ::close(t_fd);
    t_fd = -1;
    --t_depth;
    throw;
  }
}

SpoolerLock::~SpoolerLock() {
  if (--t_depth > 0) return;
  ::close(t_fd);  // closing the only descriptor of the open file releases its lock
  t_fd = -1;
}

}  // namespace platform::spooler
