// CLicenseDlg: the licence agreement page.
#include "CLicenseDlg.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "platform/Files.h"

// Routes radio colours, the two radio clicks and the Next button.
BEGIN_MESSAGE_MAP(CLicenseDlg, CBaseDlg)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_RADIO_AGREE, OnAgree)
ON_BN_CLICKED(IDC_RADIO_DISAGREE, OnDisagree)
ON_BN_CLICKED(IDC_BUTTON_NEXT, OnNext)
END_MESSAGE_MAP()

namespace {

// A licence longer than the text control keeps is not read whole.
constexpr DWORD kLicenseFileLimit = 16u << 20;

// Read callback for EM_STREAMIN. The cookie is the file handle. Returning 0 with *got set to 0
// ends the stream, and a nonzero return stops it and ends up in the stream's dwError.
DWORD CALLBACK LicenseStreamRead(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
  *got = 0;
  try {
    DWORD read = 0;
    // A non-positive request reads nothing and reports end of data.
    if (wanted <= 0) return 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(cookie), buffer, DWORD(wanted), &read, nullptr)) return 1;
    *got = LONG(read);
    return 0;
  } catch (...) {
    GetLog().WriteLog("LicenseDlg : GPF Error!!!");
    return 1;
  }
}

}  // namespace

CLicenseDlg::~CLicenseDlg() {
  // Each of the two radio brushes is deleted only if it was created.
  for (HBRUSH& brush : m_hRadioBrush) {
    if (brush) DeleteObject(brush);
    brush = nullptr;
  }
}

void CLicenseDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LICENSE_TEXT, m_LicenseText);
  DDX_Control(pDX, IDC_BUTTON_NEXT, m_NextButton);
  // m_nChoice is the index within the radio group starting at IDC_RADIO_AGREE: 0 agree, 1
  // disagree.
  DDX_Radio(pDX, IDC_RADIO_AGREE, m_nChoice);
}

BOOL CLicenseDlg::SetFixedControl() {
  try {
    CBaseDlg::SetFixedControl();
    SetFixedControlInfo("FIXED_RICHEDIT_LICENSE", &m_LicenseText, FIXED_KIND_OTHER);
    CString textSection;
    // The page string names a profile section whose TEXT_FILE gives the licence path. A missing
    // TEXT_FILE passes an empty path, which LoadLicenseFile logs and rejects.
    if (GetPageString("FIXED_RICHEDIT_LICENSE", textSection) && !textSection.IsEmpty()) {
      CString file;
      if (!GetConfigureProfile().GetString(textSection.c_str(), "TEXT_FILE", file)) file = "";
      LoadLicenseFile(file.c_str());
    }
    SetFixedControlInfo("FIXED_NEXT", &m_NextButton, FIXED_KIND_OTHER);
    const struct {
      const char* key;
      UINT id;
    } radios[2] = {{"FIXED_RADIO_0", IDC_RADIO_AGREE}, {"FIXED_RADIO_1", IDC_RADIO_DISAGREE}};
    bool configured[2] = {};
    for (int i = 0; i < 2; ++i) {
      SetFixedControlInfo(radios[i].key, GetDlgItem(radios[i].id), FIXED_KIND_OTHER);
      CString object;
      // A radio counts as configured only when the page defines a string for its key.
      configured[i] = GetPageString(radios[i].key, object) == TRUE;
      m_bRadioColor[i] = GetObjectBackColor(radios[i].key, m_RadioColor[i]) == TRUE;
      if (m_hRadioBrush[i]) DeleteObject(m_hRadioBrush[i]);
      m_hRadioBrush[i] = m_bRadioColor[i] ? CreateSolidBrush(m_RadioColor[i]) : nullptr;
    }
    // FIXED_RADIO_INIT defaults to 1, disagree. Next is disabled only when both radios are
    // configured and disagree is preselected, so an init value of 0 leaves Next enabled.
    DWORD init = 1;
    if (!GetConfigureProfile().GetDword(m_Skin.GetSectionName().c_str(), "FIXED_RADIO_INIT", &init)) init = 1;
    m_nChoice = int(init);
    if (configured[0] && configured[1] && m_nChoice == 1) m_NextButton.EnableWindow(FALSE);
    // Pushes m_nChoice into the radios after it has been read from the profile.
    UpdateData(FALSE);
    return TRUE;
  } catch (...) {
    GetLog().WriteLog("GPF Error!!!");
    return FALSE;
  }
}

