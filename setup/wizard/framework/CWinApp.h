// CWinApp: the application object of the wizard: InitInstance, the message loop with idle
// processing, ExitInstance and the main window.
#pragma once

#include "CWnd.h"

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // False ends the program without a message loop.
  virtual BOOL InitInstance();
  // Runs the message loop until WM_QUIT; answers ExitInstance's code.
  virtual int Run();
  virtual int ExitInstance();
  // Called while no message waits, with a count from 0 since the last message; true asks for more.
  virtual BOOL OnIdle(LONG count);
  // The application's chance at each message before its window (false: not taken).
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Takes and handles one message; false on WM_QUIT (its code is then in m_nExitCode).
  BOOL PumpMessage();
  // The background of every framework dialog, of its message boxes and static texts, and the
  // text colour there; dialogs keep the platform's colours until it is set.
  void SetDialogBkColor(COLORREF back = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
  HBRUSH GetDialogBkBrush() const { return m_hDialogBkBrush; }
  COLORREF m_crDialogBk = 0, m_crDialogText = 0;

  CWnd* m_pMainWnd = nullptr;
  int m_nExitCode = 0;

 private:
  HBRUSH m_hDialogBkBrush = nullptr;
};

// The one application object (null when none exists).
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
