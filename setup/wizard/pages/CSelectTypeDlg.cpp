// CSelectTypeDlg: the type choice page.
#include "CSelectTypeDlg.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CSetupApp.h"

BEGIN_MESSAGE_MAP(CSelectTypeDlg, CBaseDlg)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
END_MESSAGE_MAP()

namespace {
const char* const kTypeRadioKeys[5] = {"FIXED_RADIO_0", "FIXED_RADIO_1", "FIXED_RADIO_2", "FIXED_RADIO_3",
                                       "FIXED_RADIO_4"};
}  // namespace

// Deletes each brush that SetFixedControl created; slots with no configured colour hold null and
// are skipped.
CSelectTypeDlg::~CSelectTypeDlg() {
  for (HBRUSH& brush : m_hRadioBrush) {
    if (brush) DeleteObject(brush);
    brush = nullptr;
  }
}

void CSelectTypeDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  // The radio group starting at IDC_RADIO_TYPE1 maps to m_nChoice as a zero-based index, so the
  // first radio is 0 and the fifth is 4.
  DDX_Radio(pDX, IDC_RADIO_TYPE1, m_nChoice);
}

BOOL CSelectTypeDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
  // Choices 3 and 4 take the fourth and fifth parameters, which the base page does not read.
  CString object, value;
  CInstallProfile& profile = GetConfigureProfile();
  if (GetFixedObjectName("FIXED_NEXT", object)) {
    // The fourth and fifth parameters are read from the Next button's object section into the
    // command, so OnNext can pick them by choice.
    if (profile.GetString(object.c_str(), "CMD_PARAM4", value)) CopyBounded(m_NextCommand.szParam4, kCommandText, value.c_str());
    if (profile.GetString(object.c_str(), "CMD_PARAM5", value)) CopyBounded(m_NextCommand.szParam5, kCommandText, value.c_str());
  }
  for (int i = 0; i < 5; ++i) {
    SetFixedControlInfo(kTypeRadioKeys[i], GetDlgItem(IDC_RADIO_TYPE1 + i), FIXED_KIND_OTHER);
    m_bRadioColor[i] = GetObjectBackColor(kTypeRadioKeys[i], m_RadioColor[i]) == TRUE;
    // SetFixedControl can run more than once, so the old brush is deleted before a new one is
    // made. A radio without a configured back colour keeps a null brush, and OnCtlColor then falls
    // back to the default.
    if (m_hRadioBrush[i]) DeleteObject(m_hRadioBrush[i]);
    m_hRadioBrush[i] = m_bRadioColor[i] ? CreateSolidBrush(m_RadioColor[i]) : nullptr;
  }
  DWORD init = 0;
  // A missing FIXED_RADIO_INIT in the skin section selects the first radio (0). UpdateData(FALSE)
  // then pushes that index to the radios.
  if (!profile.GetDword(m_Skin.GetSectionName().c_str(), "FIXED_RADIO_INIT", &init)) init = 0;
  m_nChoice = int(init);
  UpdateData(FALSE);
  return TRUE;
}

void CSelectTypeDlg::OnNext() {
  UpdateData(TRUE);
  char* params[5] = {m_NextCommand.szParam1, m_NextCommand.szParam2, m_NextCommand.szParam3,
                     m_NextCommand.szParam4, m_NextCommand.szParam5};
  std::string first = m_NextCommand.szParam1;
  // Choice 1 to 4 puts parameter 2 to 5 into the first slot. For example, choice 3 copies
  // szParam4. Choice 0, or no selection, sends the first parameter unchanged. The first parameter
  // is restored after GoNext, so the next visit starts from the configured value.
  if (m_nChoice >= 1 && m_nChoice <= 4) CopyBounded(m_NextCommand.szParam1, kCommandText, params[m_nChoice]);
  GoNext(TRUE);
  CopyBounded(m_NextCommand.szParam1, kCommandText, first);
}

HBRUSH CSelectTypeDlg::OnCtlColor(HDC dc, CWnd* control, UINT) {
  // Default() runs first so every control gets the normal brush unless one of the five radios has
  // its own.
  HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
  // The index is the control ID minus the first radio ID, matching the IDC_RADIO_TYPE1 + i mapping
  // in SetFixedControl. Any other control falls outside 0 to 4.
  int index = control ? control->GetDlgCtrlID() - IDC_RADIO_TYPE1 : -1;
  if (index < 0 || index >= 5 || !m_hRadioBrush[index]) return brush;
  SetBkMode(dc, TRANSPARENT);
  return m_hRadioBrush[index];
}
