// Tests of the network printer manager on the media fixture with the helper peers: discovery with
// merged duplicates and host names, device checks, TCP/IP ports and their records, the set-IP
// list, shared printers, the firewall around searches and the SNMP community.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CLog.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupSystem.h"
#include "SetupTestSupport.h"
#include "platform/Base.h"
#include "platform/Registry.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/testing/Installer.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/UiScript.h"

using platform::testing::TempMachine;

namespace {

// Contains every device string the standard section lists. The shorter description at 444 lacks
// ZX410 and is refused.
constexpr const char* kDescription = "MFG:Velmora;MDL:ZX-410N;CMD:PCL6;DES:Velmora ZX410 network printer;";

// Appended to setup.dat: NET_TWELVE lists twelve device strings and an empty monitor file, and
// NET_NONE lists none but names a monitor.
constexpr const char* kExtraSections =
    "\r\n[NET_TWELVE]\r\nNET_ID_STRING = a,b,c,d,e,f,g,h,i,j,k,l\r\nMONITOR_FILE =\r\nMONITOR_NAME = never read\r\n"
    "\r\n[NET_NONE]\r\nMONITOR_FILE = C:\\Port\\mon.dll\r\nMONITOR_NAME = Velmora Network Port\r\n";

class NetPrinterMgrTest : public ::testing::Test {
 protected:
  // setup.dat is extended before the app is created and any section is read. Sleeps are scaled to
  // 0 so service waits pass at once; TearDown puts the scale back to 100.
  void SetUp() override {
    setuptest::CopyMediaTo(*m_machine, "Media");
    std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
    setuptest::WriteFile(data, setuptest::ReadFile(data) + kExtraSections);
    setuptest::InstallHelperPeers("C:\\Media");
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_app = std::make_unique<CSetupApp>();
    BindSetupApp(m_app.get());
    ASSERT_TRUE(m_app->m_InstallEnv.Init());
    Net().GetNetworkPrinterInfo("NETWORK_PRINTER_INFO");
    SetSleepScale(0);
  }
  // The app is unbound before it is freed, so no global reference outlives it. The platform fakes
  // are cleared so the next test starts empty.
  void TearDown() override {
    SetSleepScale(100);
    platform::testing::ClearServices();
    platform::testing::ClearHosts();
    platform::testing::ClearNetConnectionCalls();
    platform::testing::ResetUiScript();
    BindSetupApp(nullptr);
    m_app.reset();
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // Valid only between SetUp and TearDown, while m_app exists.
  CNetPrinterMgr& Net() { return *m_app->m_pNetPrinterMgr; }
  std::string Log() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }
  // Sizes the buffer with a first EnumPortsW call, as ReadPrinter does for a printer. A failed
  // read gives an empty list.
  std::vector<std::string> Ports() {
    DWORD needed = 0, count = 0;
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::string> names;
    if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return names;
    for (DWORD i = 0; i < count; ++i) {
      names.push_back(platform::Utf16ToAnsi(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName));
    }
    return names;
  }
  bool HasPort(const std::string& name) {
    for (const std::string& p : Ports()) {
      if (p == name) return true;
    }
    return false;
  }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CSetupApp> m_app;
};

TEST_F(NetPrinterMgrTest, ReadsTheNetworkSection) {
  EXPECT_EQ(Net().m_nNetIdCount, 3);
  EXPECT_STREQ(Net().m_szNetId[0], "ZX-410");
  EXPECT_STREQ(Net().m_szNetId[1], "ZX-410N");
  EXPECT_STREQ(Net().m_szMonitorName, "Velmora Network Port");
  EXPECT_STREQ(Net().m_szNetMutexName, "TolvaneMutex");
  EXPECT_EQ(Net().m_bNoMonitor, 0);

  // Only the first ten of the twelve strings are kept, so index 9 holds "j". An empty MONITOR_FILE
  // sets m_bNoMonitor and leaves the monitor name empty, even though MONITOR_NAME has text. The
  // mutex name is emptied as well.
  ASSERT_TRUE(Net().GetNetworkPrinterInfo("NET_TWELVE"));
  EXPECT_EQ(Net().m_nNetIdCount, 10) << "the first ten device strings";
  EXPECT_STREQ(Net().m_szNetId[9], "j");
  EXPECT_EQ(Net().m_bNoMonitor, 1);
  EXPECT_STREQ(Net().m_szMonitorName, "") << "nothing after an empty monitor file";
  EXPECT_STREQ(Net().m_szNetMutexName, "");

  // No device strings: every discovered device matches.
  ASSERT_TRUE(Net().GetNetworkPrinterInfo("NET_NONE"));
  EXPECT_EQ(Net().m_nNetIdCount, 0);
  // With no device strings, even a description that names another maker is marked as matched.
  Net().AddSnmpPrinter("any", "MFG:Other;", "01", "192.0.2.1", "");
  EXPECT_EQ(Net().m_FoundList.back().bMatched, 1);

  Net().LoadFixedMessages();
  // The expected text is the message's section in brackets, a line break, then its key.
  EXPECT_STREQ(Net().m_szUncError, "[COMMON_MESSAGES]\r\nFIXED_UNC_ERROR");
}

TEST_F(NetPrinterMgrTest, DiscoveryMergesAnswersOfOneDeviceAndFindsItsHostName) {
  std::string id = std::string("MFG:Velmora;MDL:ZX-410N ZX410;");
  // Both answers give one MAC in different letter case. The second gives only an IPv6 address,
  // which the merged first entry takes over. The third answer has no IPv4 address and is logged as
  // such.
  setuptest::SetHelperAnswer("Discovery", ("ZX-410N|" + id + "|AA:BB:CC:00:11:22|192.0.2.5|\n" +  //
                                           "ZX-410N|" + id + "|aa:bb:cc:00:11:22||fe80::5\n" +    //
                                           "Other|MFG:Other;|CC:CC:CC:CC:CC:CC||\n" +             //
                                           "Other|MFG:Other;MDL:X;|DD:DD:DD:DD:DD:DD|192.0.2.9|")
                                              .c_str());
  platform::testing::AddHost("192.0.2.5", "zx410.office.example");
  // These four answers count as 3.
  EXPECT_EQ(Net().SearchSnmpPrinter(), 3);
  ASSERT_GE(Net().m_FoundList.size(), 3u);
  const NET_PRINTER_ITEM& merged = Net().m_FoundList[0];
  EXPECT_STREQ(merged.szIPAddress, "192.0.2.5");
  EXPECT_STREQ(merged.szIPv6Address, "fe80::5");
  EXPECT_STREQ(merged.szHostName, "zx410.office.example");
  EXPECT_EQ(merged.bMatched, 1);
  EXPECT_EQ(merged.bMergedIP, 0);
  // The second answer is not removed. It is cleared in place, so the entries after it keep their
  // positions.
  const NET_PRINTER_ITEM& cleared = Net().m_FoundList[1];
  EXPECT_STREQ(cleared.szMacAddress, "") << "the second answer is cleared and stays in place";
  EXPECT_EQ(cleared.bNetwork, 0);
  EXPECT_EQ(Net().m_FoundList[2].bMatched, 0);
  EXPECT_STREQ(Net().m_FoundList[2].szHostName, "");
  EXPECT_EQ(Net().m_bMatchedFound, 1);
  std::string log = Log();
  EXPECT_NE(log.find("SNMP Discovery - No IP Address !! DeviceID:(MFG:Other;), Mac:(CC:CC:CC:CC:CC:CC)"),
            std::string::npos);
  EXPECT_NE(log.find("Same Device - i:(0), j:(1), Mac:(AA:BB:CC:00:11:22)"), std::string::npos);
  EXPECT_NE(log.find("HostName[192.0.2.5] = zx410.office.example"), std::string::npos);
}

TEST_F(NetPrinterMgrTest, DiscoveryTextsStayWithinTheirFields) {
  std::string longId(5000, 'M');
  std::string longMac(700, 'A');
  // Feeds the callback directly with overlong texts. Each field is cut to kNetText-1 characters
  // plus a terminator, and the callback still returns 1.
  EXPECT_EQ(DiscoveryCallback(longId.c_str(), longId.c_str(), longMac.c_str(), "192.0.2.7", longId.c_str()), 1);
  ASSERT_EQ(Net().m_FoundList.size(), 1u);
  const NET_PRINTER_ITEM& item = Net().m_FoundList[0];
  EXPECT_EQ(std::strlen(item.szDeviceID), kNetText - 1);
  EXPECT_EQ(std::strlen(item.szName), kNetText - 1);
  EXPECT_EQ(std::strlen(item.szMacAddress), kNetText - 1);
  EXPECT_EQ(std::strlen(item.szIPv6Address), kNetText - 1);
}

TEST_F(NetPrinterMgrTest, ChecksTheDeviceAgainstEveryDeviceString) {
  setuptest::SetHelperAnswer("Address", "192.0.2.10");
  setuptest::SetHelperAnswer("Description", kDescription);
  // 0 means the answered address matches and the description holds every device string. 3 means a
  // string is missing. 1 is what the peer answers for another address.
  EXPECT_EQ(Net().CheckIP("192.0.2.10", false, false), 0);
  // Two of three device strings are not enough.
  setuptest::SetHelperAnswer("Description", "MFG:Velmora;MDL:ZX-410N;");
  EXPECT_EQ(Net().CheckIP("192.0.2.10", false, false), 3);
  EXPECT_NE(Log().find("This IP is mismatched with ZX410"), std::string::npos);
  EXPECT_EQ(Net().CheckIP("192.0.2.99", false, false), 1) << "the peer answers 1 for another address";
  EXPECT_NE(Log().find("Check IP ==> fail (1)"), std::string::npos);
  EXPECT_FALSE(Net().SetIP("", "192.0.2.10", "255.255.255.0", "192.0.2.1"));
  // An empty MAC text fails before any helper call.
  EXPECT_EQ(setuptest::HelperCalls().find("SetIP("), std::string::npos) << "an empty text never reaches the helper";
  EXPECT_TRUE(Net().SetIP("001122334455", "192.0.2.10", "255.255.255.0", "192.0.2.1"));
  // The helper receives the IP, gateway, mask and MAC, an order different from SetIP's own of MAC,
  // IP, mask and gateway.
  EXPECT_NE(setuptest::HelperCalls().find("SetIP(192.0.2.10,192.0.2.1,255.255.255.0,001122334455)"), std::string::npos);
}

TEST_F(NetPrinterMgrTest, ASecondPortDeletesTheFirstAndBothStayRecorded) {
  // Creating a second port deletes the first through the helper. Both names stay under the
  // installing key's Port subkey: NumOfNetPort is 2 and NetPort_0 is the first port.
  ASSERT_TRUE(Net().CreateTcpIpPort("IP_192.0.2.10", "192.0.2.10", ""));
  EXPECT_TRUE(HasPort("IP_192.0.2.10"));
  ASSERT_TRUE(Net().CreateTcpIpPort("IP_192.0.2.11", "192.0.2.11", ""));
  EXPECT_FALSE(HasPort("IP_192.0.2.10"));
  EXPECT_TRUE(HasPort("IP_192.0.2.11"));
  CString key = GetInstallingKeyPath() + "\\Port";
  DWORD count = 0;
  EXPECT_EQ(CRegistry::GetValue(key.c_str(), "NumOfNetPort", &count), 0u);
  EXPECT_EQ(count, 2u);
  char name[4097] = {};
  EXPECT_EQ(CRegistry::GetValue(key.c_str(), "NetPort_0", name), 0u);
  EXPECT_STREQ(name, "IP_192.0.2.10");
  EXPECT_NE(setuptest::HelperCalls().find("MyDelNetworkPort(IP_192.0.2.10,TolvaneMutex,0)"), std::string::npos);
  // The recorded ports go when the records are walked.
  EXPECT_TRUE(Net().DeleteNetPorts());
  EXPECT_FALSE(HasPort("IP_192.0.2.11"));
  EXPECT_FALSE(Net().AddNetPortRecord("", "192.0.2.1"));
}

// The default community reaches each helper call below, yet no log line contains it.
TEST_F(NetPrinterMgrTest, TheCommunityReachesTheHelpersAndNeverTheLog) {
  EXPECT_STREQ(Net().GetCommunityName(), "mivesk");
  setuptest::SetHelperAnswer("Address", "192.0.2.10");
  setuptest::SetHelperAnswer("Description", kDescription);
  setuptest::SetHelperAnswer("Discovery", "ZX|MFG:Velmora;MDL:ZX-410N ZX410;|AA|192.0.2.10|");
  Net().SearchSnmpPrinter();
  Net().SetTcpIpPort("192.0.2.10", "IP_192.0.2.10", true);
  std::string calls = setuptest::HelperCalls();
  EXPECT_NE(calls.find("SnmpDiscoveryAdv(mivesk)"), std::string::npos);
  EXPECT_NE(calls.find("MyGetPrinterDescAdv(192.0.2.10,0,mivesk)"), std::string::npos);
  EXPECT_NE(calls.find(",mivesk)"), std::string::npos);
  EXPECT_EQ(Log().find("mivesk"), std::string::npos);

  // An empty name keeps the current one. A 300-character name is cut to 259 characters plus a
  // terminator. A later name replaces it for the calls that follow and stays out of the log as
  // well.
  Net().SetCommunityName("");
  EXPECT_STREQ(Net().GetCommunityName(), "mivesk");
  std::string longName(300, 'c');
  Net().SetCommunityName(longName.c_str());
  EXPECT_EQ(std::strlen(Net().GetCommunityName()), 259u);
  Net().SetCommunityName("office-ro");
  Net().CheckIP("192.0.2.10", false, false);
  EXPECT_NE(setuptest::HelperCalls().find("MyGetPrinterDescAdv(192.0.2.10,0,office-ro)"), std::string::npos);
  EXPECT_EQ(Log().find("office-ro"), std::string::npos);
}

TEST_F(NetPrinterMgrTest, TheSetIpListIsReadWithinTheHelpersBuffer) {
  // Two entries, the first with a name of 40 bytes without terminator.
  std::string entries(2 * 65, '\0');
  std::memset(&entries[7], 'N', 40);
  const unsigned char first[] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 192, 0, 2, 20, 255, 255, 255, 0, 192, 0, 2, 1};
  // The 18 bytes after the name field are the six MAC bytes, then the IP, mask and gateway bytes,
  // which the expectations below read as text.
  std::memcpy(&entries[47], first, sizeof first);
  std::memcpy(&entries[65 + 7], "ZX-410", 6);
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QxTest\\Helpers", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  RegSetValueExA(key, "Entries", 0, REG_BINARY, reinterpret_cast<const BYTE*>(entries.data()),
                 static_cast<DWORD>(entries.size()));
  RegCloseKey(key);
  // The helper claims far more devices than the buffer it was given can hold.
  setuptest::SetHelperAnswer("Count", 1000u);
  std::vector<NET_PRINTER_ITEM> list;
  EXPECT_EQ(Net().GetIPSetPrinters(&list, 2), 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::string(list[0].szName), std::string(20, 'N'));
  EXPECT_STREQ(list[0].szMacAddress, "001122334455");
  EXPECT_STREQ(list[0].szIPAddress, "192.0.2.20");
  EXPECT_STREQ(list[0].szSubnetMask, "255.255.255.0");
  EXPECT_STREQ(list[0].szGateway, "192.0.2.1");
  EXPECT_STREQ(list[1].szName, "ZX-410");
  EXPECT_EQ(Net().GetIPSetPrinters(nullptr, 0), 1000);
}

