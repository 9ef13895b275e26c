// Device files: a device path reaches the simulated device that listens for it; overlapped reads
// pend, time out and are cancelled; unknown devices are not found; the channel requests of DOT4
// device paths.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/Devices.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/testing/Devices.h"
#include "platform/testing/TempMachine.h"

namespace {

constexpr char16_t kPath[] = u"\\\\?\\usb#vid_1234&pid_0001#sim#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

TEST(DeviceFilesTest, OpenReadWriteAndOverlappedReads) {
  platform::testing::TempMachine machine;
  // No listener exists for the path yet, so opening it fails with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(kPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

  // ListenDevice returns a listening socket descriptor, and a later CreateFileW of the path turns
  // up here as a connection that accept picks up.
  int listener = platform::testing::ListenDevice(kPath);
  ASSERT_GE(listener, 0);
  // Names differ in case only: the same device.
  std::u16string upper(kPath);
  // Only ASCII a to z are shifted down by 32 to upper case, so the path's digits, braces and
  // punctuation stay as they are.
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  HANDLE h = CreateFileW(upper.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // The open has already connected, so accept returns the device end at once: bytes written to the
  // handle arrive here, and bytes sent from here are what ReadFile returns.
  int device = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(device, 0);

  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "\x1b*oE", 4, &n, nullptr));
  char got[8] = {};
  // recv must return exactly the 4 bytes, so the write is passed on whole and nothing is sent
  // ahead of it.
  ASSERT_EQ(4, ::recv(device, got, sizeof got, 0));
  EXPECT_EQ(std::string("\x1b*oE"), std::string(got, 4));

  OVERLAPPED ov{};
  // A manual-reset event that starts unsignalled; it stays signalled after the first read and is
  // reset by hand before the second one.
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  char buffer[32];
  // The handle was opened without FILE_FLAG_OVERLAPPED, yet a read given an OVERLAPPED with
  // nothing from the device must still return FALSE with ERROR_IO_PENDING.
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, &ov));
  ASSERT_EQ(ERROR_IO_PENDING, GetLastError());
  // After 20 ms without data the event must still be unsignalled, and a GetOverlappedResult that
  // does not wait reports ERROR_IO_INCOMPLETE.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ov.hEvent, 20));
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(ERROR_IO_INCOMPLETE, GetLastError());
  // Sending 3 bytes completes the pending read with n = 3 although the buffer holds 32, so a read
  // ends on what has arrived instead of waiting to fill.
  ASSERT_EQ(3, ::send(device, "abc", 3, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ov.hEvent, 5000));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(3u, n);

  // Without this reset the event, still signalled by the first read, would say nothing about the
  // second.
  ResetEvent(ov.hEvent);
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, &ov));
  // CancelIo ends the pending read, and a waiting GetOverlappedResult then fails with
  // ERROR_OPERATION_ABORTED.
  ASSERT_TRUE(CancelIo(h));
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(ERROR_OPERATION_ABORTED, GetLastError());

  // A control code this device does not handle is refused with ERROR_INVALID_FUNCTION.
  EXPECT_FALSE(DeviceIoControl(h, 0x220000, nullptr, 0, nullptr, 0, &n, nullptr));
  EXPECT_EQ(ERROR_INVALID_FUNCTION, GetLastError());
  CloseHandle(ov.hEvent);
  CloseHandle(h);
  ::close(device);
  ::close(listener);
}

// A flush returns once the device has taken every byte of the writes still running, and needs
// write access.
TEST(DeviceFilesTest, FlushWaitsForTheWritesStillRunning) {
  platform::testing::TempMachine machine;
  int listener = platform::testing::ListenDevice(kPath);
  ASSERT_GE(listener, 0);
  // FILE_FLAG_OVERLAPPED lets the large write below pend while the flush waits for it.
  HANDLE h = CreateFileW(kPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  int device = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(device, 0);

  // More than the connection holds: the write runs on until the device has read it all.
  std::vector<BYTE> data(8 << 20, 0x5A);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD n = 0;
  // With the reader not started yet, the 8 << 20 = 8,388,608-byte write cannot finish, so it must
  // return FALSE and pend.
  ASSERT_FALSE(WriteFile(h, data.data(), DWORD(data.size()), &n, &ov));
  ASSERT_EQ(ERROR_IO_PENDING, GetLastError());
  size_t received = 0;
  // The reader drains the device end in 64 KiB pieces until all 8,388,608 bytes have arrived or
  // recv reports an end or an error; received is checked only after join.
  std::thread reader([&] {
    std::vector<char> buffer(1 << 16);
    while (received < data.size()) {
      ssize_t got = ::recv(device, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      received += size_t(got);
    }
  });
  // The flush must block until the pending write has been taken in full. The reader has to be
  // running before this call, or the flush could not return.
  EXPECT_TRUE(FlushFileBuffers(h)) << GetLastError();
  // Nothing is left running: the outcome is there without waiting.
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &n, FALSE)) << GetLastError();
  // n must be the full size, not a partial count.
  EXPECT_EQ(data.size(), n);
  reader.join();
  EXPECT_EQ(data.size(), received);
  CloseHandle(ov.hEvent);
  CloseHandle(h);

  // Flushing needs GENERIC_WRITE: a handle opened only for reading is refused with
  // ERROR_ACCESS_DENIED even though no write is pending.
  HANDLE readOnly = CreateFileW(kPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, readOnly);
  EXPECT_FALSE(FlushFileBuffers(readOnly));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  CloseHandle(readOnly);
  ::close(device);
  ::close(listener);
}

