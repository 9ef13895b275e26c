// Windows Sockets over host sockets. The machine's network is loopback only: connecting or binding
// to any other address fails with WSAENETUNREACH / WSAEADDRNOTAVAIL, and only "localhost" and the
// machine's computer name resolve (to 127.0.0.1).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "FdChannel.h"
#include "HostNet.h"
#include "platform/Machine.h"
#include "platform/Winsock.h"
#include "platform/internal/InstallerServices.h"

using namespace platform;
using namespace platform::network;

namespace {

// A socket handle: the descriptor channel plus settings that only this layer reads. The host
// descriptor's own blocking mode is set separately, by connect and accept, and does not follow
// nonBlocking.
class SocketObject : public FdChannel {
 public:
  explicit SocketObject(int fd) : FdChannel(fd) {}
  const char* TypeName() const override { return "Socket"; }
  // Set through ioctlsocket FIONBIO. It makes send, recv, connect, accept and the overlapped calls
  // fail with WSAEWOULDBLOCK instead of waiting.
  bool nonBlocking = false;
  // Set through SO_RCVTIMEO and SO_SNDTIMEO. Transfer turns 0 into INFINITE.
  DWORD receiveTimeout = 0;  // ms, 0 = none
  DWORD sendTimeout = 0;
};

std::mutex g_startLock;
// Counts WSAStartup calls not yet balanced by WSACleanup. Every entry point refuses work through
// Started() while this is zero.
int g_startups = 0;

// Both EAGAIN and EINPROGRESS become WSAEWOULDBLOCK. ECANCELED becomes the code a cancelled
// transfer reports. Any errno not listed falls back to WSAENETDOWN.
int WsaFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETUNREACH: return WSAENETUNREACH;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ECANCELED: return int(ERROR_OPERATION_ABORTED);
    default: return WSAENETDOWN;
  }
}

// Sets the thread's last error and returns SOCKET_ERROR, so int functions can write return
// Fail(code). Functions returning other types discard this result with a comma expression.
int Fail(int wsaError) {
  SetLastError(DWORD(wsaError));
  return SOCKET_ERROR;
}

bool Started() {
  std::lock_guard<std::mutex> guard(g_startLock);
  return g_startups > 0;
}

