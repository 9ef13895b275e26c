// CSetupApp: the start of a run — command line, single instance, start section and the values
// written under the Installing key.
#include <string>
#include <string_view>
#include <vector>

#include "AnsiText.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupGlobals.h"
#include "platform/Base.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"

namespace {

// The option pieces of a command line: "/" starts one anywhere outside double quotes, "-" only at
// the start or after a blank, so that values such as a folder "ZX-410" stay whole.
std::vector<std::string> SplitOptions(std::string_view line) {
  std::vector<std::string> pieces;
  std::string piece;
  bool quoted = false, started = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') quoted = !quoted;
    // The quote test comes before the separator test, so a '"' is kept in the piece and only flips
    // whether later '/' and '-' split; for `/S /A"C:\My Files"` the pieces are "S " and `A"C:\My
    // Files"`.
    bool separator = !quoted && (c == '/' || (c == '-' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')));
    if (separator) {
      // Text before the first separator is dropped because `started` is still false, and two
      // separators in a row push no empty piece.
      if (started && !piece.empty()) pieces.push_back(piece);
      piece.clear();
      started = true;
      continue;
    }
    piece += c;
  }
  if (started && !piece.empty()) pieces.push_back(piece);
  return pieces;
}

// The arguments of the process's own command line (the program name left out).
std::string ProcessArguments() {
  std::string line = platform::Utf16ToAnsi(GetCommandLineW());
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos) return "";
  // A quoted program name ends at its closing quote; with no closing quote the whole line counts
  // as the name and no arguments are left.
  if (line[at] == '"') {
    size_t close = line.find('"', at + 1);
    at = close == std::string::npos ? line.size() : close + 1;
  } else {
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) at = line.size();
  }
  // The result keeps its leading blank, e.g. `"C:\setup.exe" /S` gives " /S"; SplitOptions ignores
  // whatever comes before the first separator.
  return line.substr(at);
}

}  // namespace

int CSetupApp::ParseCommandLine(const char* arguments) {
  // A null `arguments` falls back to the process's own line, so a caller passing "" gets no
  // options rather than the real command line.
  std::string line = arguments ? arguments : ProcessArguments();
  GetLog().WriteLog("Parameter : %s", line.c_str());
  int mode = SETUP_MODE_INSTALL;
  CInstallEnv& env = m_InstallEnv;
  for (const std::string& piece : SplitOptions(line)) {
    // SplitOptions pushes no empty piece, so piece[0] is the option letter; the rest is its value,
    // which lets "/Afolder" and "/A folder" give the same folder once trimmed.
    std::string_view value = std::string_view(piece).substr(1);
    // Letters match in either case and unknown letters are skipped; of /D, /R and /U the last one
    // given wins, so "/U /R" ends in reinstall.
    switch (UpperAnsi(piece[0])) {
      case 'A':
        env.m_InstallInfo.SetDestDir(std::string(TrimChars(value, " \t\"")).c_str());
        break;
      case 'D':
        mode = SETUP_MODE_DELETE_ALL;
        break;
      case 'L':
        env.SetLanguage(static_cast<WORD>(StringToNumber(std::string(TrimChars(value, " \t")).c_str())), false);
        break;
      case 'P':
        env.m_InstallInfo.SetPort(std::string(TrimChars(value, " \t")).c_str());
        env.m_bPortGiven = true;
        break;
      case 'R':
        mode = SETUP_MODE_REINSTALL;
        break;
      case 'S':
        m_bSilent = true;
        break;
      case 'U':
        mode = SETUP_MODE_UNINSTALL;
        break;
      default:
        break;
    }
  }
  m_nMode = mode;
  return mode;
}

