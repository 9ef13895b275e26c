// CBaseDlg: the base page: skin, description label, Next command, fixed controls and painting.
#include "CBaseDlg.h"

#include <cstring>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CSetupApp.h"
#include "CWinApp.h"
#include "SkinBitmaps.h"
#include "platform/Text.h"

namespace {

// Control ID of the description label that OnInitDialog creates.
constexpr UINT kDescLabelId = 65535;

// Each modal button's ID is paired with the page key that places it; OnInitDialog creates the
// buttons in this order.
const struct {
  UINT id;
  const char* key;
} kModalButtons[] = {{61438, "FIXED_BTN_MODAL_OK"},
                     {61439, "FIXED_BTN_MODAL_NEXT"},
                     {61437, "FIXED_BTN_MODAL_BACK"},
                     {61436, "FIXED_BTN_MODAL_CANCEL"}};

// Sets or clears only the mirroring bit and keeps the other extended styles.
void SetLayoutRtl(HWND hwnd, bool on) {
  LONG ex = GetWindowLongW(hwnd, GWL_EXSTYLE);
  ex = on ? (ex | WS_EX_LAYOUTRTL) : (ex & ~static_cast<LONG>(WS_EX_LAYOUTRTL));
  SetWindowLongW(hwnd, GWL_EXSTYLE, ex);
}

}  // namespace

BEGIN_MESSAGE_MAP(CBaseDlg, CDialog)
ON_MESSAGE(WM_USER_SET_DESC, OnSetDesc)
ON_WM_PAINT()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CBaseDlg::CBaseDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {
  // Zeroing leaves szCmdType and szParam2 empty until a FIXED_NEXT object is read.
  std::memset(&m_NextCommand, 0, sizeof m_NextCommand);
}

// The skin is cleared before the window is destroyed.
CBaseDlg::~CBaseDlg() {
  m_Skin.Clear();
  if (IsWindow()) DestroyWindow();
}

// The flag is set before CDialog::DoModal because OnInitDialog, which runs inside it, picks the
// modal branch from it.
INT_PTR CBaseDlg::DoModal() {
  m_bModal = true;
  return CDialog::DoModal();
}

BOOL CBaseDlg::CreatePage() { return CDialog::Create(m_nIDTemplate, m_pParentWnd); }

BOOL CBaseDlg::SetDlgInfo(const char* section) {
  return m_Skin.SetConfig(this, section, true) ? TRUE : FALSE;
}

BOOL CBaseDlg::OnInitDialog() {
  if (m_bModal) {
    // A modal page drops WS_CHILD and gains a caption; SWP_FRAMECHANGED makes the frame be
    // recalculated for the new styles.
    ModifyStyle(WS_CHILD, WS_VISIBLE | WS_CAPTION, SWP_FRAMECHANGED);
  } else {
    ModifyStyle(WS_CAPTION | WS_POPUP, WS_CHILD, SWP_FRAMECHANGED);
    // The template makes an owned pop-up: a page lives inside its parent's client area.
    if (m_pParentWnd && m_pParentWnd->m_hWnd) ::SetParent(m_hWnd, m_pParentWnd->m_hWnd);
  }
  if (GetOptionInfo().m_bRightAlign) ModifyStyleEx(0, WS_EX_LAYOUTRTL);
  // A page still without a parent, other than the main window itself, is placed under the main
  // window.
  if (!::GetParent(m_hWnd) && AfxGetMainWnd() && AfxGetMainWnd()->m_hWnd != m_hWnd) {
    ::SetParent(m_hWnd, AfxGetMainWnd()->m_hWnd);
  }
  CDialog::OnInitDialog();
  auto label = std::make_unique<CMyStatic>();
  // The label starts 10x10 at the origin until NORMAL_DESC places it; if creation fails,
  // m_pDescLabel stays null and every label use is skipped.
  if (label->Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, this, kDescLabelId)) {
    m_pDescLabel = std::move(label);
  }
  if (m_bModal) {
    // The buttons lack WS_VISIBLE, so they stay hidden unless their key names an object.
    m_ModalButtons.reset(new ModalButton[4]);
    for (int i = 0; i < 4; ++i) {
      ModalButton& b = m_ModalButtons[i];
      b.id = kModalButtons[i].id;
      b.key = kModalButtons[i].key;
      b.button.Create("", WS_CHILD | WS_TABSTOP, RECT{0, 0, 10, 10}, this, b.id);
    }
  }
  // The skin's windows come first, then SetFixedControl places the fixed controls over them.
  m_Skin.CreateWindows(m_bModal, m_bModal);
  SetFixedControl();
  if (m_bModal) {
    ::SetParent(m_hWnd, nullptr);
    PrepareDlg();
    OnShowDlg("");
  }
  SetWindowText(m_Skin.GetCaption().c_str());
  return TRUE;
}