// The socket object of `s`, or null with the last error set.
std::shared_ptr<SocketObject> Lookup(SOCKET s) {
  if (!Started()) {
    SetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  auto object = LookupHandleAs<SocketObject>(reinterpret_cast<HANDLE>(s));
  if (!object) SetLastError(WSAENOTSOCK);
  return object;
}

bool IsLoopback(uint32_t addressNet) { return (ntohl(addressNet) >> 24) == 127; }

bool ReadInet(const sockaddr* name, int length, uint32_t& address, uint16_t& port) {
  // Requires a buffer of the full sockaddr_in size and the AF_INET family. Callers report a false
  // result as WSAEFAULT.
  if (!name || length < int(sizeof(sockaddr_in))) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(name);
  if (in->sin_family != AF_INET) return false;
  address = in->sin_addr.s_addr;
  port = in->sin_port;
  return true;
}

void WriteInet(sockaddr* name, int* length, uint32_t address, uint16_t port) {
  // Writes nothing, and leaves *length unchanged, when either pointer is null or the buffer is too
  // small.
  if (!name || !length || *length < int(sizeof(sockaddr_in))) return;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = port;
  in.sin_addr.s_addr = address;
  std::memcpy(name, &in, sizeof in);
  *length = sizeof in;
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (!lpWSAData) return WSAEFAULT;
  // The low byte holds the major version and the high byte the minor one. MAKEWORD(2,2) is 0x0202,
  // and 0x0101 (version 1.1) is the lowest version accepted.
  BYTE major = BYTE(wVersionRequested & 0xFF), minor = BYTE(wVersionRequested >> 8);
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  // Zeroes the whole structure, so every field not set below reads as zero.
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  // The highest version is 2.2; a request above it gets 2.2.
  lpWSAData->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : wVersionRequested;
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  // The counter grows only after all checks pass. A call that fails therefore needs no matching
  // WSACleanup.
  std::lock_guard<std::mutex> guard(g_startLock);
  ++g_startups;
  return 0;
}

int WSACleanup() {
  std::lock_guard<std::mutex> guard(g_startLock);
  // Extra cleanups fail and leave the counter at zero instead of letting it go negative.
  if (g_startups == 0) return Fail(WSANOTINITIALISED);
  --g_startups;
  return 0;
}

int WSAGetLastError() { return int(GetLastError()); }
void WSASetLastError(int iError) { SetLastError(DWORD(iError)); }

int __WSAFDIsSet(SOCKET s, WSAFDSET* set) {
  if (!set) return 0;
  // Also bounded by FD_SETSIZE, so an oversized fd_count cannot index past fd_array.
  for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
    if (set->fd_array[i] == s) return 1;
  return 0;
}

SOCKET socket(int af, int type, int protocol) {
  if (!Started()) return Fail(WSANOTINITIALISED), INVALID_SOCKET;
  if (af != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  // Only IPv4 TCP stream sockets are created. The other combinations fail before any host
  // descriptor exists.
  if (type != SOCK_STREAM) return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  if (protocol != 0 && protocol != IPPROTO_TCP) return Fail(WSAEPROTONOSUPPORT), INVALID_SOCKET;
  int fd = host::StreamSocket();
  if (fd < 0) return Fail(WsaFromErrno(-fd)), INVALID_SOCKET;
  // The handle table holds the SocketObject through a shared_ptr. The SOCKET value the caller gets
  // is that handle.
  HANDLE h = InsertHandle(std::make_shared<SocketObject>(fd));
  SetLastError(0);
  return reinterpret_cast<SOCKET>(h);
}

int closesocket(SOCKET s) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  // Running transfers are cancelled before the handle is removed. The local shared_ptr keeps the
  // object alive until this function returns.
  object->Cancel();
  RemoveHandle(reinterpret_cast<HANDLE>(s));
  return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  if (!argp) return Fail(WSAEFAULT);
  // cmd goes through uint32_t first, so a command code held as a negative long compares equal to
  // the unsigned constant.
  if (u_long(uint32_t(cmd)) == FIONBIO) {
    // Records the mode only; the host descriptor is not changed here.
    object->nonBlocking = *argp != 0;
    return 0;
  }
  if (u_long(uint32_t(cmd)) == FIONREAD) {
    int n = host::Available(object->Fd());
    if (n < 0) return Fail(WsaFromErrno(-n));
    *argp = u_long(n);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  uint32_t address;
  uint16_t port;
  if (!ReadInet(name, namelen, address, port)) return Fail(WSAEFAULT);
  if (!IsLoopback(address)) return Fail(WSAENETUNREACH);
  // The host descriptor is switched to non-blocking here, so the connect can return EINPROGRESS
  // instead of blocking inside the host call.
  host::SetNonBlocking(object->Fd(), true);
  int r = host::Connect(object->Fd(), address, port);
  if (r == 0) return 0;
  if (-r != EINPROGRESS) return Fail(WsaFromErrno(-r));
  if (object->nonBlocking) return Fail(WSAEWOULDBLOCK);
  // A blocking socket waits without limit for writability, which marks that the connect has ended.
  // Its outcome is then read from SO_ERROR.
  object->WaitReady(true, -1);
  int pending = host::PendingError(object->Fd());
  // PendingError gives a positive errno for a failed connect, or a negated errno if getsockopt
  // itself failed. Both are made positive before mapping.
  if (pending != 0) return Fail(WsaFromErrno(pending < 0 ? -pending : pending));
  return 0;
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  uint32_t address;
  uint16_t port;
  if (!ReadInet(name, namelen, address, port)) return Fail(WSAEFAULT);
  // The any address means the loopback interface, the machine's only network.
  if (address == htonl(INADDR_ANY)) address = htonl(INADDR_LOOPBACK);
  if (!IsLoopback(address)) return Fail(WSAEADDRNOTAVAIL);
  // SO_REUSEADDR is set on every bind, which is why setsockopt accepts SO_REUSEADDR without doing
  // anything.
  host::ReuseAddress(object->Fd());
  int r = host::Bind(object->Fd(), address, port);
  return r < 0 ? Fail(WsaFromErrno(-r)) : 0;
}

int listen(SOCKET s, int backlog) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  // Clamps the backlog to the range 1 to 128. For example, 0 becomes 1 and 1000 becomes 128.
  int r = host::Listen(object->Fd(), backlog < 1 ? 1 : backlog > 128 ? 128 : backlog);
  return r < 0 ? Fail(WsaFromErrno(-r)) : 0;
}

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
  auto object = Lookup(s);
  if (!object) return INVALID_SOCKET;
  // With the listening descriptor non-blocking, "no connection yet" shows as EAGAIN. The loop can
  // then decide whether to fail or to wait.
  host::SetNonBlocking(object->Fd(), true);
  while (true) {
    uint32_t address = 0;
    uint16_t port = 0;
    int fd = host::Accept(object->Fd(), address, port);
    if (fd >= 0) {
      WriteInet(addr, addrlen, address, port);
      // The new socket starts with default settings: blocking, with no timeouts, whatever the
      // listening socket's flags are.
      return reinterpret_cast<SOCKET>(InsertHandle(std::make_shared<SocketObject>(fd)));
    }
    // Any error other than EAGAIN fails. On a non-blocking socket, EAGAIN itself becomes
    // WSAEWOULDBLOCK.
    if (-fd != EAGAIN || object->nonBlocking) return Fail(WsaFromErrno(-fd)), INVALID_SOCKET;
    // Waits for readability and then tries again. The loop covers the case where the connection is
    // gone by the time accept runs.
    object->WaitReady(false, -1);
  }
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  // The size is checked up front, because WriteInet would skip a short buffer without reporting
  // it.
  if (!name || !namelen || *namelen < int(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  uint32_t address;
  uint16_t port;
  int r = host::LocalName(object->Fd(), address, port);
  if (r < 0) return Fail(WsaFromErrno(-r));
  WriteInet(name, namelen, address, port);
  return 0;
}

int shutdown(SOCKET s, int how) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  int r = host::Shutdown(object->Fd(), how);
  return r < 0 ? Fail(WsaFromErrno(-r)) : 0;
}

int select(int /*nfds*/, WSAFDSET* readfds, WSAFDSET* writefds, WSAFDSET* exceptfds, const timeval* timeout) {
  if (!Started()) return Fail(WSANOTINITIALISED);
  std::vector<host::PollItem> items;
  // Runs parallel to items. A socket that appears in two sets gets two poll items, each tied back
  // to its own set.
  std::vector<std::pair<SOCKET, int>> owners;  // socket and set (0 read, 1 write, 2 except)
  // Holds the socket objects until the poll ends, so their descriptors stay open even if another
  // thread closes the sockets meanwhile.
  std::vector<std::shared_ptr<SocketObject>> keep;
  WSAFDSET* sets[3] = {readfds, writefds, exceptfds};
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    for (u_int i = 0; i < sets[k]->fd_count && i < FD_SETSIZE; ++i) {
      auto object = Lookup(sets[k]->fd_array[i]);
      // One bad socket fails the whole call before any set is changed.
      if (!object) return SOCKET_ERROR;
      // The read and except sets both poll for input. Poll has no except event of its own; that
      // result comes from failure flags or a pending socket error.
      items.push_back({object->Fd(), k != 1, k == 1});
      owners.emplace_back(sets[k]->fd_array[i], k);
      keep.push_back(object);
    }
  }
  // When every set is empty or null, the call fails with WSAEINVAL instead of sleeping.
  if (items.empty()) return Fail(WSAEINVAL);
  int ms = -1;
  if (timeout) {
    // For example, {2, 500000} becomes 2500 ms. A negative total clamps to 0, which makes it a
    // plain poll, and a large one clamps to INT_MAX. A null timeout stays -1, meaning no limit.
    long long total = (long long)timeout->tv_sec * 1000 + timeout->tv_usec / 1000;
    ms = total < 0 ? 0 : total > 0x7fffffff ? 0x7fffffff : int(total);
  }
  int r = host::Poll(items, ms);
  if (r < 0) return Fail(WsaFromErrno(-r));
  // The sets are emptied only after the poll succeeds. They are then refilled with the ready
  // sockets, in the order they were given.
  for (WSAFDSET* set : sets)
    if (set) set->fd_count = 0;
  int ready = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    int k = owners[i].second;
    bool hit = k == 0 ? items[i].readyRead : k == 1 ? items[i].readyWrite : items[i].failed;
    // A connection that failed reports through the except set, as on the platform.
    if (k == 2 && items[i].readyRead && host::PendingError(items[i].fd) > 0) hit = true;
    if (hit) {
      // A set never grows past its original count, because it is refilled only from its own
      // entries.
      sets[k]->fd_array[sets[k]->fd_count++] = owners[i].first;
      ++ready;
    }
  }
  return ready;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  if (level != SOL_SOCKET) return Fail(WSAEINVAL);
  if (!optval) return Fail(WSAEFAULT);
  switch (optname) {
    case SO_LINGER: {
      // Copies the caller's linger structure; l_linger is in seconds.
      if (optlen < int(sizeof(linger))) return Fail(WSAEFAULT);
      linger l;
      std::memcpy(&l, optval, sizeof l);
      int r = host::SetLinger(object->Fd(), l.l_onoff != 0, l.l_linger);
      return r < 0 ? Fail(WsaFromErrno(-r)) : 0;
    }
    case SO_RCVTIMEO:
    case SO_SNDTIMEO: {
      // The value is a DWORD of milliseconds. It is only stored here; Transfer applies it on each
      // send or recv.
      if (optlen < int(sizeof(DWORD))) return Fail(WSAEFAULT);
      DWORD ms;
      std::memcpy(&ms, optval, sizeof ms);
      (optname == SO_RCVTIMEO ? object->receiveTimeout : object->sendTimeout) = ms;
      return 0;
    }
    case SO_REUSEADDR: return 0;  // every bound socket reuses its address
    default: return Fail(WSAEINVAL);
  }
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  if (level != SOL_SOCKET) return Fail(WSAEINVAL);
  // Every option read here is written back as one int.
  if (!optval || !optlen || *optlen < int(sizeof(int))) return Fail(WSAEFAULT);
  int value = 0;
  switch (optname) {
    case SO_ERROR: {
      int r = host::PendingError(object->Fd());
      // SO_ERROR is returned as a socket error code. If getsockopt itself fails, that failure
      // becomes the option value and the call still succeeds.
      value = r < 0 ? WsaFromErrno(-r) : WsaFromErrno(r);
      break;
    }
    case SO_RCVTIMEO: value = int(object->receiveTimeout); break;
    case SO_SNDTIMEO: value = int(object->sendTimeout); break;
    default: return Fail(WSAEINVAL);
  }
  std::memcpy(optval, &value, sizeof value);
  *optlen = sizeof value;
  return 0;
}

