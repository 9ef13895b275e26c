// The network scanner's address check: the legacy check through Netprobe.dll (results, probes and
// their time-outs, the mutex taken by another process, a missing library), the rediscovery
// service's path (device ids, Resolve, NotifyUnresolved, where a new address is stored), and the
// small readers of the network values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GetNetworkPortID.h"
#include "IPDiscoveryDLL.h"
#include "platform/Files.h"
#include "NetworkTestSupport.h"
#include "platform/Threads.h"

namespace {

using netpeers::kNetprobeKey;
using netpeers::kNetRedKey;
using Lines = std::vector<std::string>;
using Strings = std::vector<std::pair<const char*, const char*>>;

// The rows store the GUID and MAC in upper case while probe devices answer in lower case, and they
// still count as a match.
constexpr const char* kGuid = "{5F1B2C3D-0000-4000-8000-00AA00BB00CC}";
constexpr const char* kOtherGuid = "{00000000-1111-4000-8000-00AA00BB00CC}";
constexpr const char* kMac = "00:1B:78:AA:BB:CC";

// Device 0000 with DeviceData values of the test; its settings key is 0000_MODEL.
class NetworkCheck {
 public:
  // Passing `numbers` replaces the default list, so callers that pass their own must include
  // ArdelIOType 5 themselves.
  explicit NetworkCheck(const Strings& strings,
                        const std::vector<std::pair<const char*, DWORD>>& numbers = {{"ArdelIOType", 5}}) {
    scantest::InstallImagingDevice("0000", "name:192.0.2.7\\port:1", numbers, strings);
    classKey = SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ);
    EXPECT_NE(static_cast<HKEY>(INVALID_HANDLE_VALUE), classKey);
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, nettest::kSettingsPath, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &settingsKey, nullptr));
  }
  ~NetworkCheck() {
    RegCloseKey(classKey);
    RegCloseKey(settingsKey);
  }
  // These are the four handles and names that the small readers (GetStaticIP,
  // GetRegistryDataWithFallback) take in one bundle.
  NetworkKeys Keys() const { return {classKey, "0000\\DeviceData", settingsKey, "0000_MODEL"}; }
  // The buffer is filled with 'x' first, so a string comparison afterwards proves that
  // GetNetworkPortID wrote a terminated string. Both flags default to 1.
  HRESULT Run(BOOL resolve = 1, BOOL notify = 1) {
    std::memset(address, 'x', sizeof address);
    return GetNetworkPortID(classKey, "0000\\DeviceData", settingsKey, "0000_MODEL", address, sizeof address, resolve,
                            notify, &log);
  }

  HKEY classKey = nullptr;
  HKEY settingsKey = nullptr;
  CTraceLog log;
  char address[260];
};

class GetNetworkPortIDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    nettest::TraceToDebugOutput();
  }
  void TearDown() override { CoUninitialize(); }

  platform::testing::TempMachine machine;
};

// ---------------------------------------------------------------------------------------------
// Legacy check.

struct LegacyCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> stored;  // DeviceData strings
  std::vector<std::pair<const char*, DWORD>> numbers;       // DeviceData numbers
  const char* settingsPortId;                               // PortID of the settings key, or null
  std::vector<std::vector<const char*>> probeDevices;       // address, GUID, MAC
  HRESULT result;
  const char* address;
  Lines probes;  // Netprobe's calls (Destroy, the time-out reads and sets left out)
  Lines trace;   // lines that must appear, in this order
  Lines absent;  // lines that must not appear
};
// This gives each row its name in gtest output instead of a byte dump.
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

