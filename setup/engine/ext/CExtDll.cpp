// CExtDll: loading the helper libraries named by the data profile and calling their exports.
#include "CExtDll.h"

#include <string>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "platform/Base.h"
#include "platform/Modules.h"

namespace {

constexpr size_t kDeviceText = 16384;

// Runs a call into a helper; a fault thrown inside it is logged and answers `failure`.
template <class F>
int GuardedHelperCall(const char* name, int failure, F&& call) {
  try {
    return call();
  } catch (...) {
    GetLog().WriteLog("Call %s() ==> GPF!!!!", name);
    return failure;
  }
}

}  // namespace

CExtDll::CExtDll() {}

CExtDll::~CExtDll() { Free(); }

void CExtDll::Free() {
  for (HMODULE* module : {&m_hInstaller, &m_hUtility, &m_hRemote, &m_hDiagnosis, &m_hTestPage, &m_hNetworkMan,
                          &m_hResource, &m_hPreInstaller, &m_hCaldrow}) {
    if (*module) FreeLibrary(*module);
    *module = nullptr;
  }
  m_pfnGetDevicePort = nullptr;
  m_pfnMyGetDeviceIDFromPort = nullptr;
  m_pfnMyGetPrinterDesc = nullptr;
}

bool CExtDll::Init(const char* section) {
  Load(section);
  GetFunctions();
  return true;
}

bool CExtDll::Load(const char* section) {
  Free();
  CInstallEnv& env = GetInstallEnv();
  CInstallProfile& data = GetDataProfile();
  CString specific;
  if (!data.FindSpecificSection(section, specific)) specific = section ? section : "";
  auto pathOf = [&](const char* key, const char* fallbackKey, const char* def) {
    CString name;
    if (!data.GetString(specific, key, name) && !data.GetString("INSTALLER_FILE_INFO", key, name) &&
        !(fallbackKey && data.GetString("INSTALLER_FILE_INFO", fallbackKey, name))) {
      name = def;
    }
    return env.GetFullPath(CutPath(name), false);
  };
  struct Library {
    const char* key;
    const char* fallbackKey;
    const char* def;
    HMODULE* module;
    const char* failure;
    char* keep;
  } libraries[] = {
      {"INSTALLER_DLL", nullptr, ".\\data\\Harlox.dll", &m_hInstaller, "Load installer DLL fail (%s)", nullptr},
      {"UTILITY_DLL", nullptr, ".\\data\\Brenquil.dll", &m_hUtility, "Load Utility DLL fail (%s)", nullptr},
      {"REMOTE_INSTALL_DLL", nullptr, ".\\data\\Fennwyr.dll", &m_hRemote, "Load Remote DLL fail (%s)", nullptr},
      {"DIAGNOSIS_DLL", nullptr, ".\\data\\Mordait.dll", &m_hDiagnosis, "Load Diagnosis DLL fail (%s)", nullptr},
      {"TESTPAGE_DLL", "DIAGNOSIS_DLL", ".\\data\\Mordait.dll", &m_hTestPage, "Load TestPage DLL fail (%s)", nullptr},
      {"NETWORKMAN_DLL", nullptr, ".\\data\\Pelvoran.dll", &m_hNetworkMan, "Load Netmanager DLL fail (%s)",
       m_szNetworkManDll},
      {"RESOURCE_DLL", nullptr, ".\\Jembrin.dll", &m_hResource, "Load Resource DLL fail (%s)", m_szResourceDll},
      {"UNINSTALLER_EXE", nullptr, ".\\data\\Vortasse.exe", nullptr, nullptr, m_szUninstaller},
      {"DRIMBLE_EXE", nullptr, ".\\data\\Drimble.exe", nullptr, nullptr, m_szDrimble},
      {"PREINSTALLER_DLL", nullptr, ".\\data\\Quastel.dll", &m_hPreInstaller, "Load Diagnosis DLL fail (%s)", nullptr},
      {"CALDROW_DLL", nullptr, ".\\data\\Caldrow.dll", &m_hCaldrow, "Load Caldrow DLL fail (%s)", nullptr},
  };
  for (Library& library : libraries) {
    CString path = pathOf(library.key, library.fallbackKey, library.def);
    if (library.keep) CopyBounded(library.keep, 260, path);
    if (library.keep == m_szNetworkManDll && path.IsEmpty()) GetLog().WriteLog("Get network Netmanager DLL fail");
    if (!library.module || path.IsEmpty()) continue;
    *library.module = LoadLibraryA(path);
    if (!*library.module) GetLog().WriteError(GetLastError(), library.failure, path.c_str());
  }
  return true;
}

