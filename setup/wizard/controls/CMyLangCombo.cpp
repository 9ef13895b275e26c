// CMyLangCombo: the language box.
#include "CMyLangCombo.h"

#include <vector>

#include "AfxGdi.h"
#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CMyLink.h"
#include "CMyStatic.h"
#include "CSetupApp.h"
#include "SetupGlobals.h"

CMyLangCombo::CMyLangCombo() : m_hFont(CreateNormalGuiFont()) {}

CMyLangCombo::~CMyLangCombo() {
  if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_hFont) DeleteObject(m_hFont);
}

BEGIN_MESSAGE_MAP(CMyLangCombo, CComboBox)
  ON_WM_CREATE()
  ON_CBN_SELENDOK_REFLECT(OnSelEndOk)
  ON_CBN_SETFOCUS_REFLECT(OnSetFocusReflect)
END_MESSAGE_MAP()

int CMyLangCombo::OnCreate(LPCREATESTRUCTW cs) {
  // Creation fails when the base fails or the data section's keys cannot be read.
  if (CComboBox::OnCreate(cs) == -1) return -1;
  CInstallProfile& profile = GetConfigureProfile();
  std::vector<CString> lines;
  if (!profile.GetAllKey(m_cstrDataSection.c_str(), lines)) return -1;
  // The identifiers behind $ORG_LCID$ and $LCID$.
  DWORD original = GetLangInfo().m_wOrgLangID;
  DWORD current = GetLangInfo().m_wLangID;
  bool originalFound = false;
  int currentIndex = -1;
  CClientDC dc(this);
  HGDIOBJ oldFont = SelectObject(dc, m_hFont);
  LONG widest = 0;
  int count = 0;
  // Each key line is trimmed, and its code is the text before '=', trimmed again; a line without
  // '=' uses the whole line as its code.
  for (const CString& raw : lines) {
    // At most kMaxEntries entries are added, one for each row of m_szCodes.
    if (count >= kMaxEntries) break;
    std::string line(TrimChars(raw, " \t"));
    std::string key(TrimChars(std::string_view(line).substr(0, line.find('=')), " \t"));
    CString value, name;
    profile.GetString(m_cstrDataSection.c_str(), key.c_str(), value);
    // The entry's name is the current string file's message of that name.
    GetStringProfile().GetString("MESSAGES", value.c_str(), name);
    // AddString returns where the entry landed; the code is stored at that index, so a selection
    // index leads back to its code in PostLanguageChange.
    int index = AddString(name.c_str());
    if (index < 0) continue;
    CopyBounded(m_szCodes[index < kMaxEntries ? index : kMaxEntries - 1], 16, key);
    ++count;
    // The code is read as a number and compared with both identifiers. The original language wins:
    // with entries 1033 and 1041, original 1041 and current 1033, entry 1041 is selected.
    DWORD code = StringToNumber(key.c_str());
    if (code == original) {
      SetCurSel(index);
      originalFound = true;
    }
    if (code == current) currentIndex = index;
    std::u16string wide = AfxWide(name.c_str());
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &extent);
    widest = std::max(widest, extent.cx);
  }
  SelectObject(dc, oldFont);
  // The current language is selected only when no entry matched the original one.
  if (!originalFound) {
    if (currentIndex >= 0) SetCurSel(currentIndex);
    else GetLog().WriteLine("Initialize Language Combo Box Error!! --> Error SetCurSel function");
  }
  RECT window;
  GetWindowRect(&window);
  // The closed box's height is added as room for the drop button: a widest name of 140 pixels and
  // a height of 22 give a width of 162.
  int closedHeight = window.bottom - window.top;
  int width = int(widest) + closedHeight;
  if (GetDroppedWidth() < width) {
    // The list height is the closed height times the entry count, kept between 1 and 10: 3 entries
    // at 22 pixels give 66, and 25 entries give 220. The window is resized only when the dropped
    // width is too narrow.
    SetWindowPos(HWND(nullptr), 0, 0, width, closedHeight * std::min(std::max(count, 1), 10),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetDroppedWidth(width);
  }
  CWnd::SetFont(m_hFont, TRUE);
  return 0;
}

bool CMyLangCombo::SetTooltip(const char* text) {
  if (!m_bToolTipCreated) {
    m_bToolTipCreated = CreateSkinTooltip(m_ToolTip, this, text, 0);
    return m_bToolTipCreated;
  }
  m_ToolTip.UpdateTipText(text, this);
  return true;
}

void CMyLangCombo::PostLanguageChange() {
  int index = GetCurSel();
  if (index < 0 || index >= kMaxEntries) return;
  PostUserCommand("CT_CHANGE_LANG", m_szCodes[index]);
}

BOOL CMyLangCombo::PreTranslateMessage(MSG* pMsg) {
  if (m_bToolTipCreated) m_ToolTip.RelayEvent(pMsg);
  // A space key with the list open posts at once and records the index so OnSelEndOk does not post
  // the same choice again; TRUE keeps the key from the box.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_SPACE && GetDroppedState()) {
    m_bSelectionPosted = true;
    m_nPostedIndex = GetCurSel();
    PostLanguageChange();
    return TRUE;
  }
  return CComboBox::PreTranslateMessage(pMsg);
}

void CMyLangCombo::OnSelEndOk() {
  // A choice made with the space key was posted already: only the end of that same choice is
  // skipped, later choices post again.
  bool postedAlready = m_bSelectionPosted && GetCurSel() == m_nPostedIndex;
  m_bSelectionPosted = false;
  if (!postedAlready) PostLanguageChange();
}

// Extended UI is set only while the list is closed, so the down arrow opens the list instead of
// stepping the selection.
void CMyLangCombo::OnSetFocusReflect() {
  if (!GetDroppedState()) SetExtendedUI(TRUE);
}
