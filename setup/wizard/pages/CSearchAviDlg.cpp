// CSearchAviDlg: the search window with its clip.
#include "CSearchAviDlg.h"

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CSetupApp.h"

// Calls CDialog's initialisation instead of CBaseDlg's and creates the skin's windows itself.
// SetFixedControl runs before the clip is made because it fills the file name and position.
BOOL CSearchAviDlg::OnInitDialog() {
  // A window of its own: the dialog's initialisation without the base page's, so it stays a pop-up.
  if (GetOptionInfo().m_bRightAlign) ModifyStyleEx(0, WS_EX_LAYOUTRTL);
  CDialog::OnInitDialog();
  m_Skin.CreateWindows(false, false);
  SetFixedControl();
  // Without a clip the window shows only its skin objects.
  if (!m_szAviFile[0]) return TRUE;
  RECT at{m_nX, m_nY, m_nX + 100, m_nY + 30};
  if (!m_Animate.Create(WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT, at, this, 0)) return TRUE;
  m_Animate.Open(m_szAviFile);
  // Without a POSITION, the control is centred in the client area using the size it has after
  // Open.
  if (!m_bPosition) {
    RECT client{}, clip{};
    GetClientRect(&client);
    m_Animate.GetWindowRect(&clip);
    int width = clip.right - clip.left, height = clip.bottom - clip.top;
    m_Animate.SetWindowPos(static_cast<const CWnd*>(nullptr), (client.right - width) / 2,
                           (client.bottom - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Plays from frame 0 to the last frame, repeating without end.
  m_Animate.Play(0, 0xFFFF, UINT(-1));
  return TRUE;
}

// The caller's parameter is ignored.
BOOL CSearchAviDlg::OnShowDlg(const char*) { return CBaseDlg::OnShowDlg(""); }

BOOL CSearchAviDlg::SetFixedControl() {
  CString object;
  // A missing SEARCH_AVI object or NAME key leaves the window without a clip. The method returns
  // TRUE in every case.
  if (!GetPageString("SEARCH_AVI", object) || object.IsEmpty()) return TRUE;
  CInstallProfile& profile = GetConfigureProfile();
  CString name;
  if (!profile.GetString(object.c_str(), "NAME", name)) return TRUE;
  CopyBounded(m_szAviFile, sizeof m_szAviFile, name.c_str());
  POINT at{};
  if (profile.GetPoint(object.c_str(), "POSITION", &at)) {
    m_nX = at.x;
    m_nY = at.y;
    m_bPosition = true;
  }
  return TRUE;
}
