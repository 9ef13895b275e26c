// CMsgBoxDlg: the installer's own message box (dialog 133): icon, text that sizes the box, button
// captions from the string file, and a lock (WM_USER_LOCK_MSGBOX) that keeps the user from closing it.
#pragma once

#include "CDialog.h"

// Ids of the message box's template.
constexpr UINT IDD_MSGBOX = 133;
constexpr int IDC_MSGBOX_ICON = 1006;
constexpr int IDC_MSGBOX_HIDDEN = 1008;
constexpr int IDC_MSGBOX_FIRST = 1079;
constexpr int IDC_MSGBOX_SECOND = 1080;

class CMsgBoxDlg : public CDialog {
 public:
  explicit CMsgBoxDlg(CWnd* parent = nullptr);

  // Keeps the text, the caption (the program name for null) and the icon and buttons of `type`;
  // false (only the caption kept) for a null or empty text.
  bool SetMessage(const char* text, const char* caption, UINT type);
  // IDOK for the first button, IDCANCEL for the second.
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;

  enum ButtonSet { BUTTONS_OK = 0, BUTTONS_OK_CANCEL = 1, BUTTONS_YES_NO = 4, BUTTONS_RESUME_EXIT = 6 };
  CString m_cstrCaption;
  bool m_bNoClose = false;
  HICON m_hIcon = nullptr;
  int m_nButtons = BUTTONS_OK_CANCEL;
  RECT m_rcText{66, 14, 816, 74};
  CString m_cstrMessage;

 protected:
  void OnPaint();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnFirst();
  void OnSecond();
  LRESULT OnLock(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};