class LegacyCheckTest : public GetNetworkPortIDTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyCheckTest, ResultAddressProbesAndTrace) {
  const LegacyCase& c = GetParam();
  nettest::InstallNetprobe();
  // The library's own time-out is 7000. The rows expect the address probe at 4000 and the search
  // by GUID or MAC at 7000, so the check changes the time-out only for the probe.
  netpeers::SetNumber(kNetprobeKey, "Timeout", 7000);
  int n = 0;
  // Probe devices get the ids "0", "1" and so on, in row order.
  for (const auto& d : c.probeDevices) netpeers::AddProbeDevice(std::to_string(n++).c_str(), d[0], d[1], d[2]);
  std::vector<std::pair<const char*, DWORD>> numbers = c.numbers;
  // Appended to every row, because giving NetworkCheck a number list drops its default
  // ArdelIOType.
  numbers.push_back({"ArdelIOType", 5});
  NetworkCheck check(c.stored, numbers);
  if (c.settingsPortId) nettest::SetSettingsValue("PortID", c.settingsPortId);
  EXPECT_EQ(c.result, check.Run());
  EXPECT_STREQ(c.address, check.address);
  Lines probes;
  DWORD timeout = 7000;
  // Only the real queries are compared. The last SetTimeout is kept aside to check that the
  // library ends with the time-out it started with.
  for (const std::string& call : netpeers::Calls(kNetprobeKey)) {
    if (call.rfind("SetTimeout ", 0) == 0) timeout = DWORD(std::stoul(call.substr(11)));
    if (call == "GetTimeout" || call == "Destroy" || call.rfind("SetTimeout", 0) == 0) continue;
    probes.push_back(call);
  }
  EXPECT_EQ(c.probes, probes);
  // The library is left with the time-out it had.
  EXPECT_EQ(7000u, timeout);
  EXPECT_TRUE(nettest::TracedInOrder(c.trace));
  for (const std::string& line : c.absent) EXPECT_FALSE(nettest::Traced(line)) << line;
  // The legacy check stores nothing.
  std::string stored;
  // The DeviceData PortID must still equal the row's stored one (empty when none), and the
  // settings key must still hold what the row put there.
  for (const auto& [name, value] : c.stored)
    if (std::string(name) == "PortID") stored = value;
  EXPECT_EQ(stored, scantest::DeviceDataString("0000", "PortID"));
  EXPECT_EQ(c.settingsPortId ? c.settingsPortId : "", nettest::SettingsValue("PortID"));
}

// Trace lines that begin every check that probes: entry, then the rediscovery mutex created and
// locked.
const Lines kLockLines = {"Enter:   CheckNetworkPortIDExLegacy", "Entry:   CheckNetworkPortID",
                          "  Rediscovery, created mutex", "  Rediscovery, locked mutex"};