// The channel service's requests in order, with the records laid out as the driver reads them.
TEST(DeviceFilesTest, Dot4ChannelRequests) {
  constexpr char16_t kDot4[] = u"\\\\?\\DOT4#vid_1234&pid_0002#sim";
  platform::testing::TempMachine machine;
  // Set before the path is opened; with these faults the first open-channel request below is
  // expected to be refused once with ERROR_BUSY.
  platform::testing::SetDot4Faults(kDot4, {1, 0, 0});
  int listener = platform::testing::ListenDevice(kDot4);
  ASSERT_GE(listener, 0);
  HANDLE h = CreateFileW(kDot4, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  int device = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(device, 0);
  // Each request sends a 16-byte record of four 32-bit words: the channel, the size, a zero word
  // and the time-out, with INFINITE for no limit.
  auto request = [&](DWORD code, uint32_t channel, uint32_t size, uint32_t timeout, void* out, DWORD outSize,
                     DWORD* n) {
    uint32_t command[4] = {channel, size, 0, timeout};
    return DeviceIoControl(h, code, command, sizeof command, out, outSize, n, nullptr);
  };
  DWORD n = 0;
  // Only the first byte is 4 and the rest are zero. A successful reply puts a nonzero socket id at
  // byte 52 of this 56-byte record.
  BYTE socket[56] = {4};
  ASSERT_TRUE(request(0x3A2022, 0, 56, INFINITE, socket, sizeof socket, &n));
  BYTE id = socket[52];
  EXPECT_NE(0, id);
  EXPECT_FALSE(request(0x3A2022, 0, 56, INFINITE, socket, sizeof socket, &n));  // one socket per open
  // The open record carries the socket id in its first byte, and a successful reply returns the
  // channel number in bytes 4 to 7.
  BYTE open[8] = {id};
  EXPECT_FALSE(request(0x3A2006, 0, 8, INFINITE, open, sizeof open, &n));
  EXPECT_EQ(DWORD(ERROR_BUSY), GetLastError());  // the refusal
  // The same request, repeated after the refusal, succeeds.
  ASSERT_TRUE(request(0x3A2006, 0, 8, INFINITE, open, sizeof open, &n));
  uint32_t channel = 0;
  std::memcpy(&channel, open + 4, 4);
  ASSERT_NE(0u, channel);

  char data[] = "\x1b*s10323R";
  // The 9 bytes are written on the channel; n reports 9 and the device end receives them.
  ASSERT_TRUE(request(0x3A2011, channel, 9, 1000, data, 9, &n));
  EXPECT_EQ(9u, n);
  char got[16] = {};
  ASSERT_EQ(9, ::recv(device, got, sizeof got, 0));
  ASSERT_EQ(5, ::send(device, "hello", 5, 0));
  char in[8] = {};
  ASSERT_TRUE(request(0x3A200E, channel, 5, 1000, in, sizeof in, &n));  // fills to the count
  EXPECT_EQ(5u, n);
  EXPECT_EQ("hello", std::string(in, 5));
  ASSERT_TRUE(request(0x3A200E, channel, 4, 1, in, sizeof in, &n));  // nothing within the time-out
  EXPECT_EQ(0u, n);
  // A channel number that was never opened is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(request(0x3A200E, channel + 1, 4, 1, in, sizeof in, &n));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // The buffer is 10 bytes (9 characters plus the terminator), so a size of 64 is refused.
  EXPECT_FALSE(request(0x3A2011, channel, 64, 1, data, sizeof data, &n));  // more than the buffer holds
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());

  // This request on the channel succeeds, and a write on the same channel fails afterwards.
  ASSERT_TRUE(request(0x3A2008, channel, 0, INFINITE, nullptr, 0, &n));
  EXPECT_FALSE(request(0x3A2011, channel, 4, 1, data, sizeof data, &n));
  // The last request passes the socket id as its one-byte output buffer.
  ASSERT_TRUE(request(0x3A202A, 0, 1, INFINITE, &id, 1, &n));
  ::close(device);
  ::close(listener);
  CloseHandle(h);
}

}  // namespace
