// CInstallInfo: destination folder, port, address and the OS definition of this installation.
#include "CInstallInfo.h"

#include <string>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CUninstInfo.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

// Whether the spooler lists a port of this name (compared without case).
bool SpoolerHasPort(const CString& name) {
  // An empty name is never looked up, so a blank DEFAULT_PORT falls through to the other choices
  // in GetDefaultPort.
  if (name.IsEmpty()) return false;
  DWORD needed = 0, count = 0;
  // This first call passes no buffer only to learn how many bytes the level-1 list needs, so its
  // false answer is expected and ignored.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  const auto* ports = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // Each spooler name is converted to the ANSI code page before the case-insensitive comparison
    // with the ANSI name.
    if (ports[i].pName && EqualNoCaseAnsi(platform::Utf16ToAnsi(ports[i].pName), name)) return true;
  }
  return false;
}

}  // namespace

// Sets m_cstrOSName only on a hit; a miss leaves whatever an earlier lookup stored.
bool CInstallInfo::LookupOS(const CString& key) {
  CString name;
  if (!m_pDataProfile || !m_pDataProfile->GetString("OS_DEFINE", key, name)) return false;
  m_cstrOSName = name;
  return true;
}

bool CInstallInfo::FindOSDefine() {
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  bool typeKnown = true;
  // The extended structure is tried first. If the call refuses its size, the basic structure is
  // used and the product type counts as unknown, so no .PRO, .DOM or .SER keys are tried.
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
    typeKnown = false;
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
      GetLog().WriteError(GetLastError(), "Get OS Version fail");
      return false;
    }
  }
  bool is64 = GetSystemDirInfo().Is64Bit();
  // Platform, major and minor become four, two and two hex digits: platform 2, major 6, minor 1
  // gives "0X00020601".
  auto keyOf = [&](DWORD major, DWORD minor) {
    return CString(FormatAnsi("0X%04X%02X%02X", static_cast<unsigned>(version.dwPlatformId), static_cast<unsigned>(major),
                              static_cast<unsigned>(minor)));
  };
  CString key = keyOf(version.dwMajorVersion, version.dwMinorVersion);
  // With 64 bits the plain .64 key wins over any typed key. Product type 1 then tries .PRO, type 2
  // tries .DOM before .SER, and any other type tries .SER.
  if (is64) {
    if (LookupOS(key + ".64")) return true;
    if (typeKnown) {
      if (version.wProductType == 1 && LookupOS(key + ".64.PRO")) return true;
      if (version.wProductType == 2 && (LookupOS(key + ".64.DOM") || LookupOS(key + ".64.SER"))) return true;
      if (version.wProductType != 1 && version.wProductType != 2 && LookupOS(key + ".64.SER")) return true;
    }
  }
  // At platform 1, version 4.10, a registry VersionNumber containing "4.90." replaces the
  // exact-version key with a fixed one before the plain lookup.
  if (version.dwPlatformId == 1 && version.dwMajorVersion == 4 && version.dwMinorVersion == 10) {
    char number[4097] = {};
    if (CRegistry::GetValue("Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", number) == 0 &&
        CString(number).Find("4.90.") >= 0) {
      key = "0X0001045A";
    }
  }
  if (LookupOS(key)) return true;
  // Platform 1 gets no fallback search; a miss on its exact key ends the search.
  if (version.dwPlatformId == 1) return false;

  CLog& log = GetLog();
  log.WriteLog("OS Define not found, so installer finds Lastest Version OS Define");
  log.WriteLog("OS Major Version [0x%04x] , minor version [0x%04x], 64bit [%d]",
               static_cast<unsigned>(version.dwMajorVersion), static_cast<unsigned>(version.dwMinorVersion), is64 ? 1 : 0);
  // Newer systems than the data file knows take the newest definition below them.
  DWORD topMajor = version.dwMajorVersion > 255 ? 255 : version.dwMajorVersion;
  // Major and minor are capped at 255 to fit their two-digit fields. For version 10.0 the order is
  // 10.0, then 9.5 down to 9.0, and so on to 4.0. Only the top major starts at the real minor;
  // each lower one starts at 5.
  for (int major = static_cast<int>(topMajor); major >= 4; --major) {
    int topMinor = major == static_cast<int>(topMajor) ? static_cast<int>(version.dwMinorVersion > 255 ? 255 : version.dwMinorVersion) : 5;
    for (int minor = topMinor; minor >= 0; --minor) {
      CString base = keyOf(static_cast<DWORD>(major), static_cast<DWORD>(minor));
      if (is64) base += ".64";
      std::vector<CString> tries;
      // For each version the typed keys come before the untyped base, and .64 sits before the
      // type, as in base.64.PRO.
      if (typeKnown) {
        if (version.wProductType == 1) tries.push_back(base + ".PRO");
        else if (version.wProductType == 2) tries.insert(tries.end(), {base + ".DOM", base + ".SER"});
        else tries.push_back(base + ".SER");
      }
      tries.push_back(base);
      for (const CString& t : tries) {
        log.WriteLog("Find Define ==> (%s)", t.c_str());
        if (LookupOS(t)) {
          log.WriteLog("OS String was found ==> [%s]", m_cstrOSName.c_str());
          return true;
        }
      }
    }
  }
  // Nothing from 4.0 upward matched, and m_cstrOSName keeps its earlier value.
  return false;
}

