// Tests of what an installer meets in the stand-in: the default printer, renaming, sharing and
// ports of a printer, local ports through AddPortExW and the Xcv interface, shared printers of
// other computers and the connections to them, the INF store, the Plug and Play queue, the
// service control manager and the host table of name resolution.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Services.h"
#include "platform/SetupApi.h"
#include "platform/Winsock.h"
#include "platform/testing/Installer.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"

using platform::testing::TempMachine;

namespace {

// Creates or truncates the file and writes the bytes of text unconverted, so the INF files the
// tests write are single-byte text.
void WriteTextFile(const std::u16string& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(f);
}

// Every test starts on a fresh temporary machine with one version-3 driver and two printers,
// Office and Lab, both on LPT1:. TearDown clears the recorded network connection calls, the Plug
// and Play queue, the services and the host table that the tests fill.
class InstallerSpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"C:\\src", nullptr);
    // The driver's files only need to exist at the paths AddPrinterDriverW is given; each holds
    // one byte.
    for (const char16_t* f : {u"C:\\src\\core.dll", u"C:\\src\\coreui.dll", u"C:\\src\\model.gpd"}) WriteTextFile(f, "x");
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"Test Driver");
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\core.dll");
    d.pDataFile = const_cast<LPWSTR>(u"C:\\src\\model.gpd");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\coreui.dll");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    // Neither printer is made the default here, which TheDefaultPrinterIsWinIniDeviceByName relies
    // on when it expects no default at first.
    for (const char16_t* name : {u"Office", u"Lab"}) {
      PRINTER_INFO_2W p{};
      p.pPrinterName = const_cast<LPWSTR>(name);
      p.pDriverName = const_cast<LPWSTR>(u"Test Driver");
      p.pPortName = const_cast<LPWSTR>(u"LPT1:");
      HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
      ASSERT_NE(h, nullptr) << GetLastError();
      ClosePrinter(h);
    }
  }
  void TearDown() override {
    platform::testing::ClearNetConnectionCalls();
    platform::testing::ClearPnPInstalls();
    platform::testing::ClearServices();
    platform::testing::ClearHosts();
  }
  // Changes a printer through level 2; the last error on failure.
  DWORD Change(const char16_t* printer, void (*edit)(PRINTER_INFO_2W&)) {
    // Opens the printer with full access and sizes a level-2 buffer with a first call. It fills
    // the buffer, lets edit alter the structure in place and writes it back. It returns 0 on
    // success, or the last error of the step that failed. String fields may be pointed at literals
    // because SetPrinterW reads them during the call.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all)) return GetLastError();
    DWORD needed = 0;
    // This sizing call is expected to fail and only set needed; the buffer then holds the
    // structure together with the strings it points into.
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    DWORD result = 0;
    if (!GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
      result = GetLastError();
    } else {
      edit(*reinterpret_cast<PRINTER_INFO_2W*>(buffer.data()));
      if (!SetPrinterW(h, 2, buffer.data(), 0)) result = GetLastError();
    }
    ClosePrinter(h);
    return result;
  }
  // Returns the level-1 port names using the same two-call sizing, or an empty list when the
  // second call fails.
  std::vector<std::u16string> Ports() {
    DWORD needed = 0, count = 0;
    EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::u16string> names;
    if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return names;
    for (DWORD i = 0; i < count; ++i) names.push_back(reinterpret_cast<PORT_INFO_1W*>(buffer.data())[i].pName);
    return names;
  }
  // Compares names exactly, so case matters here, unlike printer names.
  bool HasPort(const std::u16string& name) {
    for (const auto& p : Ports()) {
      if (p == name) return true;
    }
    return false;
  }

  TempMachine machine_;
};

