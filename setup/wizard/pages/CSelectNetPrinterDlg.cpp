// CSelectNetPrinterDlg: the network printer selection page.
#include "CSelectNetPrinterDlg.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CMyPrinter.h"
#include "CNetPrinterMgr.h"
#include "CSetCommunityNameDlg.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "CWinApp.h"
#include "platform/Text.h"
#include "platform/CommonDialogs.h"

// The EN_CHANGE handlers skip notifications raised by PutText. WM_USER_NET_SEARCH_END arrives from
// CNetSearch, or is sent directly by OnShowDlg.
BEGIN_MESSAGE_MAP(CSelectNetPrinterDlg, CBaseDlg)
ON_BN_CLICKED(IDC_RADIO_TCPIP, OnRadioList)
ON_BN_CLICKED(IDC_RADIO_UNC, OnRadioShared)
ON_BN_CLICKED(IDC_RADIO_ADDPORT, OnRadioNewPort)
ON_BN_CLICKED(IDC_BUTTON_UPDATE, OnUpdate)
ON_BN_CLICKED(IDC_BTN_UNCBROWSE, OnBrowse)
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
ON_BN_CLICKED(IDC_BTN_SETIP, OnSetIP)
ON_BN_CLICKED(IDC_BUTTON_ADVANCED, OnAdvanced)
ON_EN_CHANGE(IDC_EDIT_UNCNAME, OnUncChange)
ON_EN_CHANGE(IDC_IPADDRESS, OnAddressChange)
ON_EN_CHANGE(IDC_EDIT_IP_NAME, OnIpNameChange)
ON_EN_CHANGE(IDC_EDIT_PORTNAME, OnPortNameChange)
ON_NOTIFY(LVN_ITEMCHANGING, IDC_DEVICE_LIST, OnItemChanging)
ON_MESSAGE(WM_USER_NET_SEARCH_END, OnSearchEnd)
END_MESSAGE_MAP()

