// CCustomDlg: the components page.
#include "CCustomDlg.h"

#include <string>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "InstallThreads.h"
#include "PageRules.h"
#include "platform/Registry.h"

// The Next button and the "check all" box.
BEGIN_MESSAGE_MAP(CCustomDlg, CBaseDlg)
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
ON_BN_CLICKED(IDC_CHECK_ALL, OnCheckAll)
END_MESSAGE_MAP()

namespace {

// Every "%s" is replaced by the name. The search resumes after the inserted name, so a "%s" inside
// the name is left alone. For example, "Add %s" with "Fax" gives "Add Fax".
std::string ReplaceName(const CString& text, const CString& name) {
  std::string out = text.c_str();
  for (size_t at = out.find("%s"); at != std::string::npos; at = out.find("%s", at + name.GetLength())) {
    out.replace(at, 2, name.c_str());
  }
  return out;
}

}  // namespace

void CCustomDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ITEM_LIST, m_List);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  DDX_Check(pDX, IDC_CHECK_ALL, m_nCheckAll);
  DDX_Check(pDX, IDC_CHECK_CHANGE_PARAM, m_nChangeParam);
}

BOOL CCustomDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  RECT client{};
  m_List.GetClientRect(&client);
  constexpr int kCentred = 0x0002;  // LVCFMT_CENTER
  // A single column, 20 pixels narrower than the list's client area.
  m_List.InsertColumn(0, "", kCentred, client.right - 20);
  return TRUE;
}

BOOL CCustomDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  SetFixedControlInfo("ITEM_LIST", &m_List, FIXED_KIND_LIST);
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_CHECKBOX_ALL", GetDlgItem(IDC_CHECK_ALL), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_CHANGE_PARAM", GetDlgItem(IDC_CHECK_CHANGE_PARAM), FIXED_KIND_OTHER);
  if (!GetPageString("STR_WARNING", m_cstrWarning)) m_cstrWarning = "";
  if (!GetPageString("STR_CONFIRM", m_cstrConfirm)) m_cstrConfirm = "";
  // The flags are read once here. GetRowState relies on them for every row.
  m_nItemType = GetItemType();
  return TRUE;
}

int CCustomDlg::GetItemType() {
  CString words;
  // A missing ITEM_TYPE still passes whatever GetPageString left in `words` to ItemTypeFlags.
  GetPageString("ITEM_TYPE", words);
  return ItemTypeFlags(words.c_str());
}

int CCustomDlg::GetRowState(CItemInfo& item, int state) { return RowStateFor(m_nItemType, item, state); }

BOOL CCustomDlg::PrepareDlg() {
  m_List.DeleteAllRows();
  CItem* items = GetItemList();
  // With no item list, the page shows an empty list.
  int count = items ? items->GetCount() : 0;
  m_List.Init(this, count, true, true, true);
  DWORD type = ReadSetupType();
  for (int i = 0; i < count; ++i) {
    CItemInfo& item = items->GetItem(i);
    int state = item.GetItemState(false);
    int row = GetRowState(item, state);
    // A row state of -1 keeps the item off this page. Each row stores its item index, so a row's
    // data can differ from its position. For example, with item 1 hidden, the rows carry 0, 2, 3.
    if (row == -1) continue;
    m_List.AddRow(static_cast<DWORD>(i), item.m_cstrDisplayName.c_str(), "", "", static_cast<WORD>(row));
    int index = m_List.GetItemCount() - 1;
    // The description depends on the setup type: 1 uses the install text, 2 the remove text,
    // anything else the repair text.
    const CString& desc = type == 1 ? item.m_cstrInstDesc : type == 2 ? item.m_cstrRemoveDesc : item.m_cstrRepairDesc;
    if (!desc.IsEmpty()) m_List.SetRowDescription(index, ReplaceName(desc, item.m_cstrDisplayName).c_str());
    if (!item.m_cstrTooltip.IsEmpty()) m_List.SetRowTooltip(index, item.m_cstrTooltip.c_str());
  }
  return TRUE;
}

BOOL CCustomDlg::OnShowDlg(const char* parameter) {
  BOOL shown = CBaseDlg::OnShowDlg(parameter);
  // Every showing deletes the recorded Installing\Items key and clears all checks. The page counts
  // as completed only after a successful Next.
  CRegistry::DeleteKey(FormatAnsi("%s\\Items", GetInstallingKeyPath().c_str()).c_str());
  if (CItem* items = GetItemList()) items->UncheckAll();
  m_bCompleted = false;
  return shown;
}

void CCustomDlg::OnCheckAll() {
  // The box's new state must be read into m_nCheckAll before it is applied.
  UpdateData(TRUE);
  m_List.CheckAll(m_nCheckAll != 0);
}

void CCustomDlg::OnNext() {
  if (!IsWindowVisible()) return;
  CWaitCursor wait;
  CItem* items = GetItemList();
  DWORD type = ReadSetupType();
  bool anyChecked = false, printer = false;
  int rows = m_List.GetItemCount();
  for (int r = 0; items && r < rows; ++r) {
    const auto* row = m_List.GetRow(r);
    if (!row) continue;
    int index = static_cast<int>(row->dwData);
    // Rows whose stored index is outside the item list are skipped.
    if (index < 0 || index >= items->GetCount()) continue;
    CItemInfo& item = items->GetItem(index);
    // Row states 1 and 2 both count as checked.
    if (row->wState == 1 || row->wState == 2) {
      anyChecked = true;
      item.m_bSelected = true;
      if (item.m_nInstallState == INST_UNCHK) item.m_nInstallState = INST_CHK;
    } else if (item.m_nInstallState == INST_ALL && type == 1) {
      item.m_bSelected = true;
    } else {
      item.m_bSelected = false;
      if (item.m_nInstallState == INST_CHK) item.m_nInstallState = INST_UNCHK;
    }
    if (item.m_bSelected && item.IsPrinter()) printer = true;
  }
  const char* caption = GetProgramInfo().m_cstrProgramName.c_str();
  // The warning is shown only when its text is configured and the list has rows. Without that
  // text, a Next with nothing checked goes through.
  if (!anyChecked && !m_cstrWarning.IsEmpty() && rows > 0) {
    SetupMessageBox(m_hWnd, m_cstrWarning.c_str(), caption, MB_OK);
    wait.Restore();
    return;
  }
  if (!m_cstrConfirm.IsEmpty() && rows > 0 && SetupMessageBox(m_hWnd, m_cstrConfirm.c_str(), caption, MB_YESNO) == IDNO) {
    wait.Restore();
    return;
  }
  UpdateData(TRUE);
  if (items) items->WriteAllInfo();
  // The item records are written before moving on. Whether a printer item is selected becomes
  // GoNext's argument.
  GoNext(printer ? TRUE : FALSE);
  m_bCompleted = true;
  wait.Restore();
}

// wParam is 0 after a completed Next and 1 otherwise. CDestDirCtrl's handler of this message
// resets the destination on 1.
void CCustomDlg::OnLeaveDlg() { Broadcast(WM_USER_DLG_END, m_bCompleted ? 0 : 1, 0, FALSE); }
