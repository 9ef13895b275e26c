// The network transport: device names, the connection greeting, refused and unusable addresses,
// time-outs and a device that closes during a read.
#include <gtest/gtest.h>

#include "QXVNIO_NET.h"
#include "ScannerTestSupport.h"

namespace {

// Keys match without regard to case, fields with no known key are skipped, and a repeated key
// keeps its last value, so "name:later" wins over "Name:scanner". A 300-character name comes back
// cut to 259 characters, and an empty or null string gives E_FAIL.
TEST(ParseNetDeviceNameTest, FieldsKeysAndLimits) {
  NET_DEVICE_ID id;
  ASSERT_EQ(0, ParseNetDeviceName("name:192.0.2.7\\port:2\\macaddr:00:11:22:33:44:55\\guid:{abc}", &id));
  EXPECT_STREQ("192.0.2.7", id.szName);
  EXPECT_EQ(2, id.wPort);
  EXPECT_STREQ("00:11:22:33:44:55", id.szMacAddr);
  EXPECT_STREQ("{abc}", id.szGuid);
  // Port index 2 maps to TCP port 9291, while index 4, checked at the end, maps to 0.
  EXPECT_EQ(9291, NetScanPort(id.wPort));
  ASSERT_EQ(0, ParseNetDeviceName("PORT:3\\junk\\Name:scanner\\other:1\\name:later", &id));
  EXPECT_STREQ("later", id.szName);
  EXPECT_EQ(3, id.wPort);
  ASSERT_EQ(0, ParseNetDeviceName(("name:" + std::string(300, 'h')).c_str(), &id));
  EXPECT_EQ(259u, strlen(id.szName));
  EXPECT_EQ(E_FAIL, ParseNetDeviceName("", &id));
  EXPECT_EQ(E_FAIL, ParseNetDeviceName(nullptr, &id));
  EXPECT_EQ(0, NetScanPort(4));
}

class NetTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = sim.ListenTcp();
    ASSERT_NE(0, port);
    // Points the scan ports at the simulator's listening port, so each transport opened below
    // connects to the simulated scanner.
    scantest::UseScanPort(port);
  }
  void TearDown() override { sim.Stop(); }
  std::unique_ptr<QXVNIO_NET> Open(const char* name) {
    auto net = std::make_unique<QXVNIO_NET>();
    EXPECT_EQ(0, net->OpenIO(name));
    // Read 200 ms, write 1000 ms, flush 100 ms; the short read time-out bounds the silent read in
    // the time-out test.
    IO_TIMEOUTS t{200, 1000, 100};
    net->Escape(SET_TIMEOUTS, &t, sizeof t, nullptr, 0, nullptr);
    return net;
  }

  platform::testing::TempMachine machine;
  qxsim::SimScanner sim;
  int port = 0;
};

TEST_F(NetTransportTest, GreetingCases) {
  using G = qxsim::Greeting;
  struct Case {
    std::vector<G> greetings;
    HRESULT result;
  } cases[] = {
      {{G::Accept}, 0},
      {{G::Refuse, G::Refuse, G::Refuse, G::Accept}, 0},
      {{G::Refuse}, E_ACCESSDENIED},
      {{G::Fail}, E_FAIL},
      {{G::Garbage}, E_UNEXPECTED},
      {{G::Silent}, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    sim.SetGreetings(c.greetings);
    // Each row gets a new transport and disconnects it, so every greeting list plays on a fresh
    // connection. Three refusals before an accept still connect, but a lone refusal gives
    // E_ACCESSDENIED.
    auto net = Open("name:127.0.0.1\\port:1");
    EXPECT_EQ(c.result, net->ConnectToIO());
    net->DisConnectFromIO();
  }
}

TEST_F(NetTransportTest, AddressesThatCannotBeUsed) {
  // These names open without error; the address is judged only at connect, where each gives
  // E_INVALIDARG.
  for (const char* name : {"name:fe80::1\\port:0", "name:1.2.3.300\\port:0", "name:no.such.host\\port:0"})
    EXPECT_EQ(E_INVALIDARG, Open(name)->ConnectToIO()) << name;
  // Port index 4 has no scan port, as NetScanPort(4) returns 0.
  EXPECT_EQ(E_INVALIDARG, Open("name:127.0.0.1\\port:4")->ConnectToIO());
  auto local = Open("name:localhost\\port:0");
  EXPECT_EQ(0, local->ConnectToIO());
}

TEST_F(NetTransportTest, TimeoutAndDeviceClosingDuringARead) {
  auto net = Open("name:127.0.0.1\\port:0");
  ASSERT_EQ(0, net->ConnectToIO());
  BYTE buffer[64];
  DWORD count = 4;
  EXPECT_EQ(IO_STATUS_TIMEOUT, net->ReadData(buffer, &count, nullptr));
  EXPECT_EQ(0u, count);
  sim.AddFault({qxsim::FaultKind::DisconnectInReply, 10323});
  DWORD written = 0;
  ASSERT_EQ(0, net->WriteData(reinterpret_cast<const BYTE*>("\x1b*s10323R"), 9, &written, nullptr));
  EXPECT_EQ(9u, written);
  count = sizeof buffer;
  // The device closes the connection partway through the 13-byte reply, and the read reports
  // WSAESHUTDOWN together with the bytes that did arrive.
  EXPECT_EQ(WSAESHUTDOWN, net->ReadData(buffer, &count, nullptr));
  EXPECT_EQ(6u, count);  // half of "\x1b*s10323p150V"
}

}  // namespace
