// CInstallEnv: the installer's one store of global state and its $VAR$ variables.
#pragma once

#include <memory>
#include <mutex>

#include "CExtDll.h"
#include "CInstallEnvParts.h"
#include "CInstallInfo.h"
#include "CLangInfo.h"
#include "CommandInfo.h"

class CInstallEnv {
 public:
  CInstallEnv();
  virtual ~CInstallEnv();
  CInstallEnv(const CInstallEnv&) = delete;
  CInstallEnv& operator=(const CInstallEnv&) = delete;

  // Fills the environment from the program's folder and its data file; false stops the installer.
  bool Init();
  // Switches the language (0: the stored or the system language). Always true.
  bool SetLanguage(WORD langId, bool rebuild);
  void ShowEnv();
  CString ConvertVariable(const char* text, WORD langId = 0, const char* langAbbr = nullptr,
                          const char* langDir = nullptr);
  // The full path of a configured file name; empty when it must exist and does not.
  CString GetFullPath(const char* name, bool mustExist);
  // Rebuilds the items and pages in the new language behind a progress window.
  void ShowLanguageChange();

  CString m_cstrVersion;
  CString m_cstrInstallerExe;
  CString m_cstrSrcDir;
  CExtDll m_ExtDll;
  COptionInfo m_OptionInfo;
  CDataFileInfo m_DataFileInfo;
  CLangInfo m_LangInfo;
  CSystemDirInfo m_SystemDirInfo;
  CProgramInfo m_ProgramInfo;
  CRegRootInfo m_RegRootInfo;
  CInstallInfo m_InstallInfo;
  bool m_bPortGiven = false;       // a port came from /P or the setting file's PORT
  bool m_bInstalledBefore = false;  // the product was installed before this run
};

// The rebuild after a language change: progress window, items, pages, the wizard shown again.
void ShowLanguageChangeWindow();

// Global access to the application's environment (bound by the application object).
void BindInstallEnv(CInstallEnv* env);
CInstallEnv* GetInstallEnvPtr();
CInstallEnv& GetInstallEnv();
COptionInfo& GetOptionInfo();
CDataFileInfo& GetDataFileInfo();
CLangInfo& GetLangInfo();
CSystemDirInfo& GetSystemDirInfo();
CProgramInfo& GetProgramInfo();
CRegRootInfo& GetRegRootInfo();
CInstallInfo& GetInstallInfo();
CInstallProfile& GetDataProfile();
CInstallProfile& GetConfigureProfile();
CInstallProfile& GetCommandProfile();
CInstallProfile& GetStringProfile();
CString GetInstallingKeyPath();
CString GetInstalledKeyPath();
CExtDll& GetExtDll();
