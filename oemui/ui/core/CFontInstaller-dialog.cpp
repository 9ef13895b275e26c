// The font installer's dialog: the folder box and Browse, the fonts found in the folder (to be
// added) beside the installed fonts, Add and Remove between them, and OK, which writes the font file.
#include <string>
#include <vector>

#include "CFontInstaller.h"
#include "DialogIds.h"
#include "platform/Boundary.h"
#include "platform/CommonDialogs.h"
#include "platform/Shell.h"

namespace {

constexpr DWORD kFolderMissingText = 1114, kNoFontsText = 1115, kBrowseTitleText = 1116;

// Messages that work on the start record.
bool NeedsFontRecord(UINT message) { return message == WM_COMMAND || message == WM_HELP || message == WM_CONTEXTMENU; }

}  // namespace

// ---- The list ----

BOOL CFontInstaller::SetCurrentFolder(LPCWSTR folder) {
  // The list is walked through a pointer to each link, so a node can be unlinked in place without
  // keeping its predecessor. Only nodes with a folder that differs from `folder` (compared without
  // case) are touched. Nodes read from the installed file have no folder, so they always stay. A
  // null `folder` drops nothing. Returns TRUE when at least one node was freed.
  SetCurrentFolderText(folder);
  BOOL dropped = FALSE;
  for (SoftFontNode** p = &m_fonts; *p;) {
    SoftFontNode* node = *p;
    // Example: switching from C:\A to C:\B frees a C:\A font that is only shown on the left. A
    // C:\A font already marked to install stays, but it leaves the left list.
    if (node->folder && folder && _wcsicmp(node->folder, folder) != 0) {
      if (!(node->flags & (kFontToInstall | kFontInInstalledList))) {
        *p = node->next;
        FreeNode(node);
        dropped = TRUE;
        continue;
      }
      node->flags &= ~kFontInAddList;
    }
    p = &node->next;
  }
  return dropped;
}

// Acts on the first node whose display name matches exactly (case counts). An unknown name changes
// nothing.
void CFontInstaller::MarkFontForAdding(LPCWSTR displayName) {
  for (SoftFontNode* node = m_fonts; node; node = node->next) {
    if (lstrcmpW(node->displayName, displayName) != 0) continue;
    // Adding back an installed font that was marked for removal only cancels the removal; it is
    // not installed a second time.
    if ((node->flags & kFontInstalled) && (node->flags & kFontToRemove)) {
      node->flags &= ~kFontToRemove;
    } else {
      node->flags |= kFontToInstall;
    }
    node->flags = (node->flags & ~kFontInAddList) | kFontInInstalledList;
    return;
  }
}

// An installed font stays in the list, marked for removal, and shows on the left so it can be
// added back. InstallFonts counts that mark.
void CFontInstaller::MarkFontForRemoval(LPCWSTR displayName) {
  for (SoftFontNode** p = &m_fonts; *p; p = &(*p)->next) {
    SoftFontNode* node = *p;
    if (lstrcmpW(node->displayName, displayName) != 0) continue;
    node->flags &= ~kFontInInstalledList;
    if (node->flags & kFontInstalled) {
      node->flags |= kFontToRemove | kFontInAddList;
      return;
    }
    node->flags &= ~kFontToInstall;
    // A font from a folder other than the current one could never be listed on the left again, so
    // its node is freed. A font from the current folder goes back to the add list.
    if (!m_currentFolder || !node->folder || _wcsicmp(node->folder, m_currentFolder) != 0) {
      *p = node->next;
      FreeNode(node);
    } else {
      node->flags |= kFontInAddList;
    }
    return;
  }
}