BOOL CBaseDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // CDialog's handlers run first; for a modal page, a notification code of 0 with ID 1004 or the
  // OK, Next or Back ID ends with IDOK, and the Cancel ID ends with IDCANCEL.
  BOOL handled = CDialog::OnCommand(wParam, lParam);
  if (m_bModal && HIWORD(wParam) == 0) {
    UINT id = LOWORD(wParam);
    if (id == 1004 || id == 61437 || id == 61438 || id == 61439) {
      EndDialog(IDOK);
    } else if (id == 61436) {
      EndDialog(IDCANCEL);
    }
  }
  return handled;
}

BOOL CBaseDlg::OnShowDlg(const char*) {
  // Arms Next for this showing; GoNext disarms it.
  m_bNextArmed = true;
  if (HWND parent = ::GetParent(m_hWnd)) ::SetActiveWindow(parent);
  if (m_pDescLabel) m_pDescLabel->SetText(m_cstrDefaultDesc.c_str());
  UpdateData(FALSE);
  return TRUE;
}

BOOL CBaseDlg::RefreshDlg() {
  // Re-applies mirroring from the current option, rebuilds the skin as a modeless page and always
  // leaves the page hidden.
  SetLayoutRtl(m_hWnd, GetOptionInfo().m_bRightAlign);
  m_Skin.Clear();
  CString section = m_Skin.GetSectionName();
  bool configured = m_Skin.SetConfig(this, section.c_str(), true);
  if (configured) {
    m_Skin.CreateWindows(false, false);
    SetFixedControl();
  }
  ShowWindow(SW_HIDE);
  return configured ? TRUE : FALSE;
}

BOOL CBaseDlg::SetFixedControl() {
  // Without a FIXED_NEXT object, m_NextCommand keeps its earlier value.
  GetFixedCommand("FIXED_NEXT", m_NextCommand);
  if (m_pDescLabel) {
    SetFixedControlInfo("NORMAL_DESC", m_pDescLabel.get(), FIXED_KIND_LABEL);
    // The text read back after NORMAL_DESC's NAME becomes the description that OnShowDlg and
    // OnSetDesc restore.
    m_cstrDefaultDesc = m_pDescLabel->GetWindowText();
  }
  if (m_bModal && m_ModalButtons) {
    for (int i = 0; i < 4; ++i) {
      ModalButton& b = m_ModalButtons[i];
      CString object;
      // A button whose key names no object is skipped and stays hidden.
      if (!GetFixedObjectName(b.key, object)) continue;
      b.info.Init();
      b.info.GetObjectInfo(object.c_str());
      b.button.SetInfo(this, b.info.m_cstrName.c_str(), &b.info, b.info.m_ptPos.x, b.info.m_ptPos.y);
      SetFixedControlInfo(b.key, &b.button, FIXED_KIND_OTHER);
    }
  }
  return TRUE;
}

BOOL CBaseDlg::GetPageString(const char* key, CString& value) {
  CInstallProfile& profile = GetConfigureProfile();
  // The page section wins; the BASE_ON section is consulted only when it is named, so a key found
  // only there still answers.
  if (profile.GetString(m_Skin.GetSectionName().c_str(), key, value)) return TRUE;
  const CString& base = m_Skin.GetBaseSection();
  return !base.IsEmpty() && profile.GetString(base.c_str(), key, value) ? TRUE : FALSE;
}

