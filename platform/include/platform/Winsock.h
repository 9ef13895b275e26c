// Windows Sockets 2: the socket calls, records and error numbers the transports use.
//
// The functions have C++ linkage so that they never take the place of the host's own socket
// calls in a process; the records keep the platform's layouts. Sockets are real host sockets
// (loopback only, see docs/platform.md, "Network and devices").
#pragma once

#include <sys/select.h>  // the host's fd_set and timeval, which the C library pulls in anyway
#include <sys/time.h>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"

typedef UINT_PTR SOCKET;
typedef unsigned long u_long;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned char u_char;
typedef HANDLE WSAEVENT;
typedef OVERLAPPED WSAOVERLAPPED;
typedef OVERLAPPED* LPWSAOVERLAPPED;

#define INVALID_SOCKET (~SOCKET(0))
#define SOCKET_ERROR (-1)
#define WSA_INVALID_EVENT (static_cast<WSAEVENT>(nullptr))
#define WSA_INFINITE INFINITE
#define WSA_WAIT_EVENT_0 WAIT_OBJECT_0
#define WSA_WAIT_TIMEOUT WAIT_TIMEOUT
#define WSA_WAIT_FAILED WAIT_FAILED
#define WSA_IO_PENDING 997
#define WSA_IO_INCOMPLETE 996
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define IPPROTO_TCP 6
#define INADDR_ANY 0x00000000u
#define INADDR_LOOPBACK 0x7f000001u
#define INADDR_BROADCAST 0xffffffffu
#define INADDR_NONE 0xffffffffu
#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_LINGER 0x0080
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define FIONBIO 0x8004667eu
#define FIONREAD 0x4004667fu
#define SOMAXCONN 0x7fffffff
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// Error numbers (WSAGetLastError).
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATYPE_NOT_FOUND 10109


typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

typedef struct _WSABUF {
  ULONG len;
  CHAR* buf;
} WSABUF, *LPWSABUF;

struct in_addr {
  union {
    struct {
      u_char s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    uint32_t S_addr;
  } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  u_short sin_port;
  struct in_addr sin_addr;
  char sin_zero[8];
};
typedef struct sockaddr SOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;

struct linger {
  u_short l_onoff;
  u_short l_linger;
};

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]

// The platform's socket set: a count and up to FD_SETSIZE sockets. Named WSAFDSET here so that
// it does not collide with the C library's fd_set; `fd_set` in code that includes this header
// means this record.
#undef FD_SETSIZE
#define FD_SETSIZE 64
typedef struct WSAFDSET {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
} WSAFDSET;
#define fd_set WSAFDSET
#undef FD_ZERO
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#define FD_ZERO(set) ((set)->fd_count = 0)
#define FD_SET(s, set)                                                              \
  do {                                                                               \
    u_int qx_i_;                                                                     \
    for (qx_i_ = 0; qx_i_ < (set)->fd_count; ++qx_i_)                                \
      if ((set)->fd_array[qx_i_] == (s)) break;                                      \
    if (qx_i_ == (set)->fd_count && (set)->fd_count < FD_SETSIZE)                    \
      (set)->fd_array[(set)->fd_count++] = (s);                                      \
  } while (0)
#define FD_ISSET(s, set) __WSAFDIsSet(static_cast<SOCKET>(s), (set))
#define FD_CLR(s, set)                                                               \
  do {                                                                               \
    for (u_int qx_i_ = 0; qx_i_ < (set)->fd_count; ++qx_i_)                          \
      if ((set)->fd_array[qx_i_] == (s)) {                                           \
        (set)->fd_array[qx_i_] = (set)->fd_array[--(set)->fd_count];                 \
        break;                                                                       \
      }                                                                              \
  } while (0)

// Name resolution (getaddrinfo, getnameinfo, gethostbyaddr) answers from the machine's host table,
// which tests set (platform/testing/Installer.h); numeric addresses need no entry.
#define AF_INET6 23
#define NI_NUMERICHOST 0x02
#define NI_NAMEREQD 0x04
#define NI_MAXHOST 1025
#define AI_NUMERICHOST 0x04
#define EAI_NONAME WSAHOST_NOT_FOUND
#define EAI_FAMILY WSAEAFNOSUPPORT