namespace {

// Shared by send and recv: a single Start call with no overlapped, so it waits within the call.
int Transfer(SOCKET s, bool write, char* buf, int len) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  if (len < 0 || (len > 0 && !buf)) return Fail(WSAEFAULT);
  DWORD timeout = write ? object->sendTimeout : object->receiveTimeout;
  // A non-blocking socket passes a timeout of 0, so Start reports ETIMEDOUT at once whenever it
  // would have to wait.
  if (object->nonBlocking) timeout = 0;
  DWORD done = 0;
  int r = object->Start(write, reinterpret_cast<BYTE*>(buf), DWORD(len), nullptr, done, timeout ? timeout : INFINITE);
  // A non-blocking time-out reports the bytes already moved, if there are any. Otherwise it
  // reports WSAEWOULDBLOCK.
  if (r == ETIMEDOUT && object->nonBlocking) return done ? int(done) : Fail(WSAEWOULDBLOCK);
  // An error is reported only when no bytes moved; otherwise the partial count wins. A recv that
  // returns 0 with no error means the peer closed.
  if (r != 0 && done == 0) return Fail(WsaFromErrno(r));
  return int(done);
}

}  // namespace

int send(SOCKET s, const char* buf, int len, int /*flags*/) { return Transfer(s, true, const_cast<char*>(buf), len); }
int recv(SOCKET s, char* buf, int len, int /*flags*/) { return Transfer(s, false, buf, len); }