// The search patterns are relative, so the process's current directory is switched to the chosen
// folder for the search and put back afterwards. Each file that is not a directory goes to
// ScanFontFile with kind 1 for PFM or 2 for PCM. The counts it returns are summed.
int CFontInstaller::ScanFontFolder() {
  int listed = 0;
  WCHAR previous[260] = {};
  GetCurrentDirectoryW(260, previous);
  // With no folder, or one that cannot be entered, nothing is searched and `listed` stays 0. The
  // "no fonts" message is therefore shown in that case too.
  if (m_currentFolder && SetCurrentDirectoryW(m_currentFolder)) {
    const struct {
      LPCWSTR pattern;
      int kind;
    } kinds[] = {{u"*.PFM", 1}, {u"*.PCM", 2}};
    for (const auto& k : kinds) {
      WIN32_FIND_DATAW found{};
      HANDLE find = FindFirstFileW(k.pattern, &found);
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) listed += ScanFontFile(found.cFileName, k.kind);
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
  }
  // If GetCurrentDirectoryW failed, the buffer is still empty and the directory is left as it is.
  if (previous[0]) SetCurrentDirectoryW(previous);
  if (listed == 0) ShowMessage(kNoFontsText, nullptr, MB_ICONINFORMATION);
  return listed;
}

// ---- The dialog ----

void CFontInstaller::GetControls(HWND dialog) {
  // Every other dialog method reaches its controls through these stored handles, so this must run
  // first in WM_INITDIALOG.
  m_windows[kDialog] = dialog;
  m_windows[kFolderBox] = GetDlgItem(dialog, IDC_EDIT1);
  m_windows[kBrowse] = GetDlgItem(dialog, IDC_BUTTON_BROWSE);
  m_windows[kAddList] = GetDlgItem(dialog, IDC_LIST1);
  m_windows[kInstalledList] = GetDlgItem(dialog, IDC_LIST2);
  m_windows[kAdd] = GetDlgItem(dialog, IDC_BUTTON_ADD);
  m_windows[kRemove] = GetDlgItem(dialog, IDC_BUTTON_REMOVE);
  m_windows[kOk] = GetDlgItem(dialog, IDOK);
  m_windows[kCancel] = GetDlgItem(dialog, IDCANCEL);
  m_windows[kLocationLabel] = GetDlgItem(dialog, IDC_STA_FONT_FILE_LOCATION);
  m_windows[kAddLabel] = GetDlgItem(dialog, IDC_STA_ADD_FONT);
  m_windows[kInstalledLabel] = GetDlgItem(dialog, IDC_STA_INSTALLED_FONTS);
}

void CFontInstaller::SetTexts() {
  // Reads the handles stored by GetControls, so it must run after it.
  SetWindowTextById(1106, m_windows[kDialog], u"DIMM Font Installer");
  SetWindowTextById(1113, m_windows[kBrowse], u"&Browse...");
  SetWindowTextById(1111, m_windows[kAdd], u"&Add >>");
  SetWindowTextById(1112, m_windows[kRemove], u"<< &Remove");
  SetWindowTextById(1108, m_windows[kLocationLabel], u"Printer Font File &Location:");
  SetWindowTextById(1109, m_windows[kAddLabel], u"Font(s) to be Added:");
  SetWindowTextById(1110, m_windows[kInstalledLabel], u"Installed Font(s):");
  SetWindowTextById(849, m_windows[kOk], u"OK");
  SetWindowTextById(850, m_windows[kCancel], u"Cancel");
}

const DWORD* CFontInstaller::GetHelpIds() {
  // Pairs of control id and help context id, closed by a 0,0 pair. The array is static so its
  // address stays valid for HtmlHelpW.
  static const DWORD ids[] = {IDC_STA_FONT_FILE_LOCATION, DWORD(-1), IDC_EDIT1, 15109, IDC_BUTTON_BROWSE, 15110,
                              IDC_LIST1, 15111, IDC_LIST2, 15112, IDC_BUTTON_ADD, 15113, IDC_BUTTON_REMOVE, 15114,
                              IDC_STA_ADD_FONT, DWORD(-1), IDC_STA_INSTALLED_FONTS, DWORD(-1), 0, 0};
  return ids;
}