// With the option set and the firewall running, each of the two searches stops SharedAccess and
// starts it again. The control log records the name in upper case, and the service ends running.
TEST_F(NetPrinterMgrTest, TheFirewallStopsForASearchAndStartsAgain) {
  GetOptionInfo().m_bStopFirewall = true;
  platform::testing::SetService(u"SharedAccess", SERVICE_RUNNING, 3000, 3);
  Net().SearchSnmpPrinter();
  Net().SearchPrinter();
  std::vector<std::string> expected = {"stop SHAREDACCESS", "start SHAREDACCESS", "stop SHAREDACCESS",
                                       "start SHAREDACCESS"};
  EXPECT_EQ(platform::testing::ServiceControls(), expected);
  EXPECT_EQ(platform::testing::ServiceState(u"SharedAccess"), DWORD(SERVICE_RUNNING));

  // A firewall that is not running is left alone.
  platform::testing::ClearServices();
  platform::testing::SetService(u"SharedAccess", SERVICE_STOPPED);
  Net().SearchSnmpPrinter();
  EXPECT_TRUE(platform::testing::ServiceControls().empty());
  // Without the option nothing is stopped.
  GetOptionInfo().m_bStopFirewall = false;
  platform::testing::SetService(u"SharedAccess", SERVICE_RUNNING);
  Net().SearchSnmpPrinter();
  EXPECT_TRUE(platform::testing::ServiceControls().empty());
}

