// CSetupWinApp: the interactive start of the installer, its idle start and its exit.
#include "CSetupWinApp.h"

#include <atomic>
#include <string>
#include <thread>

#include "AnsiText.h"
#include "CBackgroundDlg.h"
#include "CInitWindowDlg.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CWizardFrame.h"
#include "SetupGlobals.h"
#include "SetupSystem.h"
#include "platform/Shell.h"
#include "platform/Threads.h"

// CWizardFrame::Install runs before m_Setup.InitInstance so that the wizard it makes can be the
// CWizardFrame that GetWizard casts to.
CSetupWinApp::CSetupWinApp(CSetupApp& setup, const char* arguments) : m_Setup(setup), m_pArguments(arguments) {
  CWizardFrame::Install();
}

CSetupWinApp::~CSetupWinApp() {
  if (m_Background && m_Background->IsWindow()) m_Background->DestroyWindow();
}

// The dynamic_cast yields null when the bound wizard is not a CWizardFrame. InitInstance treats
// that like a failed Create.
CWizardFrame* CSetupWinApp::GetWizard() { return dynamic_cast<CWizardFrame*>(m_Setup.m_pWizard); }

BOOL CSetupWinApp::InitInstance() {
  if (!m_Setup.InitInstance(m_pArguments)) return FALSE;
  CWizardFrame* wizard = GetWizard();
  CLog& log = GetLog();
  // As the log lines show, Create answers 0 when it fails and 1 when another installer is running.
  // Any other value continues the start.
  int created = wizard ? wizard->Create(GetProgramInfo().m_cstrProgramName.c_str()) : 0;
  if (created == 0) {
    log.WriteLog("The installer initializing fail");
    // Only after a failed Create is the wizard window left alone at ExitInstance. When another
    // installer is running, it is still destroyed.
    m_bDeleteWizard = false;
    m_Setup.ReleaseInstanceMutex();
    return FALSE;
  }
  if (created == 1) {
    log.WriteLog("The installer is already running");
    m_Setup.ReleaseInstanceMutex();
    return FALSE;
  }
  WaitForPnP(false);
  CInstallProfile& configure = GetConfigureProfile();
  CString background;
  // The background is kept only if DLG_COMMON names BACKGROUND_DLG and SetDlgInfo accepts it.
  // Otherwise it is dropped, and Initialize shows the start-up window without a parent.
  if (configure.GetString("DLG_COMMON", "BACKGROUND_DLG", background)) {
    m_Background = std::make_unique<CBackgroundDlg>(nullptr);
    if (m_Background->SetDlgInfo(background.c_str(), nullptr)) {
      m_Background->ShowWindow(SW_SHOW);
      m_Background->UpdateWindow();
      m_bBackgroundShown = true;
      m_Setup.m_hBackgroundWnd = m_Background->m_hWnd;
    } else {
      m_Background.reset();
    }
  }
  COLORREF dialogBack = 0;
  if (configure.GetDwordList("DLG_COMMON", "DLG_BACK_COLOR", &dialogBack)) SetDialogBkColor(dialogBack);
  if (!Initialize()) {
    log.WriteLog("Initialize fail");
    return FALSE;
  }
  // The compress thread is started only for a device install in install mode.
  if (GetOptionInfo().m_bDeviceInstall && m_Setup.m_nMode == SETUP_MODE_INSTALL) m_Setup.StartCompressPnPThread();
  m_pMainWnd = wizard;
  m_Setup.m_hMainWnd = wizard->GetWindow();
  m_Setup.WriteInstallingInfo(true);
  // m_bStarted is set last, after the installing info has been written. OnIdle waits for it before
  // posting the start.
  m_bStarted = true;
  if (m_Background) {
    m_Background->SetStarted();
    m_Background->Invalidate();
    m_Background->UpdateWindow();
  }
  return TRUE;
}

namespace {

// A message box with the system's text for error 87 (the parameter is incorrect).
void ShowInvalidParameter() {
  char text[512] = {};
  GetSystemErrorText(ERROR_INVALID_PARAMETER, text, sizeof text);
  SetupMessageBox(nullptr, text, nullptr, MB_OK);
}

}  // namespace