namespace {

// The thread's one host entry, as the platform hands it out: a name and one IPv4 address.
hostent* ThreadHostEntry(const char* name, uint32_t networkAddress) {
  // Thread-local storage: the pointer returned stays valid until the same thread calls
  // gethostbyname or gethostbyaddr again, which overwrites it.
  thread_local hostent entry;
  thread_local char entryName[256];
  thread_local uint32_t address;
  thread_local char* addresses[2];
  thread_local char* aliases[1];
  // Names over 255 characters are cut. The last byte is forced to zero because strncpy leaves the
  // text unterminated when it truncates.
  std::strncpy(entryName, name, sizeof entryName - 1);
  entryName[sizeof entryName - 1] = 0;
  address = networkAddress;
  addresses[0] = reinterpret_cast<char*>(&address);
  addresses[1] = nullptr;
  aliases[0] = nullptr;
  // The entry has an h_length of 4, exactly one address and no aliases; both lists end with a null
  // pointer.
  entry = hostent{entryName, aliases, AF_INET, 4, addresses};
  return &entry;
}

}  // namespace

struct hostent* gethostbyname(const char* name) {
  if (!Started()) return Fail(WSANOTINITIALISED), nullptr;
  if (!name) return Fail(WSAEFAULT), nullptr;
  std::string computer;
  if (auto machine = CurrentMachine()) {
    // Each UTF-16 unit is narrowed to char, so only ASCII names compare as written.
    for (char16_t c : machine->Profile().computerName) computer.push_back(char(c));
  }
  // Both comparisons ignore case. An empty computer name never matches, so only "localhost"
  // resolves then.
  if (lstrcmpiA(name, "localhost") != 0 && (computer.empty() || lstrcmpiA(name, computer.c_str()) != 0))
    return Fail(WSAHOST_NOT_FOUND), nullptr;
  // The entry carries the name as the caller wrote it, not a canonical form.
  return ThreadHostEntry(name, htonl(INADDR_LOOPBACK));
}

