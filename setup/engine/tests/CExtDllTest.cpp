// Tests of the helper-library binding: which file plays which role, and every guarded wrapper with
// its export missing, faulting and answering, against the helper peers of the media's data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CExtDll.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "SetupTestSupport.h"

using platform::testing::TempMachine;

namespace {

// Sections that bind roles for the tests: every role to the library without exports, and a section
// whose language variant overrides INSTALLER_FILE_INFO.
constexpr const char* kExtraSections =
    "\r\n[BARE_FILES]\r\n"
    "INSTALLER_DLL = .\\data\\HelperBare.dll\r\nUTILITY_DLL = .\\data\\HelperBare.dll\r\n"
    "REMOTE_INSTALL_DLL = .\\data\\HelperBare.dll\r\nDIAGNOSIS_DLL = .\\data\\HelperBare.dll\r\n"
    "TESTPAGE_DLL = .\\data\\HelperBare.dll\r\nNETWORKMAN_DLL = .\\data\\HelperBare.dll\r\n"
    "PREINSTALLER_DLL = .\\data\\HelperBare.dll\r\nCALDROW_DLL = .\\data\\HelperBare.dll\r\n"
    "\r\n[OLD_NETMAN]\r\nNETWORKMAN_DLL = .\\data\\Pelvoran.dll\r\n"
    "\r\n[OLD_NETMAN.EN]\r\nNETWORKMAN_DLL = D:\\Elsewhere\\PelvoranBasic.dll\r\n"
    "UNINSTALLER_EXE = .\\data\\Tools\\Vortasse.exe\r\n"
    "\r\n[BASIC_NETMAN]\r\nNETWORKMAN_DLL = .\\data\\PelvoranBasic.dll\r\n";

class ExtDllTest : public ::testing::Test {
 protected:
  // Copies the media with the helper peers, then opens the log and the environment as the
  // application object does.
  void Start() {
    // Start is not SetUp, so each test chooses when the machine and environment come up; tests
    // that need a different setup.dat, such as TestPageLibraryFallsBackToTheDiagnosisKey, build
    // their own instead of calling it.
    setuptest::CopyMediaTo(*m_machine, "Media");
    std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
    // kExtraSections is added at the end of setup.dat, so the media's own sections stay as they
    // are and the test sections become names that CExtDll::Init can take.
    setuptest::WriteFile(data, setuptest::ReadFile(data) + kExtraSections);
    // The peers must be in place before the environment's Init, which already loads the role
    // libraries: the role-path test finds handles set right after Start.
    setuptest::InstallHelperPeers("C:\\Media");
    // The log is bound before the environment so that lines written during Init, such as the
    // resource library's load failure, land in the file the tests read.
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_env = std::make_unique<CInstallEnv>();
    BindInstallEnv(m_env.get());
    // Init must succeed for the role paths and library handles the tests check to exist.
    ASSERT_TRUE(m_env->Init());
  }
  // Unbinds in the reverse order of binding, and also clears the registry owner, so the globals do
  // not point at this fixture's log and environment once it is destroyed.
  void TearDown() override {
    BindInstallEnv(nullptr);
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  // The log's file name is a path on the test machine, so it is mapped to the host path before it
  // is read.
  std::string LogText() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }
  // The needle runs from the "]  " that precedes a line's text up to its CRLF, so only a whole
  // line matches: "Call SnmpDiscoveryAdv" does not match the line "Call SnmpDiscoveryAdv ==>
  // NULL".
  bool Logged(const std::string& line) { return LogText().find("]  " + line + "\r\n") != std::string::npos; }
  // Counts whole-line hits as Logged matches them; each search resumes one character past the last
  // hit, so two identical lines give 2.
  size_t CountLogged(const std::string& line) {
    std::string text = LogText(), needle = "]  " + line + "\r\n";
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  // The temporary machine supplies drive roots and host paths; it is reached through * and ->.
  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CInstallEnv> m_env;
};

// Stands in as the discovery callback for the SNMP wrappers; it ignores its arguments and returns
// 1.
int Discovered(const char*, const char*, const char*, const char*, const char*) { return 1; }

// One wrapper: how it is called, what it answers without its export and when the helper faults,
// its log lines, the call the peer records and the peer's answer when it works.
struct WrapperCase {
  // Names the test instance through the name generator of the instantiation.
  const char* name;
  // Runs one wrapper on the CExtDll that the environment owns.
  std::function<int(CExtDll&)> call;
  // The wrapper's return when its export is absent from the loaded library.
  int missing;
  // Lines expected when the export is missing; the Adv rows list two because the wrapper then
  // tries the older export, which the bare library also lacks.
  std::vector<const char*> nullLines;
  // The wrapper's return when the helper faults during the call.
  int fault;
  const char* gpfLine;
  const char* callLine;  // nullptr: the wrapper writes no call line
  // What the peer records for the call, compared with HelperCalls after a newline is added.
  const char* recorded;
  // The wrapper's return when the peer answers, with the answers set in
  // WorkingHelperIsCalledThroughItsOwnExport.
  int answer;
};

class WrapperTest : public ExtDllTest, public ::testing::WithParamInterface<WrapperCase> {
 protected:
  // Goes through m_env->m_ExtDll so the roles bound by the environment, or by a later Init, are
  // the ones called.
  int Call() { return GetParam().call(m_env->m_ExtDll); }
};

TEST_P(WrapperTest, MissingExportAnswersItsFixedValue) {
  const WrapperCase& c = GetParam();
  Start();
  // BARE_FILES binds every role to HelperBare.dll, a library with no exports.
  m_env->m_ExtDll.Init("BARE_FILES");
  // A non-null handle shows the library did load, so the fixed answer comes from the missing
  // export and not from a failed load.
  EXPECT_NE(m_env->m_ExtDll.m_hUtility, nullptr);  // loaded, but without exports
  EXPECT_EQ(Call(), c.missing);
  for (const char* line : c.nullLines) EXPECT_TRUE(Logged(line)) << line;
  if (c.callLine) {
    // The wrapper stops at its null check, so its call line never reaches the log.
    EXPECT_FALSE(Logged(c.callLine));
  }
  // Nothing reached a peer, so the call log stays empty.
  EXPECT_EQ(setuptest::HelperCalls(), "");
}

// The Plug and Play threads call two exports every few seconds for the whole run: a missing export
// or a fault is logged when it begins, and again only after the export answered in between.
TEST_F(ExtDllTest, PolledExportsLogEachChangeOnce) {
  Start();
  struct Polled {
    const char* name;
    // Both polled wrappers take no arguments and return int, so one member pointer type covers
    // them.
    int (CExtDll::*call)();
  } polled[] = {{"RemoveHardwareWizardDialog", &CExtDll::RemoveHardwareWizardDialog},
                {"MySetForegroundNHWdDialog", &CExtDll::MySetForegroundNHWdDialog}};
  CExtDll& ext = m_env->m_ExtDll;
  for (const Polled& p : polled) {
    std::string gpf = std::string("Call ") + p.name + "() ==> GPF!!!!";
    // Makes the peers fault inside the export, so each call takes the wrapper's fault path.
    setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(1));
    // Three faulting calls in a row answer 0 but add one GPF line, not three.
    for (int i = 0; i < 3; ++i) EXPECT_EQ((ext.*p.call)(), 0);
    EXPECT_EQ(CountLogged(gpf), 1u) << p.name;
    // A call that works in between resets the state, so the next run of faults logs again.
    setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(0));
    (ext.*p.call)();
    setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(1));
    (ext.*p.call)();
    (ext.*p.call)();
    // Two more faulting calls after the working one raise the count from 1 to exactly 2.
    EXPECT_EQ(CountLogged(gpf), 2u) << p.name;
    // Clears the fault so the next polled export starts from a working peer.
    setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(0));
  }
  // Rebinds to the bare library, so both exports are now missing.
  ext.Init("BARE_FILES");
  for (const Polled& p : polled) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ((ext.*p.call)(), 0);
    // The missing-export line has no "()" after the name, unlike the GPF line, and it is logged
    // once for three calls.
    EXPECT_EQ(CountLogged(std::string("Call ") + p.name + " ==> NULL"), 1u) << p.name;
  }
}