// Rebuilds both boxes from the node flags alone, in list order.
void CFontInstaller::RefreshLists() {
  SendMessageW(m_windows[kAddList], LB_RESETCONTENT, 0, 0);
  SendMessageW(m_windows[kInstalledList], LB_RESETCONTENT, 0, 0);
  for (SoftFontNode* node = m_fonts; node; node = node->next) {
    auto text = reinterpret_cast<LPARAM>(node->displayName);
    if (node->flags & kFontInAddList) SendMessageW(m_windows[kAddList], LB_ADDSTRING, 0, text);
    if (node->flags & kFontInInstalledList) SendMessageW(m_windows[kInstalledList], LB_ADDSTRING, 0, text);
  }
  // Resetting the boxes clears their selections, and no LBN_SELCHANGE arrives for that. The
  // buttons are therefore disabled here to match.
  EnableWindow(m_windows[kAdd], FALSE);
  EnableWindow(m_windows[kRemove], FALSE);
}

void CFontInstaller::BrowseForFolder() {
  WCHAR title[256] = {};
  // The fallback title is used when the string cannot be loaded or loads empty.
  if (!LoadStringById(kBrowseTitleText, title) || !title[0]) lstrcpynW(title, u"Choose a Folder:", 256);
  WCHAR display[260] = {};
  BROWSEINFOW info{};
  info.hwndOwner = m_windows[kDialog];
  info.pszDisplayName = display;
  info.lpszTitle = title;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  if (!chosen) return;
  WCHAR path[260] = {};
  // A chosen item with no file-system path leaves the folder and both lists unchanged. In either
  // case the ID list is freed below.
  if (SHGetPathFromIDListW(chosen, path)) {
    SetWindowTextW(m_windows[kFolderBox], path);
    // SetCurrentFolder runs before the scan, so fonts from the old folder are dropped before the
    // new folder's fonts are added.
    SetCurrentFolder(path);
    ScanFontFolder();
    RefreshLists();
  }
  CoTaskMemFree(chosen);
}

void CFontInstaller::FolderTyped() {
  // 260 characters, the limit set with EM_LIMITTEXT at init, plus the NUL.
  WCHAR folder[261] = {};
  GetWindowTextW(m_windows[kFolderBox], folder, 261);
  if (RunInDirectory(folder)) {
    SetCurrentFolder(folder);
    ScanFontFolder();
    RefreshLists();
    return;
  }
  // The typed text fills the message's %s. The box then shows the last accepted folder again, if
  // there is one.
  ShowMessage(kFolderMissingText, folder, MB_ICONERROR);
  if (m_currentFolder) SetWindowTextW(m_windows[kFolderBox], m_currentFolder);
}

void CFontInstaller::MarkSelected(HWND list, bool adding) {
  // LB_GETSELCOUNT returns LB_ERR (negative) for a single-selection box, so that case returns here
  // as well.
  LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return;
  std::vector<int> items(static_cast<size_t>(count) + 1, 0);
  LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
  std::vector<std::u16string> names;
  // All selected names are copied out first and marked afterwards. The boxes are rebuilt once, at
  // the end.
  for (LRESULT i = 0; i < got && i < count; ++i) {
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(items[size_t(i)]), 0);
    if (length < 0) continue;
    // One extra character holds the NUL that LB_GETTEXT writes. The resize then trims it away.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(items[size_t(i)]), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    names.push_back(std::move(text));
  }
  for (const std::u16string& name : names) {
    if (adding) {
      MarkFontForAdding(name.c_str());
    } else {
      MarkFontForRemoval(name.c_str());
    }
  }
  RefreshLists();
  // RefreshLists has just disabled the button that was clicked, so focus goes back to the list.
  SetFocus(list);
}

