// CCustomPaperDlg: the custom paper size dialog of the Paper/Quality tab: a named size in inches or
// millimetres within the helper XML's limits, saved as a user form of the spooler (with its
// borderless mark) or deleted again; the form lookup also serves the rule engine without a window.
#pragma once

#include "CHelperXmlRules.h"
#include "CTabData.h"

struct TabPageContext;

// Controls of the custom paper size dialog (templates 288 and 291).
#define IDC_GB_CUSTOMPAPER_SIZE 635
#define IDC_GB_CUSTOMPAPER_UNIT 637
#define IDC_GB_CUSTOMPAPER_EDIT1 639
#define IDC_CHK_BORDERLESS 642
#define IDC_BTN_SAVE 644
#define IDC_TXT_PAPER_NAME 646
#define IDC_TXT_WIDTH 648
#define IDC_TXT_LENGTH 650
#define IDC_STA_WIDTH 652
#define IDC_STA_LENGTH 654
#define IDC_STA_WIDTH2 656
#define IDC_STA_LENGTH2 658
#define IDC_RB_INCHES 670
#define IDC_RB_MILLIMETERS 671
#define IDC_STA_CUST_DETAILS 713
#define IDC_STA_CUST_WARN_TEXT 715

class CCustomPaperDlg : public CTabData {
 public:
  CCustomPaperDlg();
  ~CCustomPaperDlg() = default;
  CCustomPaperDlg(const CCustomPaperDlg&) = delete;
  CCustomPaperDlg& operator=(const CCustomPaperDlg&) = delete;

  // 1 when the sheet's printer has a spooler form of that name (without regard to case), else 0;
  // `userForm` becomes 1 when that form is a user form (0 first).
  int FindForm(LPCWSTR name, int* userForm);
  // Writes the form the dialog describes (and on a GL/2 large-format printer its oversize twin):
  // an existing user form of the name is replaced in place, a built-in one refuses the save; then
  // the borderless mark follows the check box. The result of the last form write, 0 when refused.
  BOOL SaveForm(TabPageContext* context);

  // ---- Inside the dialog ----
  void GetControlHandles(HWND dialog);
  void SetControlTexts();
  void LoadInitialValues(TabPageContext* context);
  void SetUnits(int metric);
  void ShowSizeRanges();
  void CheckWidthField(TabPageContext* context);
  void CheckLengthField(TabPageContext* context);
  // The Save/Delete button's label and whether it and OK are enabled.
  void UpdateButtons(TabPageContext* context);
  // The name edit holds a character other than a blank.
  BOOL NameHasText();
  BOOL ReadBorderlessCheck();
  void OnSaveDelete(TabPageContext* context);
  void OnOk(TabPageContext* context);

  // ---- Size texts (no window needed) ----
  // Empty, or digits with at most one '.' that is followed by at least one more character.
  static BOOL IsPlainNumber(LPCWSTR text);
  // The field check on a size text (256 characters) shown in millimetres (metric 1) or inches:
  // a value below `minimum` or above `maximum` (thousandths of a millimetre; the maximum wins when
  // they cross) becomes that limit, and a text that is not a plain number becomes its leading
  // number; both written "%1.2lf". 1 when the value was corrected.
  static int CheckSizeText(WCHAR* text, int metric, LONG minimum, LONG maximum);
  // A size text's value in thousandths of a millimetre, truncated toward zero and kept within the
  // range of a form's size (a text that is not a number gives 0).
  static LONG FormDimension(LPCWSTR text, int metric);
  // `name` without the oversize suffix when it ends with it (into `base`, 256 characters); 1 then.
  static int CutTwinSuffix(LPCWSTR name, LPCWSTR suffix, WCHAR* base);
  // A value as "%1.2lf" into `text` (256 characters, the longest text that fits).
  static void FormatSize(double value, WCHAR* text);
  // atof of the text's narrow copy (0 for a text that does not convert).
  static double ParseSize(LPCWSTR text);
  // The context-help pairs, ended by {0, 0} (`map` holds 34 values).
  static void BuildHelpIdMap(DWORD* map);

  // ---- Members ----
  int m_bUnitsToggled = 0;
  int m_bBorderlessChecked = 0;
  HWND m_hwndDialog = nullptr;
  HWND m_hwndName = nullptr;
  HWND m_hwndWidth = nullptr;
  HWND m_hwndLength = nullptr;
  HWND m_hwndNameGroup = nullptr;
  HWND m_hwndSizeGroup = nullptr;
  HWND m_hwndUnitsGroup = nullptr;
  HWND m_hwndBorderless = nullptr;
  HWND m_hwndInches = nullptr;
  HWND m_hwndMillimeters = nullptr;
  HWND m_hwndWidthLabel = nullptr;
  HWND m_hwndLengthLabel = nullptr;
  HWND m_hwndWidthRange = nullptr;
  HWND m_hwndLengthRange = nullptr;
  HWND m_hwndSaveDelete = nullptr;
  HWND m_hwndOk = nullptr;
  HWND m_hwndCancel = nullptr;
  HWND m_hwndNotice = nullptr;
  int m_bMetric = 0;
  // The smallest and largest width and length (thousandths of a millimetre) that the helper XML's
  // CustomSize macros set through the rule engine, which keeps a pointer to this record.
  CustomSizeLimits m_limits{};
  WCHAR m_szInitialName[256] = {};
  double m_dInitialWidth = 0.0;
  double m_dInitialLength = 0.0;
  int m_bInitialBorderless = 0;
  // 0 normal; 1 a size field was corrected when it lost the focus; 2 a unit button was clicked after.
  int m_nEditState = 0;

 private:
  void CheckSizeField(HWND field, LONG minimum, LONG maximum, TabPageContext* context);
  // The text of string `id`, else `fallback` (256 characters).
  void Text(DWORD id, LPCWSTR fallback, WCHAR* out);
  // Writes one form: replaces the user form of that name in place, adds it when there is none.
  BOOL WriteForm(LPCWSTR name, LONG cx, LONG cy, LONG inset, bool exists);
};

// The custom paper size dialog's procedure (lParam of WM_INITDIALOG: the Paper/Quality tab's
// context).
INT_PTR CALLBACK CustomPaperDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// 1 when the form name carries the borderless mark in HKLM Software\Corvane\QX Unidrv\Borderless
// Forms, else 0.
BOOL IsBorderlessForm(LPCWSTR formName);
