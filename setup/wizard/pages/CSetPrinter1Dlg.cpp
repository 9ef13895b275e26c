// CSetPrinter1Dlg: the one printer's final name and the default-printer question.
#include "CSetPrinter1Dlg.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CMyPrinter.h"
#include "CSetupApp.h"
#include "SetupSystem.h"
#include "platform/Text.h"

BEGIN_MESSAGE_MAP(CSetPrinter1Dlg, CBaseDlg)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
ON_EN_CHANGE(IDC_EDIT_PRINTER_NAME, OnNameChange)
END_MESSAGE_MAP()

namespace {

// The names of a list of NUL-terminated names (as the printer manager writes them).
std::vector<std::string> SetPrinter1Names(const std::vector<char>& buffer, int count) {
  std::vector<std::string> names;
  size_t at = 0;
  // Takes up to count names, each ending at a NUL. strnlen is bounded by the bytes left, so an
  // unterminated tail ends at the buffer's end. For example, "Lab\0Desk\0" with count 2 gives
  // "Lab" and "Desk", with the offset going 0, 4, 9.
  for (int i = 0; i < count && at < buffer.size(); ++i) {
    size_t length = strnlen(buffer.data() + at, buffer.size() - at);
    names.emplace_back(buffer.data() + at, length);
    at += length + 1;
  }
  return names;
}

}  // namespace

CSetPrinter1Dlg::~CSetPrinter1Dlg() {
  if (m_hStaticBrush) DeleteObject(m_hStaticBrush);
  if (m_hRadioBrush) DeleteObject(m_hRadioBrush);
}

void CSetPrinter1Dlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  DDX_Text(pDX, IDC_EDIT_PRINTER_NAME, m_cstrPrinterName);
  // Saving maps a checked No to 1 and anything else to 0. Loading checks No only for 1.
  if (pDX->m_bSaveAndValidate) {
    m_nDefault = IsDlgButtonChecked(m_hWnd, IDC_BUTTON_NO) ? 1 : 0;
  } else {
    CheckRadioButton(m_hWnd, IDC_BUTTON_YES, IDC_BUTTON_NO, m_nDefault == 1 ? IDC_BUTTON_NO : IDC_BUTTON_YES);
  }
}

BOOL CSetPrinter1Dlg::OnInitDialog() {
  BOOL result = CBaseDlg::OnInitDialog();
  int id = 0, family = 0;
  GetOSVersion(&id, &family);
  // The name limit is 30 characters on the 9x family and 220 otherwise.
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_PRINTER_NAME, EM_LIMITTEXT, family == OS_FAMILY_9X ? 30 : 220, 0);
  return result;
}

BOOL CSetPrinter1Dlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  UpdateData(FALSE);
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_EDIT_SETDEFAULT", GetDlgItem(IDC_EDIT_PRINTER_NAME), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_STATIC_SETDEFAULT", GetDlgItem(IDC_DESCRIPTION), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_RADIO_0", GetDlgItem(IDC_BUTTON_YES), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_RADIO_1", GetDlgItem(IDC_BUTTON_NO), FIXED_KIND_OTHER);
  CInstallProfile& profile = GetConfigureProfile();
  CString object;
  // The static back colour only counts when both the object name and its BACK_COLOR entry are
  // found.
  m_bStaticBackColor = GetFixedObjectName("FIXED_STATIC_SETDEFAULT", object) &&
                       profile.GetDwordList(object.c_str(), "BACK_COLOR", &m_StaticBackColor);
  m_nDefault = 0;
  m_bRadioBackColor = false;
  if (GetFixedObjectName("FIXED_RADIO_0", object)) {
    m_bRadioBackColor = profile.GetDwordList(object.c_str(), "BACK_COLOR", &m_RadioBackColor);
    DWORD init = 0;
    // A nonzero RADIO_INIT preselects No. A missing or zero entry leaves Yes.
    if (profile.GetDword(object.c_str(), "RADIO_INIT", &init) && init != 0) m_nDefault = 1;
  }
  // Old brushes are deleted because SetFixedControl can run again. A missing colour leaves a null
  // brush, so OnCtlColor uses the default.
  if (m_hStaticBrush) DeleteObject(m_hStaticBrush);
  if (m_hRadioBrush) DeleteObject(m_hRadioBrush);
  m_hStaticBrush = m_bStaticBackColor ? CreateSolidBrush(m_StaticBackColor) : nullptr;
  m_hRadioBrush = m_bRadioBackColor ? CreateSolidBrush(m_RadioBackColor) : nullptr;
  m_cstrMsgPrinterName = "";
  m_cstrMsgSamePrinter = "";
  profile.GetString(m_Skin.GetSectionName().c_str(), "FIXED_MSG_PRINTERNAME", m_cstrMsgPrinterName);
  profile.GetString(m_Skin.GetSectionName().c_str(), "FIXED_MSG_SAMEPRINTER", m_cstrMsgSamePrinter);
  // The second exchange pushes the m_nDefault just read from the profile to the radios.
  UpdateData(FALSE);
  return TRUE;
}