bool CSetupWinApp::Initialize() {
  // The wait cursor stays for the whole start. The fail lambda restores it and destroys the
  // start-up window on every early return.
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  CLog& log = GetLog();
  COptionInfo& options = GetOptionInfo();
  auto startup = std::make_unique<CInitWindowDlg>(nullptr);
  CWnd* parent = m_bBackgroundShown ? m_Background.get() : nullptr;
  if (startup->SetInitInfo("INIT_WINDOW", parent)) {
    startup->ShowWindow(SW_SHOW);
  } else {
    startup.reset();
  }
  HWND startupWnd = startup ? startup->m_hWnd : nullptr;
  auto fail = [&]() {
    startup.reset();
    SetCursor(previous);
    return false;
  };
  // A failed item list ends the start unless only the main program is installed. In that case mode
  // is forced to install below.
  if (!m_Setup.m_ItemList.Init("ITEM_INFO", startupWnd)) {
    log.WriteLog("Initialize installed item information fail");
    if (!options.m_bMainOnly) return fail();
  }
  if (startupWnd) BringWindowToTop(startupWnd);
  // SetStartSection returns the mode; 0 stands for invalid parameters.
  int mode = m_Setup.SetStartSection(m_Setup.m_nMode);
  if (options.m_bMainOnly) {
    mode = SETUP_MODE_INSTALL;
  } else {
    m_Setup.m_ItemList.SetPrinterInfo(m_Setup.m_pMyPrinter, false);
    if (m_Setup.m_pNetPrinterMgr) m_Setup.m_pNetPrinterMgr->GetNetworkPrinterInfo("NETWORK_PRINTER_INFO");
    if (mode == 0) {
      ShowInvalidParameter();
      log.WriteLog("Invalid Parameter");
      return fail();
    }
    bool anyValid = false;
    // anyValid becomes true if at least one item has m_bInstValid. An install with none shows
    // MSG_NOT_SUPPORTED_OS, if the data profile has it, and ends.
    for (int i = 0; i < m_Setup.m_ItemList.GetCount(); ++i) anyValid |= m_Setup.m_ItemList.GetItem(i).m_bInstValid;
    if (mode == SETUP_MODE_INSTALL && !anyValid) {
      CString message;
      if (GetDataProfile().GetString("SYSTEM_REQUIREMENT", "MSG_NOT_SUPPORTED_OS", message)) {
        SetupMessageBox(nullptr, message.c_str(), nullptr, MB_OK);
      }
      log.WriteLog("There is no valid item!!!");
      return fail();
    }
  }
  m_Setup.m_nMode = mode;
  CWizardFrame* wizard = GetWizard();
  // The start-up window serves as the progress window only while LoadDialogs runs. It is cleared
  // on both outcomes.
  wizard->SetProgressWindow(startupWnd);
  if (!wizard->LoadDialogs(m_Setup.m_szStartSection)) {
    wizard->SetProgressWindow(nullptr);
    ShowInvalidParameter();
    return fail();
  }
  wizard->SetProgressWindow(nullptr);
  if (mode == SETUP_MODE_INSTALL) {
    // The pre-installer may show windows of its own: keep taking messages while it runs.
    std::atomic<bool> done{false};
    // The thread flags done when PreInstallerThread returns. Meanwhile this thread waits up to 100
    // ms for input and pumps messages, then joins once the flag is seen.
    std::thread pre([&]() {
      PreInstallerThread(startupWnd);
      done = true;
    });
    while (!done) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      AfxPumpWaitingMessages();
    }
    pre.join();
  } else if (mode == SETUP_MODE_DELETE_ALL) {
    // In delete-all mode, the installed items are preselected for removal.
    m_Setup.m_ItemList.SelectInstalledForRemoval();
  }
  if (m_Background) BringWindowToTop(m_Background->m_hWnd);
  startup.reset();
  StartWow64Helper();
  SetCursor(previous);
  return true;
}

void CSetupWinApp::StartWow64Helper() {
  int id = 0, family = 0;
  // Nothing is started when the version cannot be read, the system is older than Vista, or the
  // process is not under WoW64.
  if (!GetOSVersion(&id, &family) || id < OS_VISTA || !IsWow64()) return;
  std::string helper = std::string(GetInstallEnv().m_cstrSrcDir.c_str()) + "\\Data\\Kestrone.exe";
  if (!FileExists(helper.c_str())) return;
  // Its own process at normal priority; nobody waits for it. It takes nothing from this process,
  // so no handles are inherited.
  std::u16string program = AfxWide(helper.c_str());
  // The command line is just the quoted program path, so a path with spaces stays one argument. A
  // non-const string is used because CreateProcessW needs a writable buffer.
  std::u16string line = u"\"" + program + u"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    return;
  }
  // Both handles are closed at once: the helper keeps running and is never waited on.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  GetLog().WriteLog("Call [%s] Success", helper.c_str());
}

BOOL CSetupWinApp::OnIdle(LONG count) {
  // m_bStartPosted makes this a one-shot on the first idle after the start. Silent runs never
  // post.
  if (m_bStarted && !m_Setup.m_bSilent && !m_bStartPosted) {
    m_bStartPosted = true;
    GetLog().WriteLog("Start installation");
    CString message;
    if (m_Setup.m_nMode == SETUP_MODE_INSTALL &&
        GetDataProfile().GetString("SYSTEM_REQUIREMENT", "MSG_INSTALLED_DRIVER", message) && IsInstalledPrinterDriver()) {
      SetupMessageBox(GetWizard()->GetWindow(), message.c_str(), GetProgramInfo().m_cstrProgramName.c_str(),
                      MB_ICONWARNING);
    }
    GetLog().WriteLog("PostMessage.... ");
    // WM_USER_INIT_END with wParam 1 goes to the wizard window after any warning box has closed.
    PostMessageW(GetWizard()->GetWindow(), WM_USER_INIT_END, 1, 0);
  }
  return CWinApp::OnIdle(count);
}

int CSetupWinApp::ExitInstance() {
  CWizardFrame* wizard = GetWizard();
  // The qualified call runs CFrameWnd's DestroyWindow directly, not an override in CWizardFrame.
  if (wizard && m_bDeleteWizard && wizard->IsWindow()) wizard->CFrameWnd::DestroyWindow();
  if (m_Background && m_Background->IsWindow()) m_Background->DestroyWindow();
  m_Background.reset();
  // The handles published to the setup object are cleared before m_Setup.ExitInstance runs.
  m_Setup.m_hBackgroundWnd = nullptr;
  m_pMainWnd = nullptr;
  m_Setup.ExitInstance();
  return CWinApp::ExitInstance();
}