// With no default yet, GetDefaultPrinterW fails with ERROR_FILE_NOT_FOUND. An unknown name is
// refused, while "office" matches Office regardless of case. The device entry in win.ini is then
// written as name, winspool and port, using the stored spelling.
TEST_F(InstallerSpoolerTest, TheDefaultPrinterIsWinIniDeviceByName) {
  char16_t name[64] = {};
  DWORD size = 64;
  EXPECT_FALSE(GetDefaultPrinterW(name, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetDefaultPrinterA("Nobody"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  ASSERT_TRUE(SetDefaultPrinterA("office"));
  char16_t device[128] = {};
  GetProfileStringW(u"windows", u"device", u"", device, 128);
  EXPECT_EQ(std::u16string(device), u"Office,winspool,LPT1:");
  // A 4-byte buffer is too small for "Office": the call fails and reports 7, the six characters
  // plus the terminator.
  char ansi[4] = {};
  DWORD small = sizeof ansi;
  EXPECT_FALSE(GetDefaultPrinterA(ansi, &small));
  EXPECT_EQ(small, 7u);
  char enough[16] = {};
  small = sizeof enough;
  ASSERT_TRUE(GetDefaultPrinterA(enough, &small));
  EXPECT_STREQ(enough, "Office");
  // Level 2 reports it, and setting the attribute on another printer moves it.
  EXPECT_EQ(Change(u"Lab", [](PRINTER_INFO_2W& p) { p.Attributes |= PRINTER_ATTRIBUTE_DEFAULT; }), 0u);
  size = 64;
  ASSERT_TRUE(GetDefaultPrinterW(name, &size));
  EXPECT_EQ(std::u16string(name), u"Lab");
  // Deleting another printer leaves the default; deleting the default clears win.ini's entry.
  auto remove = [](const char16_t* printer) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all)) return false;
    bool deleted = DeletePrinter(h) != FALSE;
    ClosePrinter(h);
    return deleted;
  };
  ASSERT_TRUE(remove(u"Office"));
  GetProfileStringW(u"windows", u"device", u"", device, 128);
  EXPECT_EQ(std::u16string(device), u"Lab,winspool,LPT1:");
  ASSERT_TRUE(remove(u"LAB"));
  GetProfileStringW(u"windows", u"device", u"<none>", device, 128);
  EXPECT_EQ(std::u16string(device), u"<none>");
  size = 64;
  EXPECT_FALSE(GetDefaultPrinterW(name, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// A data value is set under a key of Office, and Office is made the default. Office is then
// renamed, shared and moved to FILE: in one SetPrinterW call. Afterwards the old name neither
// opens nor has a registry key, and the data, share name, port, shared attribute and default
// attribute all appear under the new name.
TEST_F(InstallerSpoolerTest, RenamingMovesThePrintersKeyWithItsData) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h, &all));
  DWORD value = 42;
  ASSERT_EQ(SetPrinterDataExW(h, u"QXBIDIInfo", u"Count", REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4), 0u);
  ClosePrinter(h);
  ASSERT_TRUE(SetDefaultPrinterW(u"Office"));

  EXPECT_EQ(Change(u"Office", [](PRINTER_INFO_2W& p) {
              p.pPrinterName = const_cast<LPWSTR>(u"ZX-410 Office");
              p.pShareName = const_cast<LPWSTR>(u"ZX410");
              p.Attributes |= PRINTER_ATTRIBUTE_SHARED;
              p.pPortName = const_cast<LPWSTR>(u"FILE:");
            }),
            0u);
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h, nullptr));
  // This key sits under the Print control key. Its absence after the rename shows that the key was
  // moved, not copied.
  HKEY old = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                          KEY_READ, &old),
            ERROR_SUCCESS);
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZX-410 Office"), &h, nullptr));
  DWORD type = 0, needed = 0;
  value = 0;
  EXPECT_EQ(GetPrinterDataExW(h, u"QXBIDIInfo", u"Count", &type, reinterpret_cast<LPBYTE>(&value), 4, &needed), 0u);
  EXPECT_EQ(value, 42u);
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(std::u16string(info->pShareName), u"ZX410");
  EXPECT_EQ(std::u16string(info->pPortName), u"FILE:");
  EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_SHARED);
  EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_DEFAULT) << "the default printer stays the default";
  ClosePrinter(h);
  // A name in use or with a backslash is refused and changes nothing.
  EXPECT_EQ(Change(u"Lab", [](PRINTER_INFO_2W& p) { p.pPrinterName = const_cast<LPWSTR>(u"zx-410 office"); }),
            DWORD(ERROR_PRINTER_ALREADY_EXISTS));
  // A backslash is refused with ERROR_INVALID_PRINTER_NAME. The call just before shows that a name
  // in use is detected regardless of case, since "zx-410 office" differs from the renamed printer
  // only in case.
  EXPECT_EQ(Change(u"Lab", [](PRINTER_INFO_2W& p) { p.pPrinterName = const_cast<LPWSTR>(u"a\\b"); }),
            DWORD(ERROR_INVALID_PRINTER_NAME));
  // Lab still opens under its own name, so neither refused rename changed it.
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Lab"), &h, nullptr));
  ClosePrinter(h);
}