unsigned long inet_addr(const char* cp) {
  if (!cp) return INADDR_NONE;
  // Four decimal parts of 0 to 255 separated by dots (the forms the system passes).
  uint32_t parts[4];
  int count = 0;
  const char* p = cp;
  while (count < 4) {
    if (*p < '0' || *p > '9') return INADDR_NONE;
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + uint32_t(*p - '0');
      // Checked inside the digit loop, so a long run of digits cannot overflow v.
      if (v > 255) return INADDR_NONE;
      ++p;
    }
    parts[count++] = v;
    if (count < 4) {
      if (*p != '.') return INADDR_NONE;
      ++p;
    }
  }
  // Anything after the fourth part, such as a space or a fifth part, rejects the text.
  if (*p != 0) return INADDR_NONE;
  return htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
}

char* inet_ntoa(struct in_addr in) {
  thread_local char text[16];
  uint32_t a = ntohl(in.s_addr);
  wsprintfA(text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return text;
}

// Swaps the bytes on every call, for example 0x1F90 becomes 0x901F. The ntoh forms reuse the same
// swap, because a swap is its own inverse.
u_short htons(u_short v) { return u_short((v >> 8) | (v << 8)); }
u_short ntohs(u_short v) { return htons(v); }
u_long htonl(u_long v) { return u_long(__builtin_bswap32(uint32_t(v))); }
u_long ntohl(u_long v) { return htonl(v); }

WSAEVENT WSACreateEvent() {
  // Creates a manual-reset event that starts unsignalled. A failure is reported as WSAENOBUFS.
  HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!h) SetLastError(WSAENOBUFS);
  return h;
}
BOOL WSACloseEvent(WSAEVENT hEvent) { return CloseHandle(hEvent); }
BOOL WSASetEvent(WSAEVENT hEvent) { return SetEvent(hEvent); }
BOOL WSAResetEvent(WSAEVENT hEvent) { return ResetEvent(hEvent); }

DWORD WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout,
                               BOOL /*fAlertable*/) {
  // fAlertable is ignored; the result codes are those of WaitForMultipleObjects.
  return WaitForMultipleObjects(cEvents, lphEvents, fWaitAll, dwTimeout);
}

namespace {

int Overlapped(SOCKET s, bool write, LPWSABUF buffers, DWORD count, LPDWORD transferred, LPWSAOVERLAPPED overlapped,
               void* routine) {
  auto object = Lookup(s);
  if (!object) return SOCKET_ERROR;
  // Completion routines are refused; only the event or polling styles work.
  if (routine) return Fail(WSAEOPNOTSUPP);
  if (!buffers || count != 1) return Fail(WSAEINVAL);  // one buffer is all the system passes
  DWORD done = 0;
  // Non-blocking sockets pass a timeout of 0 so Start can report ETIMEDOUT instead of waiting.
  // Given an overlapped, Start may instead return ERROR_IO_PENDING and finish later.
  int r = object->Start(write, reinterpret_cast<BYTE*>(buffers[0].buf), buffers[0].len, overlapped, done,
                        object->nonBlocking ? 0 : INFINITE);
  // The caller sees SOCKET_ERROR with WSA_IO_PENDING and collects the result through
  // WSAGetOverlappedResult.
  if (r == ERROR_IO_PENDING) return Fail(WSA_IO_PENDING);
  if (r == ETIMEDOUT) return Fail(WSAEWOULDBLOCK);
  if (r != 0) return Fail(WsaFromErrno(r));
  if (transferred) *transferred = done;
  // On an immediate completion, the OVERLAPPED fields are filled and its event is set, just as a
  // transfer that finished later would leave them.
  if (overlapped) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = done;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }
  return 0;
}

}  // namespace

int WSARecv(SOCKET s, LPWSABUF lpBuffers, DWORD dwBufferCount, LPDWORD lpNumberOfBytesRecvd, LPDWORD lpFlags,
            LPWSAOVERLAPPED lpOverlapped, void* lpCompletionRoutine) {
  // No receive flags are ever reported.
  if (lpFlags) *lpFlags = 0;
  return Overlapped(s, false, lpBuffers, dwBufferCount, lpNumberOfBytesRecvd, lpOverlapped, lpCompletionRoutine);
}

int WSASend(SOCKET s, LPWSABUF lpBuffers, DWORD dwBufferCount, LPDWORD lpNumberOfBytesSent, DWORD /*dwFlags*/,
            LPWSAOVERLAPPED lpOverlapped, void* lpCompletionRoutine) {
  return Overlapped(s, true, lpBuffers, dwBufferCount, lpNumberOfBytesSent, lpOverlapped, lpCompletionRoutine);
}