bool CSetupApp::CheckSingleInstance() {
  std::string name = FormatAnsi("%s Installer Program", m_InstallEnv.m_ProgramInfo.GetProgramName().c_str());
  // The mutex is requested with initial ownership, so the first instance owns it from here on.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  // The error code is read straight after CreateMutexA, before any other call can overwrite it.
  DWORD error = GetLastError();
  if (mutex && error != ERROR_ALREADY_EXISTS) {
    m_hMutex = mutex;
    return true;
  }
  // When the mutex existed already, the handle just opened is closed so that only the first
  // instance keeps one.
  if (mutex) CloseHandle(mutex);
  // A failure other than an existing mutex lets the run go on as if alone, without holding any
  // mutex.
  if (error != ERROR_ALREADY_EXISTS) return true;
  std::u16string windowClass = platform::AnsiToUtf16(name);
  // The running instance is found by a window class with the same name as the mutex.
  HWND running = FindWindowW(windowClass.c_str(), nullptr);
  if (!running) return false;
  SendMessageW(running, 2050, 0, 0);
  // This is the same answer as taking the mutex, so the caller cannot tell the two apart from the
  // result.
  return true;
}

void CSetupApp::ReleaseInstanceMutex() {
  if (!m_hMutex) return;
  ReleaseMutex(m_hMutex);
  CloseHandle(m_hMutex);
  // Clearing the handle makes a second call, such as from the destructor after ExitInstance, do
  // nothing.
  m_hMutex = nullptr;
}

int CSetupApp::SetStartSection(int mode) {
  CInstallProfile& configure = m_InstallEnv.m_DataFileInfo.m_ConfigureProfile;
  CString installed = m_InstallEnv.m_RegRootInfo.GetInstalledKey();
  // The installed key is consulted for a plain install with an installed item, or for /R; when
  // LangCode is present the mode becomes reinstall only with maintenance on and network off, so /R
  // with maintenance off ends as install (1).
  if ((m_ItemList.IsthereInstalledItem() && mode == SETUP_MODE_INSTALL) || mode == SETUP_MODE_REINSTALL) {
    DWORD langCode = 0;
    // A zero result is taken as LangCode being present.
    if (CRegistry::GetValue(installed, "LangCode", &langCode) == 0) {
      m_InstallEnv.m_bInstalledBefore = true;
      const COptionInfo& options = m_InstallEnv.m_OptionInfo;
      mode = !options.m_bMaintenanceOn || options.m_bNetwork ? SETUP_MODE_INSTALL : SETUP_MODE_REINSTALL;
    }
  }
  CString section;
  // Each successful call overwrites `section`, so the last match decides which name is stored
  // below.
  auto found = [&](const char* name) { return configure.FindSpecificSection(name, section); };
  // GetMediaType answers 3 for a CD-ROM drive.
  bool onCd = GetMediaType(nullptr) == 3;
  int start = 0;
  // Each mode tries its own sections in order and falls back to others; install, and any mode that
  // matched nothing, reach INSTALL_START_INFO below.
  switch (mode) {
    case SETUP_MODE_REINSTALL:
      if (found(onCd ? "REINST_START_INFO_CD" : "REINST_START_INFO_LOCAL")) start = SETUP_MODE_REINSTALL_CD;
      else if (found("REINST_START_INFO")) start = SETUP_MODE_REINSTALL;
      else if (found("UNINST_START_INFO")) start = SETUP_MODE_UNINSTALL;
      break;
    case SETUP_MODE_UNINSTALL:
      if (found("UNINST_START_INFO")) start = SETUP_MODE_UNINSTALL;
      else if (found("REINST_START_INFO")) start = SETUP_MODE_REINSTALL;
      else if (onCd && found("REINST_START_INFO_CD")) start = SETUP_MODE_REINSTALL_CD;
      else if (!onCd && found("REINST_START_INFO_LOCAL")) start = SETUP_MODE_REINSTALL_LOCAL;
      break;
    case SETUP_MODE_DELETE_ALL:
      if (found("DELETEALL_START_INFO")) start = SETUP_MODE_DELETE_ALL;
      else if (found("REINST_START_INFO")) start = SETUP_MODE_REINSTALL;
      else if (found("UNINST_START_INFO")) start = SETUP_MODE_UNINSTALL;
      break;
    default:
      break;
  }
  if (start == 0) {
    if (found("INSTALL_START_INFO")) {
      start = SETUP_MODE_INSTALL;
    } else {
      GetLog().WriteLog("Start Section is [%s]", m_szStartSection);
      // On this path neither Setup_Type nor m_nMode changes, and the log shows whatever start
      // section was stored before.
      return 0;
    }
  }
  // Setup_Type holds the chosen start mode, which can differ from the mode passed in.
  CRegistry::SetValue(m_InstallEnv.m_RegRootInfo.GetInstallingKey(), "Setup_Type", static_cast<DWORD>(start));
  m_nMode = start;
  CopyBounded(m_szStartSection, sizeof m_szStartSection, section.c_str());
  // For an install with the TEVO option the section named `section` plus ".TEVO" replaces the
  // stored one, but only when the profile has it.
  if (start == SETUP_MODE_INSTALL && m_InstallEnv.m_OptionInfo.m_bTevo) {
    CString tevo = section + ".TEVO";
    if (configure.HasSection(tevo)) CopyBounded(m_szStartSection, sizeof m_szStartSection, tevo.c_str());
  }
  GetLog().WriteLog("Start Section is [%s]", m_szStartSection);
  return start;
}