// Through AddPortExW, the Local Port monitor adds a port name once; a second add fails with
// ERROR_ALREADY_EXISTS. The same name given with another monitor name also fails.
TEST_F(InstallerSpoolerTest, LocalPortsComeFromAddPortExAndTheXcvInterface) {
  PORT_INFO_1W info{const_cast<LPWSTR>(u"\\\\host\\one")};
  ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&info), const_cast<LPWSTR>(u"Local Port")));
  EXPECT_TRUE(HasPort(u"\\\\host\\one"));
  EXPECT_FALSE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&info), const_cast<LPWSTR>(u"Local Port")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&info), const_cast<LPWSTR>(u"Other Monitor")));

  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE xcv = nullptr;
  // The Xcv handle is opened on the local server through the ",XcvMonitor" prefix and the
  // monitor's name, and it needs administer access.
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &xcv, &admin));
  std::u16string port = u"\\\\host\\two";
  DWORD needed = 0, status = 99;
  // The input is the port name with its terminator, so "\\host\two" (10 characters) is sent as (10
  // + 1) * 2 = 22 bytes. XcvDataW itself succeeds, and AddPort's outcome comes back in status,
  // which is preset to 99 so that an unwritten status fails the check.
  ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()), DWORD((port.size() + 1) * 2), nullptr,
                       0, &needed, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(HasPort(port));
  ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()), DWORD((port.size() + 1) * 2), nullptr,
                       0, &needed, &status));
  EXPECT_EQ(status, DWORD(ERROR_ALREADY_EXISTS));
  // A name without its terminator inside the size given is refused.
  ASSERT_TRUE(XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(port.data()), DWORD(port.size() * 2), nullptr, 0,
                       &needed, &status));
  EXPECT_EQ(status, DWORD(ERROR_INVALID_PARAMETER));
  ClosePrinter(xcv);

  // Clearing the administrator flag in the machine profile makes the same Xcv open fail with
  // ERROR_ACCESS_DENIED, so access is judged from the profile at open time.
  platform::MachineProfile p = machine_->Profile();
  p.isAdministrator = false;
  machine_.SetProfile(p);
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u",XcvMonitor Local Port"), &xcv, &admin));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(InstallerSpoolerTest, SharedPrintersOfAnotherComputerAndConnections) {
  // Registers a printer share on another computer together with the driver name it reports at
  // level 2.
  ASSERT_TRUE(platform::testing::AddRemoteSharedPrinter(u"\\\\office\\zx410", u"Velmora ZX-410 PCL 6"));
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW use{const_cast<LPWSTR>(u"RAW"), nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"\\\\office\\zx410"), &h, &use));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDriverName), u"Velmora ZX-410 PCL 6");
  EXPECT_FALSE(SetPrinterW(h, 2, buffer.data(), 0)) << "another computer's printer is not changed from here";
  ClosePrinter(h);
  // A share name that was never registered does not open.
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"\\\\office\\missing"), &h, &use));

  NETRESOURCEA resource{};
  resource.dwScope = RESOURCE_GLOBALNET;
  resource.dwType = RESOURCETYPE_PRINT;
  char remote[] = "\\\\office\\zx410";
  resource.lpRemoteName = remote;
  // The first connection succeeds with the interactive and profile-update flags. A second
  // connection to the same share gives ERROR_ALREADY_ASSIGNED, and an unregistered share gives
  // ERROR_BAD_NET_NAME.
  EXPECT_EQ(WNetAddConnection3A(nullptr, &resource, nullptr, nullptr, CONNECT_INTERACTIVE | CONNECT_UPDATE_PROFILE),
            DWORD(NO_ERROR));
  EXPECT_EQ(WNetAddConnection3A(nullptr, &resource, nullptr, nullptr, CONNECT_UPDATE_PROFILE),
            DWORD(ERROR_ALREADY_ASSIGNED));
  char missing[] = "\\\\office\\missing";
  resource.lpRemoteName = missing;
  EXPECT_EQ(WNetAddConnection3A(nullptr, &resource, nullptr, nullptr, 0), DWORD(ERROR_BAD_NET_NAME));
  // Every WNetAddConnection3A call is recorded with its name, flags and result, failures included,
  // so the three calls leave three records.
  auto calls = platform::testing::NetConnectionCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].remoteName, u"\\\\office\\zx410");
  EXPECT_EQ(calls[0].flags, DWORD(CONNECT_INTERACTIVE | CONNECT_UPDATE_PROFILE));
  EXPECT_EQ(calls[2].result, DWORD(ERROR_BAD_NET_NAME));
}

