// CDataFileInfo: the installer's configuration files and their four profiles.
#pragma once

#include "CInstallProfile.h"
#include "CString.h"

class CInstallEnv;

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