BOOL WSAGetOverlappedResult(SOCKET s, LPWSAOVERLAPPED lpOverlapped, LPDWORD lpcbTransfer, BOOL fWait,
                            LPDWORD lpdwFlags) {
  auto object = Lookup(s);
  if (!object) return FALSE;
  if (!lpOverlapped || !lpcbTransfer) return Fail(WSAEFAULT), FALSE;
  if (lpdwFlags) *lpdwFlags = 0;
  DWORD done = 0;
  int error = 0;
  // With fWait false and the transfer still running, it fails with WSA_IO_INCOMPLETE and
  // *lpcbTransfer is left untouched.
  if (object->Result(lpOverlapped, done, fWait != FALSE, error) == ERROR_IO_INCOMPLETE)
    return Fail(WSA_IO_INCOMPLETE), FALSE;
  *lpcbTransfer = done;
  // The byte count is written even when the transfer ended with an error.
  if (error) return Fail(WsaFromErrno(error)), FALSE;
  return TRUE;
}

// ---- name resolution from the machine's host table ----

namespace {

// Addresses are stored in canonical text. A lookup by address therefore matches however the entry
// was first written.
struct HostEntry {
  std::string address;  // canonical text: dotted IPv4 or the IPv6 form written below
  std::string name;
};

std::mutex g_hostsLock;
// Guarded by g_hostsLock. A name may appear several times with different addresses, and duplicates
// are kept.
std::vector<HostEntry> g_hosts;

bool ParseIpv4(const char* text, uint8_t out[4]) {
  int part = 0;
  unsigned value = 0;
  bool digit = false;
  for (const char* p = text;; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = value * 10 + unsigned(*p - '0');
      if (value > 255) return false;
      digit = true;
    } else if ((*p == '.' || *p == 0) && digit && part < 4) {
      out[part++] = uint8_t(value);
      value = 0;
      digit = false;
      if (*p == 0) return part == 4;
    } else {
      return false;
    }
  }
}

bool ParseIpv6(const char* text, uint8_t out[16]) {
  std::string s(text);
  if (s.empty() || s.size() > 45) return false;
  size_t gap = s.find("::");
  // At most one "::" is allowed, so "1::2::3" is rejected.
  if (gap != std::string::npos && s.find("::", gap + 1) != std::string::npos) return false;
  // Splits on ':' into groups of 1 to 4 hex digits. An empty part, one side of "::", yields no
  // groups; an empty piece such as a trailing "1:" fails.
  auto groups = [](const std::string& part, std::vector<uint16_t>* g) {
    if (part.empty()) return true;
    size_t at = 0;
    while (true) {
      size_t end = part.find(':', at);
      std::string piece = part.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (piece.empty() || piece.size() > 4) return false;
      unsigned v = 0;
      for (char c : piece) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
      }
      g->push_back(uint16_t(v));
      if (end == std::string::npos) return true;
      at = end + 1;
    }
  };
  std::vector<uint16_t> head, tail;
  if (gap == std::string::npos) {
    if (!groups(s, &head) || head.size() != 8) return false;
  } else {
    // "::" must stand for at least one zero group, so the two sides together may hold at most 7
    // groups.
    if (!groups(s.substr(0, gap), &head) || !groups(s.substr(gap + 2), &tail) || head.size() + tail.size() > 7) {
      return false;
    }
  }
  std::vector<uint16_t> all = head;
  // For example, "fe80::1" gives head {0xfe80} and tail {1}. Resizing to 7 fills six zeros, and
  // appending the tail makes 8 groups.
  all.resize(8 - tail.size(), 0);
  all.insert(all.end(), tail.begin(), tail.end());
  for (int i = 0; i < 8; ++i) {
    // Each group is stored high byte first, in network order.
    out[2 * i] = uint8_t(all[i] >> 8);
    out[2 * i + 1] = uint8_t(all[i]);
  }
  return true;
}

std::string Ipv4Text(const uint8_t a[4]) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return text;
}

// Lower-case groups, zeros of the longest run of two or more groups written as "::".
std::string Ipv6Text(const uint8_t a[16]) {
  uint16_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = uint16_t(a[2 * i] << 8 | a[2 * i + 1]);
  int bestAt = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    // A run must be strictly longer to replace the current best, so among equal runs the first
    // wins. A single zero group stays "0". For example, 1:0:0:2:0:0:0:3 gives "1:0:0:2::3".
    if (j - i > bestLen && j - i >= 2) bestAt = i, bestLen = j - i;
    // Jumps past a run of zeros, or moves on by one after a non-zero group.
    i = j == i ? i + 1 : j;
  }
  std::string out;
  char piece[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestAt) {
      out += "::";
      // Skips the rest of the run. The back() check below then stops an extra colon from following
      // "::".
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ":";
    // %x prints lower case with no leading zeros, so "0DB8" is written "db8".
    std::snprintf(piece, sizeof piece, "%x", g[i]);
    out += piece;
  }
  return out;
}