namespace {

// Used as the format of both list columns, so their text is centred.
constexpr int kNetSelectCentred = 0x0002;  // LVCFMT_CENTER

// The controls of the page, the keys that configure them and the mode they belong to (-1: every
// mode).
struct NetSelectControl {
  int id;
  const char* key;
  // -1 for controls shown in every mode; otherwise the MODE_ value in which UpdateControls shows
  // the control.
  int mode;
  int kind;
};
// An entry's index is also the index of its flag in m_bConfigured, which has room for 32 flags;
// the table has 20 entries.
constexpr NetSelectControl kNetSelectControls[] = {
    {IDC_RADIO_TCPIP, "FIXED_RADIO_TCPIP", -1, FIXED_KIND_OTHER},
    {IDC_RADIO_UNC, "FIXED_RADIO_UNC", -1, FIXED_KIND_OTHER},
    {IDC_RADIO_ADDPORT, "FIXED_RADIO_ADDPORT", -1, FIXED_KIND_OTHER},
    {IDC_BTN_SETIP, "FIXED_BTN_SETIP", -1, FIXED_KIND_OTHER},
    {IDC_STATIC_SELECTPORT, "FIXED_STATIC_SELECTPORT", 0, FIXED_KIND_OTHER},
    {IDC_STATIC_SELECTPORT_DESC, "FIXED_STATIC_SELECTPORT_DESC", 0, FIXED_KIND_OTHER},
    {IDC_DEVICE_LIST, "FIXED_CTL_LIST", 0, FIXED_KIND_LIST},
    {IDC_BUTTON_UPDATE, "FIXED_UPDATE", 0, FIXED_KIND_OTHER},
    {IDC_STATIC_UNC, "FIXED_STATIC_UNC", 1, FIXED_KIND_OTHER},
    {IDC_STATIC_UNC_DESC, "FIXED_STATIC_UNC_DESC", 1, FIXED_KIND_OTHER},
    {IDC_EDIT_UNCNAME, "FIXED_EDIT_UNCNAME", 1, FIXED_KIND_OTHER},
    {IDC_BTN_UNCBROWSE, "FIXED_BTN_UNCBROWSE", 1, FIXED_KIND_OTHER},
    {IDC_STATIC_INSERT_IP, "FIXED_STATIC_INSERT_IP", 2, FIXED_KIND_OTHER},
    {IDC_STATIC_INSERT_IP_DESC, "FIXED_STATIC_INSERT_IP_DESC", 2, FIXED_KIND_OTHER},
    {IDC_IPADDRESS, "FIXED_EDIT_IP", 2, FIXED_KIND_IPADDRESS},
    {IDC_STATIC_IP, "FIXED_STATIC_IP", 2, FIXED_KIND_OTHER},
    {IDC_EDIT_PORTNAME, "FIXED_EDIT_PORTNAME", 2, FIXED_KIND_OTHER},
    {IDC_STATIC_PORTNAME, "FIXED_STATIC_PORTNAME", 2, FIXED_KIND_OTHER},
    {IDC_EDIT_IP_NAME, "FIXED_EDIT_IP_NAME", 2, FIXED_KIND_OTHER},
    {IDC_STATIC_IP_NAME, "FIXED_STATIC_IP_NAME", 2, FIXED_KIND_OTHER},
};
constexpr size_t kNetSelectCount = sizeof kNetSelectControls / sizeof kNetSelectControls[0];

// The ports of this computer (upper-cased, without COM ports).
std::vector<std::string> NetSelectPorts() {
  std::vector<std::string> names;
  CMyPrinter* printers = GetMyPrinter();
  if (!printers) return names;
  // The extra byte past 16384 stays NUL, so neither strnlen nor the loop reads past the buffer.
  std::vector<char> buffer(16384 + 1, '\0');
  int count = 0;
  if (!printers->EnumPortNames(buffer.data(), &count)) return names;
  size_t at = 0;
  // Stops after count names, at the buffer's end or at an empty name. Example: "A\0BB\0\0" with
  // count 2 gives "A", then at = 2 gives "BB".
  for (int i = 0; i < count && at < 16384 && buffer[at]; ++i) {
    size_t length = strnlen(buffer.data() + at, 16384 - at);
    names.emplace_back(buffer.data() + at, length);
    at += length + 1;
  }
  return names;
}

// A linear search; an empty list gives false.
bool NetSelectPortExists(const std::vector<std::string>& ports, const std::string& name) {
  for (const std::string& port : ports) {
    if (EqualNoCaseAnsi(port, name)) return true;
  }
  return false;
}

}  // namespace

// Waits for a running search thread before the page's members are destroyed.
CSelectNetPrinterDlg::~CSelectNetPrinterDlg() { m_Search.Wait(); }

void CSelectNetPrinterDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  DDX_Control(pDX, IDC_DEVICE_LIST, m_List);
  // On save the edits are read straight from their windows. The port name is cut to 63 characters
  // and the name or address to 127, the same limit EM_LIMITTEXT sets in OnInitDialog.
  if (pDX->m_bSaveAndValidate) {
    m_cstrUncName = TextOf(IDC_EDIT_UNCNAME);
    m_cstrPortName = TextOf(IDC_EDIT_PORTNAME).Left(kPortNameMax);
    m_cstrIpName = TextOf(IDC_EDIT_IP_NAME).Left(kIpNameMax + 1);
  }
}

BOOL CSelectNetPrinterDlg::OnInitDialog() {
  BOOL result = CBaseDlg::OnInitDialog();
  RECT client{};
  m_List.GetClientRect(&client);
  // Both columns split the list's client width: a list 400 wide gives two columns 200 wide.
  for (int c = 0; c < 2; ++c) m_List.InsertColumn(c, m_cstrColumn[c].c_str(), kNetSelectCentred, client.right / 2);
  m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_PORTNAME, EM_LIMITTEXT, kPortNameMax, 0);
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_IP_NAME, EM_LIMITTEXT, kIpNameMax + 1, 0);
  // Decides whether OnSearchEnd lists devices known only by an IPv6 address, and which characters
  // OnIpNameChange keeps.
  m_bIPv6 = NetPageIsVista();
  return result;
}

