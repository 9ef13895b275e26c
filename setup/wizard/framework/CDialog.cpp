// CDialog: modeless and modal dialogs from templates of the resource module.
#include "CDialog.h"

#include "platform/Resources.h"

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  // Destroys a window that is still alive when the object goes, while the object is still a
  // CDialog.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, HandleOK)
  ON_COMMAND(IDCANCEL, HandleCancel)
END_MESSAGE_MAP()

LPCDLGTEMPLATEW AfxFindDialogTemplate(UINT templateId) {
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  if (!found) return nullptr;
  HGLOBAL loaded = ::LoadResource(module, found);
  return loaded ? static_cast<LPCDLGTEMPLATEW>(::LockResource(loaded)) : nullptr;
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
  // Only WM_INITDIALOG is handled here; every other message answers FALSE and is left to the
  // dialog manager, with the message map reached through AfxWndProc, which the creation hook
  // installed.
  if (message != WM_INITDIALOG) return FALSE;
  // The creation hook has attached the object before WM_INITDIALOG arrives; with no object, TRUE
  // lets the dialog manager set the default focus.
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
  if (!dialog) return TRUE;
  try {
    return dialog->OnInitDialog();
  } catch (...) {
    return TRUE;
  }
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  if (m_hWnd) return FALSE;
  m_nIDTemplate = templateId;
  // A null parent keeps the one given to the constructor.
  if (parent) m_pParentWnd = parent;
  LPCDLGTEMPLATEW tmpl = AfxFindDialogTemplate(templateId);
  if (!tmpl) return FALSE;
  m_bModal = false;
  // The hook must be set before creation so the CBT hook attaches and subclasses this object when
  // the dialog window is created, before WM_INITDIALOG is sent.
  AfxHookWindowCreate(this);
  HWND hWnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), tmpl, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr,
                                           &AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  // A failed creation may still have been attached by the hook, so that mapping is dropped;
  // success also requires that the hook attached this very window.
  if (!hWnd && m_hWnd) Detach();
  return hWnd != nullptr && m_hWnd == hWnd;
}

INT_PTR CDialog::DoModal() {
  LPCDLGTEMPLATEW tmpl = AfxFindDialogTemplate(m_nIDTemplate);
  // Also -1 when the object already has a window, since one object holds only one handle.
  if (!tmpl || m_hWnd) return -1;
  m_bModal = true;
  AfxHookWindowCreate(this);
  INT_PTR result = ::DialogBoxIndirectParamW(AfxGetResourceHandle(), tmpl,
                                             m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  m_bModal = false;
  return result;
}

void CDialog::EndDialog(int result) {
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  // Keys of a modeless dialog move the focus and press buttons as in any dialog box.
  if (m_bModal || !m_hWnd || pMsg->message < WM_KEYDOWN || pMsg->message > WM_SYSCHAR) return FALSE;
  return ::IsDialogMessageW(m_hWnd, pMsg);
}
