// CInitWindowDlg: the start-up window: a small skinned window with a progress bar that the item
// loader and the page creation step; modeless during start-up and the language change, or modal
// with an initialisation thread of its own.
#pragma once

#include <atomic>

#include "AfxControls.h"
#include "CDialog.h"
#include "CDlgSkin.h"
#include "InstallThreads.h"
#include "SetupResource.h"

class CItem;
class CMyPrinter;
class CInitWindowDlg;

// The record of a modal start-up run: five pointer-sized fields.
struct INIT_THREAD_INFO {
  CItem* pItem;
  HWND hQueryWnd;
  CMyPrinter* pPrinter;
  INT_PTR nMode;
  CInitWindowDlg* pInitWnd;
};

class CInitWindowDlg : public CDialog {
 public:
  explicit CInitWindowDlg(CWnd* parent);
  ~CInitWindowDlg() override;

  // Configures the skin from `section` and creates the modeless window; false when either fails.
  bool SetInitInfo(const char* section, CWnd* parent);
  // Runs the window modally from INIT_WINDOW with the initialisation thread on a copy of the
  // record; the thread's end code, or 0 when the record lacks a field or the section is unusable.
  INT_PTR RunModal(const INIT_THREAD_INFO& record);
  // The initialisation thread: items, printer settings, start section, the query and the
  // pre-installer; 1 on success, 0 otherwise (posted to the window as its end code too).
  static int InitThread(INIT_THREAD_INFO* record);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Enter and Escape end the window only when no initialisation thread uses it.
  void OnOK() override;
  void OnCancel() override;

  CProgressCtrl m_Progress;
  CDlgSkin m_Skin;
  int m_nStep = 1;
  bool m_bRun = false;
  INIT_THREAD_INFO m_Info{};

 protected:
  void OnPaint();
  void OnSysCommand(UINT id, LPARAM lParam);
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnInitDlgEnd(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void SetupProgressBar();
  PageThread m_Thread;
  std::atomic<bool> m_bThreadRunning{false};
};
