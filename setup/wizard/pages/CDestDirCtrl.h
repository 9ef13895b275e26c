// CDestDirCtrl: the destination-directory object of a DEST_DIR. entry: a small child dialog with a
// description, the destination folder, a browse button and setup's folder icon; the browse button
// opens the folder browser and the chosen folder becomes the destination directory.
#pragma once

#include "CDialog.h"
#include "CDlgSkin.h"
#include "CMyButton.h"
#include "SetupResource.h"

class CDestDirCtrl : public CDialog, public CDestDirBase {
 public:
  CDestDirCtrl() : CDialog(IDD_DEST_DIR, nullptr) {}
  ~CDestDirCtrl() override;
  // Makes the skin's DEST_DIR. objects of this class (SetDestDirFactory).
  static void Install();

  // Both are required: false when either is missing.
  bool SetSection(CWnd* owner, const char* section);
  bool CreateDestWindow(CWnd* owner) override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override {}
  void OnCancel() override {}

  CMyButton m_BrowseButton;
  CString m_cstrPath;
  CWnd* m_pOwner = nullptr;
  CString m_cstrSection;
  bool m_bEnabled = true;

 protected:
  void OnBrowse();
  LRESULT OnDlgEnd(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceControl(int id, const char* rectKey, const char* textKey);
};
