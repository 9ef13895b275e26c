// CSelectNetPrinterDlg: the page where the user decides how the printers reach the device: a
// device found on the network or connected locally (list mode), a shared printer (shared mode) or
// a new standard TCP/IP port (new-port mode). Next makes or connects the port through the network
// printer manager and gives it to the printers being installed.
#pragma once

#include <string>
#include <vector>

#include "CBaseDlg.h"
#include "CNetSearch.h"
#include "SetupResource.h"

class CSelectNetPrinterDlg : public CBaseDlg {
 public:
  enum { MODE_LIST = 0, MODE_SHARED = 1, MODE_NEW_PORT = 2 };
  // The longest port name and printer-name-or-address text the fields hold.
  static constexpr int kPortNameMax = 63, kIpNameMax = 126;

  explicit CSelectNetPrinterDlg(CWnd* parent) : CBaseDlg(IDD_SELECT_NET_PRINTER1, parent) {}
  ~CSelectNetPrinterDlg() override;
  BOOL OnShowDlg(const char* parameter) override;
  BOOL SetFixedControl() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  void StartSearch();
  // Shows the controls of the current mode and enables Next as the mode asks.
  void UpdateControls();
  // A port name for `text` that none of `ports` has (compared without regard to case): the text
  // cut to 63 characters, else "<text>(n)" for the first free n with the text cut so that name and
  // suffix stay within 63.
  static std::string FreePortName(const std::string& text, const std::vector<std::string>& ports);

  CListCtrl m_List;
  int m_nMode = MODE_LIST;
  int m_nSelected = -1;
  int m_nSelectedKind = -1;
  bool m_bNoLocal = false, m_bOffWireless = false;
  bool m_bPortNameTyped = false;
  bool m_bIPv6 = false;
  bool m_bConfigured[32] = {};
  CString m_cstrUncName, m_cstrPortName, m_cstrIpName, m_cstrIPAddress;
  CString m_cstrColumn[2];
  CString m_cstrSearchSection, m_cstrNotFoundPort, m_cstrWirelessSection, m_cstrCommunitySection;
  CString m_cstrFirewallNotify;
  CNetSearch m_Search;

 protected:
  LRESULT OnSearchEnd(WPARAM wParam, LPARAM lParam);
  void OnItemChanging(NMHDR* hdr, LRESULT* result);
  void OnRadioList() { ChangeMode(MODE_LIST); }
  void OnRadioShared() { ChangeMode(MODE_SHARED); }
  void OnRadioNewPort() { ChangeMode(MODE_NEW_PORT); }
  void ChangeMode(int mode);
  void OnUpdate();
  void OnBrowse();
  void OnNext();
  void OnSetIP();
  void OnAdvanced();
  void OnUncChange();
  void OnAddressChange();
  void OnIpNameChange();
  void OnPortNameChange();
  void SetNext(bool enable) { m_NextButton.EnableWindow(enable); }
  // Puts a text into an edit without counting it as typing, the caret at its end.
  void PutText(int id, const CString& text);
  CString TextOf(int id);
  DECLARE_MESSAGE_MAP()

 private:
  bool m_bSettingText = false;
};