void CFontInstaller::OnCommand(FontInstallerRecord* record, int id, int code) {
  HWND dialog = m_windows[kDialog];
  if (code == LBN_SELCHANGE) {
    // For a printer that is not local, Add and Remove never get enabled, so the lists cannot
    // change.
    if (record->readOnly) return;
    if (id == IDC_LIST1) EnableWindow(m_windows[kAdd], SendMessageW(m_windows[kAddList], LB_GETSELCOUNT, 0, 0) > 0);
    if (id == IDC_LIST2) {
      EnableWindow(m_windows[kRemove], SendMessageW(m_windows[kInstalledList], LB_GETSELCOUNT, 0, 0) > 0);
    }
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDOK:
      // Enter in the folder box triggers the default button. It is taken as confirming the typed
      // folder, not as closing the dialog.
      if (GetFocus() == m_windows[kFolderBox]) {
        FolderTyped();  // Enter in the folder box scans the folder typed
        return;
      }
      // Installing reads the node list, so it must run before FreeFontList. The dialog closes with
      // IDOK even when the install fails; InstallFonts shows its own message then.
      InstallFonts(record->param->hPrinter);
      FreeFontList();
      EndDialog(dialog, IDOK);
      return;
    case IDCANCEL:
      FreeFontList();
      EndDialog(dialog, IDCANCEL);
      return;
    case IDC_BUTTON_BROWSE: BrowseForFolder(); return;
    case IDC_BUTTON_ADD: MarkSelected(m_windows[kAddList], true); return;
    case IDC_BUTTON_REMOVE: MarkSelected(m_windows[kInstalledList], false); return;
    default: return;
  }
}

INT_PTR CFontInstaller::OnMessage(FontInstallerRecord* record, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = m_windows[kDialog];
  // With no settings, a null help path is passed to HtmlHelpW.
  LPCWSTR helpFile = record->settings ? record->settings->helpPath : nullptr;
  switch (message) {
    case WM_COMMAND: OnCommand(record, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info) {
        HtmlHelpW(static_cast<HWND>(info->hItemHandle), helpFile, HH_TP_HELP_WM_HELP,
                  reinterpret_cast<DWORD_PTR>(GetHelpIds()));
      }
      return TRUE;
    }
    case WM_CONTEXTMENU: {
      // wParam is the window that was right-clicked. When that is the dialog itself, the child
      // under the cursor is looked up instead.
      auto window = reinterpret_cast<HWND>(wParam);
      if (window == dialog) {
        // The coordinates are cast to short so that negative positions on multi-monitor desktops
        // stay negative.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(dialog, &at);
        window = ChildWindowFromPoint(dialog, at);
      }
      if (window && window != dialog && IsWindowVisible(window)) {
        HtmlHelpW(window, helpFile, HH_TP_HELP_CONTEXTMENU, reinterpret_cast<DWORD_PTR>(GetHelpIds()));
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

INT_PTR CALLBACK CFontInstaller::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    // The order matters. Controls are found first, then their texts are set and stale nodes are
    // freed. The folder box is limited to the 260-character buffers, and the installed fonts are
    // loaded. The record is stored last.
    if (message == WM_INITDIALOG) {
      auto* record = reinterpret_cast<FontInstallerRecord*>(lParam);
      if (!record || !record->installer || !record->param) return FALSE;
      CFontInstaller* self = record->installer;
      self->GetControls(dialog);
      self->SetTexts();
      self->FreeFontList();
      SendMessageW(self->m_windows[kFolderBox], EM_LIMITTEXT, 260, 0);
      // The lists are filled only when the font file was read; otherwise they start empty.
      if (self->LoadInstalledFonts(record->param->hPrinter)) self->RefreshLists();
      // A printer that is not local makes the dialog read-only; see OnCommand.
      record->readOnly = self->IsLocalPrinter(record->param->hPrinter) ? 0 : 1;
      // Disabled here too, because RefreshLists may not have run above.
      EnableWindow(self->m_windows[kAdd], FALSE);
      EnableWindow(self->m_windows[kRemove], FALSE);
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
      return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find no record and return FALSE.
    auto* record = reinterpret_cast<FontInstallerRecord*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!record) {
      if (NeedsFontRecord(message)) {
        SetLastError(ERROR_INVALID_DATA);
      }
      return FALSE;
    }
    return record->installer->OnMessage(record, message, wParam, lParam);
  });
}
