// Sockets: loopback connections, non-blocking connect with select, overlapped receives with
// time-outs and cancelling, a peer that closes, and the loopback-only rule.
#include <gtest/gtest.h>

#include <thread>

#include "platform/Winsock.h"
#include "platform/testing/TempMachine.h"

namespace {

// SetUp requires WSAStartup to grant exactly version 2.2, and TearDown balances it with
// WSACleanup.
class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    EXPECT_EQ(MAKEWORD(2, 2), data.wVersion);
  }
  void TearDown() override { WSACleanup(); }

  // A listening socket on an ephemeral loopback port.
  SOCKET Listen(u_short& port) {
    // The address is zero-initialised, so the port is 0 and the stack picks one; getsockname reads
    // it back and ntohs puts it in host order.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    // A backlog of 4 covers the two connections the first test makes to one listener.
    EXPECT_EQ(0, listen(s, 4));
    int size = sizeof a;
    EXPECT_EQ(0, getsockname(s, reinterpret_cast<sockaddr*>(&a), &size));
    port = ntohs(a.sin_port);
    return s;
  }

  platform::testing::TempMachine machine;
};

TEST_F(WinsockTest, NonBlockingConnectThenOverlappedTransfers) {
  u_short port = 0;
  SOCKET server = Listen(port);
  SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  u_long on = 1;
  // FIONBIO set to 1 makes connect return at once; WSAEWOULDBLOCK then means the connection is
  // still being made.
  ASSERT_EQ(0, ioctlsocket(client, FIONBIO, &on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  int r = connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // On loopback connect may also succeed straight away, and then the select wait is skipped.
  if (r != 0) {
    ASSERT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(client, &writable);
    timeval tv{5, 0};
    // Winsock ignores select's first argument; the socket turning writable within 5 seconds means
    // the connection has finished.
    ASSERT_EQ(1, select(0, nullptr, &writable, nullptr, &tv));
    ASSERT_TRUE(FD_ISSET(client, &writable));
  }
  SOCKET peer = accept(server, nullptr, nullptr);
  ASSERT_NE(INVALID_SOCKET, peer);

  // A receive with nothing to read pends, times out on its event, and is cancelled by closing.
  WSAEVENT event = WSACreateEvent();
  WSAOVERLAPPED ov{};
  ov.hEvent = event;
  char buffer[16] = {};
  WSABUF wb{sizeof buffer, buffer};
  DWORD got = 0, flags = 0;
  // Nothing has been sent yet, so the overlapped receive cannot complete at once and must pend.
  ASSERT_EQ(SOCKET_ERROR, WSARecv(client, &wb, 1, &got, &flags, &ov, nullptr));
  ASSERT_EQ(WSA_IO_PENDING, WSAGetLastError());
  EXPECT_EQ(WSA_WAIT_TIMEOUT, WSAWaitForMultipleEvents(1, &event, FALSE, 20, FALSE));
  EXPECT_EQ(4, send(peer, "abcd", 4, 0));
  EXPECT_EQ(WSA_WAIT_EVENT_0, WSAWaitForMultipleEvents(1, &event, FALSE, 5000, FALSE));
  // got comes from the overlapped result, not from the WSARecv call that pended.
  ASSERT_TRUE(WSAGetOverlappedResult(client, &ov, &got, FALSE, &flags));
  EXPECT_EQ(4u, got);
  EXPECT_EQ(std::string("abcd"), std::string(buffer, 4));

  // The peer closes: the receive completes with 0 bytes.
  WSAResetEvent(event);
  // The same buffer and OVERLAPPED are used again; when the peer closes, the receive ends with 0
  // bytes instead of an error.
  ASSERT_EQ(SOCKET_ERROR, WSARecv(client, &wb, 1, &got, &flags, &ov, nullptr));
  ASSERT_EQ(WSA_IO_PENDING, WSAGetLastError());
  closesocket(peer);
  EXPECT_EQ(WSA_WAIT_EVENT_0, WSAWaitForMultipleEvents(1, &event, FALSE, 5000, FALSE));
  ASSERT_TRUE(WSAGetOverlappedResult(client, &ov, &got, TRUE, &flags));
  EXPECT_EQ(0u, got);

  // A pending receive is cancelled when its socket closes.
  WSAResetEvent(event);
  // A second, blocking client on the same listener, so that closing it leaves client untouched.
  SOCKET other = socket(AF_INET, SOCK_STREAM, 0);
  a.sin_port = htons(port);
  ASSERT_EQ(0, connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a));
  SOCKET otherPeer = accept(server, nullptr, nullptr);
  ASSERT_EQ(SOCKET_ERROR, WSARecv(other, &wb, 1, &got, &flags, &ov, nullptr));
  // Closing a socket with a receive still pending must signal the shared event.
  EXPECT_EQ(0, closesocket(other));
  EXPECT_EQ(WSA_WAIT_EVENT_0, WSAWaitForMultipleEvents(1, &event, FALSE, 5000, FALSE));
  WSACloseEvent(event);
  closesocket(otherPeer);
  closesocket(client);
  closesocket(server);
}

TEST_F(WinsockTest, ReceiveTimeoutAndLoopbackOnly) {
  u_short port = 0;
  SOCKET server = Listen(port);
  SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a));
  // SO_RCVTIMEO takes a DWORD of milliseconds here; with nothing sent within 30 ms, recv fails
  // with WSAETIMEDOUT.
  DWORD ms = 30;
  ASSERT_EQ(0, setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), sizeof ms));
  char c;
  EXPECT_EQ(SOCKET_ERROR, recv(client, &c, 1, 0));
  EXPECT_EQ(WSAETIMEDOUT, WSAGetLastError());

  SOCKET outside = socket(AF_INET, SOCK_STREAM, 0);
  a.sin_addr.s_addr = inet_addr("192.0.2.1");
  EXPECT_EQ(SOCKET_ERROR, connect(outside, reinterpret_cast<sockaddr*>(&a), sizeof a));
  EXPECT_EQ(WSAENETUNREACH, WSAGetLastError());
  // localhost resolves, while a name outside the machine does not.
  EXPECT_NE(nullptr, gethostbyname("localhost"));
  EXPECT_EQ(nullptr, gethostbyname("scanner.example"));
  // 256 does not fit in an octet and the second address has only three parts, so both give
  // INADDR_NONE.
  EXPECT_EQ(INADDR_NONE, inet_addr("1.2.3.256"));
  EXPECT_EQ(INADDR_NONE, inet_addr("1.2.3"));
  closesocket(outside);
  closesocket(client);
  closesocket(server);
}

// No fixture runs here, so WSAStartup has not been called and socket fails with WSANOTINITIALISED.
TEST(WinsockStartupTest, CallsBeforeStartupFail) {
  EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_STREAM, 0));
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
}

}  // namespace