CString CSelectNetPrinterDlg::TextOf(int id) { return CWnd::FromHandle(::GetDlgItem(m_hWnd, id))->GetWindowText(); }

// m_bSettingText makes the EN_CHANGE handlers return at once while the text is set. A selection
// from size to size puts the caret after the text.
void CSelectNetPrinterDlg::PutText(int id, const CString& text) {
  m_bSettingText = true;
  HWND edit = ::GetDlgItem(m_hWnd, id);
  ::SetWindowTextW(edit, platform::AnsiToUtf16(text.c_str()).c_str());
  ::SendMessageW(edit, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
  m_bSettingText = false;
}

BOOL CSelectNetPrinterDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  bool vista = NetPageIsVista();
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  // Each control's success is stored in m_bConfigured, and UpdateControls checks it before showing
  // a mode's control. On Vista the UNC description is hidden and left unconfigured, so it never
  // shows, and the browse button is disabled.
  for (size_t i = 0; i < kNetSelectCount; ++i) {
    const NetSelectControl& c = kNetSelectControls[i];
    if (vista && c.id == IDC_STATIC_UNC_DESC) {
      m_bConfigured[i] = false;
      ::ShowWindow(::GetDlgItem(m_hWnd, c.id), SW_HIDE);
      continue;
    }
    m_bConfigured[i] = SetFixedControlInfo(c.key, GetDlgItem(c.id), c.kind) != FALSE;
    if (vista && c.id == IDC_BTN_UNCBROWSE) ::EnableWindow(::GetDlgItem(m_hWnd, c.id), FALSE);
  }
  if (!GetPageString("FIXED_SNMP_COMMUNITY_DLG", m_cstrCommunitySection)) m_cstrCommunitySection = "";
  // Without a community dialog section the Advanced button stays hidden; otherwise UpdateControls
  // enables it outside shared mode.
  if (m_cstrCommunitySection.IsEmpty()) {
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_BUTTON_ADVANCED), SW_HIDE);
  } else {
    SetFixedControlInfo("FIXED_BUTTON_ADVENCED", GetDlgItem(IDC_BUTTON_ADVANCED), FIXED_KIND_OTHER);
  }
  SetListColumnNames(m_List, m_cstrColumn, 2);
  // Defaults: no search window (so the search runs on this thread), "FILE:" as the local row's
  // port text, and no wireless dialog.
  if (!GetPageString("SEARCH_DLG", m_cstrSearchSection)) m_cstrSearchSection = "";
  if (!GetPageString("FIXED_NOT_FOUND_PORT_MSG", m_cstrNotFoundPort)) m_cstrNotFoundPort = "FILE:";
  if (!GetPageString("WIRELESS_DLG", m_cstrWirelessSection)) m_cstrWirelessSection = "";
  m_cstrFirewallNotify = "";
  // Stays empty when the common messages have no firewall notice, and OnUpdate then shows nothing.
  GetConfigureProfile().GetString("COMMON_MESSAGES", "FIXED_FIREWALL_NOTIFY", m_cstrFirewallNotify);
  UpdateControls();
  return TRUE;
}

