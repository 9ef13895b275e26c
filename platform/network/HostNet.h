// The host's socket calls behind the stand-in's Windows Sockets, in plain types (addresses and
// ports in network byte order). Results: a descriptor or 0 on success, a negated errno on failure.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::network::host {

int StreamSocket();
int Connect(int fd, uint32_t address, uint16_t port);
int Bind(int fd, uint32_t address, uint16_t port);
int Listen(int fd, int backlog);
int Accept(int fd, uint32_t& address, uint16_t& port);
int LocalName(int fd, uint32_t& address, uint16_t& port);
int SetNonBlocking(int fd, bool on);
int ReuseAddress(int fd);
int PendingError(int fd);  // SO_ERROR as a positive errno, or a negated errno
int SetLinger(int fd, bool on, int seconds);
int Shutdown(int fd, int how);  // 0 receive, 1 send, 2 both
int Available(int fd);          // bytes ready to read, or a negated errno

struct PollItem {
  int fd;
  bool read;
  bool write;
  bool readyRead = false;
  bool readyWrite = false;
  bool failed = false;
};
// Waits up to timeoutMs (-1: no limit); returns how many items are ready, or a negated errno.
int Poll(std::vector<PollItem>& items, int timeoutMs);

// Connects to the abstract local endpoint `name`; the descriptor or a negated errno.
int ConnectLocal(const char* name, unsigned length);
// Listens on the abstract local endpoint `name`.
int ListenLocal(const char* name, unsigned length);

}  // namespace platform::network::host