void CInstallInfo::CreateDirLevels(const CString& folder) {
  // Each level that did not exist is created and recorded, outermost first.
  for (size_t pos = folder.find('\\', 3); ; pos = folder.find('\\', pos + 1)) {
    // find starts at index 3 so the root's own backslash is skipped. For C:\A\B the levels visited
    // are C:\A and then the whole C:\A\B.
    CString level = pos == std::string::npos ? folder : CString(folder.substr(0, pos));
    if (GetFileAttributesA(level) == INVALID_FILE_ATTRIBUTES) {
      // Only levels created by this call are recorded, with a trailing backslash, in the uninstall
      // history. A failed create is logged and deeper levels are still attempted.
      if (CreateDirectoryA(level, nullptr)) CUninstInfo::Record((level + "\\").c_str(), HISTORY_DIR);
      else GetLog().WriteError(GetLastError(), "CreateDirectory(%s)", level.c_str());
    }
    if (pos == std::string::npos) break;
  }
}

void CInstallInfo::RemoveDirAndEmptyParents(const CString& folder) {
  CString current = folder;
  // Up to, not including, the drive's root.
  while (current.size() > 3 && RemoveDirectoryA(current)) {
    // RemoveDirectoryA fails on a folder that is not empty, which ends the climb. For an empty
    // C:\A\B both C:\A\B and C:\A are removed; the slash at index 2 then stops it.
    int slash = current.ReverseFind('\\');
    if (slash <= 2) break;
    current = current.Left(slash);
  }
}

CString CInstallInfo::GetDefaultPort() {
  CString port;
  if (m_pDataProfile && m_pDataProfile->GetString("PROGRAM_INFO", "DEFAULT_PORT", port)) {
    // The value is cut to the 259-character bound before the spooler check, so any name returned
    // is the cut one.
    port = CutPath(port);
    if (SpoolerHasPort(port)) return port;
  }
  // With USB_ONLY a parallel port is never offered.
  if (m_pEnv && m_pEnv->m_OptionInfo.m_bUsbOnly) return "FILE:";
  if (SpoolerHasPort("LPT1:")) return "LPT1:";
  return "FILE:";
}

