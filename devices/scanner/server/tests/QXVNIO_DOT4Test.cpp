// The DOT4 transports against the simulated IEEE 1284.4 channel service: refused channels,
// empty reads, lost writes, the time-out escapes, and an SCL session set up over DOT4.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NetworkTestSupport.h"
#include "QXVNIO_DOT4.h"
#include "ScannerTestSupport.h"
#include "platform/testing/Devices.h"

namespace {

constexpr char kPath[] = "\\\\?\\dot4#vid_5a51&pid_3301#sim#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
const std::u16string kWidePath(kPath, kPath + sizeof kPath - 1);

using platform::testing::Dot4Faults;

// A transport on a device path served by the test itself: each open of the device file is one
// connection the test accepts.
class Dot4Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Faults(0, 0, 0);
    listener = platform::testing::ListenDevice(kWidePath);
    ASSERT_GE(listener, 0);
    io = std::make_unique<QXVNIO_DOT4MS>();
    ASSERT_EQ(0, io->OpenIO(kPath));
    IO_TIMEOUTS t{2000, 2000, 0};
    ASSERT_EQ(0, io->Escape(SET_TIMEOUTS, &t, sizeof t, nullptr, 0, nullptr));
  }
  void TearDown() override {
    io.reset();
    for (int fd : peers) ::close(fd);
    if (listener >= 0) ::close(listener);
  }
  // The next open of the device file, as the device sees it.
  int Accept() {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) peers.push_back(fd);
    return fd;
  }
  static std::string Receive(int fd, size_t count) {
    std::string s(count, '\0');
    size_t got = 0;
    while (got < count) {
      ssize_t n = ::read(fd, s.data() + got, count - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    s.resize(got);
    return s;
  }
  void Faults(int refusedOpens, int emptyReads, int lostWrites) {
    platform::testing::SetDot4Faults(kWidePath, {refusedOpens, emptyReads, lostWrites});
  }
  Dot4Faults Left() { return platform::testing::Dot4FaultsLeft(kWidePath); }

  platform::testing::TempMachine machine;
  int listener = -1;
  std::vector<int> peers;
  std::unique_ptr<QXVNIO_DOT4MS> io;
};

struct RefusalCase {
  const char* name;
  int refused;
  HRESULT expected;
  int left;  // refusals not taken
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
class Dot4RefusalTest : public Dot4Test, public ::testing::WithParamInterface<RefusalCase> {};

// Each connection tries the channel twice; a failed connection is made again twice more.
TEST_P(Dot4RefusalTest, ChannelOpenIsRetriedThenReconnected) {
  const RefusalCase& c = GetParam();
  Faults(c.refused, 0, 0);
  EXPECT_EQ(c.expected, io->ConnectToIO());
  EXPECT_EQ(c.left, Left().refusedOpens);
  if (c.expected == 0) {
    EXPECT_NE(0u, io->Channel());
    EXPECT_EQ(1, io->SocketId());
    BYTE byte = 'E';
    DWORD written = 0;
    EXPECT_EQ(0, io->WriteData(&byte, 1, &written, nullptr));
    EXPECT_EQ(1u, written);
  } else {
    EXPECT_EQ(0u, io->Channel());
    EXPECT_EQ(0, io->SocketId());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Dot4RefusalTest,
                         ::testing::Values(RefusalCase{"granted_at_once", 0, 0, 0},
                                           RefusalCase{"one_refusal", 1, 0, 0},
                                           RefusalCase{"first_reconnection", 3, 0, 0},
                                           RefusalCase{"second_reconnection", 5, 0, 0},
                                           RefusalCase{"every_attempt_refused", 7, E_FAIL, 1}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(Dot4Test, EmptyReadsAreRetriedUpToTenTimes) {
  ASSERT_EQ(0, io->ConnectToIO());
  int device = Accept();
  ASSERT_GE(device, 0);
  ASSERT_EQ(4, ::write(device, "ABCDE", 4));

  Faults(0, 9, 0);  // nine empty answers, the tenth request gets the bytes
  BYTE buffer[8] = {};
  DWORD count = 4;
  EXPECT_EQ(0, io->ReadData(buffer, &count, nullptr));
  EXPECT_EQ(4u, count);
  EXPECT_EQ("ABCD", std::string(reinterpret_cast<char*>(buffer), 4));

  EXPECT_EQ(0, Left().emptyReads);

  // Nothing arrives: each request ends after the read time-out with no bytes.
  IO_TIMEOUTS t{1, 0, 0};
  ASSERT_EQ(0, io->Escape(SET_TIMEOUTS, &t, sizeof t, nullptr, 0, nullptr));
  count = 2;
  EXPECT_EQ(HResultFromError(WAIT_TIMEOUT), io->ReadData(buffer, &count, nullptr));
  EXPECT_EQ(0u, count);
  count = 1;  // a one-byte read is not retried
  EXPECT_EQ(0, io->ReadData(buffer, &count, nullptr));
  EXPECT_EQ(0u, count);
}

TEST_F(Dot4Test, LostWriteReconnectsAndWritesOnTheNewChannel) {
  ASSERT_EQ(0, io->ConnectToIO());
  int first = Accept();
  DWORD oldChannel = io->Channel();
  Faults(0, 0, 1);
  const BYTE command[] = "\x1b*s10323R";
  DWORD written = 0;
  EXPECT_EQ(0, io->WriteData(command, 9, &written, nullptr));
  EXPECT_EQ(9u, written);
  EXPECT_NE(oldChannel, io->Channel());
  int second = Accept();
  ASSERT_GE(second, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(command), 9), Receive(second, 9));
  EXPECT_EQ("", Receive(first, 1));  // the lost connection was closed with nothing sent

  // A channel lost on every attempt ends after two reconnections.
  Faults(0, 0, 5);
  EXPECT_EQ(E_FAIL, io->WriteData(command, 9, &written, nullptr));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(2, Left().lostWrites);
}

TEST_F(Dot4Test, NoDataMovesOutsideAConnection) {
  ASSERT_EQ(0, io->ConnectToIO());
  EXPECT_EQ(0, io->DisConnectFromIO());
  EXPECT_EQ(0u, io->Channel());
  BYTE buffer[4];
  DWORD count = 4;
  EXPECT_EQ(E_FAIL, io->ReadData(buffer, &count, nullptr));
  DWORD written = 0;
  EXPECT_EQ(E_FAIL, io->WriteData(buffer, 4, &written, nullptr));
  // The next lock connects again.
  EXPECT_EQ(0, io->ConnectToIO());
  EXPECT_NE(0u, io->Channel());
}

TEST_F(Dot4Test, EscapesOfBothTransports) {
  QXVNIO_DOT4QX qx;
  ASSERT_EQ(0, qx.OpenIO(kPath));
  for (QXVNIO_DOT4* t : {static_cast<QXVNIO_DOT4*>(io.get()), static_cast<QXVNIO_DOT4*>(&qx)}) {
    IO_TIMEOUTS set{0, 0, 2000};
    IO_TIMEOUTS before{}, after{};
    ASSERT_EQ(0, t->Escape(GET_TIMEOUTS, &before, sizeof before, nullptr, 0, nullptr));
    EXPECT_EQ(0, t->Escape(7, &set, sizeof set, nullptr, 0, nullptr));  // unknown: nothing done
    ASSERT_EQ(0, t->Escape(SET_TIMEOUTS, &set, sizeof set, nullptr, 0, nullptr));
    ASSERT_EQ(0, t->Escape(GET_TIMEOUTS, &after, sizeof after, nullptr, 0, nullptr));
    EXPECT_EQ(before.ulReadTimeout, after.ulReadTimeout);
    EXPECT_EQ(before.ulWriteTimeout, after.ulWriteTimeout);
    EXPECT_EQ(2000u, after.ulFlushTimeout);
  }
  QXVNIO_DOT4MS missing;
  EXPECT_EQ(E_INVALIDARG, missing.OpenIO(nullptr));
  EXPECT_EQ(HResultFromError(ERROR_FILE_NOT_FOUND), missing.OpenIO("\\\\?\\dot4#nothing-here"));
  EXPECT_EQ(E_FAIL, missing.Escape(7, nullptr, 0, nullptr, 0, nullptr));
}

TEST_F(Dot4Test, DeviceFileTransportMovesTheByteStream) {
  QXVNIO_DOT4QX qx;
  ASSERT_EQ(0, qx.OpenIO(kPath));
  ASSERT_EQ(0, qx.ConnectToIO());
  Accept();  // the fixture's own transport
  int device = Accept();
  ASSERT_GE(device, 0);
  DWORD written = 0;
  EXPECT_EQ(0, qx.WriteData(reinterpret_cast<const BYTE*>("\x1b" "E"), 2, &written, nullptr));
  EXPECT_EQ(2u, written);
  EXPECT_EQ("\x1b" "E", Receive(device, 2));
  ASSERT_EQ(3, ::write(device, "xyz", 3));
  BYTE buffer[3];
  DWORD count = 3;
  EXPECT_EQ(0, qx.ReadData(buffer, &count, nullptr));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(0, qx.DisConnectFromIO());
  count = 3;
  EXPECT_EQ(E_FAIL, qx.ReadData(buffer, &count, nullptr));
}

// The SCL session over DOT4 against the simulated scanner. From platform version 5.1 the
// transport goes through socket and channel, past a refused channel and a lost write (empty reads
// hit the bulk reads of a scan: the DOT4 rows of the IScanner page test); before it the device
// file carries the byte stream and the channel service is never asked. The trace names the
// transport chosen.
struct VersionCase {
  const char* name;
  DWORD major, minor;
  bool channel;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
class Dot4SessionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Dot4SessionTest, SessionSetUp) {
  const VersionCase& c = GetParam();
  platform::testing::TempMachine machine;
  platform::MachineProfile profile = machine->Profile();
  profile.dwMajorVersion = c.major;
  profile.dwMinorVersion = c.minor;
  machine.SetProfile(profile);
  qxsim::SimScanner sim;
  ASSERT_TRUE(sim.ListenUsb(kWidePath));
  platform::testing::SetDot4Faults(kWidePath, {1, 0, 1});
  nettest::TraceToDebugOutput();
  QXVNWIA_SCL scl;
  ASSERT_EQ(SL_SUCCESS, scl.InitIO(kPath, 4));
  std::vector<std::string> trace = nettest::TraceLines();
  const std::string chosen = std::string("InitIO: DOT4 device: ") + (c.channel ? "QXVNIO_DOT4MS" : "QXVNIO_DOT4QX");
  EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), chosen));
  ASSERT_EQ(SL_SUCCESS, scl.ConnectIO());
  scl.SetScannerTimeouts(2000, 2000, 100);
  int32_t max = 0;
  EXPECT_EQ(SL_SUCCESS, scl.InquireNumber(SL_Y_RESOLUTION_FLAT, 'H', &max));
  EXPECT_EQ(1200, max);
  EXPECT_EQ(SL_SUCCESS, scl.SendCommand(SL_BITS_PER_PIXEL, 8));
  EXPECT_EQ(SL_SUCCESS, scl.InquireNumber(SL_X_RESOLUTION_FLAT, 'H', &max));
  EXPECT_EQ(600, max);
  sim.WaitTranscript(3);
  EXPECT_EQ((std::vector<std::string>{"*s11324H", "*a8G", "*s11323H"}), sim.Transcript());
  Dot4Faults left = platform::testing::Dot4FaultsLeft(kWidePath);
  EXPECT_EQ(c.channel ? 0 : 1, left.refusedOpens);
  EXPECT_EQ(c.channel ? 0 : 1, left.lostWrites);
  EXPECT_EQ(SL_SUCCESS, scl.DisconnectIO());
  sim.Stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, Dot4SessionTest,
                         ::testing::Values(VersionCase{"channel_from_5_1", 5, 1, true},
                                           VersionCase{"channel_from_6_0", 6, 0, true},
                                           VersionCase{"device_file_before_5_1", 5, 0, false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

}  // namespace
