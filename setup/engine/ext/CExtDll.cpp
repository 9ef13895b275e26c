// CExtDll: loading the helper libraries named by the data profile and calling their exports.
#include "CExtDll.h"

#include <cstdint>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "platform/Base.h"
#include "platform/Modules.h"

namespace {

// How many bytes a helper may write into CheckDeviceModel's buffer.
constexpr size_t kDeviceText = 16384;

// Lets log lines print a null argument as empty text.
const char* S(const char* text) { return text ? text : ""; }

// Calls an export of a helper. A missing export logs "Call <name> ==> NULL" and answers `fixed`;
// a fault thrown inside the helper logs "Call <name>() ==> GPF!!!!" and answers `fixed` too. The
// caller logs its call line before, once it knows the export is there.
template <class Fn, class... A>
int CallExport(Fn fn, const char* name, int fixed, A... args) {
  if (!fn) {
    GetLog().WriteLog("Call %s ==> NULL", name);
    return fixed;
  }
  try {
    return fn(args...);
  } catch (...) {
    GetLog().WriteLog("Call %s() ==> GPF!!!!", name);
    return fixed;
  }
}

// CallExport for an export that is polled: its "==> NULL" and "GPF" lines are written when the
// outcome changes (missing, fault, answered), so that a thread calling it every few seconds logs a
// lasting fault once.
enum PollOutcome { kPollMissing = 1, kPollFault = 2, kPollAnswered = 3 };
template <class Fn>
int CallPolledExport(Fn fn, const char* name, int fixed, std::atomic<int>& last) {
  if (!fn) {
    // exchange returns the previous outcome, so the line is written only on the first miss after a
    // different outcome. The state is atomic because whichever thread makes the call reads and
    // writes it.
    if (last.exchange(kPollMissing) != kPollMissing) GetLog().WriteLog("Call %s ==> NULL", name);
    return fixed;
  }
  try {
    int answer = fn();
    // A success resets the state, so a later miss or fault is logged again.
    last.store(kPollAnswered);
    return answer;
  } catch (...) {
    if (last.exchange(kPollFault) != kPollFault) GetLog().WriteLog("Call %s() ==> GPF!!!!", name);
    return fixed;
  }
}

template <class Fn>
void Bind(HMODULE module, Fn& slot, const char* name) {
  // A library that failed to load leaves every export bound to it null. Its calls then log "==>
  // NULL" and give the fixed answer.
  slot = module ? reinterpret_cast<Fn>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace

CExtDll::CExtDll() {}

CExtDll::~CExtDll() { Free(); }

void CExtDll::Free() {
  // Each handle is freed and cleared. When two entries hold the same module, each FreeLibrary
  // balances one LoadLibrary, since Windows counts the loads of a module.
  for (HMODULE* module : {&m_hInstaller, &m_hUtility, &m_hRemote, &m_hDiagnosis, &m_hTestPage, &m_hNetworkMan,
                          &m_hResource, &m_hPreInstaller, &m_hCaldrow}) {
    if (*module) FreeLibrary(*module);
    *module = nullptr;
  }
  // Exports are cleared with their libraries, so no pointer into an unloaded module stays
  // callable. The poll states are reset so the first miss after a reload is logged.
  m_fn = Exports{};
  m_nRemoveHardwareState.store(0);
  m_nSetForegroundState.store(0);
}

bool CExtDll::Init(const char* section) {
  Load(section);
  // Load must come first, because GetFunctions binds from the handles it sets. Load failures are
  // only logged, so Init answers true even when no library loads.
  GetFunctions();
  return true;
}

bool CExtDll::Load(const char* section) {
  // Releases anything an earlier Load brought in, so a second Load for another section starts
  // clean.
  Free();
  CInstallEnv& env = GetInstallEnv();
  CInstallProfile& data = GetDataProfile();
  CString specific;
  // When no more specific section exists, the given section name itself is searched.
  if (!data.FindSpecificSection(section, specific)) specific = section ? section : "";
  auto pathOf = [&](const char* key, const char* fallbackKey, const char* def) {
    CString name;
    // The name comes from the specific section, then INSTALLER_FILE_INFO, then INSTALLER_FILE_INFO
    // under the fallback key, then the built-in default. It is resolved by GetFullPath without
    // requiring the file to exist.
    if (!data.GetString(specific, key, name) && !data.GetString("INSTALLER_FILE_INFO", key, name) &&
        !(fallbackKey && data.GetString("INSTALLER_FILE_INFO", fallbackKey, name))) {
      name = def;
    }
    return env.GetFullPath(CutPath(name), false);
  };
  // A null `module` means the file is only located, not loaded. A non-null `keep` receives a copy
  // of the resolved path in a 260-byte member.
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
  // The test-page entry falls back to the DIAGNOSIS_DLL key, so both entries may load one file.
  // The two executables only have their paths kept.
  for (Library& library : libraries) {
    CString path = pathOf(library.key, library.fallbackKey, library.def);
    // The path is copied before the load check, so the kept copy is set even when loading then
    // fails.
    if (library.keep) CopyBounded(library.keep, 260, path);
    if (library.keep == m_szNetworkManDll && path.IsEmpty()) GetLog().WriteLog("Get network Netmanager DLL fail");
    // An empty path skips the load and leaves the handle null.
    if (!library.module || path.IsEmpty()) continue;
    *library.module = LoadLibraryA(path);
    // A failed load is logged with the system error and the path, and the remaining libraries are
    // still tried.
    if (!*library.module) GetLog().WriteError(GetLastError(), library.failure, path.c_str());
  }
  return true;
}

bool CExtDll::GetFunctions() {
  // Each slot is bound from the library its export lives in; slots of a library that is not loaded
  // stay null.
  Exports& f = m_fn;
  Bind(m_hUtility, f.m_pfnGetDevicePort, "GetDevicePort");
  Bind(m_hUtility, f.m_pfnStartPreventPnP, "StartPreventPnP");
  Bind(m_hUtility, f.m_pfnEndPreventPnP, "EndPreventPnP");
  Bind(m_hUtility, f.m_pfnRemoveHardwareWizardDialog, "RemoveHardwareWizardDialog");
  Bind(m_hUtility, f.m_pfnMySetForegroundNHWdDialog, "MySetForegroundNHWdDialog");
  Bind(m_hUtility, f.m_pfnSystemRefresh, "SystemRefresh");
  Bind(m_hUtility, f.m_pfnSystemRefreshOnly, "SystemRefreshOnly");
  Bind(m_hUtility, f.m_pfnRemoveUnknownDev, "RemoveUnknownDev");
  Bind(m_hUtility, f.m_pfnSaveFile, "SaveFile");
  Bind(m_hUtility, f.m_pfnGetDiskFreeSpaceVL, "GetDiskFreeSpaceVL");
  Bind(m_hUtility, f.m_pfnMyGetDeviceIDFromPort, "MyGetDeviceIDFromPort");
  Bind(m_hInstaller, f.m_pfnMyInstall, "MyInstall");
  Bind(m_hInstaller, f.m_pfnMyCreateShortCut, "MyCreateShortCut");
  Bind(m_hDiagnosis, f.m_pfnDiagnosis, "Diagnosis");
  Bind(m_hDiagnosis, f.m_pfnDiagnosisEx, "DiagnosisEx");
  Bind(m_hTestPage, f.m_pfnPrintTestPage, "PrintTestPage");
  Bind(m_hTestPage, f.m_pfnMetaTestPage, "MetaTestPage");
  Bind(m_hTestPage, f.m_pfnPrintPrnFile, "PrintPrnFile");
  Bind(m_hNetworkMan, f.m_pfnMySetNetworkPortEx, "MySetNetworkPortEx");
  Bind(m_hNetworkMan, f.m_pfnMyDelNetworkPort, "MyDelNetworkPort");
  Bind(m_hNetworkMan, f.m_pfnMyGetPrinterDesc, "MyGetPrinterDesc");
  Bind(m_hNetworkMan, f.m_pfnMyGetIPX, "MyGetIPX");
  Bind(m_hNetworkMan, f.m_pfnSnmpDiscovery, "SnmpDiscovery");
  Bind(m_hNetworkMan, f.m_pfnSnmpDiscoveryAdv, "SnmpDiscoveryAdv");
  Bind(m_hNetworkMan, f.m_pfnMyGetPrinterDescAdv, "MyGetPrinterDescAdv");
  Bind(m_hNetworkMan, f.m_pfnMyGetIPXAdv, "MyGetIPXAdv");
  Bind(m_hNetworkMan, f.m_pfnMySetNetworkPortAdv, "MySetNetworkPortAdv");
  Bind(m_hNetworkMan, f.m_pfnGetNetworkPrinter, "GetNetworkPrinter");
  Bind(m_hNetworkMan, f.m_pfnMySetNetworkPort, "MySetNetworkPort");
  Bind(m_hNetworkMan, f.m_pfnMyDelNetworkMonitor, "MyDelNetworkMonitor");
  Bind(m_hNetworkMan, f.m_pfnMyVerifyPrinter, "MyVerifyPrinter");
  Bind(m_hNetworkMan, f.m_pfnGetNetworkPrinterAdv, "GetNetworkPrinterAdv");
  Bind(m_hNetworkMan, f.m_pfnMyVerifyPrinterAdv, "MyVerifyPrinterAdv");
  Bind(m_hRemote, f.m_pfnDoRemoteInstall, "DoRemoteInstall");
  Bind(m_hRemote, f.m_pfnCheckRemoteAdmin, "CheckRemoteAdmin");
  Bind(m_hRemote, f.m_pfnCheckLogonUser, "CheckLogonUser");
  Bind(m_hPreInstaller, f.m_pfnPreinstall, "Preinstall");
  Bind(m_hCaldrow, f.m_pfnSetIP, "SetIP");
  Bind(m_hCaldrow, f.m_pfnGetNetPrinter, "GetNetPrinter");
  Bind(m_hCaldrow, f.m_pfnVerifyNetworkPrinter, "VerifyNetworkPrinter");
  return true;
}

int CExtDll::GetDevicePort(const char* mfg, const char* mdl, const char* vidpid, char* port, int* count) {
  // The count is zeroed first, so a missing export or a fault in the helper leaves 0, which
  // FindDevicePort reads as no device.
  if (count) *count = 0;
  // The call line is logged only when the export exists; otherwise CallExport writes the NULL line
  // instead. The same pattern is used by the other wrappers.
  if (m_fn.m_pfnGetDevicePort)
    GetLog().WriteLog("Call GetDevicePort(%s,%s,%s,lpPort,lpdwPortNum)", S(mfg), S(mdl), S(vidpid));
  return CallExport(m_fn.m_pfnGetDevicePort, "GetDevicePort", 0, mfg, mdl, vidpid, port, count);
}

int CExtDll::StartPreventPnP(const char* model) {
  if (m_fn.m_pfnStartPreventPnP) GetLog().WriteLog("Call StartPreventPnP(%s)", S(model));
  return CallExport(m_fn.m_pfnStartPreventPnP, "StartPreventPnP", 0, model);
}

int CExtDll::EndPreventPnP(const char* model) {
  if (m_fn.m_pfnEndPreventPnP) GetLog().WriteLog("Call EndPreventPnP(%s)", S(model));
  return CallExport(m_fn.m_pfnEndPreventPnP, "EndPreventPnP", 0, model);
}

int CExtDll::RemoveHardwareWizardDialog() {
  // Polled export: a missing or faulting helper is logged once per change of outcome, not on every
  // call.
  return CallPolledExport(m_fn.m_pfnRemoveHardwareWizardDialog, "RemoveHardwareWizardDialog", 0,
                          m_nRemoveHardwareState);
}

int CExtDll::MySetForegroundNHWdDialog() {
  return CallPolledExport(m_fn.m_pfnMySetForegroundNHWdDialog, "MySetForegroundNHWdDialog", 0, m_nSetForegroundState);
}

int CExtDll::SystemRefresh(const char* model, const char* vidpid) {
  if (m_fn.m_pfnSystemRefresh) GetLog().WriteLog("Call SystemRefresh(%s,%s)", S(model), S(vidpid));
  return CallExport(m_fn.m_pfnSystemRefresh, "SystemRefresh", 0, model, vidpid);
}

int CExtDll::RemoveUnknownDev(const char* model, const char* vidpid) {
  if (m_fn.m_pfnRemoveUnknownDev) GetLog().WriteLog("Call RemoveUnknownDev(%s,%s)", S(model), S(vidpid));
  return CallExport(m_fn.m_pfnRemoveUnknownDev, "RemoveUnknownDev", 0, model, vidpid);
}

int CExtDll::SaveFile(const char* file, const char* key, int flags) {
  if (m_fn.m_pfnSaveFile) GetLog().WriteLog("Call SaveFile(%s,%s,%d)", S(file), S(key), flags);
  return CallExport(m_fn.m_pfnSaveFile, "SaveFile", 0, file, key, flags);
}

int CExtDll::GetDiskFreeSpaceVL(const char* folder) {
  if (m_fn.m_pfnGetDiskFreeSpaceVL) GetLog().WriteLog("Call GetDiskFreeSpaceVL(%s)", S(folder));
  return CallExport(m_fn.m_pfnGetDiskFreeSpaceVL, "GetDiskFreeSpaceVL", 0, folder);
}

int CExtDll::MyGetDeviceIDFromPort(const char* port, char* deviceId) {
  // Only the call is logged, not the port or the device text.
  if (m_fn.m_pfnMyGetDeviceIDFromPort) GetLog().WriteLog("Call MyGetDeviceIDFromPort");
  return CallExport(m_fn.m_pfnMyGetDeviceIDFromPort, "MyGetDeviceIDFromPort", 0, port, deviceId);
}

int CExtDll::MyInstall(int reserved, const char* installingKey, const char* itemKey, int number) {
  if (m_fn.m_pfnMyInstall)
    GetLog().WriteLog("Call MyInstall(%d,%s,%s,%d)", reserved, S(installingKey), S(itemKey), number);
  return CallExport(m_fn.m_pfnMyInstall, "MyInstall", 0, reserved, installingKey, itemKey, number);
}

int CExtDll::MyCreateShortCut(int reserved, const char* installingKey, const char* shortcutKey) {
  if (m_fn.m_pfnMyCreateShortCut)
    GetLog().WriteLog("Call MyCreateShortCut(%d,%s,%s)", reserved, S(installingKey), S(shortcutKey));
  return CallExport(m_fn.m_pfnMyCreateShortCut, "MyCreateShortCut", 0, reserved, installingKey, shortcutKey);
}

int CExtDll::Diagnosis(const char* mfg, const char* printer, const char* mdl, const char* vidpid) {
  if (m_fn.m_pfnDiagnosis) GetLog().WriteLog("Call Diagnosis(%s,%s,%s,%s)", S(mfg), S(printer), S(mdl), S(vidpid));
  // Diagnosis and DiagnosisEx answer 1 when the export is missing or faults, unlike the 0 of the
  // device and install calls.
  return CallExport(m_fn.m_pfnDiagnosis, "Diagnosis", 1, mfg, printer, mdl, vidpid);
}

int CExtDll::DiagnosisEx(const char* mfg, const char* printer, const char* mdl, const char* vidpid, int number) {
  if (m_fn.m_pfnDiagnosisEx)
    GetLog().WriteLog("Call DiagnosisEx(%s,%s,%s,%s,%d)", S(mfg), S(printer), S(mdl), S(vidpid), number);
  return CallExport(m_fn.m_pfnDiagnosisEx, "DiagnosisEx", 1, mfg, printer, mdl, vidpid, number);
}

int CExtDll::PrintTestPage(const char* printer, const char* text, const char* address, const char* resourceDll,
                           const char* picture) {
  if (m_fn.m_pfnPrintTestPage)
    GetLog().WriteLog("Call PrintTestPage(%s,%s,%s,%s,%s)", S(printer), S(text), S(address), S(resourceDll),
                      S(picture));
  // The test-page calls answer -1 on a miss or fault, except PrintPrnFile, which answers 1.
  return CallExport(m_fn.m_pfnPrintTestPage, "PrintTestPage", -1, printer, text, address, resourceDll, picture);
}

int CExtDll::MetaTestPage(const char* printer, const char* metafile) {
  if (m_fn.m_pfnMetaTestPage) GetLog().WriteLog("Call MetaTestPage(%s,%s)", S(printer), S(metafile));
  return CallExport(m_fn.m_pfnMetaTestPage, "MetaTestPage", -1, printer, metafile);
}

int CExtDll::PrintPrnFile(const char* printer, const char* file) {
  if (m_fn.m_pfnPrintPrnFile) GetLog().WriteLog("Call PrintPrnFile(%s,%s)", S(printer), S(file));
  return CallExport(m_fn.m_pfnPrintPrnFile, "PrintPrnFile", 1, printer, file);
}

int CExtDll::MySetNetworkPortEx(const char* port, const char* ip, const char* mac, const char* ipx,
                                const char* monitor, const char* files, const char* mutex, int noMonitor) {
  if (m_fn.m_pfnMySetNetworkPortEx)
    GetLog().WriteLog("Call MySetNetworkPortEx(%s,%s,%s,%s,%s,%s,%s,%d)", S(port), S(ip), S(mac), S(ipx), S(monitor),
                      S(files), S(mutex), noMonitor);
  return CallExport(m_fn.m_pfnMySetNetworkPortEx, "MySetNetworkPortEx", 0, port, ip, mac, ipx, monitor, files, mutex,
                    noMonitor);
}

int CExtDll::MyDelNetworkPort(const char* port, const char* mutex, int noMonitor) {
  if (m_fn.m_pfnMyDelNetworkPort) GetLog().WriteLog("Call MyDelNetworkPort(%s,%s,%d)", S(port), S(mutex), noMonitor);
  return CallExport(m_fn.m_pfnMyDelNetworkPort, "MyDelNetworkPort", 0, port, mutex, noMonitor);
}

int CExtDll::MyGetPrinterDesc(const char* address, char* buffer, bool publicOid) {
  if (m_fn.m_pfnMyGetPrinterDesc) GetLog().WriteLog("Call MyGetPrinterDesc(%s)", S(address));
  // A miss or fault answers 4096. CheckDeviceModel treats only 0 as an answer, so it reads this as
  // no answer. The flag is passed on as 1 or 0.
  return CallExport(m_fn.m_pfnMyGetPrinterDesc, "MyGetPrinterDesc", 4096, address, buffer, publicOid ? 1 : 0);
}

int CExtDll::MyGetIPX(const char* address, char* buffer) {
  if (m_fn.m_pfnMyGetIPX) GetLog().WriteLog("Call MyGetIPX(%s)", S(address));
  return CallExport(m_fn.m_pfnMyGetIPX, "MyGetIPX", 0, address, buffer);
}

int CExtDll::SnmpDiscovery(PFN_DISCOVERYCALLBACK callback) {
  // The export is checked here so that this call writes its own NULL line; CallExport is reached
  // only when the export exists.
  if (!m_fn.m_pfnSnmpDiscovery) {
    GetLog().WriteLog("Call SnmpDisvoery ==> NULL");
    return 0;
  }
  GetLog().WriteLog("Call SnmpDiscovery()");
  return CallExport(m_fn.m_pfnSnmpDiscovery, "SnmpDiscovery", 0, callback);
}

int CExtDll::SnmpDiscoveryAdv(PFN_DISCOVERYCALLBACK callback, const char* community) {
  if (!m_fn.m_pfnSnmpDiscoveryAdv) {
    GetLog().WriteLog("Call SnmpDiscoveryAdv ==> NULL");
    // Without the advanced export the basic discovery runs, and the community name is dropped.
    return SnmpDiscovery(callback);
  }
  GetLog().WriteLog("Call SnmpDiscoveryAdv");
  // A fault in the advanced export answers 1, while a missing basic export answers 0.
  return CallExport(m_fn.m_pfnSnmpDiscoveryAdv, "SnmpDiscoveryAdv", 1, callback, community);
}

int CExtDll::MyGetPrinterDescAdv(const char* address, char* buffer, bool publicOid, const char* community) {
  if (!m_fn.m_pfnMyGetPrinterDescAdv) {
    GetLog().WriteLog("Call MyGetPrinterDescAdv ==> NULL");
    // Falls back to the basic call without the community name; on a miss that call answers 4096
    // rather than the advanced call's 1.
    return MyGetPrinterDesc(address, buffer, publicOid);
  }
  GetLog().WriteLog("Call MyGetPrinterDescAdv");
  return CallExport(m_fn.m_pfnMyGetPrinterDescAdv, "MyGetPrinterDescAdv", 1, address, buffer, publicOid ? 1 : 0,
                    community);
}

int CExtDll::MyGetIPXAdv(const char* address, char* buffer, const char* community) {
  if (!m_fn.m_pfnMyGetIPXAdv) {
    GetLog().WriteLog("Call MyGetIPXAdv ==> NULL");
    // Falls back to MyGetIPX, which answers 0 on a miss or fault, against 1 here.
    return MyGetIPX(address, buffer);
  }
  GetLog().WriteLog("Call MyGetIPXAdv");
  return CallExport(m_fn.m_pfnMyGetIPXAdv, "MyGetIPXAdv", 1, address, buffer, community);
}

int CExtDll::MySetNetworkPortAdv(const char* port, const char* ip, const char* mac, const char* ipx,
                                 const char* monitor, const char* files, const char* mutex, int noMonitor,
                                 const char* community) {
  if (!m_fn.m_pfnMySetNetworkPortAdv) {
    GetLog().WriteLog("Call MySetNetworkPortAdv ==> NULL");
    // Falls back to MySetNetworkPortEx with the same arguments but no community name; both answer
    // 0 on a miss or fault.
    return MySetNetworkPortEx(port, ip, mac, ipx, monitor, files, mutex, noMonitor);
  }
  GetLog().WriteLog("Call MySetNetworkPortAdv");
  return CallExport(m_fn.m_pfnMySetNetworkPortAdv, "MySetNetworkPortAdv", 0, port, ip, mac, ipx, monitor, files, mutex,
                    noMonitor, community);
}

int CExtDll::Preinstall(const char* commandLine, HWND owner) {
  if (m_fn.m_pfnPreinstall)
    GetLog().WriteLog("Call Preinstall(%s,%d)", S(commandLine), static_cast<int>(reinterpret_cast<intptr_t>(owner)));
  return CallExport(m_fn.m_pfnPreinstall, "Preinstall", -1, commandLine, owner);
}

int CExtDll::SetIP(const char* ip, const char* gateway, const char* mask, const char* mac) {
  if (m_fn.m_pfnSetIP) GetLog().WriteLog("Call SetIP(%s,%s,%s,%s)", S(ip), S(gateway), S(mask), S(mac));
  // SetIP and GetNetPrinter answer 1 on a miss or fault.
  return CallExport(m_fn.m_pfnSetIP, "SetIP", 1, ip, gateway, mask, mac);
}

int CExtDll::GetNetPrinter(void* buffer, int size, int* count) {
  if (m_fn.m_pfnGetNetPrinter) GetLog().WriteLog("Call GetNetPrinter");
  return CallExport(m_fn.m_pfnGetNetPrinter, "GetNetPrinter", 1, buffer, size, count);
}

int CExtDll::CheckDeviceModel(const char* portOrAddress, const char* expected, bool network) {
  // One byte more than the helpers may fill, so that the text always ends.
  std::vector<char> text(kDeviceText + 1, '\0');
  // The network path asks MyGetPrinterDesc, where 0 means answered. The port path asks
  // MyGetDeviceIDFromPort, where non-zero means answered.
  bool answered = network ? MyGetPrinterDesc(portOrAddress, text.data(), false) == 0
                          : MyGetDeviceIDFromPort(portOrAddress, text.data()) != 0;
  if (!answered) return DEVICE_NO_ANSWER;
  text[kDeviceText] = '\0';
  // The device text and each wanted part are upper-cased, so the match ignores case.
  std::string device = ToUpperAnsi(text.data());
  CProgramInfo& program = GetProgramInfo();
  for (const std::string& part : {ToUpperAnsi(program.m_cstrMFG), ToUpperAnsi(program.m_cstrMDL),
                                  ToUpperAnsi(expected ? expected : "")}) {
    // MFG, MDL and `expected` must each appear somewhere in the text, in any order. An empty part,
    // such as a null `expected`, always matches.
    if (device.find(part) == std::string::npos) return DEVICE_OTHER_MODEL;
  }
  return DEVICE_MATCHES;
}