// Two INF files that differ only in their trailing comment count as two packages and get
// consecutive store names, oem0.inf and oem1.inf.
TEST_F(InstallerSpoolerTest, TheInfStoreKeepsOnePackageOnce) {
  CreateDirectoryW(u"C:\\Drivers", nullptr);
  WriteTextFile(u"C:\\Drivers\\a.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; a\r\n");
  WriteTextFile(u"C:\\Drivers\\b.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\n; b\r\n");
  char name[MAX_PATH] = {};
  PSTR part = nullptr;
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\Drivers\\a.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, name, MAX_PATH,
                               nullptr, &part));
  EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem0.inf");
  // The part pointer points to the file-name part inside the name buffer.
  EXPECT_STREQ(part, "oem0.inf");
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\Drivers\\b.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, name, MAX_PATH,
                               nullptr, nullptr));
  EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem1.inf");
  // The same package again: its store name, and ERROR_FILE_EXISTS without overwriting.
  EXPECT_FALSE(SetupCopyOEMInfA("C:\\Drivers\\a.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, name, MAX_PATH,
                                nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem0.inf");
  // Without SP_COPY_NOOVERWRITE, copying the same package again succeeds.
  EXPECT_TRUE(SetupCopyOEMInfA("C:\\Drivers\\a.inf", nullptr, SPOST_PATH, 0, name, MAX_PATH, nullptr, nullptr));
  // A forced uninstall deletes the store file. Only a bare store file name is accepted, so the
  // full path and the relative path that climbs out of the inf folder are both refused.
  EXPECT_TRUE(SetupUninstallOEMInfA("oem0.inf", SUOI_FORCEDELETE, nullptr));
  EXPECT_EQ(GetFileAttributesW(u"C:\\WINDOWS\\inf\\oem0.inf"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(SetupUninstallOEMInfA("C:\\WINDOWS\\inf\\oem1.inf", 0, nullptr)) << "a store file name only";
  EXPECT_FALSE(SetupUninstallOEMInfA("..\\system32\\x.dll", 0, nullptr));
  // The freed number is taken again.
  ASSERT_TRUE(SetupCopyOEMInfA("C:\\Drivers\\a.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, name, MAX_PATH,
                               nullptr, nullptr));
  // The lowest free number is taken: oem0 is free again while oem1 is still in use.
  EXPECT_STREQ(name, "C:\\WINDOWS\\inf\\oem0.inf");
}

TEST_F(InstallerSpoolerTest, WaitsOnThePlugAndPlayQueueWithoutSleeping) {
  // With an empty queue the wait returns WAIT_OBJECT_0 even with a zero timeout.
  EXPECT_EQ(CMP_WaitNoPendingInstallEvents(0), DWORD(WAIT_OBJECT_0));
  platform::testing::QueuePnPInstall(2500);
  platform::testing::QueuePnPInstall(500);
  DWORD start = GetTickCount();
  // With installs of 2500 and 500 queued, two waits of 1000 time out and both installs are still
  // pending. A third wait of 1000 ends with the queue empty, once 3000 ms in all have passed.
  EXPECT_EQ(CMP_WaitNoPendingInstallEvents(1000), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(CMP_WaitNoPendingInstallEvents(1000), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(platform::testing::PendingPnPInstalls(), 2u);
  EXPECT_EQ(CMP_WaitNoPendingInstallEvents(1000), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(platform::testing::PendingPnPInstalls(), 0u);
  platform::testing::QueuePnPInstall(60000);
  // Even an install of 60000 ms is waited out with INFINITE, and the check on GetTickCount keeps
  // the whole test under one second.
  EXPECT_EQ(CMP_WaitNoPendingInstallEvents(INFINITE), DWORD(WAIT_OBJECT_0));
  EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST_F(InstallerSpoolerTest, ServicesMoveThroughTheirPendingStates) {
  // With these arguments, a stop reports STOP_PENDING with a wait hint of 3000. The first query is
  // still pending at checkpoint 1, and the second query reports STOPPED.
  platform::testing::SetService(u"SharedAccess", SERVICE_RUNNING, 3000, 2);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(OpenServiceA(manager, "NoSuch", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
  // Service names match regardless of case, and the control log below records the name in upper
  // case.
  SC_HANDLE service = OpenServiceA(manager, "sharedaccess", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status{};
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOP_PENDING));
  EXPECT_EQ(status.dwWaitHint, 3000u);
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOP_PENDING));
  EXPECT_EQ(status.dwCheckPoint, 1u);
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOPPED));
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
  EXPECT_FALSE(ControlService(service, 5, &status));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_SERVICE_CONTROL));
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  // After a start the service is in START_PENDING, not yet running.
  EXPECT_EQ(platform::testing::ServiceState(u"SharedAccess"), DWORD(SERVICE_START_PENDING));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // The log holds every start and stop request in call order, refused ones included: the start on
  // a running service and the second stop on a stopped one. The refused control code is not in it,
  // so the log has four entries.
  std::vector<std::string> expected = {"start SHAREDACCESS", "stop SHAREDACCESS", "stop SHAREDACCESS",
                                       "start SHAREDACCESS"};
  EXPECT_EQ(platform::testing::ServiceControls(), expected);
}

TEST_F(InstallerSpoolerTest, NamesResolveFromTheHostTable) {
  WSADATA data{};
  ASSERT_EQ(WSAStartup(0x0202, &data), 0);
  platform::testing::AddHost("192.0.2.5", "zx410.office.example");
  // The IPv6 entry is written as "FE80:0:0::5" but is found for "fe80::5", so addresses are
  // matched in parsed form, not as text.
  platform::testing::AddHost("FE80:0:0::5", "zx410-v6.office.example");
  using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  using GetNameInfo = int (*)(const sockaddr*, int, char*, DWORD, char*, DWORD, int);
  using FreeAddrInfo = void (*)(addrinfo*);
  HMODULE ws2 = LoadLibraryA("Ws2_32.dll");
  ASSERT_NE(ws2, nullptr);
  auto getAddr = reinterpret_cast<GetAddrInfo>(GetProcAddress(ws2, "getaddrinfo"));
  auto getName = reinterpret_cast<GetNameInfo>(GetProcAddress(ws2, "getnameinfo"));
  auto freeAddr = reinterpret_cast<FreeAddrInfo>(GetProcAddress(ws2, "freeaddrinfo"));
  ASSERT_TRUE(getAddr && getName && freeAddr);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  ASSERT_EQ(getAddr("192.0.2.5", nullptr, &hints, &found), 0);
  char host[NI_MAXHOST] = {};
  EXPECT_EQ(getName(found->ai_addr, static_cast<int>(found->ai_addrlen), host, sizeof host, nullptr, 0, NI_NAMEREQD), 0);
  EXPECT_STREQ(host, "zx410.office.example");
  freeAddr(found);
  // With the hints limited to AF_INET, the IPv6 literal does not resolve.
  EXPECT_NE(getAddr("fe80::5", nullptr, &hints, &found), 0) << "an IPv6 address is no IPv4 address";
  hints.ai_family = AF_INET6;
  ASSERT_EQ(getAddr("fe80::5", nullptr, &hints, &found), 0);
  EXPECT_EQ(getName(found->ai_addr, static_cast<int>(found->ai_addrlen), host, sizeof host, nullptr, 0, NI_NAMEREQD), 0);
  EXPECT_STREQ(host, "zx410-v6.office.example");
  freeAddr(found);
  // A name resolves forward; an address without an entry has no name.
  ASSERT_EQ(getAddr("ZX410.office.example", nullptr, nullptr, &found), 0);
  EXPECT_EQ(found->ai_family, AF_INET);
  freeAddr(found);
  hints.ai_family = AF_INET;
  ASSERT_EQ(getAddr("192.0.2.6", nullptr, &hints, &found), 0);
  EXPECT_EQ(getName(found->ai_addr, static_cast<int>(found->ai_addrlen), host, sizeof host, nullptr, 0, NI_NAMEREQD),
            EAI_NONAME);
  char tiny[4] = {};
  EXPECT_EQ(getName(found->ai_addr, static_cast<int>(found->ai_addrlen), tiny, sizeof tiny, nullptr, 0, 0), WSAEFAULT);
  freeAddr(found);
  unsigned char address[4] = {192, 0, 2, 5};
  // gethostbyaddr reads the same table: the address ending in 5 has an entry, while the one ending
  // in 6 gives null.
  hostent* entry = gethostbyaddr(reinterpret_cast<const char*>(address), 4, AF_INET);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->h_name, "zx410.office.example");
  address[3] = 6;
  EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(address), 4, AF_INET), nullptr);
  FreeLibrary(ws2);
  WSACleanup();
}

