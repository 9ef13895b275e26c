// CSetIPDlg: the set-IP page.
#include "CSetIPDlg.h"

#include <cctype>
#include <cstring>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "platform/Text.h"

BEGIN_MESSAGE_MAP(CSetIPDlg, CBaseDlg)
ON_BN_CLICKED(IDC_BUTTON_UPDATE, OnUpdate)
ON_BN_CLICKED(IDC_RADIO_TCPIP, OnSetConfigure)
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
ON_BN_CLICKED(IDC_BTN_EWS, OnLaunchEws)
ON_EN_CHANGE(IDC_EDIT_MACADDR, OnMacChange)
ON_NOTIFY(LVN_ITEMCHANGING, IDC_DEVICE_LIST, OnItemChanging)
ON_NOTIFY(IPN_FIELDCHANGED, IDC_IPADDRESS, OnAddressChange)
ON_NOTIFY(IPN_FIELDCHANGED, IDC_SUBNET, OnAddressChange)
ON_NOTIFY(IPN_FIELDCHANGED, IDC_GATEWAY, OnAddressChange)
ON_MESSAGE(WM_USER_NET_SEARCH_END, OnSearchEnd)
END_MESSAGE_MAP()

namespace {
constexpr int kNetListCentred = 0x0002;  // LVCFMT_CENTER
// The address, subnet and gateway controls, in the order the clearing and blank-check loops walk
// them.
constexpr int kSetIpAddressIds[3] = {IDC_IPADDRESS, IDC_SUBNET, IDC_GATEWAY};
}  // namespace

// StartSearch hands this page to m_Search, so the destructor calls Wait on it before the members
// are destroyed.
CSetIPDlg::~CSetIPDlg() { m_Search.Wait(); }

void CSetIPDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  DDX_Control(pDX, IDC_DEVICE_LIST, m_List);
  DDX_Text(pDX, IDC_EDIT_MACADDR, m_cstrMacAddress);
  // Twelve characters hold a six-byte MAC as hex digits without separators. OnMacChange strips
  // anything that is not a hex digit.
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_MACADDR, EM_LIMITTEXT, 12, 0);
}

BOOL CSetIPDlg::OnInitDialog() {
  BOOL result = CBaseDlg::OnInitDialog();
  RECT client{};
  m_List.GetClientRect(&client);
  // Three equal columns split the list's client width. For example, a width of 300 gives 100 each.
  for (int c = 0; c < 3; ++c) m_List.InsertColumn(c, m_cstrColumn[c].c_str(), kNetListCentred, client.right / 3);
  m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  return result;
}

CString CSetIPDlg::Message(const char* key) {
  CString text;
  // The page's own string wins, then the shared COMMON_MESSAGES section. With neither, the text
  // names the section and key, e.g. "[COMMON_MESSAGES]" and "FIXED_SETIP_FAIL_MSG" on two lines.
  if (GetPageString(key, text)) return text;
  if (GetConfigureProfile().GetString("COMMON_MESSAGES", key, text)) return text;
  return FormatAnsi("[COMMON_MESSAGES]\r\n%s", key);
}

BOOL CSetIPDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  const struct {
    const char* key;
    int id;
    int kind;
  } controls[] = {{"FIXED_CTL_LIST", IDC_DEVICE_LIST, FIXED_KIND_LIST},
                  {"FIXED_UPDATE", IDC_BUTTON_UPDATE, FIXED_KIND_OTHER},
                  {"FIXED_EDIT_MACADDR", IDC_EDIT_MACADDR, FIXED_KIND_OTHER},
                  {"FIXED_IPADDRESS", IDC_IPADDRESS, FIXED_KIND_IPADDRESS},
                  {"FIXED_SUBNET", IDC_SUBNET, FIXED_KIND_IPADDRESS},
                  {"FIXED_GATEWAY", IDC_GATEWAY, FIXED_KIND_IPADDRESS},
                  {"FIXED_BTN_SETIP", IDC_RADIO_TCPIP, FIXED_KIND_OTHER},
                  {"FIXED_BTN_EWS", IDC_BTN_EWS, FIXED_KIND_OTHER}};
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  for (const auto& c : controls) SetFixedControlInfo(c.key, GetDlgItem(c.id), c.kind);
  SetListColumnNames(m_List, m_cstrColumn, 3);
  if (!GetPageString("SEARCH_DLG", m_cstrSearchSection)) m_cstrSearchSection = "";
  m_cstrConfirmMsg = Message("FIXED_SETIP_CONFIRM_MSG");
  m_cstrSuccessMsg = Message("FIXED_SETIP_SUCCESS_MSG");
  m_cstrFailMsg = Message("FIXED_SETIP_FAIL_MSG");
  // Cleared before the lookup so a missing key leaves it empty, and OnUpdate then shows no notice.
  m_cstrFirewallNotify = "";
  GetConfigureProfile().GetString("COMMON_MESSAGES", "FIXED_FIREWALL_NOTIFY", m_cstrFirewallNotify);
  return TRUE;
}