BOOL CSelectNetPrinterDlg::OnShowDlg(const char* parameter) {
  CBaseDlg::OnShowDlg(parameter);
  // The parameter is matched without regard to case: "no_local" sets only m_bNoLocal.
  std::string upper = ToUpperAnsi(parameter ? parameter : "");
  m_bNoLocal = upper.find("NO_LOCAL") != std::string::npos;
  m_bOffWireless = upper.find("OFF_WIRELESS") != std::string::npos;
  CMyPrinter* printers = GetMyPrinter();
  CInstallInfo& info = GetInstallInfo();
  // Each showing clears the install choices: no port, no address, no selection, list mode and Next
  // disabled.
  if (printers) printers->ResetSettingFlag();
  info.m_bNetworkPort = false;
  info.SetPort("");
  if (printers) printers->SetAllPrinterPort(info.GetPort().c_str(), false);
  info.SetIP("");
  m_List.DeleteAllItems();
  m_cstrUncName = m_cstrPortName = m_cstrIpName = "";
  for (int id : {IDC_EDIT_UNCNAME, IDC_EDIT_PORTNAME, IDC_EDIT_IP_NAME}) PutText(id, "");
  m_nSelected = -1;
  m_nSelectedKind = -1;
  m_nMode = MODE_LIST;
  CheckRadioButton(m_hWnd, IDC_RADIO_TCPIP, IDC_RADIO_ADDPORT, IDC_RADIO_TCPIP);
  m_bPortNameTyped = false;
  UpdateControls();
  SetNext(false);
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  // When the manager already holds matched devices, the end handler runs at once with wParam 1 and
  // fills the list without a new search.
  if (manager && manager->m_bMatchedFound) {
    SendMessage(WM_USER_NET_SEARCH_END, 1, 0);
  } else {
    StartSearch();
  }
  return TRUE;
}

void CSelectNetPrinterDlg::StartSearch() {
  // Next stays disabled until the end message refills the list.
  SetNext(false);
  m_Search.Start(this, m_cstrSearchSection.c_str(), CNetSearch::SNMP_SEARCH);
}

void CSelectNetPrinterDlg::UpdateControls() {
  for (size_t i = 0; i < kNetSelectCount; ++i) {
    const NetSelectControl& c = kNetSelectControls[i];
    // Entries for every mode are left as they are. A mode's control shows only in its mode, and
    // only if it was configured.
    if (c.mode < 0) continue;
    ::ShowWindow(::GetDlgItem(m_hWnd, c.id), c.mode == m_nMode && m_bConfigured[i] ? SW_SHOW : SW_HIDE);
  }
  if (!m_cstrCommunitySection.IsEmpty()) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BUTTON_ADVANCED), m_nMode != MODE_SHARED);
  }
  // Next needs a selected row in list mode, a UNC name in shared mode, and both a port name and a
  // printer name or address in new-port mode.
  switch (m_nMode) {
    case MODE_LIST: SetNext(m_nSelected >= 0); break;
    case MODE_SHARED: SetNext(!m_cstrUncName.IsEmpty()); break;
    default: SetNext(!m_cstrPortName.IsEmpty() && !m_cstrIpName.IsEmpty()); break;
  }
}

void CSelectNetPrinterDlg::ChangeMode(int mode) {
  // Saves the edits into the members first, so Next is decided from what is typed.
  UpdateData(TRUE);
  m_nMode = mode;
  UpdateControls();
}

