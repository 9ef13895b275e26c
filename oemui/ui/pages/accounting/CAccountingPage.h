// CAccountingPage: the Accounting tab: the user's account ID (letters and digits, at most 31) with
// its tool tip, the quick-set bar, the sheet's preview, the vendor logo and Help.
#pragma once

#include "CTabData.h"
#include "PreviewState.h"

struct TabPageContext;

// Controls of the Accounting tab (templates 880 and 881).
#define IDC_GB_INFORMATION 905
#define IDC_STA_ACCOUNTID 906
#define IDC_TXT_ACCOUNTID 907

class CAccountingPage : public CTabData {
 public:
  CAccountingPage();
  ~CAccountingPage();
  CAccountingPage(const CAccountingPage&) = delete;
  CAccountingPage& operator=(const CAccountingPage&) = delete;

  void GetControlHandles(HWND dialog);
  void SetControlTexts();
  // Mode 0 shows the account controls and fills the quick-set combo; mode 2 stores the ID.
  void Refresh(HWND dialog, TabPageContext* context, int mode);
  // The ID controls are shown with the working copy's ID while QXAccountingTabDisplay is
  // QXAccountID, hidden for another option, left alone when it cannot be read.
  void ShowAccountControls(TabPageContext* context);
  void StoreAccountId(TabPageContext* context);
  // Sends PSM_CHANGED or PSM_UNCHANGED for the page; 1 when the ID differs from the sheet's.
  BOOL CheckChanged(HWND dialog, TabPageContext* context);
  void UpdatePreviewState(TabPageContext* context);
  void CreateAccountIdTip(TabPageContext* context);
  // The context-help pairs, ended by {0, 0} (`map` holds 30 values).
  void BuildHelpIdMap(DWORD* map, TabPageContext* context);

  // The page's messages after the common checks.
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD control);
  INT_PTR OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header);
  void OnAccountIdChanged(HWND dialog, TabPageContext* context);
  void OnPreviewClick(HWND dialog, TabPageContext* context);
  void OnQuickSetPicked(HWND dialog, TabPageContext* context);

  HWND m_hwndDialog = nullptr;
  HWND m_hwndAccountId = nullptr;
  HWND m_hwndAccountLabel = nullptr;
  HWND m_hwndInfoGroup = nullptr;
  HWND m_hwndQuickSetDelete = nullptr;
  HWND m_hwndQuickSetSave = nullptr;
  HWND m_hwndQuickSetCombo = nullptr;
  HWND m_hwndQuickSetGroup = nullptr;
  HWND m_hwndPreviewDimensions = nullptr;
  PreviewState m_PreviewState{};
  WCHAR m_szTitle[50] = {};
  DWORD m_nPageIndex = 0;
  WCHAR m_szAccountId[32] = {};
  WCHAR m_szLastValidId[32] = {};
  HWND m_hwndHelp = nullptr;
  // The account ID's tool tip, destroyed with the page.
  HWND m_hwndTip = nullptr;
  // Set while the page itself writes the edit: its change notifications are not the user's.
  int m_bWritingId = 0;
};

// The Accounting page's dialog procedure (the page's lParam is the tab's context).
INT_PTR CALLBACK AccountingPageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