struct in6_addr {
  u_char s6_addr[16];
};

struct sockaddr_in6 {
  short sin6_family;
  u_short sin6_port;
  uint32_t sin6_flowinfo;
  struct in6_addr sin6_addr;
  uint32_t sin6_scope_id;
};

typedef struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  struct sockaddr* ai_addr;
  struct addrinfo* ai_next;
} ADDRINFOA, *PADDRINFOA;

#define QX_WS_API PLATFORM_EXPORT

QX_WS_API int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
QX_WS_API int WSACleanup();
QX_WS_API int WSAGetLastError();
QX_WS_API void WSASetLastError(int iError);
QX_WS_API int __WSAFDIsSet(SOCKET s, WSAFDSET* set);

QX_WS_API SOCKET socket(int af, int type, int protocol);
QX_WS_API int closesocket(SOCKET s);
QX_WS_API int ioctlsocket(SOCKET s, long cmd, u_long* argp);
QX_WS_API int connect(SOCKET s, const struct sockaddr* name, int namelen);
QX_WS_API int bind(SOCKET s, const struct sockaddr* name, int namelen);
QX_WS_API int listen(SOCKET s, int backlog);
QX_WS_API SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
QX_WS_API int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
QX_WS_API int shutdown(SOCKET s, int how);
// Waits until a socket of the sets is ready (nfds is ignored); timeout null waits without end.
QX_WS_API int select(int nfds, WSAFDSET* readfds, WSAFDSET* writefds, WSAFDSET* exceptfds, const timeval* timeout);
QX_WS_API int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
QX_WS_API int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
QX_WS_API int send(SOCKET s, const char* buf, int len, int flags);
QX_WS_API int recv(SOCKET s, char* buf, int len, int flags);
QX_WS_API struct hostent* gethostbyname(const char* name);
QX_WS_API struct hostent* gethostbyaddr(const char* addr, int len, int type);
// Looks the name up by GetProcAddress too: ws2_32.dll answers "getaddrinfo", "freeaddrinfo" and
// "getnameinfo" (the functions keep C++ linkage, as every socket function here).
QX_WS_API int getaddrinfo(const char* nodename, const char* servname, const struct addrinfo* hints,
                          struct addrinfo** res);
QX_WS_API void freeaddrinfo(struct addrinfo* ai);
QX_WS_API int getnameinfo(const struct sockaddr* sa, int salen, char* host, DWORD hostlen, char* serv, DWORD servlen,
                          int flags);
QX_WS_API unsigned long inet_addr(const char* cp);
QX_WS_API char* inet_ntoa(struct in_addr in);
QX_WS_API u_short htons(u_short hostshort);
QX_WS_API u_short ntohs(u_short netshort);
QX_WS_API u_long htonl(u_long hostlong);
QX_WS_API u_long ntohl(u_long netlong);

QX_WS_API WSAEVENT WSACreateEvent();
QX_WS_API BOOL WSACloseEvent(WSAEVENT hEvent);
QX_WS_API BOOL WSASetEvent(WSAEVENT hEvent);
QX_WS_API BOOL WSAResetEvent(WSAEVENT hEvent);
QX_WS_API DWORD WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout,
                                         BOOL fAlertable);
// Overlapped transfers: a receive completes with the bytes that have arrived (0 when the peer has
// closed), a send when every byte is sent. Completion routines are not supported.
QX_WS_API int WSARecv(SOCKET s, LPWSABUF lpBuffers, DWORD dwBufferCount, LPDWORD lpNumberOfBytesRecvd, LPDWORD lpFlags,
                      LPWSAOVERLAPPED lpOverlapped, void* lpCompletionRoutine);
QX_WS_API int WSASend(SOCKET s, LPWSABUF lpBuffers, DWORD dwBufferCount, LPDWORD lpNumberOfBytesSent, DWORD dwFlags,
                      LPWSAOVERLAPPED lpOverlapped, void* lpCompletionRoutine);
QX_WS_API BOOL WSAGetOverlappedResult(SOCKET s, LPWSAOVERLAPPED lpOverlapped, LPDWORD lpcbTransfer, BOOL fWait,
                                      LPDWORD lpdwFlags);