Lines With(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A matching GUID or MAC at the stored address gives SAME_IP after one probe. A mismatch or no
// answer leads to a search by GUID or MAC, which gives REDISCOVERED with the new address or
// E_OFFLINE with the old one. A host name, a StaticIP number or text, or an address with neither
// GUID nor MAC is never probed. Nothing stored gives E_NO_DATA and an empty address. A
// settings-key PortID wins unless it is empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, LegacyCheckTest,
    ::testing::Values(
        LegacyCase{"SameGuidAtTheAddress",
                   {{"PortID", "192.0.2.7"}, {"GUID", kGuid}, {"MAC", kMac}},
                   {},
                   nullptr,
                   {{"192.0.2.7", "{5f1b2c3d-0000-4000-8000-00aa00bb00cc}", kMac}},
                   REDISCOVERY_SAME_IP,
                   "192.0.2.7",
                   {"GetGuidFromIP 192.0.2.7 4000"},
                   With(kLockLines, {"  Rediscovery: mutex unlocked", "Exit:    CheckNetworkPortID",
                                     "  (OK) Device at same IP", "Exit:    CheckNetworkPortIDExLegacy",
                                     "  (OK) Device at same IP"}),
                   {"  Rediscovery.GetGuidFromIP FAIL"}},
        LegacyCase{"AnotherGuidAtTheAddressThenFoundByGuid",
                   {{"PortID", "192.0.2.7"}, {"GUID", kGuid}},
                   {},
                   nullptr,
                   {{"192.0.2.7", kOtherGuid, ""}, {"192.0.2.44", kGuid, ""}},
                   REDISCOVERY_REDISCOVERED,
                   "192.0.2.44",
                   {"GetGuidFromIP 192.0.2.7 4000", std::string("GetIPFromGuid ") + kGuid + " 7000"},
                   With(kLockLines, {"  Rediscovery.GetGuidFromIP FAIL", "  Rediscovery: mutex unlocked",
                                     "  (OK) Device Rediscovered"}),
                   {}},
        LegacyCase{"NoAnswerAtTheAddressThenFoundByGuid",
                   {{"PortID", "192.0.2.7"}, {"GUID", kGuid}},
                   {},
                   nullptr,
                   {{"192.0.2.44", kGuid, ""}},
                   REDISCOVERY_REDISCOVERED,
                   "192.0.2.44",
                   {"GetGuidFromIP 192.0.2.7 4000", std::string("GetIPFromGuid ") + kGuid + " 7000"},
                   {"  (OK) Device Rediscovered"},
                   {"  Rediscovery.GetGuidFromIP FAIL"}},
        LegacyCase{"GuidNowhere",
                   {{"PortID", "192.0.2.7"}, {"GUID", kGuid}},
                   {},
                   nullptr,
                   {},
                   REDISCOVERY_E_OFFLINE,
                   "192.0.2.7",
                   {"GetGuidFromIP 192.0.2.7 4000", std::string("GetIPFromGuid ") + kGuid + " 7000"},
                   {"  (FAIL) Device no longer online or reachable"},
                   {}},
        LegacyCase{"MacAtTheAddress",
                   {{"PortID", "192.0.2.7"}, {"MAC", kMac}},
                   {},
                   nullptr,
                   {{"192.0.2.7", "", "00:1b:78:aa:bb:cc"}},
                   REDISCOVERY_SAME_IP,
                   "192.0.2.7",
                   {std::string("VerifyIPMatchesMac 192.0.2.7 ") + kMac + " 4000"},
                   {"  (OK) Device at same IP"},
                   {"  Rediscovery.VerifyIPMatchesMac FAIL"}},
        LegacyCase{"MacMovedThenFoundByMac",
                   {{"PortID", "192.0.2.7"}, {"MAC", kMac}},
                   {},
                   nullptr,
                   {{"192.0.2.45", "", kMac}},
                   REDISCOVERY_REDISCOVERED,
                   "192.0.2.45",
                   {std::string("VerifyIPMatchesMac 192.0.2.7 ") + kMac + " 4000",
                    std::string("GetIPFromMac ") + kMac + " 7000"},
                   {"  Rediscovery.VerifyIPMatchesMac FAIL", "  (OK) Device Rediscovered"},
                   {}},
        LegacyCase{"HostNameIsNotProbed",
                   {{"PortID", "scanner-3.example"}, {"MAC", kMac}},
                   {},
                   nullptr,
                   {{"192.0.2.45", "", kMac}},
                   REDISCOVERY_HOSTNAME,
                   "scanner-3.example",
                   {},
                   {"  (OK) PortID not IP, hostname and DNS assumed"},
                   {"Entry:   CheckNetworkPortID"}},
        LegacyCase{"StaticFlagIsNotProbed",
                   {{"PortID", "192.0.2.7"}, {"GUID", kGuid}},
                   {{"StaticIP", 1}},
                   nullptr,
                   {{"192.0.2.44", kGuid, ""}},
                   REDISCOVERY_STATIC_IP,
                   "192.0.2.7",
                   {},
                   {"  (OK) No MAC or GUID parameter, static IP assumed"},
                   {"Entry:   CheckNetworkPortID"}},
        LegacyCase{"StaticAddressTextStandsInForAMissingPortId",
                   {{"StaticIP", "192.0.2.9"}, {"GUID", kGuid}},
                   {},
                   nullptr,
                   {},
                   REDISCOVERY_STATIC_IP,
                   "192.0.2.9",
                   {},
                   {},
                   {}},
        LegacyCase{"AddressWithoutIdentityIsStatic",
                   {{"PortID", "192.0.2.7"}},
                   {},
                   nullptr,
                   {},
                   REDISCOVERY_STATIC_IP,
                   "192.0.2.7",
                   {},
                   {},
                   {}},
        LegacyCase{"NothingStored",
                   {},
                   {},
                   nullptr,
                   {{"192.0.2.44", kGuid, ""}},
                   REDISCOVERY_E_NO_DATA,
                   "",
                   {},
                   {"  (FAIL) No network data found in registry"},
                   {}},
        LegacyCase{"SettingsKeyPortIdComesFirst",
                   {{"PortID", "192.0.2.7"}, {"GUID", kGuid}},
                   {},
                   "192.0.2.8",
                   {{"192.0.2.8", kGuid, ""}},
                   REDISCOVERY_SAME_IP,
                   "192.0.2.8",
                   {"GetGuidFromIP 192.0.2.8 4000"},
                   {},
                   {}},
        LegacyCase{"EmptySettingsKeyPortIdFallsBack",
                   {{"PortID", "192.0.2.7"}, {"GUID", kGuid}},
                   {},
                   "",
                   {{"192.0.2.7", kGuid, ""}},
                   REDISCOVERY_SAME_IP,
                   "192.0.2.7",
                   {"GetGuidFromIP 192.0.2.7 4000"},
                   {},
                   {}}),
    [](const ::testing::TestParamInfo<LegacyCase>& info) { return info.param.name; });

// Without the library installed, the result is E_DLL and the stored address is still returned. The
// mutex is unlocked before the failure is traced.
TEST_F(GetNetworkPortIDTest, MissingOrBrokenNetprobeKeepsTheStoredAddress) {
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"GUID", kGuid}});
  EXPECT_EQ(REDISCOVERY_E_DLL, check.Run());
  EXPECT_STREQ("192.0.2.7", check.address);
  EXPECT_TRUE(nettest::TracedInOrder({"  Rediscovery, locked mutex", "  Rediscovery: mutex unlocked",
                                      "  GetLastError returns:", "The specified module could not be found.",
                                      "Exit:    CheckNetworkPortID",
                                      "  (FAIL) Exception: Unable to load rediscovery DLL"}));
  // The mutex was given back: a library that starts but hands out no object fails the same way.
  nettest::InstallNetprobe();
  // With Broken set, the library loads but hands out no object, and that also ends in E_DLL.
  netpeers::SetNumber(kNetprobeKey, "Broken", 1);
  platform::testing::ClearDebugOutput();
  EXPECT_EQ(REDISCOVERY_E_DLL, check.Run());
  EXPECT_STREQ("192.0.2.7", check.address);
  EXPECT_TRUE(nettest::Traced("  (FAIL) Exception: Unable to load rediscovery DLL"));
  // Once the library works again, the same check succeeds. So neither failure left the mutex held.
  netpeers::SetNumber(kNetprobeKey, "Broken", 0);
  netpeers::AddProbeDevice("a", "192.0.2.7", kGuid, "");
  EXPECT_EQ(REDISCOVERY_SAME_IP, check.Run());
}

