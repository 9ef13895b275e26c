// CBrowseFolderWnd: choosing the destination folder.
#include "CBrowseFolderWnd.h"

#include <cstdio>
#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CSetupApp.h"
#include "CSysRequirement.h"
#include "SetupFiles.h"
#include "platform/Com.h"
#include "platform/Files.h"

namespace {
// Puts `path` in place of the first "%s" of the message only; a format without one comes back
// unchanged. Example: "Cannot find %s" with "D:\Apps" gives "Cannot find D:\Apps".
std::string Formatted(const CString& format, const char* path) {
  std::string out = format;
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, path);
  return out;
}
}  // namespace

// The dialog wrapper keeps a back pointer so its handlers can reach the path, the messages and
// AcceptPath.
CBrowseFolderWnd::CBrowseFolderWnd() { m_Dialog.m_pBrowser = this; }
CBrowseFolderWnd::~CBrowseFolderWnd() {
  if (m_Dialog.m_hWnd) m_Dialog.UnsubclassWindow();
}

bool CBrowseFolderWnd::Setup(CWnd* owner, const char* section) {
  // Starts from the current destination folder; the keys below replace the title and messages only
  // when the section has them, so the "%s" defaults stay otherwise.
  CopyBounded(m_szPath, sizeof m_szPath, GetInstallInfo().GetDestDir());
  CInstallProfile& profile = GetConfigureProfile();
  CString text;
  if (profile.GetString(section, "DLG_TITLE", text)) CopyBounded(m_szTitle, sizeof m_szTitle, text);
  if (profile.GetString(section, "PATH_NOT_FOUND_MSG", text)) m_cstrNotFoundMsg = text;
  if (profile.GetString(section, "CAN_NOT_CREATE_DIR_MSG", text)) m_cstrCannotCreateMsg = text;
  if (profile.GetString(section, "NOT_VALID_PATH_MSG", text)) m_cstrNotValidMsg = text;
  CopyBounded(m_szCaption, sizeof m_szCaption, GetProgramInfo().m_cstrProgramName);
  // The wide title is kept in a member because lpszTitle points into it while the browse dialog is
  // open.
  m_Title = AfxWide(m_szTitle);
  m_BrowseInfo = BROWSEINFOW{};
  m_BrowseInfo.hwndOwner = owner ? owner->m_hWnd : nullptr;
  m_BrowseInfo.lpszTitle = m_Title.c_str();
  m_BrowseInfo.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  m_BrowseInfo.lpfn = &Callback;
  return true;
}

int CBrowseFolderWnd::Browse() {
  m_BrowseInfo.ulFlags |= 0x1000;
  m_DisplayName[0] = 0;
  m_BrowseInfo.pszDisplayName = m_DisplayName;
  // lParam hands this object to Callback, which subclasses the dialog and reads m_szPath.
  m_BrowseInfo.lParam = reinterpret_cast<LPARAM>(this);
  // Cleared so that only an OK accepted by AcceptPath during this call can give 1.
  m_bResult = false;
  size_t n = std::strlen(m_szPath);
  // A bare drive gets a backslash so the current directory becomes its root: "D:" becomes "D:\".
  if (n && m_szPath[n - 1] == ':' && n + 1 < sizeof m_szPath) m_szPath[n] = '\\', m_szPath[n + 1] = 0;
  SetCurrentDirectoryW(AfxWide(m_szPath).c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&m_BrowseInfo);
  if (chosen) {
    IMalloc* allocator = nullptr;
    // The item list the shell returns is freed at once; the chosen folder is read from m_szPath,
    // not from it.
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
      allocator->Free(chosen);
      allocator->Release();
    }
  }
  if (m_Dialog.m_hWnd) m_Dialog.UnsubclassWindow();
  SetCurrentDirectoryW(AfxWide(GetInstallInfo().GetProgramDir().c_str()).c_str());
  // 1 only when the shell handed back no item list and OnOK had accepted the path; any other
  // ending gives -1.
  return !chosen && m_bResult ? 1 : -1;
}