BOOL CSetIPDlg::OnShowDlg(const char* parameter) {
  CBaseDlg::OnShowDlg(parameter);
  if (CMyPrinter* printers = GetMyPrinter()) printers->ResetSettingFlag();
  CInstallInfo& info = GetInstallInfo();
  // Port and IP are cleared on each visit, so only a successful Next stores new ones.
  info.m_bNetworkPort = false;
  info.SetPort("");
  info.SetIP("");
  m_bAddressSet = false;
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  // When the manager already holds found devices, the end-of-search handler is run at once with
  // wParam 1 to fill the list from them. Otherwise a new search starts and fills the list when it
  // ends.
  if (manager && !manager->m_IPSetList.empty()) {
    SendMessage(WM_USER_NET_SEARCH_END, 1, 0);
  } else {
    StartSearch();
  }
  ClearFields();
  // The match is case-insensitive anywhere in the parameter, so "open_call_ews" also sets the
  // flag.
  m_bCallEws = parameter && std::strstr(ToUpperAnsi(parameter).c_str(), "CALL_EWS") != nullptr;
  return TRUE;
}

void CSetIPDlg::ClearFields() {
  m_cstrLastMac = m_cstrLastIP = m_cstrLastMask = m_cstrLastGateway = "";
  m_nSelected = -1;
  m_cstrMacAddress = "";
  // The flag makes OnMacChange ignore the EN_CHANGE that this programmatic clear raises.
  m_bFilteringMac = true;
  SetDlgItemTextW(m_hWnd, IDC_EDIT_MACADDR, u"");
  m_bFilteringMac = false;
  for (int id : kSetIpAddressIds) SetAddressControl(::GetDlgItem(m_hWnd, id), "");
  // Next and the EWS button stay disabled until UpdateButtons finds all four fields filled.
  m_NextButton.EnableWindow(FALSE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BTN_EWS), FALSE);
}

void CSetIPDlg::StartSearch() { m_Search.Start(this, m_cstrSearchSection.c_str(), CNetSearch::SET_IP_SEARCH); }

LRESULT CSetIPDlg::OnSearchEnd(WPARAM wParam, LPARAM) {
  m_Search.End(this);
  // The list is emptied on every end. It is only refilled when the search reports success (wParam
  // 1) and devices exist.
  m_List.DeleteAllItems();
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  if (!manager || manager->m_IPSetList.empty() || wParam != 1) return 0;
  for (size_t i = 0; i < manager->m_IPSetList.size(); ++i) {
    const NET_PRINTER_ITEM& item = manager->m_IPSetList[i];
    // Devices without a MAC, or not marked as network devices, are left out of the list.
    if (!*item.szMacAddress || !item.bNetwork) continue;
    int row = m_List.InsertItem(m_List.GetItemCount(), item.szName);
    m_List.SetItemText(row, 1, item.szIPAddress);
    m_List.SetItemText(row, 2, item.szMacAddress);
    LVITEMW number{};
    number.mask = LVIF_PARAM;
    number.iItem = row;
    // Each row stores its device's index plus one, so 0 never names a device. For example, the
    // device at index 0 gets lParam 1, and OnItemChanging subtracts 1 again.
    number.lParam = LPARAM(i + 1);
    m_List.SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&number));
  }
  return 0;
}

void CSetIPDlg::UpdateButtons() {
  CString mac = CWnd::FromHandle(::GetDlgItem(m_hWnd, IDC_EDIT_MACADDR))->GetWindowText();
  bool ready = !mac.IsEmpty();
  // IPM_ISBLANK returns 0 once any field of a control holds a value. So all three controls must be
  // non-blank, and the MAC non-empty, to enable the buttons.
  for (int id : kSetIpAddressIds) ready = ready && ::SendDlgItemMessageW(m_hWnd, id, IPM_ISBLANK, 0, 0) == 0;
  m_NextButton.EnableWindow(ready);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BTN_EWS), ready);
}