TEST_F(GetNetworkPortIDTest, AddressIsCutToTheCallersBuffer) {
  nettest::InstallNetprobe();
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}});
  char small[6];
  // A 6-byte buffer takes five characters and the terminator. The result is still the
  // static-address code.
  EXPECT_EQ(REDISCOVERY_STATIC_IP,
            GetNetworkPortID(check.classKey, "0000\\DeviceData", check.settingsKey, "0000_MODEL", small, sizeof small, 1,
                             1, &check.log));
  EXPECT_STREQ("192.0", small);
}

// A second process that starts a legacy check while this one holds the rediscovery mutex fails at
// once. The child is this program run again (a fresh process has no mutex handle of its own yet)
// with the filter of the test below and the machine's root in its environment.
TEST_F(GetNetworkPortIDTest, SecondProcessFindsTheMutexTakenAndFailsAtOnce) {
  nettest::InstallNetprobe();
  netpeers::AddProbeDevice("a", "192.0.2.7", kGuid, "");
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"GUID", kGuid}});
  // The global rediscovery mutex is taken here with a zero wait and kept for the whole child run.
  HANDLE held = CreateMutexA(nullptr, FALSE, "Global\\RediscoveryMutexStaticLib");
  ASSERT_NE(nullptr, held);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 0));
  std::string root = machine->Root().string();
  std::string output = root + "/child.txt";
  // Everything the child needs is made before the fork: it only redirects its output and starts.
  std::vector<std::string> environment{"QX_REDISCOVERY_CHILD_MACHINE=" + root};
  for (char** e = environ; *e; ++e) environment.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=RediscoveryChildTest.*";
  char* argv[] = {const_cast<char*>("child"), filter.data(), nullptr};
  // O_CLOEXEC closes this descriptor in the exec'd image. The dup2 copy on standard output has no
  // such flag and stays open.
  int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // _exit on any failure skips atexit handlers and static destructors in the forked copy of this
    // process.
    if (::dup2(out, 1) >= 0) ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  ::close(out);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  std::ifstream in(output);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  // A skipped child would report no passed test, so this check shows the child really ran.
  EXPECT_NE(std::string::npos, text.find("[  PASSED  ] 1 test")) << text;
  // The child never reached the probe library.
  EXPECT_TRUE(netpeers::Calls(kNetprobeKey).empty());
  // Given back, the mutex lets this process's own check through.
  ASSERT_TRUE(ReleaseMutex(held));
  CloseHandle(held);
  EXPECT_EQ(REDISCOVERY_SAME_IP, check.Run());
}

// The child of the test above; skipped in an ordinary run.
TEST(RediscoveryChildTest, LegacyCheckWhileAnotherProcessHoldsTheMutex) {
  const char* root = std::getenv("QX_REDISCOVERY_CHILD_MACHINE");
  if (!root) GTEST_SKIP() << "run by GetNetworkPortIDTest.SecondProcessFindsTheMutexTakenAndFailsAtOnce";
  // The child opens the parent's machine root, so it sees device 0000 and the settings key the
  // parent made.
  platform::SetCurrentMachine(platform::Machine::Open(root));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  nettest::TraceToDebugOutput();
  {
    HKEY classKey = SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ);
    HKEY settingsKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, nettest::kSettingsPath, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &settingsKey, nullptr));
    CTraceLog log;
    char address[260] = {};
    auto start = std::chrono::steady_clock::now();
    // E_MUTEX comes back within a second, with no wait for the holder. The stored address is still
    // copied out.
    EXPECT_EQ(REDISCOVERY_E_MUTEX, GetNetworkPortID(classKey, "0000\\DeviceData", settingsKey, "0000_MODEL", address,
                                                    sizeof address, 1, 1, &log));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_STREQ("192.0.2.7", address);
    EXPECT_TRUE(nettest::TracedInOrder({"  Rediscovery, created mutex", "  Rediscovery: mutex lock failed",
                                        "  GetLastError returns:", "Exit:    CheckNetworkPortID",
                                        "  (FAIL) Unable to create or lock rediscovery mutex"}));
    EXPECT_FALSE(nettest::Traced("  Rediscovery, locked mutex"));
    RegCloseKey(classKey);
    RegCloseKey(settingsKey);
  }
  CoUninitialize();
  // The current machine is reset so no later code in this process uses the parent's root.
  platform::SetCurrentMachine(nullptr);
}

