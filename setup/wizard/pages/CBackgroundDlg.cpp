// CBackgroundDlg: the background window.
#include "CBackgroundDlg.h"

#include "AnsiText.h"
#include "CInitWindowDlg.h"
#include "CWinApp.h"
#include "platform/Base.h"

BEGIN_MESSAGE_MAP(CBackgroundDlg, CBaseDlg)
ON_MESSAGE(WM_ACTIVATE, OnActivate)
ON_MESSAGE(WM_USER_RUN_INIT_WINDOW, OnRunInitWindow)
END_MESSAGE_MAP()

bool CBackgroundDlg::SetDlgInfo(const char* section, CWnd* parent) {
  // A null or empty section is refused before the skin is touched.
  if (!section || !*section) return false;
  // The skin is configured before the window exists because the base OnInitDialog builds the
  // skin's windows.
  if (!m_Skin.SetConfig(this, section, false)) return false;
  m_pParentWnd = parent;
  if (!CDialog::Create(IDD_BACKGROUND, parent)) {
    OutputDebugStringA(FormatAnsi("[%s] Get Dialog information fail!\n", section).c_str());
    return false;
  }
  return true;
}

BOOL CBackgroundDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // The tool-window style keeps the backdrop off the taskbar.
  ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
  return TRUE;
}

LRESULT CBackgroundDlg::OnActivate(WPARAM wParam, LPARAM lParam) {
  // Default activation runs first, and its result is returned unchanged.
  LRESULT result = CWnd::DefWindowProc(WM_ACTIVATE, wParam, lParam);
  CWnd* wizard = AfxGetMainWnd();
  // Acts only after SetStarted, while the wizard is visible and this window is being activated.
  if (m_bStarted && wizard && wizard->IsWindowVisible() && LOWORD(wParam) != WA_INACTIVE) {
    OutputDebugStringA("Background Window OnActivate");
    wizard->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    // Inserting after the wizard puts the backdrop directly beneath it, without taking activation
    // back.
    SetWindowPos(wizard->m_hWnd, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  }
  return result;
}

LRESULT CBackgroundDlg::OnRunInitWindow(WPARAM, LPARAM lParam) {
  // A null pointer answers 0 and opens no window.
  if (!lParam) return 0;
  auto window = std::make_unique<CInitWindowDlg>(nullptr);
  // RunModal blocks, so the pointed-to info must stay valid until it returns; the window object is
  // destroyed afterwards.
  return window->RunModal(*reinterpret_cast<INIT_THREAD_INFO*>(lParam));
}