// The final true argument makes the fake service stall. Stopping returns 1052 and leaves the state
// at stop pending.
TEST_F(NetPrinterMgrTest, AServiceThatMakesNoProgressIsGivenUp) {
  platform::testing::SetService(u"mpssvc", SERVICE_RUNNING, 2000, 5, true);
  DWORD state = 0;
  EXPECT_EQ(StopServiceAndWait("mpssvc", &state), 1052u);
  EXPECT_EQ(state, DWORD(SERVICE_STOP_PENDING));
  platform::testing::SetService(u"mpssvc", SERVICE_STOPPED, 2000, 4);
  // Starting a stopped service returns 0 and reports running; starting it again also returns 0. A
  // null state pointer gives 87, and an unknown service gives a non-zero code.
  EXPECT_EQ(StartServiceAndWait("mpssvc", &state), 0u);
  EXPECT_EQ(state, DWORD(SERVICE_RUNNING));
  EXPECT_EQ(StartServiceAndWait("mpssvc", &state), 0u) << "already running";
  EXPECT_EQ(QueryServiceState("mpssvc", nullptr), 87u);
  EXPECT_NE(StartServiceAndWait("NoSuchService", &state), 0u);
}

// The table holds one record with only a driver name, and the UNC checks compare each share's
// driver with that record.
TEST_F(NetPrinterMgrTest, ConnectsASharedPrinterOfAnotherComputer) {
  auto setting = std::make_unique<PRINTER_SETTING>();
  ClearPrinterSetting(setting.get());
  std::snprintf(setting->szDriverName, kPrinterText, "Velmora ZX-410 PCL6 Driver");
  ASSERT_TRUE(m_app->m_pMyPrinter->AddPrinterSetting(setting.get()));
  ASSERT_TRUE(platform::testing::AddRemoteSharedPrinter(u"\\\\office\\zx410", u"Velmora ZX-410 PCL 6"));
  ASSERT_TRUE(platform::testing::AddRemoteSharedPrinter(u"\\\\office\\laser", u"Other Laser PS"));

  // 1 for the share whose driver resembles the record's, 2 for one with an unrelated driver, 0 for
  // a share that does not exist.
  EXPECT_EQ(Net().CheckUNCPort("\\\\office\\zx410"), 1);
  EXPECT_EQ(Net().CheckUNCPort("\\\\office\\laser"), 2);
  EXPECT_EQ(Net().CheckUNCPort("\\\\office\\missing"), 0);
  // The connection adds a port named by the UNC path. The single network connection made is a
  // print resource with interactive and update-profile flags.
  ASSERT_TRUE(Net().ConnectUNC("\\\\office\\zx410"));
  EXPECT_TRUE(HasPort("\\\\office\\zx410"));
  auto calls = platform::testing::NetConnectionCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].remoteName, u"\\\\office\\zx410");
  EXPECT_EQ(calls[0].type, DWORD(RESOURCETYPE_PRINT));
  EXPECT_EQ(calls[0].flags, DWORD(CONNECT_INTERACTIVE | CONNECT_UPDATE_PROFILE));
  // Connected already: no second port.
  EXPECT_EQ(Net().AddNetworkConnection("\\\\office\\zx410"), 1);
  EXPECT_TRUE(Net().AddLocalPortXcv("\\\\office\\zx410"));
  EXPECT_EQ(Net().AddNetworkConnection("\\\\office\\missing"), 0);
}

}  // namespace
