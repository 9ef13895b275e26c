// Scanner buttons through the interrupt pipe of the simulated scanner's USB path, the button poll
// of the still-image status methods, and the panel text relayed to an LCD-reader peer.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "MiniDrvTestSupport.h"
#include "platform/testing/Devices.h"
#include "platform/testing/WindowTesting.h"

namespace minidrvtest {
namespace {

// {11111111-...} and {22222222-...}: the events of the first and second button record.
const GUID kFirstEvent = {0x11111111, 0x1111, 0x1111, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}};
const GUID kSecondEvent = {0x22222222, 0x2222, 0x2222, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22}};

// Serves the panel reader's pipe and keeps what each connection wrote.
class LcdReaderPeer {
 public:
  LcdReaderPeer() {
    m_fd = platform::testing::ListenDevice(u"\\\\.\\pipe\\QXLVLCDReader");
    if (m_fd >= 0) m_thread = std::thread([this] { Serve(); });
  }
  ~LcdReaderPeer() {
    m_stop = true;
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
  }
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_writes;
  }

 private:
  void Serve() {
    while (!m_stop) {
      int fd = ::accept(m_fd, nullptr, nullptr);
      if (fd < 0) return;
      std::string data;
      char chunk[256];
      ssize_t n;
      while ((n = ::read(fd, chunk, sizeof chunk)) > 0) data.append(chunk, size_t(n));
      ::close(fd);
      std::lock_guard<std::mutex> guard(m_lock);
      m_writes.push_back(data);
    }
  }
  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_lock;
  std::vector<std::string> m_writes;
};