TEST_F(GetNetworkPortIDTest, LibraryInItsOwnFolderAndProcedureLookup) {
  std::filesystem::create_directories(machine->DriveRoot('D'));  // a second drive
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"Netprobe.dll", u"D:\\Tools"));
  // The current directory and error mode are set to known values so the checks at the end can show
  // the loaders left them as they were.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\WINDOWS"));
  UINT mode = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  HMODULE module = nullptr;
  // The platform's descriptor conversion, as the rediscovery mutex finds it.
  auto convert = LoadProcInOwnDir("advapi32.dll", "ConvertStringSecurityDescriptorToSecurityDescriptorA", &module);
  EXPECT_EQ(reinterpret_cast<void*>(&ConvertStringSecurityDescriptorToSecurityDescriptorA),
            reinterpret_cast<void*>(convert));
  EXPECT_NE(nullptr, module);
  // A library without the procedure is released again; the directory and error mode stay.
  SetLastError(0);
  // A missing procedure gives null, ERROR_PROC_NOT_FOUND and a null module, and the library is
  // unloaded again.
  EXPECT_EQ(nullptr, LoadProcInOwnDir("D:\\Tools\\Netprobe.dll", "NoSuchProcedure", &module));
  EXPECT_EQ(DWORD(ERROR_PROC_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, module);
  EXPECT_EQ(nullptr, GetModuleHandleA("Netprobe.dll"));
  HMODULE loaded = LoadLibraryInOwnDir("D:\\Tools\\Netprobe.dll");
  EXPECT_NE(nullptr, loaded);
  EXPECT_NE(nullptr, GetProcAddress(loaded, NETPROBE_CREATE_EXPORT));
  FreeLibrary(loaded);
  // A missing file gives null.
  EXPECT_EQ(nullptr, LoadLibraryInOwnDir("D:\\Tools\\Missing.dll"));
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_STREQ("C:\\WINDOWS", current);
  // SetErrorMode returns the mode in force, which must still be the one set above.
  EXPECT_EQ(UINT(SEM_NOGPFAULTERRORBOX), SetErrorMode(mode));
}

// ---------------------------------------------------------------------------------------------
// The rediscovery service.

class ServiceCheckTest : public GetNetworkPortIDTest {
 protected:
  // The probe library is installed too, and TearDown checks it received no calls.
  void SetUp() override {
    GetNetworkPortIDTest::SetUp();
    nettest::InstallNetRed();
    nettest::InstallNetprobe();  // installed, but the service's path never asks it
  }
  void TearDown() override {
    EXPECT_TRUE(netpeers::Calls(kNetprobeKey).empty());
    GetNetworkPortIDTest::TearDown();
  }
};

// The id found in DeviceData resolves to a new address, so REDISCOVERED is returned and the
// address is written back to DeviceData, not the settings key.
TEST_F(ServiceCheckTest, StoredIdResolvingElsewhereIsRediscoveredAndStoredInTheDeviceKey) {
  netpeers::AddServiceDevice("DEV-7", kGuid, "", "192.0.2.44");
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"NRSDevID", "DEV-7"}, {"GUID", kGuid}, {"MAC", kMac}});
  EXPECT_EQ(REDISCOVERY_REDISCOVERED, check.Run());
  EXPECT_STREQ("192.0.2.44", check.address);
  EXPECT_EQ("192.0.2.44", scantest::DeviceDataString("0000", "PortID"));
  EXPECT_EQ("", nettest::SettingsValue("PortID"));
  // The service learned the MAC it lacked; it had the GUID already.
  EXPECT_EQ((Lines{"Find DEV-7", std::string("put_MAC DEV-7 ") + kMac, "Resolve DEV-7 4000"}),
            netpeers::Calls(kNetRedKey));
  EXPECT_TRUE(nettest::TracedInOrder(
      {"Entry:   GetNetworkPortID", "Entry:   IsNRSAvailable", "  (OK) Device at same IP", "Exit:    IsNRSAvailable",
       // "Calling: " reaches the debugger output alone, without a line end.
       "Calling: Entry:   SetupForRediscoveryCheck", "Calling: pINetRed->Find",
       "Calling: pINetDevice = pdispNetDevice", "pINetDevice != NULL (OK)", "Calling: pINetDevice->get_MAC",
       "Calling: pINetDevice->get_GUID", "Exit:    SetupForRediscoveryCheck", "Entry:   UpdateParameters",
       "Exit:    UpdateParameters", "Exit:    GetNetworkPortID"}));
}

