// An owned host file descriptor, closed with its owner, for the areas that open host files.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

namespace platform {

class HostDescriptor {
 public:
  HostDescriptor() = default;
  explicit HostDescriptor(int fd) : m_fd(fd) {}
  ~HostDescriptor() { Reset(); }
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  HostDescriptor(HostDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  HostDescriptor& operator=(HostDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }

  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }
  // Gives up ownership: the caller closes the descriptor.
  int Release() { return std::exchange(m_fd, -1); }
  void Reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  // The name of the open file under this process's /proc entry: a path that reaches exactly this
  // file whatever happens to the folders it was opened from. It names the process by id, so other
  // processes (a debugger, a symbolizer) reach the file too while the descriptor stays open.
  std::string ProcPath() const { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(m_fd); }

 private:
  int m_fd = -1;
};

}  // namespace platform
