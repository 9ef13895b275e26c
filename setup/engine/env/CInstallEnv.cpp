// CInstallEnv: start-up of the environment, language switch, variables, full paths and global access.
#include "CInstallEnv.h"

#include <atomic>

#include "AnsiText.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Resources.h"
#include "platform/Windowing.h"

namespace {

// This is the environment bound by BindInstallEnv, which the global accessors below read.
std::atomic<CInstallEnv*> g_env{nullptr};

}  // namespace

CInstallEnv::CInstallEnv() {}

CInstallEnv::~CInstallEnv() {
  CInstallEnv* self = this;
  // The binding is cleared only if it still points to this object, so destroying another instance
  // leaves the current binding intact.
  g_env.compare_exchange_strong(self, nullptr);
}

// The order matters. The source folder and installer name must exist before LoadFiles builds the
// data file name. The registry roots must be built before SetLanguage reads and writes under them.
bool CInstallEnv::Init() {
  char program[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
  // A length of MAX_PATH means the module name was truncated.
  if (n == 0 || n >= MAX_PATH) return false;
  CString path(program);
  int slash = path.ReverseFind('\\');
  m_cstrSrcDir = path.Left(slash);
  // The current folder becomes the program's folder, so relative names resolve against it.
  SetCurrentDirectoryA(m_cstrSrcDir.IsEmpty() ? "\\" : m_cstrSrcDir.c_str());
  CString base = path.Mid(slash + 1);
  int dot = base.ReverseFind('.');
  // The extension is replaced, so the name always ends in ".exe": "Setup.EXE" becomes "Setup.exe"
  // and "setup" becomes "setup.exe".
  if (dot > 0) base = base.Left(dot);
  m_cstrInstallerExe = base + ".exe";

  if (!m_DataFileInfo.LoadFiles(*this)) {
    GetLog().WriteLog("Initialize Profiles fail!!");
    return false;
  }
  CInstallProfile& data = m_DataFileInfo.m_DataProfile;
  // Without a VERSION in the data profile, the version comes from [INFOMATION] VERSION in
  // Autorun.inf in the source folder, and is empty when that is also missing.
  if (!data.GetString("VERSION", "VERSION", m_cstrVersion)) {
    char version[MAX_PATH] = {};
    GetPrivateProfileStringA("INFOMATION", "VERSION", "", version, MAX_PATH,
                             (m_cstrSrcDir + "\\Autorun.inf").c_str());
    m_cstrVersion = version;
  }
  m_cstrVersion = CutPath(m_cstrVersion);
  m_OptionInfo.GetOption(data);
  // With m_bMainOnly, this failure and the registry failure below are only logged, and start-up
  // goes on.
  if (!m_ProgramInfo.Load(data)) {
    GetLog().WriteLog("Initialize Model Variable fail!!");
    if (!m_OptionInfo.m_bMainOnly) return false;
  }
  SetRegistryOwner(m_ProgramInfo.m_cstrMFG);
  if (!m_RegRootInfo.Build(&m_ProgramInfo)) {
    GetLog().WriteLog("Initialize Registry Variable fail!!");
    if (!m_OptionInfo.m_bMainOnly) return false;
  }
  m_LangInfo.Init(&data);
  // Id 0 takes the language stored under the installed key, and rebuild false skips any window
  // refresh.
  SetLanguage(0, false);
  m_InstallInfo.Init(*this);
  // The options were read before the OS was known: a section for this OS is taken now.
  CString optionSection;
  if (!data.FindSpecificSection("OPTION", optionSection)) optionSection = "OPTION";
  if (!EqualNoCaseAnsi(optionSection, m_OptionInfo.m_cstrSection)) {
    bool usbOnly = m_OptionInfo.m_bUsbOnly;
    m_OptionInfo.GetOption(data);
    // The port is recomputed only when the re-read options change the USB-only setting.
    if (usbOnly != m_OptionInfo.m_bUsbOnly) m_InstallInfo.m_cstrPort = m_InstallInfo.GetDefaultPort();
  }
  m_ExtDll.Init("INSTALLER_FILE_INFO");
  ShowEnv();
  return true;
}

bool CInstallEnv::SetLanguage(WORD langId, bool rebuild) {
  bool force = false;
  // When no LangCode is stored, langId stays 0 and is passed on as it is, still forced.
  if (langId == 0) {
    DWORD stored = 0;
    if (CRegistry::GetValue(m_RegRootInfo.m_cstrInstalled, "LangCode", &stored) == 0) langId = static_cast<WORD>(stored);
    force = true;
  }
  bool changed = m_LangInfo.SetLanguage(&m_DataFileInfo.m_DataProfile, langId, force);
  // During a rebuild, an unchanged language returns before any file or registry work. The method
  // always returns true.
  if (rebuild && !changed) return true;
  // The files switch first, so that STR_FILE records the string file actually in use (English
  // when the language has none).
  m_DataFileInfo.SetLanguage(*this, m_LangInfo.m_cstrLangAbbr);
  const char* installing = m_RegRootInfo.m_cstrInstalling.c_str();
  // The key stores the original language id together with the abbreviation in use.
  CRegistry::SetValue(installing, "LangCode", static_cast<DWORD>(m_LangInfo.m_wOrgLangID));
  CRegistry::SetValue(installing, "LangAbbr", m_LangInfo.m_cstrLangAbbr);
  CRegistry::SetValue(installing, "STR_FILE", m_DataFileInfo.m_cstrStringFile);
  // The options are read again from the data profile after its message file has switched.
  m_OptionInfo.GetOption(m_DataFileInfo.m_DataProfile);
  // The network printer manager reloads its fixed messages here once it exists.
  if (rebuild) ShowLanguageChange();
  return true;
}

void CInstallEnv::ShowLanguageChange() { ShowLanguageChangeWindow(); }

// While the layout direction flips to follow m_bRightAlign, the wizard stays hidden behind a
// progress window under a wait cursor. Dialogs are refreshed and the wizard shown again only when
// not silent; a missing app counts as silent.
void ShowLanguageChangeWindow() {
  CSetupApp* app = GetSetupApp();
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  HWND progress = app && app->m_pWizard ? app->m_pWizard->CreateStartupWindow("CHANGE_LANG_WIN") : nullptr;
  if (progress) ShowWindow(progress, SW_SHOW);
  HWND wizard = GetWizardWnd();
  if (wizard) {
    ShowWindow(wizard, SW_HIDE);
    LONG style = GetWindowLongW(wizard, GWL_EXSTYLE);
    style = GetOptionInfo().m_bRightAlign ? (style | WS_EX_LAYOUTRTL) : (style & ~static_cast<LONG>(WS_EX_LAYOUTRTL));
    SetWindowLongW(wizard, GWL_EXSTYLE, style);
  }
  UpdateBackgroundWindow();
  if (CItem* items = GetItemList()) items->Refresh(progress);
  // The wizard is shown again and WM_USER_OPEN_DLG is posted only after the progress window is
  // gone.
  bool silent = !app || app->m_bSilent;
  if (!silent && app->m_pWizard) app->m_pWizard->RefreshAllDialogs(progress);
  if (progress) DestroyWindow(progress);
  if (!silent && wizard) {
    ShowWindow(wizard, SW_SHOW);
    PostMessageW(wizard, WM_USER_OPEN_DLG, 0, 0);
  }
  SetCursor(previous);
}

void CInstallEnv::ShowEnv() {
  CLog& log = GetLog();
  log.WriteLog(" m_cstrDataFile file name is [%s]\n", m_DataFileInfo.m_cstrDataFile.c_str());
  log.WriteLog(" Configure file Name is [%s] \n", m_DataFileInfo.m_cstrConfigFile.c_str());
  log.WriteLog(" String file Name is [%s] \n", m_DataFileInfo.m_cstrStringFile.c_str());
  log.WriteLog(" Source Directroy = %s\n", m_cstrSrcDir.c_str());
  log.WriteLog(" Destination Directroy = %s\n", m_InstallInfo.m_cstrDestDir.c_str());
  log.WriteLog(" Inf Directroy = %s\n", m_SystemDirInfo.m_cstrInfDir.c_str());
  log.WriteLog(" Language Abbreviation = %s\n", m_LangInfo.m_cstrLangAbbr.c_str());
  log.WriteLog(" Original Language Abbreviation = %s\n", m_LangInfo.m_cstrOrgLangAbbr.c_str());
  log.WriteLog(" Language directory = %s\n", m_LangInfo.m_cstrLangDir.c_str());
  log.WriteLog(" Original Language directory = %s\n", m_LangInfo.m_cstrOrgLangDir.c_str());
  log.WriteLog(" OS Directroy = %s\n", m_InstallInfo.m_cstrOSDir.c_str());
  log.WriteLog(" OS String = %s\n", m_InstallInfo.m_cstrOSName.c_str());
  log.WriteLog(" System Directroy = %s\n", m_SystemDirInfo.m_cstrSystemDir.c_str());
  log.WriteLog(" Windows Directroy = %s\n", m_SystemDirInfo.m_cstrWindowsDir.c_str());
  log.WriteLog(" Language ID = 0x%04X\n", m_LangInfo.m_wLangID);
  log.WriteLog(" Program files directory = %s\n", m_SystemDirInfo.m_cstrProgramFilesDir.c_str());
  log.WriteLog(" Current Installing registry root key = %s\n", m_RegRootInfo.m_cstrInstalling.c_str());
  log.WriteLog(" Current Installed registry root key = %s\n", m_RegRootInfo.m_cstrInstalled.c_str());
  log.WriteLog(" Temporary directory = %s\n", m_SystemDirInfo.m_cstrTempDir.c_str());
}

// Text without '$' is returned unchanged. Names are replaced across the whole text in table order,
// so a value holding a name that comes later in the table is expanded as well.
CString CInstallEnv::ConvertVariable(const char* text, WORD langId, const char* langAbbr, const char* langDir) {
  CString out(text ? text : "");
  if (out.find('$') == std::string::npos) return out;
  const CInstallInfo& info = m_InstallInfo;
  const CLangInfo& lang = m_LangInfo;
  // Example: langId 0x0409 gives "0409". A langId of 0 uses the current m_wLangID, and an empty
  // langAbbr or langDir uses the current one.
  CString lcid = FormatAnsi("%04X", langId ? langId : lang.m_wLangID);
  struct Var {
    const char* name;
    CString value;
  } vars[] = {
      {"$LANG_ABBR$", langAbbr && *langAbbr ? CString(langAbbr) : lang.m_cstrLangAbbr},
      {"$ORG_LANG_ABBR$", lang.m_cstrOrgLangAbbr},
      {"$SRC_DIR$", m_cstrSrcDir},
      {"$DEST_DIR$", info.m_cstrDestDir},
      {"$DEST_INST_DIR$", info.m_cstrDestInstDir},
      {"$WIN_DIR$", m_SystemDirInfo.m_cstrWindowsDir},
      {"$SYS_DIR$", m_SystemDirInfo.m_cstrSystemDir},
      {"$INF_DIR$", m_SystemDirInfo.m_cstrInfDir},
      {"$OS_DIR$", info.m_cstrOSDir},
      {"$PROGRAM_FILES_DIR$", m_SystemDirInfo.m_cstrProgramFilesDir},
      {"$LANG_DIR$", langDir && *langDir ? CString(langDir) : lang.m_cstrLangDir},
      {"$ORG_LANG_DIR$", lang.m_cstrOrgLangDir},
      {"$DATA_FILE$", m_DataFileInfo.m_cstrDataFile},
      {"$CONFIG_FILE$", m_DataFileInfo.m_cstrConfigFile},
      {"$STRING_FILE$", m_DataFileInfo.m_cstrStringFile},
      {"$VERSION$", m_cstrVersion},
      {"$INSTALLER_EXE$", m_cstrInstallerExe},
      {"$IP$", info.m_cstrIP},
      {"$STRING_FILE_NAME$", m_DataFileInfo.m_cstrStringFileName},
      {"$PORT$", info.m_cstrPort},
      {"$LCID$", lcid},
      {"$ORG_LCID$", FormatAnsi("%04X", lang.m_wOrgLangID)},
      {"$BOOL_INSTALLED$", info.m_bInstalled ? "1" : "0"},
      {"$BOOL_!INSTALLED$", info.m_bInstalled ? "0" : "1"},
  };
  for (const Var& v : vars) out.Replace(v.name, v.value);
  return out;
}

CString CInstallEnv::GetFullPath(const char* name, bool mustExist) {
  CString n(name ? name : "");
  CString path;
  // "C:", "C:\..." and UNC "\\..." are kept as they are. ".." must be tested before "." because it
  // also starts with ".". Example: with source C:\setup\disk1, "..\data\x" gives C:\setup\data\x,
  // ".\data\x" gives C:\setup\disk1\data\x, and "x" gives C:\setup\disk1\x.
  if ((n.size() == 2 && n[1] == ':') || (n.size() >= 3 && n[1] == ':' && n[2] == '\\') || n.rfind("\\\\", 0) == 0) {
    path = n;
  } else if (n.rfind("..", 0) == 0) {
    path = m_cstrSrcDir.Left(m_cstrSrcDir.ReverseFind('\\')) + n.Mid(2);
  } else if (n.rfind(".", 0) == 0) {
    path = m_cstrSrcDir + n.Mid(1);
  } else {
    path = m_cstrSrcDir + "\\" + n;
  }
  path.Replace("$SRC_DIR$", m_cstrSrcDir);
  // With mustExist, a file that cannot be opened for reading gives an empty string and a log line.
  if (mustExist) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      GetLog().WriteLog("(%s) file does not exist.", path.c_str());
      return CString();
    }
    CloseHandle(file);
  }
  return path;
}