bool CInstallInfo::Init(CInstallEnv& env) {
  // Precondition: env's program info, registry roots, system folders and data profile must already
  // be filled, since everything below reads them.
  m_pEnv = &env;
  m_pDataProfile = &env.m_DataFileInfo.m_DataProfile;
  // Fixed-size copies kept for the utility library's device query in FindDevicePort.
  CopyBounded(m_szMFG, sizeof m_szMFG, env.m_ProgramInfo.m_cstrMFG);
  CopyBounded(m_szMDL, sizeof m_szMDL, env.m_ProgramInfo.m_cstrMDL);
  CopyBounded(m_szVIDPID, sizeof m_szVIDPID, env.m_ProgramInfo.m_cstrVIDPID);
  char program[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
  // An answer of MAX_PATH means the path was cut, so Init refuses it and answers false.
  if (n == 0 || n >= MAX_PATH) return false;
  CString path(program);
  // The program's folder, without its trailing backslash.
  m_cstrProgramDir = path.Left(path.ReverseFind('\\'));

  char dest[4097] = {};
  CString destination;
  // A Dest_Dir kept under the Installed key wins over the data file. A DESTINATION_DIR value has
  // its $VAR$ variables expanded. Otherwise the folder is Program Files\MFG\program name.
  if (CRegistry::GetValue(env.m_RegRootInfo.m_cstrInstalled, "Dest_Dir", dest) == 0) {
    destination = dest;
  } else if (m_pDataProfile->GetString("PROGRAM_INFO", "DESTINATION_DIR", destination) && !destination.IsEmpty()) {
    destination = env.ConvertVariable(destination);
  } else {
    destination = FormatAnsi("%s\\%s\\%s", env.m_SystemDirInfo.m_cstrProgramFilesDir.c_str(),
                             env.m_ProgramInfo.m_cstrMFG.c_str(), env.m_ProgramInfo.m_cstrProgramName.c_str());
  }
  destination = CutPath(destination);
  destination.TrimRight("\\");
  // The default keeps this first choice, so SetDestDir can return to it when given an empty
  // folder.
  m_cstrDestDir = m_cstrDefaultDestDir = destination;
  m_cstrDestInstDir = destination + "\\Install";
  // The folder is created here, before the user has chosen anything.
  CreateDirLevels(destination);

  m_cstrPort = GetDefaultPort();
  // A missing OS definition is not fatal: Init still answers true, and the OS name and folder stay
  // empty.
  if (FindOSDefine()) {
    GetLog().WriteLog("OS Define String = %s", m_cstrOSName.c_str());
    // Without an OS_DIR entry the OS folder is named after the OS name itself.
    if (!m_pDataProfile->GetString("OS_DIR", m_cstrOSName, m_cstrOSDir)) m_cstrOSDir = m_cstrOSName;
    GetLog().WriteLog("OS Directory = %s", m_cstrOSDir.c_str());
  }
  return true;
}

void CInstallInfo::SetDestDir(const char* folder) {
  if (!m_pEnv) return;
  // Both sides are compared after variable expansion, since the stored folders may still hold
  // $VAR$ text.
  CString old = m_pEnv->ConvertVariable(m_cstrDestDir);
  CString next;
  if (folder && *folder) {
    next = folder;
  } else {
    next = m_pEnv->ConvertVariable(m_cstrDefaultDestDir);
    GetLog().WriteLog("Reset Destination Directory [%s]", next.c_str());
  }
  next = CutPath(next);
  next.TrimRight("\\");
  if (next.CompareNoCase(old)) return;
  // The old folder and its parents go only while empty, so a folder that already holds files
  // stays.
  RemoveDirAndEmptyParents(old);
  GetLog().WriteLog("Set Destination ==> %s", next.c_str());
  m_cstrDestDir = next;
  m_cstrDestInstDir = next + "\\Install";
  // The choice is written under the Installing key, while Init reads Dest_Dir only from the
  // Installed key.
  CRegistry::SetValue(m_pEnv->m_RegRootInfo.m_cstrInstalling, "Dest_Dir", m_cstrDestDir);
  CreateDirLevels(next);
}

bool CInstallInfo::FindDevicePort(bool lptOnly) {
  if (!m_pEnv) return false;
  char port[MAX_PATH + 1] = {};
  int count = 0;
  m_pEnv->m_ExtDll.GetDevicePort(m_szMFG, m_szMDL, m_szVIDPID, port, &count);
  // Forces an end to the text even when the helper fills the whole buffer, so the search below
  // stays inside it.
  port[MAX_PATH] = '\0';
  if (count < 1) return false;
  // Set for any device found, even when `lptOnly` then rejects its port.
  m_bDeviceConnected = true;
  return !lptOnly || ToUpperAnsi(port).find("LPT") != std::string::npos;
}

void CInstallInfo::SetPrinterInstalled(bool installed) {
  m_bPrinterInstalled = installed;
  if (installed) GetLog().WriteLog("Printer was installed");
}

void CInstallInfo::SetIP(const char* address) {
  // A null address is stored as empty text.
  m_cstrIP = CutPath(address ? address : "");
  GetLog().WriteLog("Set IP : %s", m_cstrIP.c_str());
}

void CInstallInfo::SetPort(const char* port) {
  // A null or empty port falls back to GetDefaultPort, which asks the spooler again.
  m_cstrPort = port && *port ? CutPath(port) : GetDefaultPort();
  GetLog().WriteLog("Set Port : %s", m_cstrPort.c_str());
}
