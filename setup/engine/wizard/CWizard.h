// CWizard: the installer's wizard as the engine sees it — the command engine, the start section's
// commands (start, while installing, at the end, with the Setup_Type fallback) and the
// end-of-installation records. The frame window and its pages build on it.
#pragma once

#include <memory>

#include "CCmdOperator.h"
#include "CSetupApp.h"

class CWizard : public CWizardLink {
 public:
  CWizard();
  ~CWizard() override;
  CWizard(const CWizard&) = delete;
  CWizard& operator=(const CWizard&) = delete;

  HWND GetWindow() override { return m_hWnd; }
  // Runs the record through the command engine at once; its answer (FALSE for an empty type).
  BOOL RunCommand(const COMMAND_INFO& command) override;
  BOOL RunCommand(const char* type, const char* p1 = nullptr, const char* p2 = nullptr, const char* p3 = nullptr,
                  const char* p4 = nullptr, const char* p5 = nullptr);
  // Takes the start section and runs its START_CMD; false for an empty name.
  bool LoadDialogs(const char* startSection);
  BOOL RunStartCommand();
  BOOL RunInstallingCommand() override;
  BOOL RunEndCommand() override;
  // Installed from Installing (but the history, which moves over entry by entry, and the
  // remote-install record), the records of the items installed now and the shortcut records,
  // then this run's history appended to the installed history. TRUE.
  BOOL SaveInstallInfo() override;
  BOOL RefreshAllDialogs(HWND progress) override;
  HWND CreateStartupWindow(const char* section) override;

  // What makes the application's wizard object: the wizard window's class sets it; without one
  // the application makes this engine-only object.
  using Factory = std::unique_ptr<CWizard> (*)();
  static void SetFactory(Factory factory);
  static std::unique_ptr<CWizard> Make();

  CCmdOperator m_CmdOperator;
  char m_szStartSection[260] = {};
  HWND m_hWnd = nullptr;

 private:
  // CT_COMMAND with the start section's key, else with the section Setup_Type chooses.
  BOOL RunSectionCommand(const char* key, const char* install, const char* uninstall, const char* reinstall);
};
