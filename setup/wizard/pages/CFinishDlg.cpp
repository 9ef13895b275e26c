// CFinishDlg: the finish page.
#include "CFinishDlg.h"

#include <string>
#include <vector>

#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CMyPrinter.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "CWizardFrame.h"
#include "PageRules.h"
#include "TestPagePrint.h"

// Message routing for this page: control colour requests go to OnCtlColor, and a click on the End
// button goes to OnEnd.
BEGIN_MESSAGE_MAP(CFinishDlg, CBaseDlg)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_BUTTON_END, OnEnd)
END_MESSAGE_MAP()

namespace {
// Indexes into m_BackColor, m_bBackColor and m_hBrush. The values 0 to 3 follow the order of the
// four-entry arrays declared in the header.
enum { BACK_ONLINE = 0, BACK_REBOOT = 1, BACK_RADIO = 2, BACK_TESTPRINT = 3 };
}  // namespace

void CFinishDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_END, m_EndButton);
  DDX_Check(pDX, IDC_CHECK_ONLINE, m_nOnline);
  DDX_Check(pDX, IDC_CHECK_TESTPRINT, m_nTestPrint);
  DDX_Check(pDX, IDC_CHECK_REBOOT, m_nReboot);
  // On save, the two radios collapse to one value: 0 for reboot, 1 for no reboot, and -1 when
  // neither is checked.
  if (pDX->m_bSaveAndValidate) {
    m_nRebootRadio = IsDlgButtonChecked(m_hWnd, IDC_RADIO_REBOOT)      ? 0
                     : IsDlgButtonChecked(m_hWnd, IDC_RADIO_NO_REBOOT) ? 1
                                                                       : -1;
  } else {
    // On load, -1 passes 0 rather than either radio ID to CheckRadioButton.
    CheckRadioButton(m_hWnd, IDC_RADIO_REBOOT, IDC_RADIO_NO_REBOOT,
                     m_nRebootRadio == 0 ? IDC_RADIO_REBOOT : m_nRebootRadio == 1 ? IDC_RADIO_NO_REBOOT : 0);
  }
}

// The profile reads below overwrite the check and radio members. Only after that does
// UpdateData(FALSE) push them into the controls, so configured initial states win over the member
// defaults.
BOOL CFinishDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  SetFixedControlInfo("FIXED_END", &m_EndButton, FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_CHECKBOX", GetDlgItem(IDC_CHECK_ONLINE), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_CHECKBOX_TESTPRINT", GetDlgItem(IDC_CHECK_TESTPRINT), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_CHECKBOX_REBOOT", GetDlgItem(IDC_CHECK_REBOOT), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_RADIO_REBOOT", GetDlgItem(IDC_RADIO_REBOOT), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_RADIO_NO_REBOOT", GetDlgItem(IDC_RADIO_NO_REBOOT), FIXED_KIND_OTHER);
  CInstallProfile& profile = GetConfigureProfile();
  const struct {
    const char* key;
    int* check;
    int back;
  } boxes[] = {{"FIXED_CHECKBOX", &m_nOnline, BACK_ONLINE},
               {"FIXED_CHECKBOX_TESTPRINT", &m_nTestPrint, BACK_TESTPRINT},
               {"FIXED_CHECKBOX_REBOOT", &m_nReboot, BACK_REBOOT}};
  for (const auto& box : boxes) {
    CString object;
    // A box with no configured object keeps its earlier colour flag and its default check state.
    if (!GetFixedObjectName(box.key, object)) continue;
    // The flag records whether a colour was read. A brush is built for a slot only when its flag
    // is true.
    m_bBackColor[box.back] = profile.GetDwordList(object.c_str(), "BACK_COLOR", &m_BackColor[box.back]);
    DWORD init = 0;
    // Any nonzero CHECK_BOX_INIT checks the box. For example, 5 gives 1 and 0 gives 0.
    if (profile.GetDword(object.c_str(), "CHECK_BOX_INIT", &init)) *box.check = init ? 1 : 0;
  }
  CString radio;
  if (GetFixedObjectName("FIXED_RADIO_REBOOT", radio)) {
    m_bBackColor[BACK_RADIO] = profile.GetDwordList(radio.c_str(), "BACK_COLOR", &m_BackColor[BACK_RADIO]);
    DWORD init = 0;
    // RADIO_INIT 0 selects reboot and 1 selects no reboot. Any other value, such as 2, stores -1.
    if (profile.GetDword(radio.c_str(), "RADIO_INIT", &init)) m_nRebootRadio = init == 0 ? 0 : init == 1 ? 1 : -1;
  }
  UpdateData(FALSE);
  // An empty URL makes OnEnd skip opening the registration page even when the box is checked.
  if (!GetPageString("ONLINE_REG_URL", m_cstrOnlineUrl)) m_cstrOnlineUrl = "";
  CString type;
  if (GetPageString("TEST_PAGE_TYPE", type)) m_nTestPageType = TestPageTypeOf(type.c_str());
  // Brushes are rebuilt on every call. The old one is deleted first, so repeated calls do not pile
  // up GDI objects.
  for (int i = 0; i < 4; ++i) {
    if (m_hBrush[i]) DeleteObject(m_hBrush[i]);
    m_hBrush[i] = m_bBackColor[i] ? CreateSolidBrush(m_BackColor[i]) : nullptr;
  }
  return TRUE;
}

// Controls outside the four slots get the base class brush unchanged. A mapped control gets a
// transparent text background and its slot's brush, or the base brush when no colour was
// configured.
HBRUSH CFinishDlg::OnCtlColor(HDC dc, CWnd* control, UINT kind) {
  HBRUSH brush = CBaseDlg::OnCtlColor(dc, control, kind);
  int id = control ? control->GetDlgCtrlID() : 0;
  int back = id == IDC_CHECK_ONLINE                                   ? BACK_ONLINE
             : id == IDC_CHECK_TESTPRINT                              ? BACK_TESTPRINT
             : id == IDC_CHECK_REBOOT                                 ? BACK_REBOOT
             : (id == IDC_RADIO_REBOOT || id == IDC_RADIO_NO_REBOOT) ? BACK_RADIO
                                                                      : -1;
  (void)kind;
  if (back < 0) return brush;
  SetBkMode(dc, TRANSPARENT);
  return m_hBrush[back] ? m_hBrush[back] : brush;
}

BOOL CFinishDlg::OnShowDlg(const char* parameter) {
  // Cancel is blocked only when the parent really is a CWizardFrame.
  if (auto* wizard = dynamic_cast<CWizardFrame*>(m_pParentWnd)) wizard->BlockCancel();
  return CBaseDlg::OnShowDlg(parameter);
}

void CFinishDlg::PrintTestPage() {
  std::string printer = TestPagePrinter();
  // The wait cursor stays up for the whole test page command and is restored afterwards.
  CWaitCursor wait;
  RunTestPageCommand(*this, m_nTestPageType, printer);
  wait.Restore();
}

void CFinishDlg::OnEnd() {
  // Clicks are ignored while the page is hidden.
  if (!IsWindowVisible()) return;
  // This must come first so the checkbox members reflect what the user chose.
  UpdateData(TRUE);
  if (m_nOnline && !m_cstrOnlineUrl.IsEmpty()) RunWizardCommand("CT_OPEN_URL", m_cstrOnlineUrl.c_str());
  if (m_nTestPrint) PrintTestPage();
  RunEndCommand();
  // The terminate command is posted, not run, so it takes effect only after this handler and the
  // end command above have returned.
  PostUserCommand("CT_APP_TERMINATE");
}