TEST_P(WrapperTest, FaultInsideTheHelperAnswersItsFixedValue) {
  const WrapperCase& c = GetParam();
  Start();
  // With the fault set, the peer still records the call before it faults, so HelperCalls holds
  // exactly the one recorded line.
  setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(1));
  EXPECT_EQ(Call(), c.fault);
  // Each wrapper logs its own GPF line, named after the wrapper and not after the export.
  EXPECT_TRUE(Logged(c.gpfLine)) << c.gpfLine;
  EXPECT_EQ(setuptest::HelperCalls(), std::string(c.recorded) + "\n");
}

TEST_P(WrapperTest, WorkingHelperIsCalledThroughItsOwnExport) {
  const WrapperCase& c = GetParam();
  Start();
  // Every numeric answer is set to 7, so a wrapper whose row expects 7 passes the peer's answer
  // through; rows that expect another value, such as MyGetDeviceIDFromPort with 1 or
  // MyGetPrinterDesc with 0, return something other than the export's answer.
  for (const char* answer : {"StartPreventPnP", "EndPreventPnP", "RemoveHardwareWizardDialog",
                             "MySetForegroundNHWdDialog", "SystemRefresh", "RemoveUnknownDev", "SaveFile",
                             "GetDiskFreeSpaceVL", "MyInstall", "MyCreateShortCut", "Diagnosis", "DiagnosisEx",
                             "PrintTestPage", "MetaTestPage", "PrintPrnFile", "MySetNetworkPortEx", "MyDelNetworkPort",
                             "MyGetIPX", "SnmpDiscovery", "SnmpDiscoveryAdv", "MyGetIPXAdv", "MySetNetworkPortAdv",
                             "Preinstall", "SetIP", "GetNetPrinter", "Count"}) {
    setuptest::SetHelperAnswer(answer, static_cast<DWORD>(7));
  }
  // String answers for the wrappers that fill g_buffer or look up a port, device ID, address or
  // description.
  setuptest::SetHelperAnswer("Port", "USB001");
  setuptest::SetHelperAnswer("DeviceID", "MFG:Velmora;MDL:ZX-410;");
  setuptest::SetHelperAnswer("Address", "192.0.2.5");
  setuptest::SetHelperAnswer("Description", "Velmora ZX-410");
  EXPECT_EQ(Call(), c.answer);
  if (c.callLine) {
    EXPECT_TRUE(Logged(c.callLine)) << c.callLine;
  }
  // With the exports present, none of the missing-export lines may appear.
  for (const char* line : c.nullLines) EXPECT_FALSE(Logged(line)) << line;
  // Only the wrapper's own export is called: an Adv wrapper records its Adv call and never the
  // older one.
  EXPECT_EQ(setuptest::HelperCalls(), std::string(c.recorded) + "\n");
}

