// CMarginsDlg: the margins dialog of the Paper/Quality tab: Oversize or one of the three margin
// sets (Normal, Extended, Small) of the printer's QXMarginType, with a usage text for each set.
#pragma once

#include "CTabData.h"

struct TabPageContext;

// Controls of the margins dialog (template 324).
#define IDC_RB_EXTENDED_MARGINS 672
#define IDC_RB_SMALL_MARGINS 891
#define IDC_GB_MARGINS 892
#define IDC_GB_USAGE 893
#define IDC_STA_USAGE_TEXT 894
#define IDC_RB_NORMAL_MARGIN 899
#define IDC_RB_OVERSIZE_MARGINS 915
#define IDC_RB_MARGINS 921

class CMarginsDlg : public CTabData {
 public:
  CMarginsDlg();
  ~CMarginsDlg() = default;
  CMarginsDlg(const CMarginsDlg&) = delete;
  CMarginsDlg& operator=(const CMarginsDlg&) = delete;

  void GetControlHandles(HWND dialog);
  void SetControlTexts();
  // The context-help pairs (all without a topic), ended by {0, 0}; `map` holds 18 values.
  static void BuildHelpIdMap(DWORD* map);
  // Shows the usage text of margin set `index` (0 Normal, 1 Extended, 2 Small; any other clears
  // it); `clicked` gives Small its second English text.
  void ShowUsage(int index, bool clicked);
  // The QXMarginType index the buttons give: 3 Oversize, else the checked set.
  int ChosenMarginType();

  HWND m_hwndDialog = nullptr;
  HWND m_hwndLayoutGroup = nullptr;
  HWND m_hwndMarginsRadio = nullptr;
  HWND m_hwndOversize = nullptr;
  HWND m_hwndExtended = nullptr;
  HWND m_hwndSmall = nullptr;
  HWND m_hwndNormal = nullptr;
  HWND m_hwndUsageGroup = nullptr;
  HWND m_hwndUsageText = nullptr;
  HWND m_hwndCancel = nullptr;
  HWND m_hwndOk = nullptr;
};

// The margins dialog's procedure (lParam of WM_INITDIALOG: the Paper/Quality tab's context).
INT_PTR CALLBACK MarginsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