// The caller's parameter is dropped, and an empty string is passed to the base class.
BOOL CLicenseDlg::OnShowDlg(const char*) { return CBaseDlg::OnShowDlg(""); }

bool CLicenseDlg::LoadLicenseFile(const char* path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool loaded = false;
  try {
    if (!path || !*path) {
      GetLog().WriteLog("License File name is empty !!");
      return false;
    }
    // The relative path is resolved through the install environment before opening.
    CString full = GetInstallEnv().GetFullPath(path, false);
    file = CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      GetLog().WriteLog("Couldn't open the License File : [%s]", path);
      return false;
    }
    GetLog().WriteLog("License File : [%s]", path);
    bool rtf = IsRtfFile(file);
    // The RTF check reads from the file, so the pointer is rewound before streaming it again.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    StreamLicenseFile(m_LicenseText.m_hWnd, file, rtf);
    UpdateData(FALSE);
    loaded = true;
  } catch (...) {
    GetLog().WriteLog("LicenseDlg : GPF Error!!!");
  }
  // The handle is closed on every path after a successful open, including after a caught
  // exception.
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return loaded;
}

bool CLicenseDlg::IsRtfFile(HANDLE file) {
  try {
    // Empty or unsized files are treated as plain text.
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE || size == 0) {
      GetLog().WriteLog("License File Format is not RTF !!");
      return false;
    }
    // Files over 16 MiB are judged on their first 16 MiB only.
    if (size > kLicenseFileLimit) size = kLicenseFileLimit;
    std::string text(size_t(size) + 1, '\0');
    DWORD read = 0;
    // A failed read leaves the buffer zero-filled, which shrinks to empty below and so counts as
    // not RTF.
    if (!ReadFile(file, text.data(), size, &read, nullptr)) read = 0;
    // The text is cut at the first NUL byte, so bytes after an embedded NUL take no part in the
    // test.
    text.resize(std::strlen(text.c_str()));
    // The text must start with "{\rtf" in any case and end with '}'. A file ending "}\r\n"
    // therefore counts as plain text.
    bool rtf = text.size() >= 5 && EqualNoCaseAnsi(text.substr(0, 5), "{\\rtf") && text.back() == '}';
    GetLog().WriteLog(rtf ? "License File Format is RTF !!" : "License File Format is not RTF !!");
    return rtf;
  } catch (...) {
    GetLog().WriteLog("LicenseDlg : GPF Error!!!");
    return false;
  }
}

bool CLicenseDlg::StreamLicenseFile(HWND edit, HANDLE file, bool rtf) {
  if (!edit || file == INVALID_HANDLE_VALUE) return false;
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(file);
  stream.pfnCallback = LicenseStreamRead;
  SendMessageW(edit, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&stream));
  // True only when the callback reported no read error.
  return stream.dwError == 0;
}

HBRUSH CLicenseDlg::OnCtlColor(HDC dc, CWnd* control, UINT) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(Default());
  int id = control ? control->GetDlgCtrlID() : 0;
  int radio = id == IDC_RADIO_AGREE ? 0 : id == IDC_RADIO_DISAGREE ? 1 : -1;
  // Controls other than the two radios, and radios without a colour and brush, keep the default
  // brush.
  if (radio < 0 || !m_bRadioColor[radio] || !m_hRadioBrush[radio]) return brush;
  SetBkMode(dc, TRANSPARENT);
  return m_hRadioBrush[radio];
}

// Agree enables Next, disagree disables it, and Next only advances the wizard.
void CLicenseDlg::OnAgree() { m_NextButton.EnableWindow(TRUE); }

void CLicenseDlg::OnDisagree() { m_NextButton.EnableWindow(FALSE); }

void CLicenseDlg::OnNext() { GoNext(TRUE); }