// The settings key holds both a PortID and the id, so the new address goes to the settings key.
// The DeviceData PortID is left alone.
TEST_F(ServiceCheckTest, AddressFoundInTheSettingsKeyIsStoredThere) {
  netpeers::AddServiceDevice("DEV-7", kGuid, kMac, "192.0.2.44");
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"GUID", kGuid}});
  nettest::SetSettingsValue("PortID", "192.0.2.8");
  nettest::SetSettingsValue("NRSDevID", "DEV-7");
  EXPECT_EQ(REDISCOVERY_REDISCOVERED, check.Run());
  EXPECT_STREQ("192.0.2.44", check.address);
  EXPECT_EQ("192.0.2.44", nettest::SettingsValue("PortID"));
  EXPECT_EQ("192.0.2.7", scantest::DeviceDataString("0000", "PortID"));
}

// A restricted user keeps the new address in the settings key even though the id came from
// DeviceData.
TEST_F(ServiceCheckTest, RestrictedUserKeepsTheNewAddressInTheSettingsKey) {
  netpeers::AddServiceDevice("DEV-7", kGuid, kMac, "192.0.2.44");
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"NRSDevID", "DEV-7"}});
  platform::MachineProfile restricted;
  restricted.isRestricted = true;
  machine.SetProfile(restricted);
  EXPECT_EQ(REDISCOVERY_REDISCOVERED, check.Run());
  EXPECT_STREQ("192.0.2.44", check.address);
  EXPECT_EQ("192.0.2.7", scantest::DeviceDataString("0000", "PortID"));
  EXPECT_EQ("192.0.2.44", nettest::SettingsValue("PortID"));
}

// With no stored id, Lookup by GUID finds DEV-7 and that id is stored in DeviceData. The address
// did not change, so SAME_IP is returned and UpdateParameters never runs.
TEST_F(ServiceCheckTest, WithoutAnIdTheDeviceIsLookedUpByGuidAndItsIdStored) {
  netpeers::AddServiceDevice("DEV-7", kGuid, kMac, "192.0.2.7");
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"GUID", kGuid}, {"MAC", kMac}});
  EXPECT_EQ(REDISCOVERY_SAME_IP, check.Run());
  EXPECT_STREQ("192.0.2.7", check.address);
  EXPECT_EQ("DEV-7", scantest::DeviceDataString("0000", "NRSDevID"));
  EXPECT_EQ((Lines{std::string("Lookup (null) ") + kGuid, "Resolve DEV-7 4000"}), netpeers::Calls(kNetRedKey));
  EXPECT_TRUE(nettest::TracedInOrder({"Fall back to legacy", "Enter:   FindOrCreateNRSDevID",
                                      "Exit:    FindOrCreateNRSDevID", "  (OK) Device at same IP"}));
  EXPECT_FALSE(nettest::Traced("Entry:   UpdateParameters"));
}

// A stale id in the settings key is dropped; the device, unknown by its MAC (no GUID stored), is
// entered as a legacy device and its new id stored where the id was found.
TEST_F(ServiceCheckTest, StaleIdThenUnknownDeviceIsEnteredAsLegacy) {
  // GONE is not found, so Lookup by MAC runs next. Finding nothing, AddDevice enters the device as
  // Legacy and returns LEGACY-1, which Resolve then uses.
  NetworkCheck check(Strings{{"PortID", "192.0.2.9"}, {"MAC", "00:1B:78:00:00:01"}});
  nettest::SetSettingsValue("NRSDevID", "GONE");
  EXPECT_EQ(REDISCOVERY_SAME_IP, check.Run());
  EXPECT_EQ((Lines{"Find GONE", "Lookup (null) 00:1B:78:00:00:01", "AddDevice Legacy  00:1B:78:00:00:01 192.0.2.9 0",
                   "Resolve LEGACY-1 4000"}),
            netpeers::Calls(kNetRedKey));
  // The new id goes back where the stale one was found: the settings key, not DeviceData.
  EXPECT_EQ("LEGACY-1", nettest::SettingsValue("NRSDevID"));
  EXPECT_EQ("", scantest::DeviceDataString("0000", "NRSDevID"));
  EXPECT_STREQ("192.0.2.9", check.address);
}

// With no stored address, id, GUID or MAC, the result is E_FAIL, the address comes back empty, and
// the service is never asked.
TEST_F(ServiceCheckTest, NothingToFindTheDeviceByLeavesTheAddressEmpty) {
  NetworkCheck check(Strings{});
  EXPECT_EQ(E_FAIL, check.Run());
  EXPECT_STREQ("", check.address);
  EXPECT_TRUE(netpeers::Calls(kNetRedKey).empty());
}