// The canonical text of an address written either way; empty when it is none.
std::string CanonicalAddress(const std::string& text) {
  uint8_t a4[4], a6[16];
  // IPv4 is tried first, so dotted text is never read as IPv6.
  if (ParseIpv4(text.c_str(), a4)) return Ipv4Text(a4);
  if (ParseIpv6(text.c_str(), a6)) return Ipv6Text(a6);
  return "";
}

// The addrinfo and its socket address are separate allocations. freeaddrinfo picks the delete by
// ai_family, so that field must match the address type. The port arrives already in network order.
addrinfo* NewAddrinfo(int family, const uint8_t* bytes, u_short port, const addrinfo* hints) {
  auto* ai = new addrinfo{};
  ai->ai_family = family;
  ai->ai_socktype = hints ? hints->ai_socktype : 0;
  ai->ai_protocol = hints ? hints->ai_protocol : 0;
  if (family == AF_INET) {
    auto* sa = new sockaddr_in{};
    sa->sin_family = AF_INET;
    sa->sin_port = port;
    std::memcpy(&sa->sin_addr, bytes, 4);
    ai->ai_addr = reinterpret_cast<sockaddr*>(sa);
    ai->ai_addrlen = sizeof(sockaddr_in);
  } else {
    auto* sa = new sockaddr_in6{};
    sa->sin6_family = AF_INET6;
    sa->sin6_port = port;
    std::memcpy(sa->sin6_addr.s6_addr, bytes, 16);
    ai->ai_addr = reinterpret_cast<sockaddr*>(sa);
    ai->ai_addrlen = sizeof(sockaddr_in6);
  }
  return ai;
}

// The address text a socket address holds; empty for another family or a short length.
std::string AddressOf(const sockaddr* sa, int salen) {
  // Requires the full structure size for its family before reading from it.
  if (!sa) return "";
  if (sa->sa_family == AF_INET && salen >= int(sizeof(sockaddr_in))) {
    uint8_t a[4];
    std::memcpy(a, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
    return Ipv4Text(a);
  }
  if (sa->sa_family == AF_INET6 && salen >= int(sizeof(sockaddr_in6))) {
    return Ipv6Text(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr);
  }
  return "";
}

// Returns the first entry's name for the address, or an empty string when none matches.
std::string NameOfAddress(const std::string& address) {
  std::lock_guard<std::mutex> guard(g_hostsLock);
  for (const HostEntry& e : g_hosts) {
    if (e.address == address) return e.name;
  }
  return "";
}

}  // namespace

int getaddrinfo(const char* nodename, const char* servname, const struct addrinfo* hints, struct addrinfo** res) {
  // These error codes are returned directly, not through the last error.
  if (!res) return WSAEINVAL;
  *res = nullptr;
  if (!Started()) return WSANOTINITIALISED;
  if (!nodename) return EAI_NONAME;
  int family = hints ? hints->ai_family : 0;
  if (family != 0 && family != AF_INET && family != AF_INET6) return EAI_FAMILY;
  u_short port = 0;
  if (servname) {
    unsigned value = 0;
    // Accepts decimal ports only, so service names are rejected. The check before each multiply
    // keeps value bounded. For example, "80" gives 80, which htons puts in network order.
    for (const char* p = servname; *p; ++p) {
      if (*p < '0' || *p > '9' || value > 65535) return WSATYPE_NOT_FOUND;
      value = value * 10 + unsigned(*p - '0');
    }
    if (value > 65535) return WSATYPE_NOT_FOUND;
    port = htons(u_short(value));
  }
  uint8_t a4[4], a6[16];
  // Numeric text skips the table entirely. A literal of the excluded family yields EAI_NONAME.
  if (ParseIpv4(nodename, a4)) {
    if (family == AF_INET6) return EAI_NONAME;
    *res = NewAddrinfo(AF_INET, a4, port, hints);
    return 0;
  }
  if (ParseIpv6(nodename, a6)) {
    if (family == AF_INET) return EAI_NONAME;
    *res = NewAddrinfo(AF_INET6, a6, port, hints);
    return 0;
  }
  if (hints && (hints->ai_flags & AI_NUMERICHOST)) return EAI_NONAME;
  std::vector<std::string> addresses;
  {
    std::lock_guard<std::mutex> guard(g_hostsLock);
    // Collects every entry whose name matches, ignoring case, in the order the entries were added.
    for (const HostEntry& e : g_hosts) {
      if (lstrcmpiA(e.name.c_str(), nodename) == 0) addresses.push_back(e.address);
    }
  }
  // tail always points at the link to fill next, so results come out in table order.
  addrinfo** tail = res;
  for (const std::string& address : addresses) {
    if (ParseIpv4(address.c_str(), a4) && family != AF_INET6) {
      *tail = NewAddrinfo(AF_INET, a4, port, hints);
    } else if (ParseIpv6(address.c_str(), a6) && family != AF_INET) {
      *tail = NewAddrinfo(AF_INET6, a6, port, hints);
    } else {
      // An entry of the excluded family is skipped.
      continue;
    }
    tail = &(*tail)->ai_next;
  }
  // A name that matched only excluded families still ends as WSAHOST_NOT_FOUND.
  return *res ? 0 : WSAHOST_NOT_FOUND;
}

