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

  CWnd* m_pMainWnd = nullptr;
  int m_nExitCode = 0;
};

// The one application object (null when none exists).
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
