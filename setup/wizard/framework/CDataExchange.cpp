// CDataExchange: the exchange functions between dialog controls and members.
#include "CDataExchange.h"

#include "CWnd.h"

namespace {
// Looks up the dialog's child by id; a missing control marks the whole exchange failed and returns
// null, so callers skip it without touching `value`.
HWND Control(CDataExchange* pDX, int id) {
  HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
  if (!h) pDX->Fail();
  return h;
}
}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // A control object already bound to a window is left alone, so repeated UpdateData calls
  // subclass it only once.
  if (control.m_hWnd) return;
  HWND h = Control(pDX, id);
  if (h && !control.SubclassWindow(h)) pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  HWND h = Control(pDX, id);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) value = CWnd::FromHandle(h)->GetWindowText();
  else ::SetWindowTextW(h, AfxWide(value.c_str()).c_str());
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  HWND h = Control(pDX, id);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) value = int(::SendMessageW(h, BM_GETCHECK, 0, 0));
  else ::SendMessageW(h, BM_SETCHECK, WPARAM(value), 0);
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& value) {
  HWND h = Control(pDX, id);
  if (!h) return;
  if (pDX->m_bSaveAndValidate) value = int(::SendMessageW(h, CB_GETCURSEL, 0, 0));
  else ::SendMessageW(h, CB_SETCURSEL, WPARAM(value), 0);
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  HWND first = Control(pDX, id);
  if (!first) return;
  // On save, -1 remains only if no button in the group is checked; a later checked button
  // overwrites an earlier one.
  if (pDX->m_bSaveAndValidate) value = -1;
  // The group runs in window order from `id` up to the next control that starts a group.
  int index = 0;
  // The index counts siblings in window order from the first button; e.g. with three buttons and
  // value 1 on load, the second is checked and the other two are unchecked.
  for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
    if (h != first && (::GetWindowLongW(h, GWL_STYLE) & WS_GROUP)) break;
    if (pDX->m_bSaveAndValidate) {
      if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}