void freeaddrinfo(struct addrinfo* ai) {
  // Walks a list built by getaddrinfo, freeing each address according to its node's family.
  while (ai) {
    addrinfo* next = ai->ai_next;
    if (ai->ai_family == AF_INET) {
      delete reinterpret_cast<sockaddr_in*>(ai->ai_addr);
    } else {
      delete reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
    }
    delete ai;
    ai = next;
  }
}

int getnameinfo(const struct sockaddr* sa, int salen, char* host, DWORD hostlen, char* serv, DWORD servlen,
                int flags) {
  if (!Started()) return WSANOTINITIALISED;
  std::string address = AddressOf(sa, salen);
  if (address.empty()) return EAI_FAMILY;
  // NI_NUMERICHOST skips the table lookup. Otherwise the first table name is used, falling back to
  // the numeric text unless NI_NAMEREQD demands a name.
  std::string text = (flags & NI_NUMERICHOST) ? "" : NameOfAddress(address);
  if (text.empty()) {
    if (flags & NI_NAMEREQD) return EAI_NONAME;
    text = address;
  }
  if (host && hostlen) {
    if (text.size() + 1 > hostlen) return WSAEFAULT;
    std::memcpy(host, text.c_str(), text.size() + 1);
  }
  if (serv && servlen) {
    // AddressOf has already confirmed a full AF_INET or AF_INET6 address, so the port can be read
    // safely.
    u_short port = sa->sa_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(sa)->sin_port
                                            : reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port;
    // The service is always written as a decimal port number.
    std::string number = std::to_string(ntohs(port));
    if (number.size() + 1 > servlen) return WSAEFAULT;
    std::memcpy(serv, number.c_str(), number.size() + 1);
  }
  return 0;
}

struct hostent* gethostbyaddr(const char* addr, int len, int type) {
  if (!Started()) return Fail(WSANOTINITIALISED), nullptr;
  if (!addr) return Fail(WSAEFAULT), nullptr;
  // Only a 4-byte IPv4 address is accepted.
  if (type != AF_INET || len != 4) return Fail(WSAEAFNOSUPPORT), nullptr;
  uint8_t bytes[4];
  std::memcpy(bytes, addr, 4);
  // The lookup goes through canonical dotted text, so it finds entries that were added in any IPv4
  // spelling.
  std::string name = NameOfAddress(Ipv4Text(bytes));
  if (name.empty()) return Fail(WSAHOST_NOT_FOUND), nullptr;
  uint32_t address = 0;
  // The bytes are copied unchanged, so the entry's address stays in network order.
  std::memcpy(&address, bytes, 4);
  return ThreadHostEntry(name.c_str(), address);
}

// The names GetProcAddress of ws2_32.dll answers for the functions above (SystemLibraries.cpp).
extern "C" PLATFORM_EXPORT int QxWs2_getaddrinfo(const char* nodename, const char* servname,
                                                 const struct addrinfo* hints, struct addrinfo** res) {
  return getaddrinfo(nodename, servname, hints, res);
}
extern "C" PLATFORM_EXPORT void QxWs2_freeaddrinfo(struct addrinfo* ai) { freeaddrinfo(ai); }
extern "C" PLATFORM_EXPORT int QxWs2_getnameinfo(const struct sockaddr* sa, int salen, char* host, DWORD hostlen,
                                                 char* serv, DWORD servlen, int flags) {
  return getnameinfo(sa, salen, host, hostlen, serv, servlen, flags);
}

namespace platform::hosts {

// Adds one table entry. Text that is not an address, or an empty name, is ignored without error,
// and repeated pairs are kept.
void AddHost(std::string_view address, std::string_view name) {
  std::string canonical = CanonicalAddress(std::string(address));
  if (canonical.empty() || name.empty()) return;
  std::lock_guard<std::mutex> guard(g_hostsLock);
  g_hosts.push_back(HostEntry{canonical, std::string(name)});
}

// Empties the table; afterwards only numeric addresses resolve through getaddrinfo.
void ClearHosts() {
  std::lock_guard<std::mutex> guard(g_hostsLock);
  g_hosts.clear();
}

}  // namespace platform::hosts
