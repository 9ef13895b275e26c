// CDialog: a dialog from a template of the resource module, modeless (Create) or modal (DoModal),
// with OnInitDialog, OnOK/OnCancel and data exchange.
#pragma once

#include "CDataExchange.h"
#include "CWnd.h"

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
  ~CDialog() override;

  // Creates the dialog modeless as a child or owned window of `parent`; false when the template is
  // missing or creation fails.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Runs the dialog modally; its EndDialog value, or -1 when it could not be created.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 protected:
  void HandleOK() { OnOK(); }
  void HandleCancel() { OnCancel(); }
  bool m_bModal = false;
  DECLARE_MESSAGE_MAP()
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

// The dialog procedure of framework dialogs: WM_INITDIALOG goes to OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The template of a dialog in the resource module, or null.
LPCDLGTEMPLATEW AfxFindDialogTemplate(UINT templateId);
