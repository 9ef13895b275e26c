// The parts of the install environment: options, data files, system folders, program identity, registry roots.
#include "CInstallEnvParts.h"

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"

CString CutPath(const CString& text) { return text.size() < 260 ? text : CString(text.substr(0, 259)); }

namespace {

// Systems whose message boxes and windows cannot lay text out from right to left: Windows 95 and
// Windows NT 3.x and 4.0.
bool WithoutRightToLeft() {
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return false;
  if (version.dwPlatformId == 1) return version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
  return version.dwPlatformId == 2 && version.dwMajorVersion <= 4;
}

}  // namespace

// ---- Options ---------------------------------------------------------------------------------

bool COptionInfo::GetOption(CInstallProfile& profile) {
  CString specific;
  if (!profile.FindSpecificSection("OPTION", specific)) {
    GetLog().WriteLog("Get Option fail");
    specific = "OPTION";
  }
  auto read = [&](const char* key, DWORD& value) {
    return profile.GetDword(specific, key, &value) || profile.GetDword("OPTION", key, &value);
  };
  struct Flag {
    const char* key;
    bool* flag;
    const char* on;
    const char* off;
    bool always;  // logged and reset even when the key is missing
    bool missingValue;
  } flags[] = {
      {"USB_ONLY", &m_bUsbOnly, "USB ONLY Option is ON", "USB ONLY Option is OFF", true, false},
      {"NETWORK", &m_bNetwork, "NETWORK Option is ON", "NETWORK Option is OFF", true, false},
      {"WIRELESS", &m_bWireless, "WIRELESS Option is ON", "WIRELESS Option is OFF", true, false},
      {"DEVICE_INSTALL", &m_bDeviceInstall, "INSTALL DEVICE Option is ON", "INSTALL DEVICE Option is OFF", false, false},
      {"SHOW_INST_ERROR", &m_bShowInstError, "SHOW INSTALL ERROR Option is ON", "SHOW INSTALL ERROR Option is OFF",
       false, false},
      {"RIGHT_ALIGN", &m_bRightAlign, "RIGHT ALIGN Option is ON", "RIGHT ALIGN Option is OFF", true, false},
      {"PRECREATE_DLG", &m_bPrecreateDlg, "PRECREATE DIALOG option is ON", "PRECREATE DIALOG option is OFF", false,
       false},
      {"MAIN_ONLY", &m_bMainOnly, "JUST MAIN option is ON", "JUST MAIN option is OFF", false, false},
      {"SET_SOURCE_PATH", &m_bSetSourcePath, "SET SOURCE PATH option is ON", "SET SOURCE PATH option is OFF", false,
       false},
      {"USE_PUBLIC_OID", &m_bUsePublicOid, "USE PUBLIC OID option is ON", "USE PUBLIC OID option is OFF", false, false},
      {"USE_IPX", &m_bUseIpx, "USE IPX option is ON", "USE IPX option is OFF", false, false},
      {"STOP_FIREWALL", &m_bStopFirewall, "Stop Firewall option is ON", "Stop Firewall option is OFF", false, false},
      {"TEVO", &m_bTevo, "TEVO option is ON", "TEVO option is OFF", false, false},
      {"MAINTENANCE_ON", &m_bMaintenanceOn, "MAINTENANCE Option is ON", "MAINTENANCE Option is OFF", true, true},
  };
  for (Flag& f : flags) {
    DWORD value = 0;
    bool found = read(f.key, value);
    if (found) {
      *f.flag = value != 0;
      if (f.flag == &m_bTevo) m_bTevoKey = true;
    } else if (f.always) {
      *f.flag = f.missingValue;
    }
    if (f.flag == &m_bRightAlign && WithoutRightToLeft()) *f.flag = false;
    if (found || f.always) GetLog().WriteLog("%s", *f.flag ? f.on : f.off);
  }
  DWORD community = 0;
  if (read("COMMUNITY_SIZE", community) && community != 0) m_dwCommunitySize = community;
  GetLog().WriteLog("Community Name size = %d", static_cast<int>(m_dwCommunitySize));
  return true;
}

// ---- Data files ------------------------------------------------------------------------------

CString CDataFileInfo::ConfigureFileFor(CInstallEnv& env, const char* abbr) {
  CString name;
  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", FormatAnsi("CONFIGURE_FILE.%s", abbr).c_str(), name) &&
      !m_DataProfile.GetString("INSTALLER_FILE_INFO", "CONFIGURE_FILE", name)) {
    name = ".\\data\\plinth.plq";
  }
  return env.GetFullPath(CutPath(name), true);
}