bool CExtDll::GetFunctions() {
  if (m_hUtility) {
    m_pfnGetDevicePort = reinterpret_cast<PFN_GETDEVICEPORT>(GetProcAddress(m_hUtility, "GetDevicePort"));
    m_pfnMyGetDeviceIDFromPort =
        reinterpret_cast<PFN_MYGETDEVICEIDFROMPORT>(GetProcAddress(m_hUtility, "MyGetDeviceIDFromPort"));
  }
  if (m_hNetworkMan) {
    m_pfnMyGetPrinterDesc = reinterpret_cast<PFN_MYGETPRINTERDESC>(GetProcAddress(m_hNetworkMan, "MyGetPrinterDesc"));
  }
  return true;
}

int CExtDll::GetDevicePort(const char* mfg, const char* mdl, const char* vidpid, char* port, int* count) {
  if (count) *count = 0;
  if (!m_pfnGetDevicePort) {
    GetLog().WriteLog("Call GetDevicePort ==> NULL");
    return 0;
  }
  GetLog().WriteLog("Call GetDevicePort(%s,%s,%s,lpPort,lpdwPortNum)", mfg ? mfg : "", mdl ? mdl : "",
                    vidpid ? vidpid : "");
  return GuardedHelperCall("GetDevicePort", 0, [&] { return m_pfnGetDevicePort(mfg, mdl, vidpid, port, count); });
}

int CExtDll::MyGetDeviceIDFromPort(const char* port, char* deviceId) {
  if (!m_pfnMyGetDeviceIDFromPort) {
    GetLog().WriteLog("Call MyGetDeviceIDFromPort ==> NULL");
    return 0;
  }
  GetLog().WriteLog("Call MyGetDeviceIDFromPort");
  return GuardedHelperCall("MyGetDeviceIDFromPort", 0, [&] { return m_pfnMyGetDeviceIDFromPort(port, deviceId); });
}

int CExtDll::MyGetPrinterDesc(const char* address, char* buffer, bool publicOid) {
  if (!m_pfnMyGetPrinterDesc) {
    GetLog().WriteLog("Call MyGetPrinterDesc ==> NULL");
    return 4096;
  }
  GetLog().WriteLog("Call MyGetPrinterDesc(%s)", address ? address : "");
  return GuardedHelperCall("MyGetPrinterDesc", 4096,
                           [&] { return m_pfnMyGetPrinterDesc(address, buffer, publicOid ? 1 : 0); });
}

int CExtDll::CheckDeviceModel(const char* portOrAddress, const char* expected, bool network) {
  // One byte more than the helpers may fill, so that the text always ends.
  std::vector<char> text(kDeviceText + 1, '\0');
  bool answered = network ? MyGetPrinterDesc(portOrAddress, text.data(), false) == 0
                          : MyGetDeviceIDFromPort(portOrAddress, text.data()) != 0;
  if (!answered) return DEVICE_NO_ANSWER;
  text[kDeviceText] = '\0';
  std::string device = ToUpperAnsi(text.data());
  CProgramInfo& program = GetProgramInfo();
  for (const std::string& part : {ToUpperAnsi(program.m_cstrMFG), ToUpperAnsi(program.m_cstrMDL),
                                  ToUpperAnsi(expected ? expected : "")}) {
    if (device.find(part) == std::string::npos) return DEVICE_OTHER_MODEL;
  }
  return DEVICE_MATCHES;
}