void CBaseDlg::SetListColumnNames(CWnd& list, CString* names, int count) {
  CString section;
  if (GetPageString("FIXED_CTL_LIST", section) && !section.IsEmpty()) {
    for (int i = 0; i < count; ++i) {
      GetConfigureProfile().GetString(section.c_str(), FormatAnsi("COLUMN_NAME_%d", i).c_str(), names[i]);
    }
  }
  if (!list.IsWindow()) return;
  for (int c = 0; c < count; ++c) {
    // The UTF-16 copy lives until SendMessage returns, which covers the column's use of the
    // pointer.
    std::u16string text = platform::AnsiToUtf16(names[c].c_str());
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = text.data();
    list.SendMessage(LVM_SETCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
  }
}

BOOL CBaseDlg::GetFixedObjectName(const char* key, CString& object) {
  return GetPageString(key, object) && !object.IsEmpty() ? TRUE : FALSE;
}

BOOL CBaseDlg::GetFixedCommand(const char* key, COMMAND_INFO& command) {
  CString object;
  // With no object, the answer is TRUE and the command is untouched; with an object lacking
  // CMD_TYPE, the answer is FALSE and the command is zeroed.
  if (!GetFixedObjectName(key, object)) return TRUE;
  std::memset(&command, 0, sizeof command);
  CInstallProfile& profile = GetConfigureProfile();
  CString value;
  if (!profile.GetString(object.c_str(), "CMD_TYPE", value)) return FALSE;
  // Texts are cut to kCommandText; only parameters 1 to 3 are read, so 4 and 5 stay zero.
  CopyBounded(command.szCmdType, kCommandText, value.c_str());
  const char* keys[3] = {"CMD_PARAM1", "CMD_PARAM2", "CMD_PARAM3"};
  char* fields[3] = {command.szParam1, command.szParam2, command.szParam3};
  for (int i = 0; i < 3; ++i) {
    if (profile.GetString(object.c_str(), keys[i], value)) CopyBounded(fields[i], kCommandText, value.c_str());
  }
  return TRUE;
}

BOOL CBaseDlg::SetFixedControlInfo(const char* key, CWnd* control, int kind) {
  // A null control, or one without a window, is left alone.
  if (!control || !control->IsWindow()) return FALSE;
  CString object;
  if (!GetFixedObjectName(key, object)) {
    control->ShowWindow(SW_HIDE);
    return FALSE;
  }
  CInstallProfile& profile = GetConfigureProfile();
  POINT at{};
  SIZE size{};
  // A missing POSITION adds SWP_NOMOVE and a missing SIZE adds SWP_NOSIZE; for example, POSITION
  // alone moves the control but keeps its size.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!profile.GetPoint(object.c_str(), "POSITION", &at)) flags |= SWP_NOMOVE;
  if (!profile.GetSize(object.c_str(), "SIZE", &size)) flags |= SWP_NOSIZE;
  control->SetWindowPos(static_cast<const CWnd*>(nullptr), at.x, at.y, size.cx, size.cy, flags);
  bool rtl = GetOptionInfo().m_bRightAlign;
  // IP-address fields never take mirroring.
  if (kind != FIXED_KIND_IPADDRESS) SetLayoutRtl(control->m_hWnd, rtl);
  CString text;
  if (profile.GetString(object.c_str(), "NAME", text)) control->SetWindowText(text.c_str());
  control->ShowWindow(SW_SHOW);
  DWORD enable = 0;
  // ENABLE applies only when present; 0 disables the control.
  if (profile.GetDword(object.c_str(), "ENABLE", &enable)) control->EnableWindow(enable != 0);
  if (kind == FIXED_KIND_LABEL) {
    SetLabelBackColor(key, static_cast<CMyStatic*>(control));
  } else if (kind == FIXED_KIND_LIST) {
    // The list's header is mirrored as well and is refreshed with SWP_FRAMECHANGED.
    if (HWND header = reinterpret_cast<HWND>(control->SendMessage(LVM_GETHEADER))) {
      SetLayoutRtl(header, rtl);
      ::SetWindowPos(header, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
  }
  return TRUE;
}

void CBaseDlg::SetLabelBackColor(const char* key, CMyStatic* label) {
  COLORREF colour = 0;
  CString object;
  if (!label || !GetFixedObjectName(key, object)) return;
  if (GetConfigureProfile().GetDwordList(object.c_str(), "BACK_COLOR", &colour)) label->SetColor(3, colour);
}

BOOL CBaseDlg::GetObjectBackColor(const char* key, COLORREF& colour) {
  CString object;
  if (GetFixedObjectName(key, object) && GetConfigureProfile().GetDwordList(object.c_str(), "BACK_COLOR", &colour)) {
    return TRUE;
  }
  // Falls back to COLOR_BTNFACE and answers FALSE.
  colour = GetSysColor(COLOR_BTNFACE);
  return FALSE;
}

void CBaseDlg::GoNext(BOOL force) {
  // A second call within the same showing does nothing.
  if (!m_bNextArmed) return;
  m_bNextArmed = false;
  // For example, a CMD_PARAM2 of "X" without force posts CMD_TYPE with "X" alone.
  if (!force && *m_NextCommand.szParam2) {
    PostUserCommand(m_NextCommand.szCmdType, m_NextCommand.szParam2);
    return;
  }
  PostCommandInfo(&m_NextCommand, WM_USER_COMMAND);
}

BOOL CBaseDlg::RunFixedCommand(const char* key) {
  auto command = std::make_unique<COMMAND_INFO>();
  std::memset(command.get(), 0, sizeof *command);
  GetFixedCommand(key, *command);
  // A missing object or a missing CMD_TYPE leaves the type empty, so nothing is posted.
  if (!*command->szCmdType) return FALSE;
  PostCommandInfo(command.get(), WM_USER_COMMAND);
  return TRUE;
}

namespace {
struct BroadcastArgs {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  BOOL post;
};
BOOL CALLBACK BroadcastOne(HWND child, LPARAM data) {
  auto* args = reinterpret_cast<BroadcastArgs*>(data);
  if (args->post) {
    PostMessageW(child, args->message, args->wParam, args->lParam);
  } else {
    SendMessageW(child, args->message, args->wParam, args->lParam);
  }
  // Returning TRUE keeps the enumeration going through every window.
  return TRUE;
}
}  // namespace

void CBaseDlg::Broadcast(UINT message, WPARAM wParam, LPARAM lParam, BOOL post) {
  // EnumChildWindows walks every descendant, not only the direct children.
  BroadcastArgs args{message, wParam, lParam, post};
  // Passing the local arguments by address works because EnumChildWindows calls back before it
  // returns.
  EnumChildWindows(m_hWnd, BroadcastOne, reinterpret_cast<LPARAM>(&args));
}

LRESULT CBaseDlg::OnSetDesc(WPARAM, LPARAM lParam) {
  if (!m_pDescLabel) return 1;
  const char* text = reinterpret_cast<const char*>(lParam);
  // A null or empty text restores the default description.
  if (!text || !*text) text = m_cstrDefaultDesc.c_str();
  // The fields are saved first, so the redisplay afterwards keeps the user's edits.
  UpdateData(TRUE);
  m_pDescLabel->SetText(text);
  UpdateData(FALSE);
  return 1;
}

void CBaseDlg::PaintSkin(HDC dc) {
  RECT client{};
  GetClientRect(&client);
  const CString& name = m_Skin.GetBackBitmap();
  CBitmap bitmap;
  // The bitmap is drawn only when it is named and loads from the extension module; the skin's
  // shapes are drawn in every case.
  if (!name.IsEmpty() && LoadSkinBitmap(bitmap, name.c_str(), GetExtDll().m_hResource)) {
    {
      BITMAP info{};
      bitmap.GetBitmap(&info);
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, static_cast<HBITMAP>(bitmap));
      // Stretching maps the whole bitmap onto the client area; otherwise it is copied 1:1 from the
      // top-left corner and clipped.
      if (m_Skin.IsStretchBack()) {
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
      } else {
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      }
      // The old bitmap is selected back in before the memory context is deleted.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  m_Skin.Draw(dc);
}

void CBaseDlg::OnPaint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint validate the update region, so the paint message is not repeated.
  HDC dc = BeginPaint(m_hWnd, &ps);
  PaintSkin(dc);
  EndPaint(m_hWnd, &ps);
}

void CBaseDlg::OnSetFocus(CWnd*) {
  // Default focus handling runs first, and then the skin chooses the control that gets focus.
  Default();
  m_Skin.SetDefaultFocus();
}