// Waits (real time, bounded) until `done` holds.
template <class Done>
bool Eventually(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class Buttons : public MiniDrvTest {
 protected:
  void TearDown() override {
    if (driver) driver->SetNotificationHandle(nullptr);
    device.reset();
    if (driver) driver->Release();
    driver = nullptr;
    if (notify) CloseHandle(notify);
    DropHookedPeer();
    platform::testing::UseRealClock();
    MiniDrvTest::TearDown();
  }
  // A device in button `mode` with two records (masks for modes 3 and 4) and `data` DeviceData
  // values more; the interrupt pipe reports packets of `packetSize` bytes.
  void Start(DWORD mode, DWORD firstMask, DWORD secondMask, RegValues data = {}, unsigned long packetSize = 8) {
    platform::testing::UseTestClock();
    StartSim();
    sim->SetInterruptPacketSize(packetSize);
    ASSERT_NE(UseHookedPeer(), nullptr);
    DeviceKey key = UsbDevice();
    key.values["DeviceSubType"] = mode;
    for (auto& [name, value] : data) key.data[name] = value;
    key.events["ScanButton"] = {{"", std::string("Scan")}, {"Index", DWORD(0)}, {"GUID", GuidText(kFirstEvent)},
                                {"Mask", firstMask}};
    key.events["CopyButton"] = {{"", std::string("Copy")}, {"Index", DWORD(1)}, {"GUID", GuidText(kSecondEvent)},
                                {"Mask", secondMask}};
    ASSERT_EQ(Open(u"0000", key), S_OK);
    notify = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  // The thread waits for a packet.
  bool Waiting() {
    return Eventually([] { return platform::testing::InterruptWaits(kUsbPath) == 1; });
  }
  // What GetNotificationData hands out.
  STINOTIFY Fetch(HRESULT expected = S_OK) {
    STINOTIFY n;
    std::memset(&n, 0xCC, sizeof n);
    EXPECT_EQ(driver->GetNotificationData(&n), expected);
    return n;
  }
  HANDLE notify = nullptr;
};

struct PacketCase {
  const char* name;
  DWORD mode, firstMask, secondMask;
  BYTE first;
  const GUID* reported;  // null: nothing reported, the thread reads the next packet
};

class ButtonPackets : public Buttons, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(ButtonPackets, NameTheirRecordOrNone) {
  const PacketCase& c = GetParam();
  Start(c.mode, c.firstMask, c.secondMask);
  ASSERT_EQ(driver->SetNotificationHandle(notify), S_OK);
  ASSERT_TRUE(Waiting());
  sim->QueueInterrupt({c.first, 0, 0, 0, 0, 0, 0, 0});
  if (c.reported) {
    ASSERT_EQ(WaitForSingleObject(notify, INFINITE), WAIT_OBJECT_0);
    const STINOTIFY n = Fetch();
    EXPECT_EQ(n.dwSize, sizeof(STINOTIFY));
    EXPECT_TRUE(IsEqualGUID(n.guidNotificationCode, *c.reported));
    EXPECT_EQ(std::count(n.abNotificationData, n.abNotificationData + 64, 0), 64);
    EXPECT_EQ(Fetch().dwSize, 0u);
  } else {
    // The next packet is awaited and nothing is pending.
    ASSERT_TRUE(Eventually([] { return platform::testing::InterruptWaits(kUsbPath) == 1; }));
    EXPECT_EQ(Fetch().dwSize, 0u);
    EXPECT_EQ(WaitForSingleObject(notify, 0), DWORD(WAIT_TIMEOUT));
  }
}

INSTANTIATE_TEST_SUITE_P(
    MiniDrv, ButtonPackets,
    ::testing::Values(PacketCase{"IndexNamesTheSecond", 1, 0, 0, 1, &kSecondEvent},
                      PacketCase{"IndexOutsideTheTable", 1, 0, 0, 5, nullptr},
                      PacketCase{"MaskFirstRecordWhoseBitsAreSet", 3, 0x01, 0x03, 0x03, &kFirstEvent},
                      PacketCase{"MaskZeroMatchesEveryByte", 3, 0x04, 0x00, 0x01, &kSecondEvent},
                      PacketCase{"ValueEqualToTheMask", 4, 0x01, 0x02, 0x02, &kSecondEvent},
                      PacketCase{"ValueWithoutEqualMask", 4, 0x01, 0x02, 0x03, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Mode 2 signals without naming the button: the service's fetch asks the buttons, and without the
// buttons interface it fails.
TEST_F(Buttons, SignalOnlyAsksTheButtonsWhenFetched) {
  Start(2, 0, 0);
  HookedPeer()->buttons = std::vector<unsigned char>{0, 1};
  ASSERT_EQ(driver->SetNotificationHandle(notify), S_OK);
  ASSERT_TRUE(Waiting());
  sim->QueueInterrupt({0x40, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(WaitForSingleObject(notify, INFINITE), WAIT_OBJECT_0);
  const STINOTIFY n = Fetch();
  EXPECT_EQ(n.dwSize, sizeof(STINOTIFY));
  EXPECT_TRUE(IsEqualGUID(n.guidNotificationCode, kSecondEvent));
  EXPECT_EQ(*HookedPeer()->buttons, (std::vector<unsigned char>{0, 0}));
  HookedPeer()->buttons.reset();
  Fetch(HRESULT(0x80070103));
}

TEST_F(Buttons, StatusReportsAPressedButton) {
  Start(1, 0, 0);
  STI_DEVICE_STATUS status{};
  status.StatusMask = 3;
  EXPECT_EQ(driver->GetStatus(&status), HRESULT(0x80070103));
  EXPECT_EQ(status.dwOnlineState, 1u);
  HookedPeer()->buttons = std::vector<unsigned char>{0, 1, 1};
  status = {};
  status.StatusMask = 2;
  EXPECT_EQ(driver->GetStatus(&status), S_OK);
  EXPECT_EQ(status.dwOnlineState, 0u);
  EXPECT_EQ(status.dwEventHandlingState, 4u);
  EXPECT_TRUE(IsEqualGUID(driver->PendingEvent(), kSecondEvent));
  EXPECT_TRUE(HookedPeer()->LocksBalanced());
  HookedPeer()->Fail("LockScanner", 7);
  status = {};
  status.StatusMask = 2;
  EXPECT_EQ(driver->GetStatus(&status), HRESULT(0x80070021));
  EXPECT_EQ(status.dwEventHandlingState, 0u);
}

// An LCD packet goes to the panel reader, bounded by the block less its two header bytes, and is
// no button event.
TEST_F(Buttons, PanelTextReachesTheReaderBounded) {
  LcdReaderPeer reader;
  Start(1, 0, 0, {{"VLCDmask", DWORD(0x7F)}, {"InterruptBlockSize", DWORD(64)}}, 64);
  ASSERT_EQ(driver->SetNotificationHandle(notify), S_OK);
  ASSERT_TRUE(Waiting());
  std::vector<BYTE> packet(64, 'x');
  packet[0] = 0x7F;
  packet[1] = 200;
  sim->QueueInterrupt(packet);
  ASSERT_TRUE(Eventually([&] { return !reader.Writes().empty(); }));
  EXPECT_EQ(reader.Writes()[0], std::string(62, 'x') + std::string(1, '\0'));
  ASSERT_TRUE(Waiting());
  EXPECT_EQ(Fetch().dwSize, 0u);
  // A length that leaves nothing relays nothing.
  packet[1] = 0;
  sim->QueueInterrupt(packet);
  ASSERT_TRUE(Waiting());
  sim->QueueInterrupt({1, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(WaitForSingleObject(notify, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(reader.Writes().size(), 1u);
}

// A stop asked while no thread runs does not end the next one; a new handle while a thread waits
// ends that thread first instead of waiting for a packet that may never come.
TEST_F(Buttons, StopsAndRestartsDoNotLoseOrBlockTheThread) {
  Start(1, 0, 0);
  ASSERT_EQ(driver->SetNotificationHandle(nullptr), S_OK);
  ASSERT_EQ(driver->SetNotificationHandle(notify), S_OK);
  ASSERT_TRUE(Waiting());
  ASSERT_EQ(driver->SetNotificationHandle(notify), S_OK);
  ASSERT_TRUE(Waiting());
  sim->QueueInterrupt({0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(WaitForSingleObject(notify, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(IsEqualGUID(Fetch().guidNotificationCode, kFirstEvent));
}

// A device that reports a packet size of 0 has its reads counted as empty until the thread gives
// up; nothing divides by it.
TEST_F(Buttons, APacketSizeOfZeroEndsTheThreadQuietly) {
  Start(1, 0, 0, {}, 0);
  ASSERT_EQ(driver->SetNotificationHandle(notify), S_OK);
  ASSERT_TRUE(Eventually([this] { return driver->NotificationThreadEnded(); }));
  EXPECT_EQ(Fetch().dwSize, 0u);
  EXPECT_EQ(WaitForSingleObject(notify, 0), DWORD(WAIT_TIMEOUT));
}

// Without the device's interrupt pipe the thread tries ten times a second apart and gives up; the
// pauses pass on the test clock, not in real time.
TEST_F(Buttons, AMissingInterruptPipeIsTriedTenTimesASecondApart) {
  Start(1, 0, 0);
  sim->Stop();
  const DWORD before = GetTickCount();
  const auto realStart = std::chrono::steady_clock::now();
  ASSERT_EQ(driver->SetNotificationHandle(notify), S_OK);
  ASSERT_TRUE(Eventually([this] { return driver->NotificationThreadEnded(); }));
  EXPECT_EQ(GetTickCount() - before, 10000u);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
  EXPECT_EQ(WaitForSingleObject(notify, 0), DWORD(WAIT_TIMEOUT));
}

}  // namespace
}  // namespace minidrvtest
