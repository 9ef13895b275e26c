// CSetPrinterDlg: the printer-naming page with the settings grid.
#include "CSetPrinterDlg.h"

#include <cstring>
#include <new>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "SetupSystem.h"
#include "platform/Text.h"

BEGIN_MESSAGE_MAP(CSetPrinterDlg, CBaseDlg)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
ON_BN_CLICKED(IDC_CHECK_SERVER, OnServerCheck)
END_MESSAGE_MAP()

namespace {
bool SetPrinterPageIsWin9x() {
  int id = 0, family = 0;
  // True only when GetOSVersion succeeds and reports the 9x family.
  return GetOSVersion(&id, &family) && family == OS_FAMILY_9X;
}
}  // namespace

CSetPrinterDlg::~CSetPrinterDlg() { FreeSettings(); }

void CSetPrinterDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  DDX_Control(pDX, IDC_SETPRINTER_LIST, m_PrinterList);
  DDX_Control(pDX, IDC_CHECK_SERVER, m_ServerCheck);
}

BOOL CSetPrinterDlg::OnInitDialog() {
  BOOL result = CBaseDlg::OnInitDialog();
  // The grid gets the skin before its columns are set up.
  m_PrinterList.m_pSkin = &m_Skin;
  m_PrinterList.SetColumns(m_cstrColumn[0].c_str(), m_cstrColumn[1].c_str(), m_cstrColumn[2].c_str(),
                           m_cstrColumn[3].c_str(), false);
  return result;
}

BOOL CSetPrinterDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  UpdateData(FALSE);
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_CTL_LIST", &m_PrinterList, FIXED_KIND_LIST);
  SetFixedControlInfo("FIXED_INSTALL_SERVER", &m_ServerCheck, FIXED_KIND_OTHER);
  CString list;
  // Column names come from the profile section named by the page's FIXED_CTL_LIST string, keys
  // COLUMN_NAME_0 to COLUMN_NAME_3. A missing key leaves that entry as it was.
  if (GetPageString("FIXED_CTL_LIST", list) && !list.IsEmpty()) {
    for (int i = 0; i < 4; ++i) {
      GetConfigureProfile().GetString(list.c_str(), FormatAnsi("COLUMN_NAME_%d", i).c_str(), m_cstrColumn[i]);
    }
  }
  // Columns are only rebuilt here when the grid exists and already has a first column wider than
  // 0.
  if (m_PrinterList.IsWindow() && m_PrinterList.SendMessage(LVM_GETCOLUMNWIDTH, 0) > 0) {
    m_PrinterList.SetColumns(m_cstrColumn[0].c_str(), m_cstrColumn[1].c_str(), m_cstrColumn[2].c_str(),
                             m_cstrColumn[3].c_str(), true);
  }
  return TRUE;
}

BOOL CSetPrinterDlg::OnShowDlg(const char* parameter) {
  CBaseDlg::OnShowDlg(parameter);
  RefreshList();
  return TRUE;
}

