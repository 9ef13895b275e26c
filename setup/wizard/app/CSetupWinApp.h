// CSetupWinApp: the installer's application object as the window framework sees it: the start
// without windows (CSetupApp) followed by the wizard window, the background and start-up windows,
// the idle start of the dialogue, the message loop and the windows' teardown at the exit.
#pragma once

#include <memory>

#include "CSetupApp.h"
#include "CWinApp.h"

class CBackgroundDlg;
class CInitWindowDlg;
class CWizardFrame;

class CSetupWinApp : public CWinApp {
 public:
  // `setup` is the bound application object; `arguments` the command line (null: the process's).
  CSetupWinApp(CSetupApp& setup, const char* arguments = nullptr);
  ~CSetupWinApp() override;

  BOOL InitInstance() override;
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;
  // The interactive start-up after the wizard window exists: start-up window, items, start
  // section, pages, pre-installer. False ends the program.
  bool Initialize();
  // On Vista and later, for a 32-bit installer on 64-bit Windows: starts the media's Data\Kestrone.exe
  // when it exists, without waiting for it.
  void StartWow64Helper();

  CWizardFrame* GetWizard();
  CBackgroundDlg* GetBackground() { return m_Background.get(); }

  CSetupApp& m_Setup;
  const char* m_pArguments;
  bool m_bBackgroundShown = false;
  bool m_bDeleteWizard = true;
  bool m_bStarted = false;
  bool m_bStartPosted = false;

 private:
  std::unique_ptr<CBackgroundDlg> m_Background;
};