struct ResolveCase {
  const char* name;
  DWORD failure;
  BOOL notify;
  bool notified;
};
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveFailureTest : public ServiceCheckTest, public ::testing::WithParamInterface<ResolveCase> {};

// A failed Resolve is the result, and the stored address stays the one to connect to.
TEST_P(ResolveFailureTest, KeepsTheStoredAddressAndNotifiesWhenAsked) {
  const ResolveCase& c = GetParam();
  // The last argument is the failure that Resolve reports for this device.
  netpeers::AddServiceDevice("DEV-7", kGuid, kMac, "", c.failure);
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"NRSDevID", "DEV-7"}});
  // The Resolve failure itself is returned unchanged, and the stored address is kept.
  EXPECT_EQ(HRESULT(c.failure), check.Run(1, c.notify));
  EXPECT_STREQ("192.0.2.7", check.address);
  EXPECT_EQ("192.0.2.7", scantest::DeviceDataString("0000", "PortID"));
  Lines expected{"Find DEV-7", "Resolve DEV-7 4000"};
  if (c.notified) expected.push_back("NotifyUnresolved DEV-7");
  EXPECT_EQ(expected, netpeers::Calls(kNetRedKey));
}

// The first row's failure code is not notified even with notify 1. E_FAIL is notified only when
// notify is 1.
INSTANTIATE_TEST_SUITE_P(Rows, ResolveFailureTest,
                         ::testing::Values(ResolveCase{"UnresolvableIsNotNotified", 0x8004FFF9, 1, false},
                                           ResolveCase{"OtherFailureIsNotified", 0x80004005, 1, true},
                                           ResolveCase{"NoNotifyWithoutTheFlag", 0x80004005, 0, false}),
                         [](const ::testing::TestParamInfo<ResolveCase>& info) { return info.param.name; });

// An answer without an address is no new address: the stored one stays and nothing is stored.
TEST_F(ServiceCheckTest, ResolvedWithoutAnAddressKeepsTheStoredOne) {
  // The device resolves but has no address.
  netpeers::AddServiceDevice("DEV-7", kGuid, kMac, "");
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"NRSDevID", "DEV-7"}});
  // The result is S_OK, not REDISCOVERED, and UpdateParameters is never reached.
  EXPECT_EQ(S_OK, check.Run());
  EXPECT_STREQ("192.0.2.7", check.address);
  EXPECT_EQ("192.0.2.7", scantest::DeviceDataString("0000", "PortID"));
  EXPECT_FALSE(nettest::Traced("Entry:   UpdateParameters"));
}

TEST_F(ServiceCheckTest, WithoutResolveTheStoredAddressIsReturned) {
  netpeers::AddServiceDevice("DEV-7", kGuid, kMac, "192.0.2.44");
  NetworkCheck check(Strings{{"PortID", "192.0.2.7"}, {"NRSDevID", "DEV-7"}});
  // With resolve 0, only Find is called, and the stored address comes back with S_OK.
  EXPECT_EQ(S_OK, check.Run(0, 1));
  EXPECT_STREQ("192.0.2.7", check.address);
  EXPECT_EQ((Lines{"Find DEV-7"}), netpeers::Calls(kNetRedKey));
}

// ---------------------------------------------------------------------------------------------
// Readers of the network values.

struct TextCase {
  const char* name;
  const char* text;
  bool digitsAndDots;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class DigitsAndDotsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DigitsAndDotsTest, OnlyDigitsAndDotsPass) { EXPECT_EQ(GetParam().digitsAndDots, IsDigitsAndDots(GetParam().text)); }

// The empty text and "..." pass because every character is a digit or dot. Spaces, colons and
// minus signs fail.
INSTANTIATE_TEST_SUITE_P(Rows, DigitsAndDotsTest,
                         ::testing::Values(TextCase{"Empty", "", true}, TextCase{"Dotted", "192.0.2.7", true},
                                           TextCase{"DotsOnly", "...", true}, TextCase{"Letters", "scanner1", false},
                                           TextCase{"Blank", "192.0.2.7 ", false},
                                           TextCase{"Colons", "fe80::1", false},
                                           TextCase{"Minus", "-1.0.0.0", false}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

struct StaticIpCase {
  const char* name;
  DWORD type;
  std::string data;  // the value's bytes; a null type leaves it missing
  HRESULT result;
  DWORD flag;
  std::string text;
};
void PrintTo(const StaticIpCase& c, std::ostream* os) { *os << c.name; }

class StaticIPTest : public ::testing::TestWithParam<StaticIpCase> {
 protected:
  platform::testing::TempMachine machine;
};

// A text StaticIP sets the flag to 1 and copies the text. A DWORD sets the flag to its own value
// and leaves the text empty. Any other type, or no value, gives E_FAIL with flag 0.
TEST_P(StaticIPTest, TypeDecidesFlagAndText) {
  const StaticIpCase& c = GetParam();
  NetworkCheck check(Strings{});
  if (c.type != REG_NONE) {
    HKEY data = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(check.classKey, "0000\\DeviceData", 0, KEY_READ | KEY_WRITE, &data));
    RegSetValueExA(data, "StaticIP", 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()), DWORD(c.data.size()));
    RegCloseKey(data);
  }
  // Starting with flag 99 and 'x' bytes proves GetStaticIP writes both outputs on every path,
  // failure included.
  DWORD flag = 99;
  char text[80];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(c.result, GetStaticIP(check.Keys(), &flag, text, sizeof text, &check.log));
  EXPECT_EQ(c.flag, flag);
  EXPECT_EQ(c.text, text);
}

