// CWinApp: the application object and its message loop with idle processing.
#include "CWinApp.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

// The newest application object becomes the global one; the destructor clears the global only if
// it still points at this object.
CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
  if (m_hDialogBkBrush) DeleteObject(m_hDialogBkBrush);
}

void CWinApp::SetDialogBkColor(COLORREF back, COLORREF text) {
  // The previous brush is deleted before the new one replaces it, so only one brush is held at a
  // time.
  if (m_hDialogBkBrush) DeleteObject(m_hDialogBkBrush);
  m_hDialogBkBrush = CreateSolidBrush(back);
  m_crDialogBk = back;
  m_crDialogText = text;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return m_nExitCode; }

BOOL CWinApp::OnIdle(LONG count) {
  // Temporary window objects are freed only on the first idle call after messages; FALSE stops
  // further idle calls until the next message.
  if (count == 0) CWnd::DeleteTempMap();
  return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) { return AfxPreTranslateMessage(pMsg); }

BOOL CWinApp::PumpMessage() {
  MSG msg;
  if (!::GetMessageW(&msg, nullptr, 0, 0)) {
    // WM_QUIT carries the PostQuitMessage code in wParam; the default ExitInstance returns it.
    m_nExitCode = int(msg.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return TRUE;
}

int CWinApp::Run() {
  LONG idleCount = 0;
  bool idle = true;
  MSG msg;
  for (;;) {
    // While the queue is empty and OnIdle returns TRUE, idle calls repeat with a growing count;
    // PM_NOREMOVE only peeks and leaves the message for PumpMessage.
    while (idle && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      // Idle processing starts again after anything but the paint and timer messages.
      if (msg.message != WM_PAINT && msg.message != WM_TIMER) {
        idle = true;
        idleCount = 0;
      }
    } while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  }
}