void CSetIPDlg::OnItemChanging(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  auto* change = reinterpret_cast<NMLISTVIEW*>(hdr);
  // Only state changes matter; other item changes, such as text, pass through.
  if (!(change->uChanged & LVIF_STATE)) return;
  bool selecting = (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
  bool deselecting = !(change->uNewState & LVIS_SELECTED) && (change->uOldState & LVIS_SELECTED);
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  if (selecting && manager) {
    size_t number = size_t(change->lParam);
    // A row whose stored number is 0, or beyond the current device list, is ignored.
    if (number == 0 || number > manager->m_IPSetList.size()) return;
    const NET_PRINTER_ITEM& item = manager->m_IPSetList[number - 1];
    m_nSelected = change->iItem;
    m_bFilteringMac = true;
    SetDlgItemTextW(m_hWnd, IDC_EDIT_MACADDR, platform::AnsiToUtf16(item.szMacAddress).c_str());
    m_bFilteringMac = false;
    m_cstrMacAddress = item.szMacAddress;
    SetAddressControl(::GetDlgItem(m_hWnd, IDC_IPADDRESS), item.szIPAddress);
    SetAddressControl(::GetDlgItem(m_hWnd, IDC_SUBNET), item.szSubnetMask);
    SetAddressControl(::GetDlgItem(m_hWnd, IDC_GATEWAY), item.szGateway);
    // These record the values the list supplied, which IsAddressChanged compares against and a
    // failed SetConfigure restores.
    m_cstrLastMac = item.szMacAddress;
    m_cstrLastIP = item.szIPAddress;
    m_cstrLastMask = item.szSubnetMask;
    m_cstrLastGateway = item.szGateway;
    UpdateButtons();
    // A newly chosen device counts as not yet confirmed, so Next or EWS will go through
    // ConfirmAddress again.
    m_bAddressSet = false;
  } else if (deselecting) {
    m_nSelected = -1;
    m_NextButton.EnableWindow(FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BTN_EWS), FALSE);
  }
}

void CSetIPDlg::OnMacChange() {
  if (m_bFilteringMac) return;
  HWND edit = ::GetDlgItem(m_hWnd, IDC_EDIT_MACADDR);
  CString text = CWnd::FromHandle(edit)->GetWindowText();
  // The scan runs from the end, and the first non-hex character found has every copy of it
  // removed. For example, "00:1A:2B" becomes "001A2B". The caret is put at the end, and the
  // guarded SetWindowTextW raises no second pass.
  for (size_t i = text.size(); i-- > 0;) {
    char c = text[i];
    if (std::isxdigit(static_cast<unsigned char>(c))) continue;
    MessageBeep(MB_OK);
    CString kept;
    for (char k : text) {
      if (k != c) kept += k;
    }
    m_bFilteringMac = true;
    ::SetWindowTextW(edit, platform::AnsiToUtf16(kept.c_str()).c_str());
    m_bFilteringMac = false;
    ::SendMessageW(edit, EM_SETSEL, WPARAM(kept.size()), LPARAM(kept.size()));
    break;
  }
  UpdateButtons();
}

void CSetIPDlg::OnAddressChange(NMHDR*, LRESULT* result) {
  *result = 0;
  UpdateButtons();
}

bool CSetIPDlg::IsAddressChanged() {
  CString ip, mask, gateway;
  GetAddressText(::GetDlgItem(m_hWnd, IDC_IPADDRESS), ip);
  GetAddressText(::GetDlgItem(m_hWnd, IDC_SUBNET), mask);
  GetAddressText(::GetDlgItem(m_hWnd, IDC_GATEWAY), gateway);
  CString mac = CWnd::FromHandle(::GetDlgItem(m_hWnd, IDC_EDIT_MACADDR))->GetWindowText();
  return !ip.CompareNoCase(m_cstrLastIP) || !gateway.CompareNoCase(m_cstrLastGateway) ||
         !mask.CompareNoCase(m_cstrLastMask) || !mac.CompareNoCase(m_cstrLastMac);
}