// These are the four bytes of a DWORD in host order, as a REG_DWORD value is stored.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

INSTANTIATE_TEST_SUITE_P(
    Rows, StaticIPTest,
    ::testing::Values(StaticIpCase{"Missing", REG_NONE, "", E_FAIL, 0, ""},
                      StaticIpCase{"Address", REG_SZ, std::string("192.0.2.9", 10), S_OK, 1, "192.0.2.9"},
                      StaticIpCase{"AddressWithoutNul", REG_SZ, "192.0.2.9", S_OK, 1, "192.0.2.9"},
                      StaticIpCase{"LongestText", REG_SZ, std::string(79, '7'), S_OK, 1, std::string(79, '7')},
                      StaticIpCase{"FullBufferIsCut", REG_SZ, std::string(80, '7'), S_OK, 1, std::string(79, '7')},
                      StaticIpCase{"FlagOne", REG_DWORD, Dword(1), S_OK, 1, ""},
                      StaticIpCase{"FlagZero", REG_DWORD, Dword(0), S_OK, 0, ""},
                      StaticIpCase{"Binary", REG_BINARY, Dword(1), E_FAIL, 0, ""}),
    [](const ::testing::TestParamInfo<StaticIpCase>& info) { return info.param.name; });

TEST(CopyBoundedTest, EndsWithNulAndCutsToTheBuffer) {
  char buffer[5];
  std::memset(buffer, 'x', sizeof buffer);
  CopyBounded(buffer, sizeof buffer, "192.0.2.7");
  EXPECT_STREQ("192.", buffer);
  CopyBounded(buffer, sizeof buffer, "ab");
  EXPECT_STREQ("ab", buffer);
  // A size of 1 leaves only the terminator.
  CopyBounded(buffer, 1, "ab");
  EXPECT_STREQ("", buffer);
}

// Texts are read into 80-byte buffers: one that fills the buffer without a terminator is cut to 79
// characters, 79 characters with their terminator are read whole, and a longer value is missing.
TEST_F(GetNetworkPortIDTest, TextsAreBoundedWhenRead) {
  NetworkCheck check(Strings{});
  HKEY data = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(check.classKey, "0000\\DeviceData", 0, KEY_READ | KEY_WRITE, &data));
  std::string unterminated(80, '1');
  // The settings key has no PortID, so the value comes from DeviceData and inSettings is set to
  // FALSE. The 80 unterminated bytes come back as 79 characters.
  RegSetValueExA(data, "PortID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(unterminated.data()), 80);
  std::string whole = std::string(78, '2') + ".";
  // 78 '2' characters plus the dot make 79 characters, and the terminator brings it to exactly 80
  // bytes, so the text is read whole.
  RegSetValueExA(data, "GUID", 0, REG_SZ, reinterpret_cast<const BYTE*>(whole.c_str()), 80);
  std::string longer(81, '3');
  // 81 bytes do not fit in the 80-byte buffer, so the read fails with E_FAIL and the text is left
  // empty.
  RegSetValueExA(data, "MAC", 0, REG_BINARY, reinterpret_cast<const BYTE*>(longer.data()), 81);
  RegCloseKey(data);
  char text[80];
  BOOL inSettings = TRUE;
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(S_OK, GetRegistryDataWithFallback(check.Keys(), "PortID", text, sizeof text, &inSettings, &check.log));
  EXPECT_EQ(std::string(79, '1'), text);
  EXPECT_FALSE(inSettings);
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(S_OK, GetRegistryText(check.classKey, "0000\\DeviceData", "GUID", text, sizeof text, &check.log));
  EXPECT_EQ(whole, text);
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(E_FAIL, GetRegistryText(check.classKey, "0000\\DeviceData", "MAC", text, sizeof text, &check.log));
  EXPECT_STREQ("", text);
}

}  // namespace