bool CSetPrinter1Dlg::AreAllPrintersInstalled() {
  CMyPrinter* printers = GetMyPrinter();
  if (!printers) return false;
  std::vector<char> local(16384), installed(16384);
  int localCount = printers->MyGetPrinterInPC(local.data());
  int installedCount = printers->MyGetInstalledPrinter(installed.data());
  // A negative count from either call reports false. A computer with no printers reports true.
  if (localCount < 0 || installedCount < 0) return false;
  if (localCount == 0) return true;
  std::set<std::string> ours;
  for (const std::string& name : SetPrinter1Names(installed, installedCount)) ours.insert(ToUpperAnsi(name));
  // Names are compared upper-cased, so "Lab" matches "LAB". No installed names, or any local name
  // that is empty or unmatched, gives false.
  if (ours.empty()) return false;
  for (const std::string& name : SetPrinter1Names(local, localCount)) {
    if (name.empty() || !ours.count(ToUpperAnsi(name))) return false;
  }
  return true;
}

BOOL CSetPrinter1Dlg::OnShowDlg(const char* parameter) {
  CBaseDlg::OnShowDlg(parameter);
  // Zero-initialised, so without a printer manager the old and new names are both empty.
  char name[260] = {};
  if (CMyPrinter* printers = GetMyPrinter()) printers->GetDefaultPrinterName(name, sizeof name);
  m_cstrOldName = name;
  m_cstrPrinterName = name;
  SetDlgItemTextW(m_hWnd, IDC_EDIT_PRINTER_NAME, platform::AnsiToUtf16(name).c_str());
  int end = int(std::strlen(name));
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_PRINTER_NAME, EM_SETSEL, WPARAM(end), LPARAM(end));
  // The default-printer question is hidden when AreAllPrintersInstalled is true.
  int show = AreAllPrintersInstalled() ? SW_HIDE : SW_SHOW;
  for (int id : {IDC_DESCRIPTION, IDC_BUTTON_YES, IDC_BUTTON_NO}) ::ShowWindow(::GetDlgItem(m_hWnd, id), show);
  return TRUE;
}

void CSetPrinter1Dlg::OnNameChange() {
  if (m_bFiltering) return;
  CString text = CWnd::FromHandle(::GetDlgItem(m_hWnd, IDC_EDIT_PRINTER_NAME))->GetWindowText();
  // '!', ',' and '\' are refused. The user is warned, all of them are removed, and the caret goes
  // to the end. For example, "Lab,2\" becomes "Lab2". The m_bFiltering guard stops the rewrite
  // from running this handler again.
  if (text.find_first_of("!,\\") == std::string::npos) return;
  SetupMessageBox(m_hWnd, m_cstrMsgPrinterName.c_str(), GetProgramInfo().GetProgramName().c_str(), MB_ICONWARNING);
  CString cleaned;
  for (char c : text) {
    if (c != '!' && c != ',' && c != '\\') cleaned += c;
  }
  m_bFiltering = true;
  SetDlgItemTextW(m_hWnd, IDC_EDIT_PRINTER_NAME, platform::AnsiToUtf16(cleaned.c_str()).c_str());
  m_bFiltering = false;
  int end = cleaned.GetLength();
  SendDlgItemMessageW(m_hWnd, IDC_EDIT_PRINTER_NAME, EM_SETSEL, WPARAM(end), LPARAM(end));
}

void CSetPrinter1Dlg::OnNext() {
  UpdateData(TRUE);
  CMyPrinter* printers = GetMyPrinter();
  if (!printers) return;
  // When FindPrinterInPC reports the new name as taken, the whole name is selected and the page
  // stays.
  if (printers->FindPrinterInPC(m_cstrPrinterName.c_str(), m_cstrOldName.c_str())) {
    SetupMessageBox(m_hWnd, m_cstrMsgSamePrinter.c_str(), GetProgramInfo().GetProgramName().c_str(), MB_ICONWARNING);
    HWND edit = ::GetDlgItem(m_hWnd, IDC_EDIT_PRINTER_NAME);
    ::SetFocus(edit);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    return;
  }
  printers->RenamePrinter(m_cstrOldName.c_str(), m_cstrPrinterName.c_str());
  // m_nDefault 0 (Yes) makes the renamed printer the default. 1 (No) restores the default recorded
  // in szOrgDefaultPrinter.
  printers->ComparePrinterName(m_cstrOldName.c_str(), m_cstrPrinterName.c_str());
  if (m_nDefault == 0) {
    printers->SetDefaultPrinter(m_cstrPrinterName.c_str());
  } else {
    printers->SetDefaultPrinter(printers->szOrgDefaultPrinter);
  }
  GoNext(TRUE);
}

HBRUSH CSetPrinter1Dlg::OnCtlColor(HDC dc, CWnd* control, UINT) {
  // Default() runs first. The description and both radios get a transparent background and the
  // configured brush when one exists.
  HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
  int id = control ? control->GetDlgCtrlID() : 0;
  if (id == IDC_DESCRIPTION) {
    SetBkMode(dc, TRANSPARENT);
    return m_hStaticBrush ? m_hStaticBrush : brush;
  }
  if (id == IDC_BUTTON_YES || id == IDC_BUTTON_NO) {
    SetBkMode(dc, TRANSPARENT);
    return m_hRadioBrush ? m_hRadioBrush : brush;
  }
  return brush;
}
