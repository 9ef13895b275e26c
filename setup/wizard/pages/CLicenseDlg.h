// CLicenseDlg: the licence agreement page: the agreement from a file, as rich text or plain text,
// and the agree / do not agree radios that gate the Next button.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CLicenseDlg : public CBaseDlg {
 public:
  explicit CLicenseDlg(CWnd* parent) : CBaseDlg(IDD_LICENSE, parent) {}
  ~CLicenseDlg() override;

  BOOL SetFixedControl() override;
  BOOL OnShowDlg(const char* parameter) override;
  void DoDataExchange(CDataExchange* pDX) override;
  HBRUSH OnCtlColor(HDC dc, CWnd* control, UINT kind);

  // Loads the agreement file into the text control; false (logged) for an empty path, a file that
  // cannot be opened or a fault.
  bool LoadLicenseFile(const char* path);
  // Whether the open file holds rich text: its text (up to the first NUL) begins with "{\rtf" in any
  // case and ends with "}". Reads from the current position; logs the format.
  static bool IsRtfFile(HANDLE file);
  // Streams the file from its current position into the rich-edit control `edit` as rich text
  // (SF_RTF) or plain text (SF_TEXT); false when the control refused or a read failed.
  static bool StreamLicenseFile(HWND edit, HANDLE file, bool rtf);

  CWnd m_LicenseText;
  int m_nChoice = -1;  // 0 agree, 1 do not agree
  COLORREF m_RadioColor[2] = {};
  bool m_bRadioColor[2] = {};

 protected:
  void OnAgree();
  void OnDisagree();
  void OnNext();
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH m_hRadioBrush[2] = {};
};
