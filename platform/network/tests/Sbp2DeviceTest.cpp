// The simulated SBP-2 printer behind IOCTL_SCSI_PASS_THROUGH_DIRECT: its INQUIRY answer with the
// device's address, the records and command blocks it refuses, and a device that does not answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/Devices.h"
#include "platform/Files.h"
#include "platform/testing/Devices.h"
#include "platform/testing/TempMachine.h"

namespace {

constexpr char16_t kSbp2[] = u"\\\\?\\SBP2#PRINTER&QX#1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr DWORD kSenseOffset = sizeof(SCSI_PASS_THROUGH_DIRECT) + 4;

// One request: the record, padding and room for the sense bytes, and a 512-byte data buffer.
struct Request {
  std::vector<BYTE> block = std::vector<BYTE>(kSenseOffset + 32, 0);
  std::vector<BYTE> data = std::vector<BYTE>(512, 0);
  SCSI_PASS_THROUGH_DIRECT record{};

  Request() {
    record.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    record.TargetId = 1;
    record.CdbLength = 6;
    record.SenseInfoLength = 24;
    record.DataIn = SCSI_IOCTL_DATA_IN;
    record.DataTransferLength = 512;
    record.TimeOutValue = 2;
    record.DataBuffer = data.data();
    record.SenseInfoOffset = kSenseOffset;
    const BYTE inquiry[6] = {0x12, 0, 0, 0, 0x20, 0};
    std::memcpy(record.Cdb, inquiry, 6);
  }
  BOOL Send(HANDLE device, DWORD code = IOCTL_SCSI_PASS_THROUGH_DIRECT) {
    std::memcpy(block.data(), &record, sizeof record);
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(device, code, block.data(), DWORD(block.size()), block.data(), DWORD(block.size()),
                              &returned, nullptr);
    std::memcpy(&record, block.data(), sizeof record);
    return ok;
  }
};

class Sbp2DeviceTest : public ::testing::Test {
 protected:
  HANDLE Open() {
    return CreateFileW(kSbp2, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  platform::testing::TempMachine machine_;
};

TEST_F(Sbp2DeviceTest, InquiryAnswersTheDevicesAddress) {
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE) << "no device yet";
  EXPECT_FALSE(platform::testing::SetSbp2Device(u"\\\\?\\usb#printer", std::array<unsigned char, 4>{1, 2, 3, 4}));
  ASSERT_TRUE(platform::testing::SetSbp2Device(kSbp2, std::array<unsigned char, 4>{192, 168, 7, 21}));
  HANDLE device = Open();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  Request r;
  ASSERT_TRUE(r.Send(device)) << GetLastError();
  EXPECT_EQ(r.record.ScsiStatus, 0);
  EXPECT_EQ(r.record.DataTransferLength, 56u) << "the whole INQUIRY data, past the allocation length";
  EXPECT_EQ(r.data[0], 0x02) << "a printer";
  EXPECT_EQ(std::vector<BYTE>(r.data.begin() + 36, r.data.begin() + 40), (std::vector<BYTE>{192, 168, 7, 21}));
  EXPECT_EQ(r.data[56], 0) << "nothing beyond the device's data";
  // Other control codes and plain transfers are not what this device does.
  EXPECT_FALSE(r.Send(device, 0x2D1400));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(device, "x", 1, &n, nullptr));
  CloseHandle(device);

  // A device that does not answer: the request times out.
  ASSERT_TRUE(platform::testing::SetSbp2Device(kSbp2, std::nullopt));
  device = Open();
  Request silent;
  EXPECT_FALSE(silent.Send(device));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SEM_TIMEOUT));
  EXPECT_EQ(silent.data[36], 0);
  CloseHandle(device);
}

// Requests a strict port and device refuse: the record fails the call, the command block ends in
// CHECK CONDITION with ILLEGAL REQUEST and its additional sense code.
struct BadRequest {
  const char* name;
  std::function<void(Request&)> change;
  DWORD error;     // the call's error, 0 when the call succeeds
  BYTE senseCode;  // with the call succeeding: the additional sense code
};

class Sbp2BadRequest : public Sbp2DeviceTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(Sbp2BadRequest, IsRefused) {
  const BadRequest& c = GetParam();
  ASSERT_TRUE(platform::testing::SetSbp2Device(kSbp2, std::array<unsigned char, 4>{10, 0, 0, 9}));
  HANDLE device = Open();
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  Request r;
  c.change(r);
  BOOL ok = r.Send(device);
  if (c.error) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), c.error);
  } else {
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.record.ScsiStatus, 0x02);
    EXPECT_EQ(r.record.DataTransferLength, 0u);
    EXPECT_EQ(r.block[kSenseOffset + 2], 0x05);
    EXPECT_EQ(r.block[kSenseOffset + 12], c.senseCode);
  }
  EXPECT_EQ(r.data[36], 0) << "no address handed out";
  CloseHandle(device);
}

INSTANTIATE_TEST_SUITE_P(
    Network, Sbp2BadRequest,
    ::testing::Values(
        BadRequest{"RecordOfAnotherLength", [](Request& r) { r.record.Length = 44; }, ERROR_INVALID_PARAMETER, 0},
        BadRequest{"NoDataBuffer", [](Request& r) { r.record.DataBuffer = nullptr; }, ERROR_INVALID_PARAMETER, 0},
        BadRequest{"SenseOutsideTheBuffer", [](Request& r) { r.record.SenseInfoOffset = 80; }, ERROR_INVALID_PARAMETER,
                   0},
        BadRequest{"NoTimeOut", [](Request& r) { r.record.TimeOutValue = 0; }, ERROR_INVALID_PARAMETER, 0},
        BadRequest{"CommandBlockTooLong", [](Request& r) { r.record.CdbLength = 17; }, ERROR_INVALID_PARAMETER, 0},
        BadRequest{"UnknownCommand", [](Request& r) { r.record.Cdb[0] = 0x28; }, 0, 0x20},
        BadRequest{"VitalProductDataPage", [](Request& r) { r.record.Cdb[1] = 1; }, 0, 0x24},
        BadRequest{"InquiryOfTenBytes", [](Request& r) { r.record.CdbLength = 10; }, 0, 0x24},
        BadRequest{"DataOut", [](Request& r) { r.record.DataIn = SCSI_IOCTL_DATA_OUT; }, 0, 0x24},
        BadRequest{"NoAllocationLength", [](Request& r) { r.record.Cdb[4] = 0; }, 0, 0x24}),
    [](const ::testing::TestParamInfo<BadRequest>& info) { return std::string(info.param.name); });

}  // namespace
