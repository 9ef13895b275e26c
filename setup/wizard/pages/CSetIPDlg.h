// CSetIPDlg: the page that lists the network devices waiting for an address, sends the address,
// subnet mask and gateway the user gives to the chosen one, makes the port "IP_<address>" for it
// and can open the device's web page.
#pragma once

#include "CBaseDlg.h"
#include "CNetSearch.h"
#include "SetupResource.h"

class CSetIPDlg : public CBaseDlg {
 public:
  explicit CSetIPDlg(CWnd* parent) : CBaseDlg(IDD_SET_IP, parent) {}
  ~CSetIPDlg() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL SetFixedControl() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  void StartSearch();
  // Sends the shown values to the selected device after the confirmation; true when it took them.
  bool SetConfigure(bool searchAgain);
  // True when the shown values differ from those last taken from the list or sent.
  bool IsAddressChanged();

  CListCtrl m_List;
  CString m_cstrMacAddress;
  int m_nSelected = -1;
  CString m_cstrLastMac, m_cstrLastIP, m_cstrLastMask, m_cstrLastGateway;
  bool m_bAddressSet = false;
  bool m_bCallEws = false;
  CString m_cstrColumn[3];
  CString m_cstrSearchSection;
  CString m_cstrConfirmMsg, m_cstrSuccessMsg, m_cstrFailMsg, m_cstrFirewallNotify;
  CNetSearch m_Search;

 protected:
  LRESULT OnSearchEnd(WPARAM wParam, LPARAM lParam);
  void OnItemChanging(NMHDR* hdr, LRESULT* result);
  void OnMacChange();
  void OnAddressChange(NMHDR* hdr, LRESULT* result);
  void OnUpdate();
  void OnSetConfigure();
  void OnNext();
  void OnLaunchEws();
  void UpdateButtons();
  void ClearFields();
  // Step 1 of Next and "Launch EWS": the address-set flag from the values shown.
  void ConfirmAddress();
  CString Message(const char* key);
  DECLARE_MESSAGE_MAP()

 private:
  bool m_bFilteringMac = false;
};