// Rebuilds the list from scratch. Each row's item data is the record's 1-based index in the
// manager's found list, or 0 for the local row: matched records 0 and 2 become rows with data 1
// and 3.
LRESULT CSelectNetPrinterDlg::OnSearchEnd(WPARAM wParam, LPARAM) {
  m_Search.End(this);
  m_List.DeleteAllItems();
  m_nSelected = -1;
  m_nSelectedKind = -1;
  auto addRow = [&](int number, const char* first, const char* second) {
    int row = m_List.InsertItem(m_List.GetItemCount(), first);
    m_List.SetItemText(row, 1, second);
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = LPARAM(number);
    m_List.SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  };
  CString localName;
  if (!GetDataProfile().GetString("NETWORK_PRINTER_INFO", "LOCAL_PRINTER_NAME", localName) || localName.IsEmpty()) {
    localName = GetProgramInfo().GetProgramName();
  }
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  bool localListed = false, networkListed = false;
  if (wParam == 1 && manager) {
    for (size_t i = 0; i < manager->m_FoundList.size(); ++i) {
      const NET_PRINTER_ITEM& record = manager->m_FoundList[i];
      // Unmatched records are skipped, and with NO_LOCAL so are local ones.
      if (!record.bMatched || (m_bNoLocal && !record.bNetwork)) continue;
      int number = int(i) + 1;
      if (record.bNetwork) {
        networkListed = true;
        // A network row shows the host name, else the name. A record with no IPv4 address, and no
        // IPv6 address or not on Vista, gets no row but still sets networkListed.
        const char* name = *record.szHostName ? record.szHostName : record.szName;
        if (*record.szIPAddress) {
          addRow(number, name, record.szIPAddress);
        } else if (m_bIPv6 && *record.szIPv6Address) {
          addRow(number, name, record.szIPv6Address);
        }
      } else {
        addRow(number, record.szName, record.szIPAddress);
        localListed = true;
      }
    }
  }
  // Without a listed local device, a local row with data 0 and the not-found port text is added,
  // unless NO_LOCAL was given.
  if (!localListed && !m_bNoLocal) addRow(0, localName.c_str(), m_cstrNotFoundPort.c_str());
  // After a search that found devices but listed no network device, the wireless dialog runs
  // modally if the option is on, OFF_WIRELESS was not given and a section is set.
  if (wParam == 1 && !networkListed && GetOptionInfo().m_bWireless && !m_bOffWireless &&
      !m_cstrWirelessSection.IsEmpty()) {
    RunWizardCommand("CT_DO_MODAL", m_cstrWirelessSection.c_str());
  }
  UpdateControls();
  return 0;
}

