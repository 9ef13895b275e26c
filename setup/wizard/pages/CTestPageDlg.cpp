// CTestPageDlg: the test page.
#include "CTestPageDlg.h"

#include <string>

#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CMsgBoxDlg.h"
#include "CSetupApp.h"
#include "CWaitCursor.h"
#include "CWizardFrame.h"
#include "PageRules.h"
#include "TestPagePrint.h"

// Routes control colouring to OnCtlColor and the Next button's click to OnNext.
BEGIN_MESSAGE_MAP(CTestPageDlg, CBaseDlg)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
END_MESSAGE_MAP()

CTestPageDlg::~CTestPageDlg() {
  // Frees the brushes that SetFixedControl created; a brush that was never made is null and is
  // skipped.
  for (HBRUSH brush : {m_hCheckBrush, m_hRadioBrush}) {
    if (brush) DeleteObject(brush);
  }
}

void CTestPageDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  // The check box gives m_nCheck 0 or 1; the radio group starting at IDC_BUTTON_YES gives
  // m_nChoice 0 for Yes, 1 for No and -1 when neither is set.
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  DDX_Check(pDX, IDC_TESTPAGE_CHECK, m_nCheck);
  DDX_Radio(pDX, IDC_BUTTON_YES, m_nChoice);
}

BOOL CTestPageDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_CHECKBOX", GetDlgItem(IDC_TESTPAGE_CHECK), FIXED_KIND_OTHER);
  CInstallProfile& profile = GetConfigureProfile();
  CString object;
  if (GetFixedObjectName("FIXED_CHECKBOX", object)) {
    m_bCheckColor = profile.GetDwordList(object.c_str(), "BACK_COLOR", &m_CheckColor);
    DWORD init = 0;
    // Only a nonzero CHECK_BOX_INIT ticks the box; a zero or missing value leaves m_nCheck as it
    // was.
    if (profile.GetDword(object.c_str(), "CHECK_BOX_INIT", &init) && init) m_nCheck = 1;
  }
  SetFixedControlInfo("FIXED_RADIO_0", GetDlgItem(IDC_BUTTON_YES), FIXED_KIND_OTHER);
  SetFixedControlInfo("FIXED_RADIO_1", GetDlgItem(IDC_BUTTON_NO), FIXED_KIND_OTHER);
  if (GetFixedObjectName("FIXED_RADIO_0", object)) {
    m_bRadioColor = profile.GetDwordList(object.c_str(), "BACK_COLOR", &m_RadioColor);
    DWORD init = 0;
    // RADIO_INIT nonzero selects No (1); zero or missing selects Yes (0), so with a FIXED_RADIO_0
    // object the group always gets a choice, and without one m_nChoice keeps its value.
    m_nChoice = profile.GetDword(object.c_str(), "RADIO_INIT", &init) && init ? 1 : 0;
  }
  // Pushes the values just read from the profile into the controls.
  UpdateData(FALSE);
  if (!GetPageString("DEVICE_CONNECT_MSG", m_cstrConnectMsg)) m_cstrConnectMsg = "";
  CString type;
  // Without TEST_PAGE_TYPE the page keeps its earlier kind (0, standard, at first).
  if (GetPageString("TEST_PAGE_TYPE", type)) m_nTestPageType = TestPageTypeOf(type.c_str());
  // The brushes are rebuilt on every call, so a second call neither leaks the old brush nor keeps
  // a colour the profile no longer gives.
  for (HBRUSH* brush : {&m_hCheckBrush, &m_hRadioBrush}) {
    if (*brush) DeleteObject(*brush);
    *brush = nullptr;
  }
  if (m_bCheckColor) m_hCheckBrush = CreateSolidBrush(m_CheckColor);
  if (m_bRadioColor) m_hRadioBrush = CreateSolidBrush(m_RadioColor);
  return TRUE;
}

BOOL CTestPageDlg::OnShowDlg(const char*) {
  // The parameter is ignored; the base class always gets an empty one.
  if (auto* wizard = dynamic_cast<CWizardFrame*>(m_pParentWnd)) wizard->BlockCancel();
  return CBaseDlg::OnShowDlg("");
}

void CTestPageDlg::PrintNow() {
  // The printer is chosen before the wait cursor goes up, and the diagnosis command runs before
  // the test-page command.
  std::string printer = TestPagePrinter();
  CWaitCursor wait;
  RunWizardCommand("CT_DIAGNOSIS");
  RunTestPageCommand(*this, m_nTestPageType, printer);
  wait.Restore();
}

bool CTestPageDlg::RunTestPrint() {
  // With the port already found there is no question; printing starts at once.
  if (GetInstallInfo().FindDevicePort(false)) {
    PrintNow();
    return true;
  }
  for (;;) {
    CMsgBoxDlg box(this);
    box.SetMessage(m_cstrConnectMsg.c_str(), GetProgramInfo().m_cstrProgramName.c_str(), 0x31);
    // Any answer but OK ends the loop with false and nothing printed; OK looks for the port again
    // and asks anew if it is still missing.
    if (box.DoModal() != IDOK) return false;
    if (GetInstallInfo().FindDevicePort(false)) {
      PrintNow();
      return true;
    }
  }
}

void CTestPageDlg::OnNext() {
  // Clicks that arrive while the page is hidden do nothing.
  if (!IsWindowVisible()) return;
  UpdateData(TRUE);
  // Printing is offered when the box is ticked or Yes is chosen. For example, box clear and No (1)
  // goes straight to GoNext(FALSE), as does box clear with no choice (-1); GoNext is told whether
  // the commands ran.
  if (m_nCheck || m_nChoice == 0) {
    GoNext(RunTestPrint() ? TRUE : FALSE);
    return;
  }
  GoNext(FALSE);
}

HBRUSH CTestPageDlg::OnCtlColor(HDC dc, CWnd* control, UINT) {
  // Default() runs first, so every control keeps its normal colouring unless a brush below
  // replaces it.
  HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
  // A null control gets id 0, which matches none of the ids below.
  int id = control ? control->GetDlgCtrlID() : 0;
  if (id == IDC_TESTPAGE_CHECK) {
    // Transparent text background lets the configured brush show behind the label instead of a
    // solid box.
    SetBkMode(dc, TRANSPARENT);
    return m_hCheckBrush ? m_hCheckBrush : brush;
  }
  if (id == IDC_BUTTON_YES || id == IDC_BUTTON_NO) {
    SetBkMode(dc, TRANSPARENT);
    return m_hRadioBrush ? m_hRadioBrush : brush;
  }
  return brush;
}
