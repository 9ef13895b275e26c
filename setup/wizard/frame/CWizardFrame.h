// CWizardFrame: the installer's one top-level window: it shows one page at a time, fits itself to
// the page, creates the pages of the start section and by name, and handles setup's private
// messages for the wizard. The engine side (command engine, start-section commands, end records)
// is CWizard, which it extends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CFrameWnd.h"
#include "CWizard.h"

class CBaseDlg;
class CInitWindowDlg;

class CWizardFrame : public CFrameWnd, public CWizard {
 public:
  CWizardFrame();
  ~CWizardFrame() override;

  // Makes the application's wizard objects of this class (CWizard::Make).
  static void Install();

  // 2 the frame exists, 1 another installer's wizard runs (it was brought to the front), 0 failure.
  int Create(const char* programName);
  // Takes the start section, runs START_CMD and, with PRECREATE_DLG, creates the DIALOGS pages.
  bool LoadDialogs(const char* startSection);
  // Opens a page by "name" or "name - parameter"; true.
  BOOL OpenDlg(const char* text);
  // The page of the section (the most specific variant), created when first named; -1 for none.
  int AddDialogSection(const char* name);
  // Shows page `index` (-1 the current one) with the parameter; false for an index out of range.
  BOOL ShowDlg(int index, const char* parameter);
  CBaseDlg* GetCurrentDlg();
  void BlockCancel() { m_bCancelBlocked = true; }
  // The window that WM_USER_PROGRESS steps while pages are added (the start-up window), or null.
  void SetProgressWindow(HWND progress) { m_hProgressWnd = progress; }
  // Reads the first command of the start section and runs it (the start of the dialogue).
  void ReadUserCommand();

  // CWizardLink.
  HWND GetWindow() override { return CWnd::m_hWnd; }
  // CT_DO_MODAL runs its page here; every other command goes to the command engine.
  BOOL RunCommand(const COMMAND_INFO& command) override;
  using CWizard::RunCommand;
  // Runs the page of `section` as a modal window with the wizard and the background disabled;
  // TRUE, also when the section names no page.
  BOOL DoModalPage(const char* section);
  BOOL RefreshAllDialogs(HWND progress) override;
  HWND CreateStartupWindow(const char* section) override;
  // The skinned message box over the wizard, captioned with the program's name.
  INT_PTR AskUser(const char* text, UINT type) override;

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override {}

  int GetPageCount() const { return static_cast<int>(m_Pages.size()); }
  CBaseDlg* GetPage(int index) { return m_Pages.at(static_cast<size_t>(index)).get(); }
  int GetCurrentIndex() const { return m_nCurrentIndex; }
  bool IsCancelBlocked() const { return m_bCancelBlocked; }
  const std::string& GetClassName() const { return m_strClassName; }

 protected:
  LRESULT OnActivateWizard(WPARAM, LPARAM);
  LRESULT OnUserCommand(WPARAM, LPARAM);
  LRESULT OnUserCancel(WPARAM, LPARAM);
  LRESULT OnUserEndWait(WPARAM, LPARAM);
  LRESULT OnInitEnd(WPARAM, LPARAM);
  LRESULT OnOpenDlg(WPARAM, LPARAM);
  void OnClose();
  LRESULT OnActivate(WPARAM, LPARAM);

 private:
  void AddDialogs(const char* name);
  bool AddDialog();
  int InsertDialog(const char* section);
  std::unique_ptr<CBaseDlg> CreateDlg(const char* section);
  void StepProgress(HWND progress);

  char m_szDialogsSection[260] = {};
  std::string m_strClassName;
  std::u16string m_wClassName;
  std::vector<std::unique_ptr<CBaseDlg>> m_Pages;
  int m_nCurrentIndex = 0;
  bool m_bFirstShow = true;
  bool m_bCancelBlocked = false;
  HWND m_hProgressWnd = nullptr;
  std::unique_ptr<CInitWindowDlg> m_ChangeLangWindow;

  DECLARE_MESSAGE_MAP()
};