bool CSetupApp::WriteInstallingInfo(bool withModel) {
  CInstallEnv& env = m_InstallEnv;
  // With MAIN_ONLY nothing is written, yet the answer is still true.
  if (env.m_OptionInfo.m_bMainOnly) return true;
  CString key = env.m_RegRootInfo.GetInstallingKey();
  if (withModel) {
    const CProgramInfo& program = env.m_ProgramInfo;
    CRegistry::SetValue(key, "MFG", program.m_cstrMFG);
    CRegistry::SetValue(key, "MDL", program.m_cstrMDL);
    CRegistry::SetValue(key, "VIDPID", program.m_cstrVIDPID);
    // The helpers that read Printer_Port take the model's VIDPID there.
    CRegistry::SetValue(key, "Printer_Port", program.m_cstrVIDPID);
    CRegistry::SetValue(key, "Program_Name", program.GetProgramName());
  }
  CRegistry::SetValue(key, "LangCode", static_cast<DWORD>(env.m_LangInfo.m_wOrgLangID));
  CRegistry::SetValue(key, "LangAbbr", env.m_LangInfo.m_cstrLangAbbr);
  CRegistry::SetValue(key, "Dest_Dir", env.m_InstallInfo.GetDestDir());
  CRegistry::SetValue(key, "Win_Dir", env.m_SystemDirInfo.GetWindowsDir());
  CRegistry::SetValue(key, "Temp_Dir", env.m_SystemDirInfo.GetTempDir());
  CRegistry::SetValue(key, "STR_FILE", env.m_DataFileInfo.GetStringFile());
  // OS_Ver becomes 1 on the 9x platform, 2 on NT before version 5, 5 under WOW64, and stays 4
  // otherwise, including when GetVersionExA fails.
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  DWORD osVer = 4;
  if (GetVersionExA(&version)) {
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) osVer = 1;
    else if (version.dwMajorVersion < 5) osVer = 2;
    else if (IsWow64()) osVer = 5;
  }
  CRegistry::SetValue(key, "OS_Ver", osVer);
  return true;
}

DWORD PreInstallerThread(HWND startupWnd) {
  CInstallEnv& env = GetInstallEnv();
  // This line goes to the helper's Preinstall, not to ParseCommandLine: here /P carries the data
  // file and /S the source folder, unlike what those letters mean for this program.
  std::string line = FormatAnsi("/P %s /S %s /D %s /R %s /L %s /A %s", env.m_DataFileInfo.GetDataFile().c_str(),
                                env.m_cstrSrcDir.c_str(), env.m_InstallInfo.GetDestDir().c_str(),
                                env.m_RegRootInfo.m_cstrInstallingHistory.c_str(), env.m_LangInfo.m_cstrLangDir.c_str(),
                                env.m_LangInfo.m_cstrLangAbbr.c_str());
  // It is logged before the call, so the log holds the line even if the helper fails.
  GetLog().WriteLog("Call Pre-Installer : Command ==> %s", line.c_str());
  env.m_ExtDll.Preinstall(line.c_str(), startupWnd);
  // The answer is 1 whatever Preinstall did.
  return 1;
}