// Shared output buffer for the wrappers that write a string back; g_count receives the count
// outputs.
char g_buffer[16385];
int g_count;

// Each row gives, in order: name, call, missing answer, null lines, fault answer, GPF line, call
// line, recorded call and working answer. For example, Diagnosis answers 1 when its export is
// missing, 1 on a fault and the peer's 7 when it works. The SnmpDiscovery null line is spelled as
// the wrapper logs it. The Adv rows expect the fault answer 1. Preinstall's null second argument
// appears as 0 in its call line.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapperTest,
    ::testing::Values(
        WrapperCase{"GetDevicePort", [](CExtDll& e) { return e.GetDevicePort("M", "D", "V", g_buffer, &g_count); }, 0,
                    {"Call GetDevicePort ==> NULL"}, 0, "Call GetDevicePort() ==> GPF!!!!",
                    "Call GetDevicePort(M,D,V,lpPort,lpdwPortNum)", "GetDevicePort(M,D,V)", 7},
        WrapperCase{"StartPreventPnP", [](CExtDll& e) { return e.StartPreventPnP("MD"); }, 0,
                    {"Call StartPreventPnP ==> NULL"}, 0, "Call StartPreventPnP() ==> GPF!!!!",
                    "Call StartPreventPnP(MD)", "StartPreventPnP(MD)", 7},
        WrapperCase{"EndPreventPnP", [](CExtDll& e) { return e.EndPreventPnP("MD"); }, 0,
                    {"Call EndPreventPnP ==> NULL"}, 0, "Call EndPreventPnP() ==> GPF!!!!", "Call EndPreventPnP(MD)",
                    "EndPreventPnP(MD)", 7},
        WrapperCase{"RemoveHardwareWizardDialog", [](CExtDll& e) { return e.RemoveHardwareWizardDialog(); }, 0,
                    {"Call RemoveHardwareWizardDialog ==> NULL"}, 0, "Call RemoveHardwareWizardDialog() ==> GPF!!!!",
                    nullptr, "RemoveHardwareWizardDialog()", 7},
        WrapperCase{"MySetForegroundNHWdDialog", [](CExtDll& e) { return e.MySetForegroundNHWdDialog(); }, 0,
                    {"Call MySetForegroundNHWdDialog ==> NULL"}, 0, "Call MySetForegroundNHWdDialog() ==> GPF!!!!",
                    nullptr, "MySetForegroundNHWdDialog()", 7},
        WrapperCase{"SystemRefresh", [](CExtDll& e) { return e.SystemRefresh("MD", "V"); }, 0,
                    {"Call SystemRefresh ==> NULL"}, 0, "Call SystemRefresh() ==> GPF!!!!", "Call SystemRefresh(MD,V)",
                    "SystemRefresh(MD,V)", 7},
        WrapperCase{"RemoveUnknownDev", [](CExtDll& e) { return e.RemoveUnknownDev("MD", "V"); }, 0,
                    {"Call RemoveUnknownDev ==> NULL"}, 0, "Call RemoveUnknownDev() ==> GPF!!!!",
                    "Call RemoveUnknownDev(MD,V)", "RemoveUnknownDev(MD,V)", 7},
        WrapperCase{"SaveFile", [](CExtDll& e) { return e.SaveFile("C:\\r.reg", "Software\\K", 0); }, 0,
                    {"Call SaveFile ==> NULL"}, 0, "Call SaveFile() ==> GPF!!!!", "Call SaveFile(C:\\r.reg,Software\\K,0)",
                    "SaveFile(C:\\r.reg,Software\\K,0)", 7},
        WrapperCase{"GetDiskFreeSpaceVL", [](CExtDll& e) { return e.GetDiskFreeSpaceVL("C:\\"); }, 0,
                    {"Call GetDiskFreeSpaceVL ==> NULL"}, 0, "Call GetDiskFreeSpaceVL() ==> GPF!!!!",
                    "Call GetDiskFreeSpaceVL(C:\\)", "GetDiskFreeSpaceVL(C:\\)", 7},
        WrapperCase{"MyGetDeviceIDFromPort", [](CExtDll& e) { return e.MyGetDeviceIDFromPort("USB001", g_buffer); },
                    0, {"Call MyGetDeviceIDFromPort ==> NULL"}, 0, "Call MyGetDeviceIDFromPort() ==> GPF!!!!",
                    "Call MyGetDeviceIDFromPort", "MyGetDeviceIDFromPort(USB001)", 1},
        WrapperCase{"MyInstall", [](CExtDll& e) { return e.MyInstall(0, "Software\\I", "Software\\I\\Items\\A", 2); },
                    0, {"Call MyInstall ==> NULL"}, 0, "Call MyInstall() ==> GPF!!!!",
                    "Call MyInstall(0,Software\\I,Software\\I\\Items\\A,2)", "MyInstall(0,Software\\I,Software\\I\\Items\\A,2)",
                    7},
        WrapperCase{"MyCreateShortCut", [](CExtDll& e) { return e.MyCreateShortCut(0, "Software\\I", "Software\\I\\S"); },
                    0, {"Call MyCreateShortCut ==> NULL"}, 0, "Call MyCreateShortCut() ==> GPF!!!!",
                    "Call MyCreateShortCut(0,Software\\I,Software\\I\\S)", "MyCreateShortCut(0,Software\\I,Software\\I\\S)",
                    7},
        WrapperCase{"Diagnosis", [](CExtDll& e) { return e.Diagnosis("M", "P", "D", "V"); }, 1,
                    {"Call Diagnosis ==> NULL"}, 1, "Call Diagnosis() ==> GPF!!!!", "Call Diagnosis(M,P,D,V)",
                    "Diagnosis(M,P,D,V)", 7},
        WrapperCase{"DiagnosisEx", [](CExtDll& e) { return e.DiagnosisEx("M", "P", "D", "V", 3); }, 1,
                    {"Call DiagnosisEx ==> NULL"}, 1, "Call DiagnosisEx() ==> GPF!!!!", "Call DiagnosisEx(M,P,D,V,3)",
                    "DiagnosisEx(M,P,D,V,3)", 7},
        WrapperCase{"PrintTestPage", [](CExtDll& e) { return e.PrintTestPage("P", "T", "A", "R", "B"); }, -1,
                    {"Call PrintTestPage ==> NULL"}, -1, "Call PrintTestPage() ==> GPF!!!!",
                    "Call PrintTestPage(P,T,A,R,B)", "PrintTestPage(P,T,A,R,B)", 7},
        WrapperCase{"MetaTestPage", [](CExtDll& e) { return e.MetaTestPage("P", "F.emf"); }, -1,
                    {"Call MetaTestPage ==> NULL"}, -1, "Call MetaTestPage() ==> GPF!!!!", "Call MetaTestPage(P,F.emf)",
                    "MetaTestPage(P,F.emf)", 7},
        WrapperCase{"PrintPrnFile", [](CExtDll& e) { return e.PrintPrnFile("P", "F.prn"); }, 1,
                    {"Call PrintPrnFile ==> NULL"}, 1, "Call PrintPrnFile() ==> GPF!!!!", "Call PrintPrnFile(P,F.prn)",
                    "PrintPrnFile(P,F.prn)", 7},
        WrapperCase{"MySetNetworkPortEx",
                    [](CExtDll& e) { return e.MySetNetworkPortEx("IP_1", "1", "M", "X", "Mon", "F", "Mx", 1); }, 0,
                    {"Call MySetNetworkPortEx ==> NULL"}, 0, "Call MySetNetworkPortEx() ==> GPF!!!!",
                    "Call MySetNetworkPortEx(IP_1,1,M,X,Mon,F,Mx,1)", "MySetNetworkPortEx(IP_1,1,M,X,Mon,F,Mx,1)", 7},
        WrapperCase{"MyDelNetworkPort", [](CExtDll& e) { return e.MyDelNetworkPort("IP_1", "Mx", 0); }, 0,
                    {"Call MyDelNetworkPort ==> NULL"}, 0, "Call MyDelNetworkPort() ==> GPF!!!!",
                    "Call MyDelNetworkPort(IP_1,Mx,0)", "MyDelNetworkPort(IP_1,Mx,0)", 7},
        WrapperCase{"MyGetPrinterDesc", [](CExtDll& e) { return e.MyGetPrinterDesc("192.0.2.5", g_buffer, true); },
                    4096, {"Call MyGetPrinterDesc ==> NULL"}, 4096, "Call MyGetPrinterDesc() ==> GPF!!!!",
                    "Call MyGetPrinterDesc(192.0.2.5)", "MyGetPrinterDesc(192.0.2.5,1)", 0},
        WrapperCase{"MyGetIPX", [](CExtDll& e) { return e.MyGetIPX("192.0.2.5", g_buffer); }, 0,
                    {"Call MyGetIPX ==> NULL"}, 0, "Call MyGetIPX() ==> GPF!!!!", "Call MyGetIPX(192.0.2.5)",
                    "MyGetIPX(192.0.2.5)", 7},
        WrapperCase{"SnmpDiscovery", [](CExtDll& e) { return e.SnmpDiscovery(Discovered); }, 0,
                    {"Call SnmpDisvoery ==> NULL"}, 0, "Call SnmpDiscovery() ==> GPF!!!!", "Call SnmpDiscovery()",
                    "SnmpDiscovery()", 7},
        WrapperCase{"SnmpDiscoveryAdv", [](CExtDll& e) { return e.SnmpDiscoveryAdv(Discovered, "mivesk"); }, 0,
                    {"Call SnmpDiscoveryAdv ==> NULL", "Call SnmpDisvoery ==> NULL"}, 1,
                    "Call SnmpDiscoveryAdv() ==> GPF!!!!", "Call SnmpDiscoveryAdv", "SnmpDiscoveryAdv(mivesk)", 7},
        WrapperCase{"MyGetPrinterDescAdv",
                    [](CExtDll& e) { return e.MyGetPrinterDescAdv("192.0.2.5", g_buffer, false, "mivesk"); }, 4096,
                    {"Call MyGetPrinterDescAdv ==> NULL", "Call MyGetPrinterDesc ==> NULL"}, 1,
                    "Call MyGetPrinterDescAdv() ==> GPF!!!!", "Call MyGetPrinterDescAdv",
                    "MyGetPrinterDescAdv(192.0.2.5,0,mivesk)", 0},
        WrapperCase{"MyGetIPXAdv", [](CExtDll& e) { return e.MyGetIPXAdv("192.0.2.5", g_buffer, "mivesk"); }, 0,
                    {"Call MyGetIPXAdv ==> NULL", "Call MyGetIPX ==> NULL"}, 1, "Call MyGetIPXAdv() ==> GPF!!!!",
                    "Call MyGetIPXAdv", "MyGetIPXAdv(192.0.2.5,mivesk)", 7},
        WrapperCase{"MySetNetworkPortAdv",
                    [](CExtDll& e) { return e.MySetNetworkPortAdv("IP_1", "1", "M", "X", "Mon", "F", "Mx", 1, "c"); },
                    0, {"Call MySetNetworkPortAdv ==> NULL", "Call MySetNetworkPortEx ==> NULL"}, 0,
                    "Call MySetNetworkPortAdv() ==> GPF!!!!", "Call MySetNetworkPortAdv",
                    "MySetNetworkPortAdv(IP_1,1,M,X,Mon,F,Mx,1,c)", 7},
        WrapperCase{"Preinstall", [](CExtDll& e) { return e.Preinstall("/P x", nullptr); }, -1,
                    {"Call Preinstall ==> NULL"}, -1, "Call Preinstall() ==> GPF!!!!", "Call Preinstall(/P x,0)",
                    "Preinstall(/P x)", 7},
        WrapperCase{"SetIP", [](CExtDll& e) { return e.SetIP("192.0.2.9", "192.0.2.1", "255.255.255.0", "M"); }, 1,
                    {"Call SetIP ==> NULL"}, 1, "Call SetIP() ==> GPF!!!!",
                    "Call SetIP(192.0.2.9,192.0.2.1,255.255.255.0,M)", "SetIP(192.0.2.9,192.0.2.1,255.255.255.0,M)", 7},
        WrapperCase{"GetNetPrinter", [](CExtDll& e) { return e.GetNetPrinter(nullptr, 0, &g_count); }, 1,
                    {"Call GetNetPrinter ==> NULL"}, 1, "Call GetNetPrinter() ==> GPF!!!!", "Call GetNetPrinter",
                    "GetNetPrinter(0)", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtDllTest, AdvExportsFallBackToTheOlderExportsWithoutTheCommunity) {
  Start();
  CExtDll& e = m_env->m_ExtDll;
  // BASIC_NETMAN binds only the network manager role, to PelvoranBasic.dll; per the checks below,
  // that library lacks the Adv exports but has the older ones.
  e.Init("BASIC_NETMAN");
  // The distinct answer 5 proves that the older MySetNetworkPortEx export produced the Adv
  // wrapper's result.
  setuptest::SetHelperAnswer("MySetNetworkPortEx", static_cast<DWORD>(5));
  EXPECT_EQ(e.MySetNetworkPortAdv("IP_1", "192.0.2.5", "M", "", "Mon", "F", "Mx", 0, "mivesk"), 5);
  EXPECT_EQ(e.SnmpDiscoveryAdv(Discovered, "mivesk"), 1);
  // The peer records the older calls without the community argument, in call order.
  EXPECT_EQ(setuptest::HelperCalls(), "MySetNetworkPortEx(IP_1,192.0.2.5,M,,Mon,F,Mx,0)\nSnmpDiscovery()\n");
  // The missing Adv export is still logged before the fallback.
  EXPECT_TRUE(Logged("Call MySetNetworkPortAdv ==> NULL"));
  EXPECT_TRUE(Logged("Call MySetNetworkPortEx(IP_1,192.0.2.5,M,,Mon,F,Mx,0)"));
  // The community string never reaches the log: neither the Adv wrappers nor the fallback calls
  // write it.
  EXPECT_EQ(LogText().find("mivesk"), std::string::npos);
}

TEST_F(ExtDllTest, RolePathsComeFromTheMostSpecificSectionThenTheFileSectionThenTheDefault) {
  Start();
  CExtDll& e = m_env->m_ExtDll;
  // Defaults and INSTALLER_FILE_INFO, as the environment bound them.
  EXPECT_EQ(e.GetNetworkManDllPath(), "C:\\Media\\data\\Pelvoran.dll");
  EXPECT_EQ(e.GetUninstallerPath(), "C:\\Media\\data\\Vortasse.exe");
  EXPECT_EQ(e.GetDrimblePath(), "C:\\Media\\data\\Drimble.exe");
  EXPECT_EQ(e.GetResourceDllPath(), "C:\\Media\\Jembrin.dll");
  EXPECT_NE(e.m_hInstaller, nullptr);
  // No test-page entry is given, so the diagnosis library's default fills the role.
  EXPECT_NE(e.m_hTestPage, nullptr);  // the diagnosis library's default
  EXPECT_NE(e.GetDoRemoteInstall(), nullptr);
  // The resource library is missing from the media; its load failure was logged during Start
  // without failing Init.
  EXPECT_TRUE(Logged("Load Resource DLL fail (C:\\Media\\Jembrin.dll)"));
  // The language variant of the section wins over the section and over INSTALLER_FILE_INFO.
  e.Init("OLD_NETMAN");
  // An absolute entry is kept as written, while the relative .\data\Tools\Vortasse.exe becomes
  // C:\Media\data\Tools\Vortasse.exe.
  EXPECT_EQ(e.GetNetworkManDllPath(), "D:\\Elsewhere\\PelvoranBasic.dll");
  EXPECT_EQ(e.GetUninstallerPath(), "C:\\Media\\data\\Tools\\Vortasse.exe");
  // D:\Elsewhere does not exist, so the handle stays null and the failure is logged with the path.
  EXPECT_EQ(e.m_hNetworkMan, nullptr);
  EXPECT_TRUE(Logged("Load Netmanager DLL fail (D:\\Elsewhere\\PelvoranBasic.dll)"));
  // With no network manager loaded, MyGetPrinterDesc gives its missing-export answer of 4096 and
  // logs its null line once.
  EXPECT_EQ(e.MyGetPrinterDesc("192.0.2.5", g_buffer, false), 4096);
  EXPECT_EQ(CountLogged("Call MyGetPrinterDesc ==> NULL"), 1u);
}

TEST_F(ExtDllTest, TestPageLibraryFallsBackToTheDiagnosisKey) {
  // Builds the environment inline instead of calling Start, because setup.dat needs a different
  // edit before Init reads it.
  setuptest::CopyMediaTo(*m_machine, "Media");
  std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
  std::string text = setuptest::ReadFile(data);
  // The 21 characters replaced are exactly the header "[INSTALLER_FILE_INFO]"; it is written back
  // with a DIAGNOSIS_DLL line after it, so that key becomes the section's first entry.
  text.replace(text.find("[INSTALLER_FILE_INFO]"), 21, "[INSTALLER_FILE_INFO]\r\nDIAGNOSIS_DLL = .\\data\\HelperBare.dll");
  setuptest::WriteFile(data, text);
  // Peers go in after the edit and before Init, as in Start.
  setuptest::InstallHelperPeers("C:\\Media");
  m_log = std::make_unique<CLog>();
  BindLog(m_log.get());
  m_env = std::make_unique<CInstallEnv>();
  BindInstallEnv(m_env.get());
  ASSERT_TRUE(m_env->Init());
  // The test-page library is the diagnosis library named there: no PrintTestPage, while a
  // missing PrintPrnFile answers 1.
  EXPECT_EQ(m_env->m_ExtDll.PrintTestPage("P", "", "", "", ""), -1);
  EXPECT_EQ(m_env->m_ExtDll.PrintPrnFile("P", "F.prn"), 1);
  // The -1 comes from the missing export, not from a failed load: the null line is logged.
  EXPECT_TRUE(Logged("Call PrintTestPage ==> NULL"));
}

}  // namespace
