// CDataFileInfo: the configuration files, their profiles and the language switch of the files.
#include "CDataFileInfo.h"

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"

// The lookup order is CONFIGURE_FILE.<abbr> (e.g. CONFIGURE_FILE.DE), then CONFIGURE_FILE, then
// the built-in default. Because mustExist is true, the result is empty when the file is not on
// disk.
CString CDataFileInfo::ConfigureFileFor(CInstallEnv& env, const char* abbr) {
  CString name;
  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", FormatAnsi("CONFIGURE_FILE.%s", abbr).c_str(), name) &&
      !m_DataProfile.GetString("INSTALLER_FILE_INFO", "CONFIGURE_FILE", name)) {
    name = ".\\data\\plinth.plq";
  }
  return env.GetFullPath(CutPath(name), true);
}

bool CDataFileInfo::LoadFiles(CInstallEnv& env) {
  // The data file is named after the installer with its last four characters (".exe") dropped, in
  // the source folder: C:\src\setup.exe gives C:\src\setup.dat. CInstallEnv::Init always ends
  // m_cstrInstallerExe with ".exe".
  m_cstrDataFile = FormatAnsi("%s\\%s", env.m_cstrSrcDir.c_str(),
                              env.m_cstrInstallerExe.substr(0, env.m_cstrInstallerExe.size() - 4).c_str());
  m_cstrDataFile += ".dat";
  // The file is opened only to test that it exists and is readable; the handle is closed at once.
  HANDLE file = CreateFileA(m_cstrDataFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  m_DataProfile.Create(m_cstrDataFile, m_cstrDataFile, nullptr, false);

  // Loading starts with the English configure file; SetLanguage switches it later.
  m_cstrConfigFile = ConfigureFileFor(env, "EN");
  if (m_cstrConfigFile.IsEmpty()) return false;
  m_ConfigureProfile.Create(m_cstrConfigFile, m_cstrDataFile, nullptr, false);

  CString command;
  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", "COMMAND_FILE", command)) command = ".\\data\\plinth.cmd";
  m_cstrCommandFile = env.GetFullPath(CutPath(command), true);
  if (m_cstrCommandFile.IsEmpty()) return false;
  m_CommandProfile.Create(m_cstrCommandFile, m_cstrDataFile, nullptr, false);

  // The format keeps its %s. The default ".\data\String\Lang_%s.str" becomes ...Lang_EN.str for
  // English, and the file name is the text after the last backslash.
  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", "STRING_FILE_FORMAT", m_cstrStringFileFormat))
    m_cstrStringFileFormat = ".\\data\\String\\Lang_%s.str";
  m_cstrStringFileFormat = CutPath(m_cstrStringFileFormat);
  CString english = m_cstrStringFileFormat;
  english.Replace("%s", "EN");
  m_cstrStringFile = env.GetFullPath(english, false);
  m_cstrStringFileName = m_cstrStringFile.Mid(m_cstrStringFile.ReverseFind('\\') + 1);
  // The string file is not required to exist here; only a false result from Create stops loading.
  if (!m_StringProfile.Create(m_cstrStringFile, m_cstrDataFile, m_cstrStringFile, true)) return false;

  CString setting;
  if (!m_DataProfile.GetString("INSTALLER_FILE_INFO", "SETTING_FILE", setting)) setting = ".\\Config.ini";
  // A missing setting file leaves the name empty, and this is not checked. At this point the
  // result depends only on the data file name.
  m_cstrSettingFile = env.GetFullPath(CutPath(setting), true);
  return !m_cstrDataFile.IsEmpty();
}

bool CDataFileInfo::SetLanguage(CInstallEnv& env, const char* abbr) {
  CString pattern = m_cstrStringFileFormat;
  pattern.Replace("%s", abbr ? abbr : "");
  m_cstrStringFile = env.GetFullPath(pattern, false);
  HANDLE file = CreateFileA(m_cstrStringFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // When the requested language has no string file, the abbreviation that m_LangInfo gives for id
  // 9 is used. That fallback file is not checked again.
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
  // The configure file changes only when a file is found for this language or the default exists;
  // otherwise the previous one stays.
  CString configure = ConfigureFileFor(env, abbr ? abbr : "");
  if (!configure.IsEmpty()) {
    m_cstrConfigFile = configure;
    m_ConfigureProfile.ReloadMain(configure);
  }
  // All four profiles take the new string file as their message file, and the string profile also
  // reloads it as its main file. The method always returns true.
  m_CommandProfile.SetMessageFile(m_cstrStringFile);
  m_ConfigureProfile.SetMessageFile(m_cstrStringFile);
  m_DataProfile.SetMessageFile(m_cstrStringFile);
  m_StringProfile.ReloadMain(m_cstrStringFile);
  m_StringProfile.SetMessageFile(m_cstrStringFile);
  GetLog().WriteLog("Set Language : String file\t\t= %s", m_cstrStringFileName.c_str());
  GetLog().WriteLog("Set Language : Configure file\t\t= %s", m_cstrConfigFile.c_str());
  return true;
}
