// Host socket calls for the stand-in's sockets and device files.
#include "HostNet.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace platform::network::host {

namespace {

// Builds an IPv4 socket address from values already in network byte order. Nothing is swapped
// here, so callers pass the address and port exactly as they appear on the wire.
sockaddr_in Address(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = address;
  return a;
}

// Turns the host convention of a negative return plus errno into the single integer the header
// promises. Non-negative results pass through unchanged; a failure comes back as the negated
// errno, for example -ECONNREFUSED.
int Result(int r) { return r < 0 ? -errno : r; }

sockaddr_un LocalAddress(const char* name, unsigned length, socklen_t& size) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Caps the name so that the leading zero byte and the name fit in sun_path. A longer name is cut
  // at that limit without an error.
  if (length > sizeof(a.sun_path) - 1) length = sizeof(a.sun_path) - 1;
  a.sun_path[0] = 0;  // abstract name space: no file, shared by the processes of the host
  std::memcpy(a.sun_path + 1, name, length);
  // The address length covers only the family, the leading zero and the name bytes. The unused
  // tail of sun_path is left out, because in the abstract name space those bytes would count as
  // part of the name. For example, a 5-byte name gives offsetof(sun_path) + 6.
  size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
  return a;
}

}  // namespace

int StreamSocket() { return Result(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

int Connect(int fd, uint32_t address, uint16_t port) {
  sockaddr_in a = Address(address, port);
  return Result(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int Bind(int fd, uint32_t address, uint16_t port) {
  sockaddr_in a = Address(address, port);
  return Result(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int Listen(int fd, int backlog) { return Result(::listen(fd, backlog)); }

int Accept(int fd, uint32_t& address, uint16_t& port) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  int r = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &size, SOCK_CLOEXEC);
  if (r < 0) return -errno;
  address = a.sin_addr.s_addr;
  port = a.sin_port;
  return r;
}

int LocalName(int fd, uint32_t& address, uint16_t& port) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -errno;
  address = a.sin_addr.s_addr;
  port = a.sin_port;
  return 0;
}

// Reads the current flags first, so that switching O_NONBLOCK on or off keeps every other status
// flag as it was.
int SetNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -errno;
  return Result(::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK));
}

int ReuseAddress(int fd) {
  int one = 1;
  return Result(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one));
}

int PendingError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -errno;
  return error;
}

int SetLinger(int fd, bool on, int seconds) {
  ::linger l{on ? 1 : 0, seconds};
  return Result(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

int Shutdown(int fd, int how) {
  // Only 0 and 1 pick a single direction. Any other value, not just 2, shuts down both directions.
  return Result(::shutdown(fd, how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR));
}

int Available(int fd) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return -errno;
  return n;
}

// Builds one pollfd per item in the same order, so that result i maps back to items[i].
int Poll(std::vector<PollItem>& items, int timeoutMs) {
  std::vector<pollfd> p;
  for (const PollItem& item : items)
    p.push_back({item.fd, short((item.read ? POLLIN : 0) | (item.write ? POLLOUT : 0)), 0});
  int r;
  do {
    r = ::poll(p.data(), p.size(), timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -errno;
  for (size_t i = 0; i < items.size(); ++i) {
    // A hang-up or error counts as both readable and writable. A waiter then wakes, and the read
    // or write that follows reports the condition itself, for example a read of 0 bytes after the
    // peer closed.
    items[i].readyRead = p[i].revents & (POLLIN | POLLHUP | POLLERR);
    items[i].readyWrite = p[i].revents & (POLLOUT | POLLERR | POLLHUP);
    // POLLNVAL, a descriptor that is not open, shows only as failed and not as ready.
    items[i].failed = p[i].revents & (POLLERR | POLLNVAL);
  }
  return r;
}

int ConnectLocal(const char* name, unsigned length) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  socklen_t size = 0;
  sockaddr_un a = LocalAddress(name, length, size);
  // Keeps errno before close, because close may overwrite it.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), size) != 0) {
    int e = errno;
    ::close(fd);
    return -e;
  }
  return fd;
}

int ListenLocal(const char* name, unsigned length) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  socklen_t size = 0;
  sockaddr_un a = LocalAddress(name, length, size);
  // Bind and listen share one failure path, so the descriptor is closed whichever step fails. The
  // backlog is fixed at 16.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd, 16) != 0) {
    int e = errno;
    ::close(fd);
    return -e;
  }
  return fd;
}

}  // namespace platform::network::host
