// Device files: a device path reaches the simulated device that listens for it; overlapped reads
// pend, time out and are cancelled; unknown devices are not found.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Devices.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/testing/Devices.h"
#include "platform/testing/TempMachine.h"

namespace {

constexpr char16_t kPath[] = u"\\\\?\\usb#vid_1234&pid_0001#sim#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

TEST(DeviceFilesTest, OpenReadWriteAndOverlappedReads) {
  platform::testing::TempMachine machine;
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(kPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

  int listener = platform::testing::ListenDevice(kPath);
  ASSERT_GE(listener, 0);
  // Names differ in case only: the same device.
  std::u16string upper(kPath);
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  HANDLE h = CreateFileW(upper.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  int device = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(device, 0);

  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "\x1b*oE", 4, &n, nullptr));
  char got[8] = {};
  ASSERT_EQ(4, ::recv(device, got, sizeof got, 0));
  EXPECT_EQ(std::string("\x1b*oE"), std::string(got, 4));

  OVERLAPPED ov{};
  ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  char buffer[32];
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, &ov));
  ASSERT_EQ(ERROR_IO_PENDING, GetLastError());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ov.hEvent, 20));
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(ERROR_IO_INCOMPLETE, GetLastError());
  ASSERT_EQ(3, ::send(device, "abc", 3, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ov.hEvent, 5000));
  ASSERT_TRUE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(3u, n);

  ResetEvent(ov.hEvent);
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &n, &ov));
  ASSERT_TRUE(CancelIo(h));
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(ERROR_OPERATION_ABORTED, GetLastError());

  EXPECT_FALSE(DeviceIoControl(h, 0x220000, nullptr, 0, nullptr, 0, &n, nullptr));
  EXPECT_EQ(ERROR_INVALID_FUNCTION, GetLastError());
  CloseHandle(ov.hEvent);
  CloseHandle(h);
  ::close(device);
  ::close(listener);
}

}  // namespace