// Access checks by the machine user's administrator flag.
struct AccessCase {
  const char* name;
  // Both flags are written into the machine profile before the check; descriptor is SDDL text, and
  // granted is the expected outcome for the desired mask.
  bool administrator, restricted;
  const char* descriptor;
  DWORD desired;
  bool granted;
};

class AccessChecks : public ::testing::TestWithParam<AccessCase> {
 protected:
  TempMachine machine_;
};

TEST_P(AccessChecks, GrantsByTheEntriesTheUserHolds) {
  const AccessCase& c = GetParam();
  platform::MachineProfile p = machine_->Profile();
  p.isAdministrator = c.administrator;
  p.isRestricted = c.restricted;
  machine_.SetProfile(p);
  HANDLE token = nullptr, impersonation = nullptr;
  // The thread has no token of its own yet, so OpenThreadToken fails with ERROR_NO_TOKEN before
  // the process token is opened.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE, TRUE, &token));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_TOKEN));
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &token));
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.descriptor, SDDL_REVISION_1, &sd, nullptr));
  // Maps generic read, write and execute to 0x1, 0x2 and 0x4, and generic all to their union 0x7.
  // The mapping applies to generic rights in the descriptor's entries, such as GA in the Everyone
  // case.
  GENERIC_MAPPING mapping{0x1, 0x2, 0x4, 0x7};
  PRIVILEGE_SET privileges{};
  DWORD size = sizeof privileges, granted = 0;
  BOOL status = FALSE;
  EXPECT_FALSE(AccessCheck(sd, token, c.desired, &mapping, &privileges, &size, &granted, &status))
      << "a primary token is refused";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_IMPERSONATION_TOKEN));
  ASSERT_TRUE(DuplicateToken(token, SecurityImpersonation, &impersonation));
  // With an impersonation token the check succeeds as a call, and status tells whether access was
  // granted. The granted mask is the full desired mask or 0.
  ASSERT_TRUE(AccessCheck(sd, impersonation, c.desired, &mapping, &privileges, &size, &granted, &status));
  EXPECT_EQ(status != FALSE, c.granted);
  EXPECT_EQ(granted, c.granted ? c.desired : 0u);
  // AccessCheck expects the desired mask to be mapped already, so GENERIC_ALL is refused with
  // ERROR_GENERIC_NOT_MAPPED.
  EXPECT_FALSE(AccessCheck(sd, impersonation, GENERIC_ALL, &mapping, &privileges, &size, &granted, &status));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_GENERIC_NOT_MAPPED));
  LocalFree(sd);
  CloseHandle(impersonation);
  CloseHandle(token);
}

// An allow entry for built-in administrators grants 0x1 only to an administrator who is not
// restricted. GA for everyone maps to 0x7, so desired 7 is granted. A deny entry placed before an
// allow entry wins. A descriptor with an owner and no DACL grants the request.
INSTANTIATE_TEST_SUITE_P(
    Users, AccessChecks,
    ::testing::Values(AccessCase{"Administrator", true, false, "D:(A;;0x1;;;BA)", 1, true},
                      AccessCase{"User", false, false, "D:(A;;0x1;;;BA)", 1, false},
                      AccessCase{"RestrictedAdministrator", true, true, "D:(A;;0x1;;;BA)", 1, false},
                      AccessCase{"Everyone", false, false, "D:(A;;GA;;;WD)", 7, true},
                      AccessCase{"DeniedFirst", true, false, "D:(D;;0x1;;;BA)(A;;0x7;;;BA)", 1, false},
                      AccessCase{"NoDacl", false, false, "O:BA", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