bool CSetIPDlg::SetConfigure(bool searchAgain) {
  CString caption = GetProgramInfo().GetProgramName();
  UpdateData(TRUE);
  bool complete = !m_cstrMacAddress.IsEmpty();
  // The same completeness rule as UpdateButtons. It uses the exchanged m_cstrMacAddress rather
  // than the edit text.
  for (int id : kSetIpAddressIds) complete = complete && ::SendDlgItemMessageW(m_hWnd, id, IPM_ISBLANK, 0, 0) == 0;
  if (!complete) {
    SetupMessageBox(m_hWnd, m_cstrFailMsg.c_str(), caption.c_str(), MB_ICONQUESTION);
    return false;
  }
  CString ip, gateway, mask;
  GetAddressText(::GetDlgItem(m_hWnd, IDC_IPADDRESS), ip);
  GetAddressText(::GetDlgItem(m_hWnd, IDC_GATEWAY), gateway);
  GetAddressText(::GetDlgItem(m_hWnd, IDC_SUBNET), mask);
  // The configured text is a format with three %s; any other conversion is shown as it stands.
  CString question = m_cstrConfirmMsg;
  const char* values[3] = {ip.c_str(), mask.c_str(), gateway.c_str()};
  for (int i = 0, at = 0; i < 3; ++i) {
    at = question.Find("%s", at);
    if (at < 0) break;
    question.replace(size_t(at), 2, values[i]);
    at += int(std::strlen(values[i]));
  }
  if (SetupMessageBox(m_hWnd, question.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return false;
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  CWaitCursor wait;
  bool sent = manager && manager->SetIP(m_cstrMacAddress.c_str(), ip.c_str(), mask.c_str(), gateway.c_str());
  // The wait cursor ends before any message box appears.
  wait.Restore();
  if (sent) {
    SetupMessageBox(m_hWnd, m_cstrSuccessMsg.c_str(), caption.c_str(), MB_ICONINFORMATION);
    manager->m_bMatchedFound = 0;
    // The Set IP button asks for a new search. Next and EWS pass false, so the list is not rebuilt
    // while they continue.
    if (searchAgain) StartSearch();
    // The sent values become the new reference for IsAddressChanged.
    m_cstrLastMac = m_cstrMacAddress;
    m_cstrLastIP = ip;
    m_cstrLastMask = mask;
    m_cstrLastGateway = gateway;
    return true;
  }
  SetupMessageBox(m_hWnd, m_cstrFailMsg.c_str(), caption.c_str(), MB_ICONWARNING);
  // On failure the controls go back to the last values taken from the list or sent. The MAC edit
  // is rewritten under the filter guard.
  SetAddressControl(::GetDlgItem(m_hWnd, IDC_IPADDRESS), m_cstrLastIP.c_str());
  SetAddressControl(::GetDlgItem(m_hWnd, IDC_SUBNET), m_cstrLastMask.c_str());
  SetAddressControl(::GetDlgItem(m_hWnd, IDC_GATEWAY), m_cstrLastGateway.c_str());
  m_bFilteringMac = true;
  SetDlgItemTextW(m_hWnd, IDC_EDIT_MACADDR, platform::AnsiToUtf16(m_cstrLastMac.c_str()).c_str());
  m_bFilteringMac = false;
  m_cstrMacAddress = m_cstrLastMac;
  return false;
}

void CSetIPDlg::OnSetConfigure() {
  UpdateData(TRUE);
  m_bAddressSet = SetConfigure(true);
}

// SetConfigure runs without a new search when IsAddressChanged reports true. Otherwise the flag is
// set without contacting the device.
void CSetIPDlg::ConfirmAddress() { m_bAddressSet = IsAddressChanged() ? SetConfigure(false) : true; }

void CSetIPDlg::OnNext() {
  CWaitCursor wait;
  UpdateData(TRUE);
  ConfirmAddress();
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  if (m_bAddressSet && manager) {
    CString ip;
    GetAddressText(::GetDlgItem(m_hWnd, IDC_IPADDRESS), ip);
    CString port = FormatAnsi("IP_%s", ip.c_str());
    // Install info, every printer's port and the optional web page are only touched when the port
    // is created. If it is not created, the page stays where it is.
    if (manager->SetTcpIpPort(ip.c_str(), port.c_str(), false)) {
      CInstallInfo& info = GetInstallInfo();
      info.SetPort(port.c_str());
      info.m_bNetworkPort = true;
      if (CMyPrinter* printers = GetMyPrinter()) printers->SetAllPrinterPort(port.c_str(), true);
      info.SetIP(ip.c_str());
      if (m_bCallEws) RunWizardCommand("CT_OPEN_URL", FormatAnsi("http://%s", ip.c_str()).c_str());
      wait.Restore();
      GoNext(TRUE);
      return;
    }
  }
  wait.Restore();
}

void CSetIPDlg::OnLaunchEws() {
  UpdateData(TRUE);
  ConfirmAddress();
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  if (!m_bAddressSet || !manager) return;
  CString ip;
  GetAddressText(::GetDlgItem(m_hWnd, IDC_IPADDRESS), ip);
  int result = manager->CheckIP(ip.c_str(), true, false);
  if (result != 1 && result != 2 && result != CHECK_IP_NO_ANSWER) {
    RunWizardCommand("CT_OPEN_URL", FormatAnsi("http://%s", ip.c_str()).c_str());
  }
}

void CSetIPDlg::OnUpdate() {
  if (!m_cstrFirewallNotify.IsEmpty()) {
    SetupMessageBox(m_hWnd, m_cstrFirewallNotify.c_str(), GetProgramInfo().GetProgramName().c_str(),
                    MB_ICONINFORMATION);
  }
  // The optional firewall notice comes first. Then a new search starts and the fields are cleared.
  // UpdateData(FALSE) pushes the now-empty m_cstrMacAddress back to the edit.
  StartSearch();
  ClearFields();
  UpdateData(FALSE);
}
