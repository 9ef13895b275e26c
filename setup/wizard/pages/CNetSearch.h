// CNetSearch: the device search of the network pages: the search window (CSearchAviDlg)
// configured from the page's SEARCH_DLG section, a thread that asks the network printer manager and posts
// WM_USER_NET_SEARCH_END (wParam 1 when devices were found) to the page, and the address helpers
// of the pages' IP address controls.
#pragma once

#include <memory>

#include "CBaseDlg.h"

class CNetPrinterMgr;

class CNetSearch {
 public:
  enum Kind { SNMP_SEARCH, SET_IP_SEARCH };
  CNetSearch() = default;
  ~CNetSearch();
  CNetSearch(const CNetSearch&) = delete;
  CNetSearch& operator=(const CNetSearch&) = delete;

  // Starts a search for `page`: shows the search window of `searchSection` and runs the search on
  // a thread with the page disabled; without a usable search window the search runs at once on
  // the page's thread under the wait cursor (the end message is then posted all the same).
  void Start(CBaseDlg* page, const char* searchSection, Kind kind);
  // Hides the search window and enables the page (the end message's first step).
  void End(CBaseDlg* page);
  // Waits for a running search thread.
  void Wait();
  CBaseDlg* GetWindow() { return m_pWindow.get(); }

 private:
  std::unique_ptr<CBaseDlg> m_pWindow;
  HANDLE m_hThread = nullptr;
};

// True on Windows Vista and later, or on the Windows 95/98/Me family.
bool NetPageIsVista();
bool NetPageIsWin9x();
// An IP address control's four parts as "%d.%d.%d.%d" ("0.0.0.0" when blank); false when blank.
bool GetAddressText(HWND control, CString& out);
// Clears the control, then sets a dotted text's four numbers into it (nothing for an empty text).
void SetAddressControl(HWND control, const char* text);
