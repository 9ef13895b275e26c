// CDataExchange: one exchange between a dialog's controls and its members (UpdateData), and the
// exchange functions the wizard's dialogs use.
#pragma once

#include "CString.h"
#include "platform/Types.h"

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  // Marks the exchange failed (UpdateData then answers FALSE).
  void Fail() { m_bFailed = true; }

  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  bool m_bFailed = false;
};

// Attaches `control` to the dialog's control `id` the first time (subclassing it).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The control's text to or from `value`.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// The check state of a button (0, 1, 2) to or from `value`.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The selected index of a combo box to or from `value` (-1 none).
void DDX_CBIndex(CDataExchange* pDX, int id, int& value);
// The index of the checked radio button of the group that starts at `id` to or from `value` (-1
// none); the group runs in window order up to the next WS_GROUP control.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