void BindInstallEnv(CInstallEnv* env) { g_env.store(env); }
CInstallEnv* GetInstallEnvPtr() { return g_env.load(); }
// When nothing is bound, a default-constructed environment that is never freed is returned
// instead. It is not bound itself, so the accessors below never see a null environment.
CInstallEnv& GetInstallEnv() {
  CInstallEnv* env = g_env.load();
  if (env) return *env;
  static CInstallEnv* empty = new CInstallEnv();
  return *empty;
}
COptionInfo& GetOptionInfo() { return GetInstallEnv().m_OptionInfo; }
CDataFileInfo& GetDataFileInfo() { return GetInstallEnv().m_DataFileInfo; }
CLangInfo& GetLangInfo() { return GetInstallEnv().m_LangInfo; }
CSystemDirInfo& GetSystemDirInfo() { return GetInstallEnv().m_SystemDirInfo; }
CProgramInfo& GetProgramInfo() { return GetInstallEnv().m_ProgramInfo; }
CRegRootInfo& GetRegRootInfo() { return GetInstallEnv().m_RegRootInfo; }
CInstallInfo& GetInstallInfo() { return GetInstallEnv().m_InstallInfo; }
CInstallProfile& GetDataProfile() { return GetDataFileInfo().m_DataProfile; }
CInstallProfile& GetConfigureProfile() { return GetDataFileInfo().m_ConfigureProfile; }
CInstallProfile& GetCommandProfile() { return GetDataFileInfo().m_CommandProfile; }
CInstallProfile& GetStringProfile() { return GetDataFileInfo().m_StringProfile; }
CString GetInstallingKeyPath() { return GetRegRootInfo().m_cstrInstalling; }
CString GetInstalledKeyPath() { return GetRegRootInfo().m_cstrInstalled; }
CExtDll& GetExtDll() { return GetInstallEnv().m_ExtDll; }
