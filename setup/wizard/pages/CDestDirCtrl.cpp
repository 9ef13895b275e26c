// CDestDirCtrl: the destination-directory object.
#include "CDestDirCtrl.h"

#include "CBrowseFolderWnd.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CLog.h"

BEGIN_MESSAGE_MAP(CDestDirCtrl, CDialog)
ON_BN_CLICKED(IDC_DEST_BROWSE, OnBrowse)
ON_MESSAGE(WM_USER_DLG_END, OnDlgEnd)
END_MESSAGE_MAP()

CDestDirCtrl::~CDestDirCtrl() {
  // The child window may still exist when the object is destroyed.
  if (IsWindow()) DestroyWindow();
}

void CDestDirCtrl::Install() {
  // The factory yields null when SetSection rejects the owner or section, so no object is made.
  SetDestDirFactory([](CWnd* owner, const char* section) -> std::unique_ptr<CDestDirBase> {
    auto object = std::make_unique<CDestDirCtrl>();
    if (!object->SetSection(owner, section)) return nullptr;
    return object;
  });
}

bool CDestDirCtrl::SetSection(CWnd* owner, const char* section) {
  if (!owner || !section || !*section) return false;
  m_pOwner = owner;
  m_cstrSection = section;
  return true;
}

// A given owner replaces the stored one. It fails with no owner at all.
bool CDestDirCtrl::CreateDestWindow(CWnd* owner) {
  if (owner) m_pOwner = owner;
  return m_pOwner && Create(IDD_DEST_DIR, m_pOwner);
}

void CDestDirCtrl::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DEST_BROWSE, m_BrowseButton);
  DDX_Text(pDX, IDC_DEST_PATH, m_cstrPath);
}

// The control is hidden when its rectangle key is missing, and then gets neither text nor
// disabling. A null textKey leaves its text as it is.
void CDestDirCtrl::PlaceControl(int id, const char* rectKey, const char* textKey) {
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (!control) return;
  CInstallProfile& profile = GetConfigureProfile();
  RECT rect{};
  if (!profile.GetRect(m_cstrSection.c_str(), rectKey, &rect)) {
    ::ShowWindow(control, SW_HIDE);
    return;
  }
  ::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  ::ShowWindow(control, SW_SHOW);
  if (textKey) {
    CString text;
    profile.GetString(m_cstrSection.c_str(), textKey, text);
    ::SetWindowTextW(control, AfxWide(text.c_str()).c_str());
  }
  // This reads m_bEnabled, so OnInitDialog must read ENABLE before placing any control.
  if (!m_bEnabled) ::EnableWindow(control, FALSE);
}

BOOL CDestDirCtrl::OnInitDialog() {
  CDialog::OnInitDialog();
  CInstallProfile& profile = GetConfigureProfile();
  const char* section = m_cstrSection.c_str();
  DWORD enable = 1;
  // Only an ENABLE of 0 disables the object. A missing key keeps it enabled.
  if (profile.GetDword(section, "ENABLE", &enable) && enable == 0) m_bEnabled = false;
  PlaceControl(IDC_DEST_ICON, "ICON_RECT", nullptr);
  SendDlgItemMessageW(m_hWnd, IDC_DEST_ICON, STM_SETICON,
                      reinterpret_cast<WPARAM>(LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_SETUP_FOLDER))), 0);
  PlaceControl(IDC_DESCRIPTION, "DESC_RECT", "DESC_NAME");
  PlaceControl(IDC_DEST_PATH, "PATH_RECT", nullptr);
  PlaceControl(IDC_DEST_BROWSE, "BROWSE_RECT", "BROWSE_NAME");
  m_cstrPath = GetInstallInfo().GetDestDir();
  POINT at{};
  // Without POSITION the whole object is hidden. Without SIZE it keeps its size and only moves.
  if (profile.GetPoint(section, "POSITION", &at)) {
    SIZE size{};
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW;
    if (!profile.GetSize(section, "SIZE", &size)) flags |= SWP_NOSIZE;
    SetWindowPos(static_cast<const CWnd*>(nullptr), at.x, at.y, size.cx, size.cy, flags);
  } else {
    ShowWindow(SW_HIDE);
  }
  UpdateData(FALSE);
  if (!m_bEnabled) EnableWindow(FALSE);
  return TRUE;
}

void CDestDirCtrl::OnBrowse() {
  CString browseSection;
  // A missing or empty BROWSE_DLG falls back to the BROWSE_DIRECTORY section.
  if (!GetConfigureProfile().GetString(m_cstrSection.c_str(), "BROWSE_DLG", browseSection) || browseSection.IsEmpty()) {
    browseSection = "BROWSE_DIRECTORY";
  }
  CBrowseFolderWnd browser;
  browser.Setup(m_pOwner, browseSection.c_str());
  // Only a browser result of 1 accepts the choice.
  if (browser.Browse() != 1) return;
  m_cstrPath = browser.GetPath();
  // An empty choice leaves the destination unchanged, but the field still shows m_cstrPath.
  if (!m_cstrPath.IsEmpty()) {
    GetInstallInfo().SetDestDir(m_cstrPath.c_str());
    GetLog().WriteLog("Change Destination directory ==> %s", GetInstallInfo().GetDestDir().c_str());
  }
  UpdateData(FALSE);
}

LRESULT CDestDirCtrl::OnDlgEnd(WPARAM wParam, LPARAM) {
  // Only wParam 1 (the components page left without completing) resets the destination. The field
  // then shows whatever destination the install info returns after the reset.
  if (wParam != 1) return 1;
  GetInstallInfo().SetDestDir(nullptr);
  m_cstrPath = GetInstallInfo().GetDestDir();
  UpdateData(FALSE);
  return 1;
}