int CALLBACK CBrowseFolderWnd::Callback(HWND hwnd, UINT message, LPARAM lParam, LPARAM data) {
  auto* self = reinterpret_cast<CBrowseFolderWnd*>(data);
  if (!self) return 0;
  if (message == BFFM_INITIALIZED) {
    // Subclassing routes the path field's changes and the OK click to CDialogWnd's map; Browse
    // undoes it after the dialog closes.
    self->m_Dialog.SubclassWindow(hwnd);
    if (HWND status = ::GetDlgItem(hwnd, IDC_BROWSE_STATUS)) ::ShowWindow(status, SW_HIDE);
    RECT tree{0, 0, 0, 0};
    if (HWND treeWnd = ::GetDlgItem(hwnd, IDC_BROWSE_TREE)) {
      ::GetWindowRect(treeWnd, &tree);
      ::ScreenToClient(hwnd, reinterpret_cast<POINT*>(&tree.left));
      ::ScreenToClient(hwnd, reinterpret_cast<POINT*>(&tree.right));
    }
    // The typed path field sits 27 pixels above the folder tree, 23 high and as wide as the tree,
    // in the dialog's font.
    HWND field = ::CreateWindowExW(WS_EX_CLIENTEDGE, u"EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                   tree.left, tree.top - 27, tree.right - tree.left, 23, hwnd,
                                   reinterpret_cast<HMENU>(UINT_PTR(IDC_BROWSE_PATH)), nullptr, nullptr);
    if (field) ::SendMessageW(field, WM_SETFONT, ::SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
    std::u16string path = AfxWide(self->m_szPath);
    ::SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
  } else if (message == BFFM_SELCHANGED) {
    char16_t path[MAX_PATH] = {};
    // OK and the shown path are allowed only for a folder with a drive-letter path such as
    // "C:\..."; any other item disables OK and clears the field.
    bool valid = SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path) && path[0] && path[1] == u':';
    ::SendMessageW(hwnd, BFFM_ENABLEOK, 0, valid);
    const char16_t* shown = valid ? path : u"";
    ::SendMessageW(hwnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(shown));
    ::SetDlgItemTextW(hwnd, IDC_BROWSE_PATH, shown);
  }
  return 0;
}

BEGIN_MESSAGE_MAP(CBrowseFolderWnd::CDialogWnd, CWnd)
  ON_EN_CHANGE(IDC_BROWSE_PATH, OnPathChange)
  ON_BN_CLICKED(IDOK, OnOK)
END_MESSAGE_MAP()

void CBrowseFolderWnd::CDialogWnd::OnPathChange() {
  CString text;
  if (CWnd* field = GetDlgItem(IDC_BROWSE_PATH)) text = field->GetWindowText();
  // Every edit is copied into m_szPath at once, and an empty field disables OK.
  CopyBounded(m_pBrowser->m_szPath, sizeof m_pBrowser->m_szPath, text);
  ::SendMessageW(m_hWnd, BFFM_ENABLEOK, 0, !text.IsEmpty());
}

void CBrowseFolderWnd::CDialogWnd::OnOK() {
  if (!m_pBrowser->AcceptPath()) {
    if (CWnd* field = GetDlgItem(IDC_BROWSE_PATH)) field->SetFocus();
    return;
  }
  m_pBrowser->m_bResult = true;
  ::EndDialog(m_hWnd, 1);
}

bool CBrowseFolderWnd::AcceptPath() {
  CString text;
  if (CWnd* field = m_Dialog.GetDlgItem(IDC_BROWSE_PATH)) text = field->GetWindowText();
  // Spaces, quotes and tabs at either end are dropped; a two-character drive such as "E:" becomes
  // "E:\".
  std::string path(TrimChars(text, " \"\t"));
  if (path.size() == 2) path += '\\';
  CopyBounded(m_szPath, sizeof m_szPath, path);
  // The drive and free-space refusals also empty m_szPath; the later refusals keep the typed path.
  auto refuse = [&]() {
    m_szPath[0] = 0;
    return false;
  };
  size_t slash = path.find('\\');
  // The drive part runs to the first backslash inclusive: "D:\Apps\X" gives "D:\"; a path with no
  // backslash is used whole.
  std::string drive = slash == std::string::npos ? path : path.substr(0, slash + 1);
  if (GetDriveTypeW(AfxWide(drive.c_str()).c_str()) != DRIVE_FIXED) return refuse();
  if (!CSysRequirement().CheckFreeSpace(path.c_str(), true)) return refuse();
  HWND owner = m_Dialog.m_hWnd;
  // Paths of 157 characters or more are refused with the not-valid message.
  if (path.size() >= 157) {
    SetupMessageBox(owner, Formatted(m_cstrNotValidMsg, path.c_str()).c_str(), m_szCaption, MB_ICONWARNING);
    return false;
  }
  DWORD attributes = GetFileAttributesW(AfxWide(path.c_str()).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  if (SetupMessageBox(owner, Formatted(m_cstrNotFoundMsg, path.c_str()).c_str(), m_szCaption,
                      MB_ICONQUESTION | MB_YESNO) != IDYES)
    return false;
  // A missing folder is created only after a yes and only for paths of 3 to 150 characters;
  // otherwise the cannot-create message shows.
  if (path.size() >= 3 && path.size() <= 150 && CreateDirectoryPath(path.c_str(), true)) return true;
  SetupMessageBox(owner, Formatted(m_cstrCannotCreateMsg, path.c_str()).c_str(), m_szCaption, MB_ICONWARNING);
  return false;
}
