// The parts of the install environment: options, data files, system folders, program identity and
// registry roots.
#pragma once

#include <vector>

#include "CInstallProfile.h"
#include "CString.h"

class CInstallEnv;

// The switches of the OPTION section.
class COptionInfo {
 public:
  virtual ~COptionInfo() {}
  // Reads the options from the most specific OPTION section, then OPTION; logs each. Always true.
  bool GetOption(CInstallProfile& profile);

  bool m_bUsbOnly = false;
  bool m_bNetwork = false;
  bool m_bWireless = false;
  bool m_bRemoteInstall = false;  // set by the remote-install command, not by a key
  bool m_bDeviceInstall = true;
  bool m_bShowInstError = false;
  bool m_bRightAlign = false;
  bool m_bPrecreateDlg = true;
  bool m_bMainOnly = false;
  bool m_bSetSourcePath = false;
  bool m_bUsePublicOid = false;
  bool m_bUseIpx = false;
  bool m_bStopFirewall = false;
  bool m_bTevo = false;
  bool m_bTevoKey = false;
  bool m_bMaintenanceOn = true;
  DWORD m_dwCommunitySize = 14;
};

// The configuration files and their four profiles.
class CDataFileInfo {
 public:
  virtual ~CDataFileInfo() {}
  // Builds the file names and creates the profiles; false when the installer cannot start.
  bool LoadFiles(CInstallEnv& env);
  // Switches string file, configure file and message files to the language `abbr`.
  bool SetLanguage(CInstallEnv& env, const char* abbr);
  CString GetDataFile() const { return m_cstrDataFile; }
  CString GetStringFile() const { return m_cstrStringFile; }
  CString GetConfigFile() const { return m_cstrConfigFile; }
  CString GetCommandFile() const { return m_cstrCommandFile; }
  CString GetStringFileName() const { return m_cstrStringFileName; }
  CString GetSettingFile() const { return m_cstrSettingFile; }

  CInstallProfile m_DataProfile;
  CInstallProfile m_ConfigureProfile;
  CInstallProfile m_CommandProfile;
  CInstallProfile m_StringProfile;
  CString m_cstrDataFile;
  CString m_cstrStringFile;
  CString m_cstrConfigFile;
  CString m_cstrCommandFile;
  CString m_cstrStringFileFormat;
  CString m_cstrStringFileName;
  CString m_cstrSettingFile;

 private:
  CString ConfigureFileFor(CInstallEnv& env, const char* abbr);
};

// The machine's folders.
class CSystemDirInfo {
 public:
  CSystemDirInfo();
  virtual ~CSystemDirInfo() {}
  CString GetWindowsDir() const { return m_cstrWindowsDir; }
  CString GetSystemDir() const { return m_cstrSystemDir; }
  CString GetInfDir() const { return m_cstrInfDir; }
  CString GetProgramFilesDir() const { return m_cstrProgramFilesDir; }
  CString GetTempDir() const { return m_cstrTempDir; }
  bool Is64Bit() const { return m_b64Bit; }

  CString m_cstrWindowsDir, m_cstrSystemDir, m_cstrInfDir, m_cstrProgramFilesDir, m_cstrTempDir;
  bool m_b64Bit = false;
};

// The product being installed.
class CProgramInfo {
 public:
  virtual ~CProgramInfo() {}
  // Reads PROGRAM_INFO; true only when MFG, MDL and VIDPID are all present.
  bool Load(CInstallProfile& profile);
  CString GetMFG() const { return m_cstrMFG; }
  CString GetMDL() const { return m_cstrMDL; }
  CString GetVIDPID() const { return m_cstrVIDPID; }
  CString GetProgramName() const { return m_cstrProgramName; }

  CString m_cstrMFG, m_cstrMDL, m_cstrVIDPID;
  CString m_cstrProgramName = "Velmora Printer Installer Program";
};

// The registry roots of the installation's records (under HKEY_LOCAL_MACHINE).
class CRegRootInfo {
 public:
  virtual ~CRegRootInfo() {}
  bool Build(const CProgramInfo* program);
  CString GetInstallingKey() const { return m_cstrInstalling; }
  CString GetInstallingHistoryKey() const { return m_cstrInstallingHistory; }
  CString GetInstalledKey() const { return m_cstrInstalled; }
  CString GetInstalledHistoryKey() const { return m_cstrInstalledHistory; }
  CString GetUninstallInfoKey() const { return m_cstrUninstallInfo; }

  CString m_cstrInstalling, m_cstrInstallingHistory, m_cstrInstalled, m_cstrInstalledHistory, m_cstrUninstallInfo;
};

// Values read into the fixed 260-character buffers of the installer are cut to 259 characters.
CString CutPath(const CString& text);