void CSetPrinterDlg::RefreshList() {
  if (!m_PrinterList.IsWindow()) return;
  FreeSettings();
  m_PrinterList.DeleteAllRows();
  // LVM_DELETECOLUMN on column 0 returns nonzero while a column was removed, so the loop ends with
  // no columns left.
  while (m_PrinterList.SendMessage(LVM_DELETECOLUMN, 0)) {
  }
  m_PrinterList.SetColumns(m_cstrColumn[0].c_str(), m_cstrColumn[1].c_str(), m_cstrColumn[2].c_str(),
                           m_cstrColumn[3].c_str(), false);
  m_PrinterList.Init(GetOptionInfo().m_bRightAlign);
  CString tip;
  GetConfigureProfile().GetString(m_Skin.GetSectionName().c_str(), "STR_TOOLTIP_INSTALL_SERVER", tip);
  if (!tip.IsEmpty()) {
    // The tooltip window is created only once. Later refreshes only add the tool again.
    if (!m_ToolTip.IsWindow()) m_ToolTip.Create(this);
    m_ToolTip.AddTool(&m_ServerCheck, tip.c_str());
    m_ToolTip.Activate(TRUE);
  }
  CMyPrinter* printers = GetMyPrinter();
  // Grid row n and m_Settings[n] are appended together, so OnNext can read row n back into the
  // copy at the same index. Slots that fail to read, or have an empty printer name, add neither.
  for (int n = 0; printers && n < kMaxPrinterSettings; ++n) {
    std::unique_ptr<PRINTER_SETTING> copy(new (std::nothrow) PRINTER_SETTING);
    if (!copy) {
      // An allocation failure stops the refresh with the rows added so far. The server check is
      // then left as it was.
      GetLog().WriteLog("[Set Printer Dialog] Memory allocation fail!!!");
      return;
    }
    if (!printers->GetPrinterSetting(n, copy.get()) || !*copy->szPrinterName) continue;
    m_PrinterList.AddRow(*copy);
    m_Settings.push_back(std::move(copy));
  }
  m_ServerCheck.EnableWindow(FALSE);
  // The server check is enabled only outside 9x, and only when at least one setting already has a
  // share name. It is unchecked on every refresh.
  if (!SetPrinterPageIsWin9x()) {
    for (const auto& setting : m_Settings) {
      if (*setting->szShareName) m_ServerCheck.EnableWindow(TRUE);
    }
  }
  m_ServerCheck.SetCheck(BST_UNCHECKED);
}

void CSetPrinterDlg::OnServerCheck() {
  if (m_ServerCheck.GetCheck() == BST_CHECKED) {
    // The check box shares or unshares every row at once.
    m_PrinterList.ShareAll();
  } else {
    m_PrinterList.UnshareAll();
  }
}

void CSetPrinterDlg::OnNext() {
  CMyPrinter* printers = GetMyPrinter();
  if (!printers) return;
  auto row = std::make_unique<PRINTER_SETTING>();
  for (size_t n = 0; n < m_Settings.size(); ++n) {
    PRINTER_SETTING& copy = *m_Settings[n];
    if (!m_PrinterList.ReadRow(int(n), copy.szDriverName, row.get())) {
      CString warning;
      GetConfigureProfile().GetString(m_Skin.GetSectionName().c_str(), "STR_WARNING_SAME_PRINTER", warning);
      SetupMessageBox(m_hWnd, warning.c_str(), GetProgramInfo().GetProgramName().c_str(), MB_ICONWARNING);
      return;
    }
    // Sharing with no name in the grid falls back to the copy's existing share name. If there is
    // none, sharing is turned off.
    if (row->bShare && !*row->szShareName) {
      if (*copy.szShareName) {
        CopyBounded(row->szShareName, kPrinterText, copy.szShareName);
      } else {
        row->bShare = 0;
      }
    }
    copy.bDefault = row->bDefault;
    copy.bShare = row->bShare;
    // Empty grid fields keep the copy's values. A port that differs ignoring case marks the
    // setting with bSetPort.
    if (*row->szPrinterName) CopyBounded(copy.szPrinterName, kPrinterText, row->szPrinterName);
    if (*row->szPortName) {
      if (!EqualNoCaseAnsi(row->szPortName, copy.szPortName)) copy.bSetPort = 1;
      CopyBounded(copy.szPortName, kPrinterText, row->szPortName);
    }
    if (*row->szShareName) CopyBounded(copy.szShareName, kPrinterText, row->szShareName);
    if (copy.bShare) {
      CItem* items = GetItemList();
      if (items && copy.nItemIndex >= 0 && copy.nItemIndex < items->GetCount()) {
        // For a shared printer with a valid item index, Share is set to 1 under the installing
        // key's Items subkey named after the item. For example, item "Driver" gives "<installing
        // key>\Items\Driver".
        CString key = FormatAnsi("%s\\Items\\%s", GetInstallingKeyPath().c_str(),
                                 items->GetItem(copy.nItemIndex).m_cstrName.c_str());
        CRegistry::SetValue(key.c_str(), "Share", DWORD(1));
      }
    }
    printers->SetPrinterSetting(&copy);
  }
  GoNext(TRUE);
}

void CSetPrinterDlg::OnDestroy() {
  CBaseDlg::OnDestroy();
  // The copies are released when the window goes, not only when the page object is destroyed.
  FreeSettings();
}