bool CDataFileInfo::LoadFiles(CInstallEnv& env) {
  m_cstrDataFile = FormatAnsi("%s\\%s", env.m_cstrSrcDir.c_str(),
                              env.m_cstrInstallerExe.substr(0, env.m_cstrInstallerExe.size() - 4).c_str());
  m_cstrDataFile += ".dat";
  HANDLE file = CreateFileA(m_cstrDataFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  m_DataProfile.Create(m_cstrDataFile, m_cstrDataFile, nullptr, false);

  m_cstrConfigFile = ConfigureFileFor(env, "EN");
  if (m_cstrConfigFile.IsEmpty()) return false;
  m_ConfigureProfile.Create(m_cstrConfigFile, m_cstrDataFile, nullptr, false);

  CString command;
  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", "COMMAND_FILE", command)) command = ".\\data\\plinth.cmd";
  m_cstrCommandFile = env.GetFullPath(CutPath(command), true);
  if (m_cstrCommandFile.IsEmpty()) return false;
  m_CommandProfile.Create(m_cstrCommandFile, m_cstrDataFile, nullptr, false);

  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", "STRING_FILE_FORMAT", m_cstrStringFileFormat))
    m_cstrStringFileFormat = ".\\data\\String\\Lang_%s.str";
  m_cstrStringFileFormat = CutPath(m_cstrStringFileFormat);
  CString english = m_cstrStringFileFormat;
  english.Replace("%s", "EN");
  m_cstrStringFile = env.GetFullPath(english, false);
  m_cstrStringFileName = m_cstrStringFile.Mid(m_cstrStringFile.ReverseFind('\\') + 1);
  if (!m_StringProfile.Create(m_cstrStringFile, m_cstrDataFile, m_cstrStringFile, true)) return false;

  CString setting;
  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", "SETTING_FILE", setting)) setting = ".\\Config.ini";
  m_cstrSettingFile = env.GetFullPath(CutPath(setting), true);
  return !m_cstrDataFile.IsEmpty();
}

bool CDataFileInfo::SetLanguage(CInstallEnv& env, const char* abbr) {
  CString pattern = m_cstrStringFileFormat;
  pattern.Replace("%s", abbr ? abbr : "");
  m_cstrStringFile = env.GetFullPath(pattern, false);
  HANDLE file = CreateFileA(m_cstrStringFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    CString englishAbbr;
    env.m_LangInfo.GetLangValue(9, englishAbbr, "LANGUAGE_ABBR");
    pattern = m_cstrStringFileFormat;
    pattern.Replace("%s", englishAbbr);
    m_cstrStringFile = env.GetFullPath(pattern, false);
  } else {
    CloseHandle(file);
  }
  m_cstrStringFileName = m_cstrStringFile.Mid(m_cstrStringFile.ReverseFind('\\') + 1);
  CString configure = ConfigureFileFor(env, abbr ? abbr : "");
  if (!configure.IsEmpty()) {
    m_cstrConfigFile = configure;
    m_ConfigureProfile.ReloadMain(configure);
  }
  m_CommandProfile.SetMessageFile(m_cstrStringFile);
  m_ConfigureProfile.SetMessageFile(m_cstrStringFile);
  m_DataProfile.SetMessageFile(m_cstrStringFile);
  m_StringProfile.ReloadMain(m_cstrStringFile);
  m_StringProfile.SetMessageFile(m_cstrStringFile);
  GetLog().WriteLog("Set Language : String file\t\t= %s", m_cstrStringFileName.c_str());
  GetLog().WriteLog("Set Language : Configure file\t\t= %s", m_cstrConfigFile.c_str());
  return true;
}

// ---- System folders ----------------------------------------------------------------------------

CSystemDirInfo::CSystemDirInfo() {
  char buffer[MAX_PATH] = {};
  UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  m_cstrSystemDir = n && n < MAX_PATH ? buffer : "";
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  bool terminalServer = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) && version.dwPlatformId == 2 &&
                        version.wProductType == 3 && (version.wSuiteMask & 0x10);
  if (terminalServer) {
    char root[4097] = {};
    if (CRegistry::GetValue("Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", root) == 0) {
      m_cstrWindowsDir = CutPath(root);
    } else {
      m_cstrWindowsDir = m_cstrSystemDir.Left(m_cstrSystemDir.ReverseFind('\\'));
    }
  } else {
    n = GetWindowsDirectoryA(buffer, MAX_PATH);
    m_cstrWindowsDir = n && n < MAX_PATH ? buffer : "";
  }
  m_cstrInfDir = m_cstrWindowsDir + "\\Inf";
  n = GetTempPathA(MAX_PATH, buffer);
  m_cstrTempDir = n && n < MAX_PATH ? buffer : "";
  m_cstrTempDir.TrimRight("\\");
  char programFiles[4097] = {};
  if (CRegistry::GetValue("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", programFiles) == 0)
    m_cstrProgramFilesDir = CutPath(programFiles);
  BOOL wow64 = FALSE;
  m_b64Bit = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// ---- Program identity and registry roots --------------------------------------------------------

bool CProgramInfo::Load(CInstallProfile& profile) {
  CString value;
  bool mfg = profile.GetString("PROGRAM_INFO", "MFG", value);
  if (mfg) m_cstrMFG = CutPath(value);
  bool mdl = profile.GetString("PROGRAM_INFO", "MDL", value);
  if (mdl) m_cstrMDL = CutPath(value);
  bool vidpid = profile.GetString("PROGRAM_INFO", "VIDPID", value);
  if (vidpid) m_cstrVIDPID = CutPath(value);
  if (profile.GetString("PROGRAM_INFO", "PROGRAM_NAME", value)) m_cstrProgramName = CutPath(value);
  return mfg && mdl && vidpid;
}

bool CRegRootInfo::Build(const CProgramInfo* program) {
  if (!program) return false;
  const char* mfg = program->m_cstrMFG.c_str();
  const char* name = program->m_cstrProgramName.c_str();
  m_cstrInstalling = FormatAnsi("Software\\%s\\%s\\Installing", mfg, name);
  m_cstrInstallingHistory = FormatAnsi("Software\\%s\\%s\\Installing\\InstHistory", mfg, name);
  m_cstrInstalled = FormatAnsi("Software\\%s\\%s\\Installed", mfg, name);
  m_cstrInstalledHistory = FormatAnsi("Software\\%s\\%s\\Installed\\InstHistory", mfg, name);
  m_cstrUninstallInfo = FormatAnsi("Software\\%s\\%s\\UninstallInfo", mfg, name);
  return true;
}
