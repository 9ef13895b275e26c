// CInstallDlg: the install page with content lines.
#include "CInstallDlg.h"

#include "AnsiText.h"
#include "CDataExchange.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CSetupApp.h"
#include "CWizardFrame.h"
#include "SetupGlobals.h"

// The Cancel button is mapped to an empty handler, so clicking it does nothing.
BEGIN_MESSAGE_MAP(CInstallDlg, CBaseDlg)
ON_MESSAGE(WM_USER_INSTALL_STATE, OnInstallState)
ON_MESSAGE(WM_USER_END_SYSTEM_UPDATE, OnUserEndSystemUpdate)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_INSTALL_CANCEL, OnCancelClicked)
END_MESSAGE_MAP()

namespace {
// Timer 102 steps the running line's icon animation every 300 ms.
constexpr UINT_PTR kAnimationTimer = 102;
}  // namespace

CInstallDlg::~CInstallDlg() {
  m_InstallThread.Wait();
  m_EndThread.Wait();
}

void CInstallDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_INSTALL_CANCEL, m_CancelButton);
}

void CInstallDlg::SetContentIcon(CONTENT& content, int icon) {
  // Lines without an icon control are left alone. Invalidate forces the new icon to repaint.
  if (!content.icon) return;
  content.icon->SetIcon(LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon)));
  content.icon->Invalidate();
}

void CInstallDlg::PlaceContent(CONTENT& content, const RECT& rect) {
  bool rtl = GetOptionInfo().m_bRightAlign;
  for (CWnd* control : {static_cast<CWnd*>(content.label.get()), static_cast<CWnd*>(content.icon.get())}) {
    if (control) control->ModifyStyleEx(rtl ? 0 : WS_EX_LAYOUTRTL, rtl ? WS_EX_LAYOUTRTL : 0);
  }
  if (content.label) content.label->MoveWindow(rect);
  // The 32x32 icon sits just left of the label. A label at left 100, top 40 puts its icon at x 68,
  // y 40.
  if (content.icon) content.icon->MoveWindow(rect.left - 32, rect.top, 32, 32);
}

BOOL CInstallDlg::OnInitDialog() {
  CInstallProfile& profile = GetConfigureProfile();
  const char* section = m_Skin.GetSectionName().c_str();
  const char* base = m_Skin.GetBaseSection().c_str();
  DWORD count = 0;
  CString value;
  // Without NUM_OF_CONTENT the page returns FALSE and skips the base initialisation entirely.
  if (!GetPageString("NUM_OF_CONTENT", value)) return FALSE;
  count = static_cast<DWORD>(StringToNumber(value.c_str()));
  COLORREF back = 0;
  // The background colour comes from the skin section, else from the base section. It is applied
  // to labels only when found.
  bool backGiven = profile.GetDwordList(section, "CONTENT_BK_COLOR", &back) ||
                   (*base && profile.GetDwordList(base, "CONTENT_BK_COLOR", &back));
  // A configured count is outside input: the lines are built one by one, so only as many exist as
  // have rectangles.
  for (DWORD n = 0; n < count && n < 256; ++n) {
    RECT rect{};
    std::string key = FormatAnsi("CONTENT_RECT_%u", n);
    // Each line's rectangle comes from CONTENT_RECT_n in the skin section, then the base section.
    // Indices without one are skipped, so a count of 4 with rectangles 0, 1 and 3 builds 3 lines.
    if (!profile.GetRect(section, key.c_str(), &rect) &&
        !(*base && profile.GetRect(base, key.c_str(), &rect))) {
      continue;
    }
    CONTENT content;
    content.label = std::make_unique<CMyStatic>();
    content.label->Create("", WS_CHILD | WS_VISIBLE, rect, this, 65535);
    if (backGiven) content.label->SetColor(3, back);
    content.icon = std::make_unique<CStatic>();
    content.icon->Create("", WS_CHILD | WS_VISIBLE | SS_ICON, RECT{rect.left - 32, rect.top, rect.left, rect.top + 32},
                         this, 65535);
    SetContentIcon(content, IDI_INSTALL_WAITING);
    m_Contents.push_back(std::move(content));
    // m_Rects stays parallel to m_Contents, one rectangle per built line. RefreshDlg relies on
    // this pairing.
    m_Rects.push_back(rect);
  }
  return CBaseDlg::OnInitDialog();
}

BOOL CInstallDlg::SetFixedControl() {
  CBaseDlg::SetFixedControl();
  SetFixedControlInfo("FIXED_CANCEL", &m_CancelButton, FIXED_KIND_OTHER);
  if (!GetPageString("STR_INSTALLING", m_cstrInstalling)) m_cstrInstalling = "%s";
  if (!GetPageString("STR_COMPLETED", m_cstrCompleted)) m_cstrCompleted = "%s";
  if (!GetPageString("STR_FAIL", m_cstrFail)) m_cstrFail = "%s";
  if (!GetPageString("STR_SYSTEMUPDATE", m_cstrSystemUpdate)) m_cstrSystemUpdate = "STR_SYSTEMUPDATE";
  // Filled here and again on each show, so selection changes made after the first fill are picked
  // up.
  FillContents();
  return TRUE;
}

