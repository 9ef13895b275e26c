// CMsgBoxDlg: the skinned message box.
#include "CMsgBoxDlg.h"

#include "AfxGdi.h"
#include "CInstallEnv.h"
#include "platform/Resources.h"

CMsgBoxDlg::CMsgBoxDlg(CWnd* parent) : CDialog(IDD_MSGBOX, parent) {}

BEGIN_MESSAGE_MAP(CMsgBoxDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_SYSCOMMAND()
  ON_BN_CLICKED(IDC_MSGBOX_FIRST, OnFirst)
  ON_BN_CLICKED(IDC_MSGBOX_SECOND, OnSecond)
  ON_MESSAGE(WM_USER_LOCK_MSGBOX, OnLock)
END_MESSAGE_MAP()

bool CMsgBoxDlg::SetMessage(const char* text, const char* caption, UINT type) {
  m_cstrCaption = caption ? CString(caption) : GetProgramInfo().m_cstrProgramName;
  if (!text || !*text) return false;
  m_cstrMessage = text;
  // The icon bits follow the MB_ICON values: 0x10 hand, 0x20 question, 0x30 exclamation; 0x40 and
  // any other value give the information icon.
  switch (type & 0xF0) {
    case 0x10: m_hIcon = LoadIconW(nullptr, IDI_HAND); break;
    case 0x20: m_hIcon = LoadIconW(nullptr, IDI_QUESTION); break;
    case 0x30: m_hIcon = LoadIconW(nullptr, IDI_EXCLAMATION); break;
    default: m_hIcon = LoadIconW(nullptr, IDI_ASTERISK); break;
  }
  // The button bits: MB_OK (0) gives one button, MB_YESNO (4) yes/no, 6 resume/exit, and every
  // other value OK/Cancel.
  switch (type & 0x0F) {
    case 0: m_nButtons = BUTTONS_OK; break;
    case 4: m_nButtons = BUTTONS_YES_NO; break;
    case 6: m_nButtons = BUTTONS_RESUME_EXIT; break;
    default: m_nButtons = BUTTONS_OK_CANCEL; break;
  }
  return true;
}

INT_PTR CMsgBoxDlg::DoModal() {
  // Plays the simple beep before the box opens.
  MessageBeep(0xFFFFFFFF);
  return CDialog::DoModal();
}

BOOL CMsgBoxDlg::OnInitDialog() {
  bool rightAlign = GetOptionInfo().m_bRightAlign;
  // Mirroring is switched on before the base initialisation runs.
  if (rightAlign) ModifyStyleEx(0, WS_EX_LAYOUTRTL);
  CDialog::OnInitDialog();
  SetWindowText(m_cstrCaption.c_str());
  ::SendDlgItemMessageW(m_hWnd, IDC_MSGBOX_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon), 0);
  CWnd* first = GetDlgItem(IDC_MSGBOX_FIRST);
  CWnd* second = GetDlgItem(IDC_MSGBOX_SECOND);
  bool two = m_nButtons != BUTTONS_OK;
  if (!two && second) second->ShowWindow(SW_HIDE);

  // The box follows its text: the text rectangle is fitted, the window and buttons around it.
  CClientDC dc(this);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // DT_CALCRECT keeps left and top at 66,14 and moves right and bottom to fit the text wrapped
  // within 750 pixels.
  m_rcText = RECT{66, 14, 816, 74};
  std::u16string text = AfxWide(m_cstrMessage.c_str());
  DrawTextW(dc, text.c_str(), -1, &m_rcText, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  RECT window, client, button{0, 0, 0, 0};
  GetWindowRect(&window);
  GetClientRect(&client);
  int frameW = (window.right - window.left) - (client.right - client.left);
  int frameH = (window.bottom - window.top) - (client.bottom - client.top);
  if (first) first->GetWindowRect(&button);
  int bw = button.right - button.left, bh = button.bottom - button.top;
  // Example: text right 400 and frame width 16 give W = max(300, 8 + 400 + 10) = 418; text bottom
  // 40, frame height 39 and button height 23 give H = max(100, 122) = 122.
  int W = std::max<int>(300, frameW / 2 + m_rcText.right + 10);
  int H = std::max<int>(100, m_rcText.bottom + frameH + bh + 20);
  SetWindowPos(HWND(nullptr), 0, 0, W, H, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Two buttons are centred as a pair 10 apart: with W 418 and button width 75 the first sits at
  // 129 and the second at 214; y puts them 10 pixels above the client's bottom edge.
  int x = two ? (W - 2 * bw - 10) / 2 : (W - bw) / 2;
  int y = H - frameH - bh - 10;
  if (first) first->SetWindowPos(HWND(nullptr), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (two && second) second->SetWindowPos(HWND(nullptr), x + bw + 10, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  const char* names[2] = {"BUTTON.OK", "BUTTON.CANCEL"};
  if (m_nButtons == BUTTONS_YES_NO) names[0] = "BUTTON.YES", names[1] = "BUTTON.NO";
  if (m_nButtons == BUTTONS_RESUME_EXIT) names[0] = "BUTTON.RESUME", names[1] = "BUTTON.EXIT";
  CWnd* buttons[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    CString caption;
    // Captions come from the MESSAGES section of the string file; a missing key leaves the
    // template's caption.
    if (buttons[i] && GetStringProfile().GetString("MESSAGES", names[i], caption)) buttons[i]->SetWindowText(caption.c_str());
  }
  // Under the mirrored layout the icon is placed back at 14,14.
  if (rightAlign)
    if (CWnd* icon = GetDlgItem(IDC_MSGBOX_ICON))
      icon->SetWindowPos(HWND(nullptr), 14, 14, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CMsgBoxDlg::OnPaint() {
  CPaintDC dc(this);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  std::u16string text = AfxWide(m_cstrMessage.c_str());
  RECT r = m_rcText;
  // Drawn with the same font and rectangle as the measurement, so the wrap matches the size of the
  // box.
  DrawTextW(dc, text.c_str(), -1, &r, DT_WORDBREAK);
  SelectObject(dc, old);
}

void CMsgBoxDlg::OnSysCommand(UINT id, LPARAM) {
  // After a lock, closing through the system menu, the close box or Alt+F4 is swallowed; the low
  // four bits of the id are masked off before comparing.
  if ((id & 0xFFF0) == SC_CLOSE && m_bNoClose) return;
  Default();
}

void CMsgBoxDlg::OnFirst() {
  // The parent is activated before the box ends, so it gets the focus back.
  if (m_pParentWnd && m_pParentWnd->m_hWnd) ::SetActiveWindow(m_pParentWnd->m_hWnd);
  EndDialog(IDOK);
}

void CMsgBoxDlg::OnSecond() {
  if (m_pParentWnd && m_pParentWnd->m_hWnd) ::SetActiveWindow(m_pParentWnd->m_hWnd);
  EndDialog(IDCANCEL);
}

LRESULT CMsgBoxDlg::OnLock(WPARAM wParam, LPARAM) {
  bool enable = wParam != 0;
  // Any nonzero wParam enables both buttons; zero disables them and from then on blocks closing.
  if (!enable) m_bNoClose = true;  // the lock is one-way
  for (int id : {IDC_MSGBOX_FIRST, IDC_MSGBOX_SECOND})
    if (HWND button = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(button, enable);
  return 0;
}
