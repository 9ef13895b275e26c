// CCopyFileDlg: the copy page: copies the recorded files of Installing\CopyFiles on a worker thread
// with a progress bar, the file being copied and a Cancel button that rolls the copy back.
#pragma once

#include <atomic>
#include <memory>

#include "CBaseDlg.h"
#include "CMyProgressCtrl.h"
#include "InstallThreads.h"
#include "SetupResource.h"

class CCopyFileDlg : public CBaseDlg {
 public:
  // Cancel states the thread reads before each file.
  enum { COPY_RUNNING = 0, COPY_ASKING = 1, COPY_CANCELLED = 2 };

  explicit CCopyFileDlg(CWnd* parent) : CBaseDlg(IDD_COPYFILE, parent) {}
  ~CCopyFileDlg() override;
  BOOL OnInitDialog() override;
  BOOL SetFixedControl() override;
  BOOL OnShowDlg(const char* parameter) override;
  void DoDataExchange(CDataExchange* pDX) override;

  CMyProgressCtrl m_Progress;
  CMyButton m_CancelButton;
  int m_nStep = 1;
  std::unique_ptr<CMyStatic> m_pFileLabel, m_pDescLabel2;
  CString m_cstrFileDesc, m_cstrDeleteFile;
  bool m_bRollingBack = false;
  std::atomic<int> m_nCancelState{COPY_RUNNING};

 protected:
  void OnCancelCopy();
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnCopyEnd(WPARAM wParam, LPARAM lParam);
  LRESULT OnCopyFile(WPARAM wParam, LPARAM lParam);
  LRESULT OnEnableCancel(WPARAM wParam, LPARAM lParam);
  void OnDestroy();

 private:
  static void CopyFileThread(CCopyFileDlg* page, HWND window);
  // Stops a running copy thread (as a cancel) and waits for it.
  void WaitForThread();
  PageThread m_Thread;

  DECLARE_MESSAGE_MAP()
};