void CInstallDlg::FillContents() {
  CItem* items = GetItemList();
  size_t n = 0;
  for (CONTENT& content : m_Contents) {
    // Every line is reset first, so lines left over from an earlier fill read empty with the
    // waiting icon.
    content.nState = 0;
    content.nItem = -1;
    content.cstrName = "";
    if (content.label) content.label->SetText("");
    SetContentIcon(content, IDI_INSTALL_WAITING);
  }
  // Items beyond the built lines get none; the closing line needs one of its own.
  for (int i = 0; items && i < items->GetCount(); ++i) {
    CItemInfo& item = items->GetItem(i);
    if (!item.m_bSelected) continue;
    if (n >= m_Contents.size()) break;
    CONTENT& content = m_Contents[n];
    content.cstrName = item.m_cstrDisplayName;
    content.nItem = static_cast<int>(n);
    if (content.label) content.label->SetText(FormatAnsi(m_cstrInstalling.c_str(), item.m_cstrDisplayName.c_str()).c_str());
    ++n;
  }
  if (n < m_Contents.size() && m_Contents[n].label) m_Contents[n].label->SetText(m_cstrSystemUpdate.c_str());
}

BOOL CInstallDlg::OnShowDlg(const char* parameter) {
  if (auto* wizard = dynamic_cast<CWizardFrame*>(m_pParentWnd)) wizard->BlockCancel();
  m_dwSetupType = ReadSetupType();
  FillContents();
  HWND page = m_hWnd;
  // The worker reports progress through WM_USER_INSTALL_STATE messages to this page's handle.
  m_InstallThread.Start([page]() { InstallThread(page, false); });
  return CBaseDlg::OnShowDlg(parameter);
}

LRESULT CInstallDlg::OnInstallState(WPARAM wParam, LPARAM lParam) {
  int item = static_cast<int>(lParam);
  switch (wParam) {
    case 2:
      m_nReported = 0;
      m_nFrame = 0;
      m_nTimer = SetTimer(kAnimationTimer, 300);
      break;
    case 0:
    case 1: {
      // A result marks the line at m_nReported as reported, with the success or fail text and
      // icon. The index then moves on by one. An index past the last line changes no line.
      if (m_nReported >= 0 && static_cast<size_t>(m_nReported) < m_Contents.size()) {
        CONTENT& content = m_Contents[static_cast<size_t>(m_nReported)];
        const CString& format = wParam == 1 ? m_cstrCompleted : m_cstrFail;
        if (content.label) content.label->SetText(FormatAnsi(format.c_str(), content.cstrName.c_str()).c_str());
        content.nState = 2;
        SetContentIcon(content, wParam == 1 ? IDI_INSTALL_SUCCEEDED : IDI_INSTALL_FAILED);
      }
      // A failure clears the item's installed flag, and only for an index inside the item list. -1
      // means no item.
      if (wParam == 0 && item != -1) {
        CItem* items = GetItemList();
        if (items && item >= 0 && item < items->GetCount()) items->GetItem(item).m_bInstalled = false;
      }
      if (wParam == 1 && item != -1) ApplyItemResult(item, m_dwSetupType);
      ++m_nReported;
      break;
    }
    case 6: {
      HWND page = m_hWnd;
      DWORD type = m_dwSetupType;
      // The page stays disabled while the end thread runs. OnUserEndSystemUpdate enables it again.
      EnableWindow(FALSE);
      m_EndThread.Start([page, type]() { EndOfInstallThread(page, type, false); });
      break;
    }
    default:
      break;
  }
  return 1;
}

void CInstallDlg::OnTimer(UINT_PTR id) {
  if (id != kAnimationTimer) {
    Default();
    return;
  }
  if (m_nReported >= 0 && static_cast<size_t>(m_nReported) < m_Contents.size()) {
    // Cycles through five frames: frame 7 shows IDI_INSTALL_FRAME0 + 2. Past the last line no icon
    // changes, but the counter keeps counting.
    SetContentIcon(m_Contents[static_cast<size_t>(m_nReported)], IDI_INSTALL_FRAME0 + m_nFrame % 5);
  }
  ++m_nFrame;
}

LRESULT CInstallDlg::OnUserEndSystemUpdate(WPARAM, LPARAM) {
  // Undoes the disabling done for code 6 before the wizard moves on.
  EnableWindow(TRUE);
  KillTimer(kAnimationTimer);
  if (m_pParentWnd) SetForegroundWindow(m_pParentWnd->m_hWnd);
  GoNext(TRUE);
  return 1;
}

BOOL CInstallDlg::RefreshDlg() {
  BOOL refreshed = CBaseDlg::RefreshDlg();
  // Lines are placed again after the base refresh, pairing only as many lines as both vectors
  // hold.
  for (size_t i = 0; i < m_Contents.size() && i < m_Rects.size(); ++i) PlaceContent(m_Contents[i], m_Rects[i]);
  return refreshed;
}

void CInstallDlg::OnDestroy() {
  // The timer is killed first so no tick reaches lines that are being destroyed.
  KillTimer(kAnimationTimer);
  Default();
  for (CONTENT& content : m_Contents) {
    if (content.label && content.label->IsWindow()) content.label->DestroyWindow();
    if (content.icon && content.icon->IsWindow()) content.icon->DestroyWindow();
  }
  // Emptying the vector leaves no lines for any later fill, timer or refresh to touch.
  m_Contents.clear();
}