void CSelectNetPrinterDlg::OnItemChanging(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  auto* change = reinterpret_cast<NMLISTVIEW*>(hdr);
  // Only changes of the selected bit count. A row losing its selection clears the state only if it
  // is the remembered row.
  if (!(change->uChanged & LVIF_STATE)) return;
  bool selecting = (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
  bool deselecting = !(change->uNewState & LVIS_SELECTED) && (change->uOldState & LVIS_SELECTED);
  if (selecting) {
    m_nSelected = change->iItem;
    // Kind 1 is a row naming a found record. A row with data 0 is kind 2 when its second column is
    // empty, otherwise kind 0, as with the local row's port text.
    if (change->lParam != 0) {
      m_nSelectedKind = 1;
    } else {
      m_nSelectedKind = m_List.GetItemText(change->iItem, 1).IsEmpty() ? 2 : 0;
    }
    SetNext(true);
  } else if (deselecting && m_nSelected == change->iItem) {
    m_nSelected = -1;
    m_nSelectedKind = -1;
    SetNext(false);
  }
}

void CSelectNetPrinterDlg::OnNext() {
  CWaitCursor wait;
  UpdateData(TRUE);
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  CInstallInfo& info = GetInstallInfo();
  std::string port;
  bool secondWay = false;
  // In list mode nothing happens without a selection. Kind 0 moves on with FALSE, and kind 2 posts
  // the armed next command, clearing m_bNextArmed so it is posted only once.
  if (m_nMode == MODE_LIST) {
    if (m_nSelected < 0) {
      wait.Restore();
      return;
    }
    if (m_nSelectedKind == 0) {
      wait.Restore();
      GoNext(FALSE);
      return;
    }
    if (m_nSelectedKind == 2) {
      wait.Restore();
      if (m_bNextArmed) {
        m_bNextArmed = false;
        PostUserCommand(m_NextCommand.szCmdType, m_NextCommand.szParam3);
      }
      return;
    }
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = m_nSelected;
    m_List.SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The row's data is the 1-based record number set in OnSearchEnd. 0, or a number past the
    // list's end such as 3 with two records, stops here.
    size_t number = size_t(item.lParam);
    if (!manager || number == 0 || number > manager->m_FoundList.size()) {
      wait.Restore();
      return;
    }
    const NET_PRINTER_ITEM record = manager->m_FoundList[number - 1];
    if (record.bNetwork) {
      // The port is named after the host name, else the IPv4 address, else the IPv6 address, and
      // the same text serves as the port's address.
      const char* address = *record.szHostName  ? record.szHostName
                            : *record.szIPAddress ? record.szIPAddress
                                                  : record.szIPv6Address;
      if (manager->CreateTcpIpPort(address, address, record.szMacAddress)) {
        port = address;
        info.SetIP(address);
      }
    } else {
      // A local device: its second text becomes the port, the manager's DeleteNetPorts runs, and
      // GoNext gets FALSE.
      port = record.szIPAddress;
      manager->DeleteNetPorts();
      secondWay = true;
    }
  } else if (m_nMode == MODE_SHARED) {
    if (manager && manager->ConnectUNC(m_cstrUncName.c_str())) port = m_cstrUncName.c_str();
  } else {
    if (manager && manager->SetTcpIpPort(m_cstrIpName.c_str(), m_cstrPortName.c_str(), false)) {
      port = m_cstrPortName.c_str();
      info.SetIP(m_cstrIpName.c_str());
    }
  }
  wait.Restore();
  // If no port was made or connected, port stays empty and the page remains.
  if (port.empty()) return;
  info.SetPort(port.c_str());
  info.m_bNetworkPort = true;
  if (CMyPrinter* printers = GetMyPrinter()) printers->SetAllPrinterPort(port.c_str(), true);
  // GoNext gets TRUE for a network port and FALSE for a local device.
  GoNext(secondWay ? FALSE : TRUE);
}

void CSelectNetPrinterDlg::OnUpdate() {
  // The firewall notice, when configured, shows before every search started from the button.
  if (!m_cstrFirewallNotify.IsEmpty()) {
    SetupMessageBox(m_hWnd, m_cstrFirewallNotify.c_str(), GetProgramInfo().GetProgramName().c_str(),
                    MB_ICONINFORMATION);
  }
  StartSearch();
}

void CSelectNetPrinterDlg::OnSetIP() { RunFixedCommand("FIXED_BTN_SETIP"); }

void CSelectNetPrinterDlg::OnAdvanced() {
  CNetPrinterMgr* manager = GetNetPrinterMgr();
  if (!manager || m_cstrCommunitySection.IsEmpty()) return;
  CSetCommunityNameDlg dialog(AfxGetMainWnd());
  dialog.m_cstrCommunityName = manager->GetCommunityName();
  dialog.SetDlgInfo(m_cstrCommunitySection.c_str());
  if (dialog.DoModal() != IDOK) return;
  manager->SetCommunityName(dialog.m_cstrCommunityName.c_str());
  // A changed community name restarts the search only in list mode.
  if (m_nMode == MODE_LIST) StartSearch();
}

// Browses for printers from the Network folder; a null root starts from the desktop. Both ID lists
// are freed, and a choice without a path leaves the field unchanged.
void CSelectNetPrinterDlg::OnBrowse() {
  PIDLIST_ABSOLUTE root = nullptr;
  SHGetSpecialFolderLocation(m_hWnd, CSIDL_NETWORK, &root);
  char16_t display[MAX_PATH] = {};
  BROWSEINFOW browse{};
  browse.hwndOwner = m_hWnd;
  browse.pidlRoot = root;
  browse.pszDisplayName = display;
  browse.ulFlags = BIF_BROWSEFORPRINTER;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (root) ILFree(root);
  if (!chosen) return;
  char16_t path[MAX_PATH] = {};
  SHGetPathFromIDListW(chosen, path);
  ILFree(chosen);
  if (!*path) return;
  m_cstrUncName = platform::Utf16ToAnsi(path);
  PutText(IDC_EDIT_UNCNAME, m_cstrUncName);
  // PutText keeps OnUncChange from running, so Next is enabled here.
  SetNext(true);
}

void CSelectNetPrinterDlg::OnUncChange() {
  // Skips PutText's own changes; typed text enables Next when it is not empty.
  if (m_bSettingText) return;
  m_cstrUncName = TextOf(IDC_EDIT_UNCNAME);
  SetNext(!m_cstrUncName.IsEmpty());
}

void CSelectNetPrinterDlg::OnAddressChange() {
  HWND control = ::GetDlgItem(m_hWnd, IDC_IPADDRESS);
  DWORD address = 0;
  // IPM_GETADDRESS returns how many fields are filled.
  int given = int(::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
  GetAddressText(control, m_cstrIPAddress);
  CString port = TextOf(IDC_EDIT_PORTNAME);
  if (port.IsEmpty() || port.Left(3) == "IP_") {
    m_cstrPortName = FormatAnsi("IP_%s", m_cstrIPAddress.c_str());
    PutText(IDC_EDIT_PORTNAME, m_cstrPortName);
  }
  // Next needs all four fields and a first field other than 0.
  SetNext(given == 4 && ((address >> 24) & 0xFF) != 0);
}

std::string CSelectNetPrinterDlg::FreePortName(const std::string& text, const std::vector<std::string>& ports) {
  std::string name = text.substr(0, kPortNameMax);
  // Example: if "printer" exists, n = 0 gives "printer(0)", then "printer(1)". A 70-character text
  // is cut to 63, then to 60 beside "(0)". After 100000 tries the last name tried is returned.
  for (int n = 0; NetSelectPortExists(ports, name) && n < 100000; ++n) {
    std::string suffix = FormatAnsi("(%d)", n);
    name = text.substr(0, kPortNameMax - suffix.size()) + suffix;
  }
  return name;
}

void CSelectNetPrinterDlg::OnIpNameChange() {
  if (m_bSettingText) return;
  CString text = TextOf(IDC_EDIT_IP_NAME);
  // A text that is too long is only cut to 126 characters. Otherwise only letters, digits and the
  // kept punctuation remain, with %/:[] added on Vista, so "my printer#1" becomes "myprinter1".
  if (text.GetLength() > kIpNameMax) {
    text = text.Left(kIpNameMax);
  } else {
    const char* kept = NetPageIsVista() ? "'-._{}%/:[]" : "'-._{}";
    CString cleaned;
    for (char c : text) {
      if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr(kept, c)) cleaned += c;
    }
    text = cleaned;
  }
  PutText(IDC_EDIT_IP_NAME, text);
  m_cstrIpName = text;
  // Until the user types a port name, the port name follows this field: a name free among this
  // computer's ports, or empty when the field is empty.
  if (!m_bPortNameTyped) {
    m_cstrPortName = text.IsEmpty() ? std::string() : FreePortName(text, NetSelectPorts());
    PutText(IDC_EDIT_PORTNAME, m_cstrPortName);
  } else {
    m_cstrPortName = TextOf(IDC_EDIT_PORTNAME);
  }
  SetNext(!m_cstrPortName.IsEmpty() && !m_cstrIpName.IsEmpty());
}

void CSelectNetPrinterDlg::OnPortNameChange() {
  if (m_bSettingText) return;
  // Any typing here stops the port name from following the name or address field.
  m_bPortNameTyped = true;
  CString text = TextOf(IDC_EDIT_PORTNAME);
  if (text.GetLength() > kPortNameMax) {
    text = text.Left(kPortNameMax);
  } else {
    // Commas and backslashes are dropped, and slashes too off Vista; a text that is too long is
    // only cut to 63.
    const char* removed = NetPageIsVista() ? ",\\" : ",\\/";
    CString cleaned;
    for (char c : text) {
      if (!std::strchr(removed, c)) cleaned += c;
    }
    text = cleaned;
  }
  // The text is written back only when it changed, so ordinary typing keeps its caret position.
  if (text != TextOf(IDC_EDIT_PORTNAME)) PutText(IDC_EDIT_PORTNAME, text);
  m_cstrPortName = text;
  m_cstrIpName = TextOf(IDC_EDIT_IP_NAME);
  SetNext(!m_cstrPortName.IsEmpty() && !m_cstrIpName.IsEmpty());
}
