// The common dialogs: open/save file names, the folder browser with its item-id lists, colour
// and print. Each answers from the UI script (or as a person pressing the default button) and
// records the call.
#include "platform/CommonDialogs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Boundary.h"
#include "platform/CommonControls.h"
#include "platform/Files.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/internal/UiScript.h"

namespace platform {

namespace {

// Last extended error for the calling thread. Each dialog entry sets it to 0 at its start and
// DialogFails overwrites it, so CommDlgExtendedError reports only the latest dialog call made on
// the same thread.
thread_local DWORD t_dialogError = 0;

// Stores the extended error and yields FALSE, so a failing check can be a single statement, e.g.
// `return DialogFails(CDERR_STRUCTSIZE)`.
BOOL DialogFails(DWORD code) {
  t_dialogError = code;
  return FALSE;
}

// A caller's zero-terminated text within `capacity` units; false when no terminator lies there.
bool BoundedText(LPCWSTR text, size_t capacity, std::u16string& out) {
  out.clear();
  // A null pointer counts as empty text and succeeds. `out` is cleared first, so a false result
  // always leaves it empty.
  if (!text) return true;
  // Scans at most `capacity` units. With capacity 4, "ab\0" gives "ab" and true, while "abcd" with
  // no terminator in those four units gives false.
  for (size_t i = 0; i < capacity; ++i) {
    if (!text[i]) {
      out.assign(text, i);
      return true;
    }
  }
  return false;
}

// Falls back to exactly `capacity` units when no terminator lies within them, so the result never
// exceeds `capacity`. A null pointer gives an empty string.
std::u16string Text(LPCWSTR s, size_t capacity = 32768) {
  std::u16string out;
  if (!BoundedText(s, capacity, out) && s) out.assign(s, capacity);
  return out;
}

std::u16string FullPath(const std::u16string& path, const std::u16string& base) {
  std::u16string joined = path;
  // A path counts as absolute when it starts with a drive ("C:") or with a network prefix ("\\").
  // Anything else is joined to `base` with one backslash, e.g. base "C:\Docs" and "a.txt" give
  // "C:\Docs\a.txt".
  bool absolute = (path.size() >= 2 && path[1] == u':') || (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\');
  if (!absolute && !base.empty()) joined = base + (base.back() == u'\\' ? u"" : u"\\") + path;
  WCHAR buffer[MAX_PATH * 2] = {};
  DWORD n = GetFullPathNameW(joined.c_str(), DWORD(std::size(buffer)), buffer, nullptr);
  // GetFullPathNameW returns 0 on failure, or the size it needs when the buffer is too small. In
  // both cases the joined text is returned without normalising.
  if (n == 0 || n >= std::size(buffer)) return joined;
  return std::u16string(buffer, n);
}

// Both tests read the attributes once. A path that does not exist is neither a folder nor a file.
bool IsFolder(const std::u16string& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::u16string& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Index of the final name: just past the last slash or backslash, otherwise past a bare "X:"
// drive, otherwise 0. For example, "C:\a\b.txt" gives 5, "C:b" gives 2 and "b" gives 0.
size_t NameStart(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  if (slash != std::u16string::npos) return slash + 1;
  return path.size() >= 2 && path[1] == u':' ? 2 : 0;
}

// ---- Open and save ----

BOOL FileNameDialog(LPOPENFILENAMEW ofn, bool save) {
  // Shared by GetOpenFileNameW (save false) and GetSaveFileNameW (save true). The checks run
  // first, then the call is recorded, then the script or the initial name decides the path, which
  // is written back into the structure.
  t_dialogError = 0;
  if (!ofn) return DialogFails(CDERR_INITIALIZATION);
  // Both the current structure size and the older version-400 size are accepted.
  if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
    return DialogFails(CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return DialogFails(CDERR_INITIALIZATION);
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) return DialogFails(CDERR_NOHOOK);
  std::u16string initial;
  // The caller's buffer must hold a terminator within nMaxFile units. Its text is the initial name
  // that is shown, and it is also the answer when no script entry exists.
  if (!BoundedText(ofn->lpstrFile, ofn->nMaxFile, initial)) return DialogFails(FNERR_INVALIDFILENAME);
  // The filter pairs, "name|pattern|…", within 32 K units.
  std::u16string filters;
  if (ofn->lpstrFilter) {
    // Each piece moves `at` past its own terminator. The loop stops at the empty piece that ends
    // the list, or at 32768 units. For example, "Text\0*.txt\0\0" becomes "Text|*.txt".
    size_t at = 0;
    for (int part = 0; at < 32768 && ofn->lpstrFilter[at]; ++part) {
      std::u16string piece = Text(ofn->lpstrFilter + at, 32768 - at);
      at += piece.size() + 1;
      if (part) filters += u"|";
      filters += piece;
    }
  }
  const char* kind = save ? "SaveFile" : "OpenFile";
  std::u16string title = ofn->lpstrTitle ? Text(ofn->lpstrTitle) : (save ? u"Save As" : u"Open");
  RecordUiCall(UiCall{kind, ofn->hwndOwner, title, initial, ofn->Flags, filters});

  UiAnswer answer;
  std::u16string chosen;
  // A scripted result other than IDOK acts as a cancel: it returns FALSE and leaves the error at
  // 0. With no script entry, the initial name is accepted as if the default button were pressed.
  if (NextUiAnswer(kind, answer)) {
    if (answer.result != IDOK) return FALSE;
    chosen = answer.text;
  } else {
    chosen = initial;
  }
  // An empty choice also acts as a cancel, returning FALSE with no extended error.
  if (chosen.empty()) return FALSE;
  std::u16string dir = ofn->lpstrInitialDir ? Text(ofn->lpstrInitialDir, MAX_PATH) : u"";
  // A relative choice is resolved against lpstrInitialDir. Without one, GetFullPathNameW resolves
  // it against the current directory.
  std::u16string path = FullPath(chosen, dir);
  size_t nameAt = NameStart(path);
  std::u16string defExt = ofn->lpstrDefExt ? Text(ofn->lpstrDefExt, MAX_PATH) : u"";
  // The default extension is added only when the name has no dot at all. For example,
  // "C:\d\report" with "txt" becomes "C:\d\report.txt", while "report.v2" is left as it is.
  if (!defExt.empty() && path.find(u'.', nameAt) == std::u16string::npos) path += u"." + defExt;
  if (path.size() > 32767) return DialogFails(FNERR_INVALIDFILENAME);
  // The folder is everything before the name. Its trailing backslash is dropped unless it is a
  // drive root such as "C:\" (three units), so "C:\d\x.txt" gives "C:\d".
  std::u16string folder = nameAt > 0 ? path.substr(0, nameAt) : u"";
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();

  // What the dialog checks before it lets the person go: a missing file or folder is answered
  // by the person cancelling after the warning.
  if (((ofn->Flags & OFN_PATHMUSTEXIST) || (!save && (ofn->Flags & OFN_FILEMUSTEXIST))) && !IsFolder(folder)) return FALSE;
  if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !IsFile(path)) return FALSE;
  // The overwrite prompt names only the file. Any reply other than Yes cancels.
  if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && IsFile(path)) {
    std::u16string q = path.substr(nameAt) + u" already exists.\nDo you want to replace it?";
    if (MessageBoxW(ofn->hwndOwner, q.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) return FALSE;
  }

  // When the path and its terminator do not fit, the first two bytes of lpstrFile receive the unit
  // count needed, capped at 0xFFFF. For example, a 20-unit path in a 16-unit buffer stores 21.
  if (path.size() + 1 > ofn->nMaxFile) {
    size_t needed = path.size() + 1;
    WORD size = WORD(needed > 0xFFFF ? 0xFFFF : needed);
    std::memcpy(ofn->lpstrFile, &size, sizeof(size));  // the buffer holds at least one unit
    return DialogFails(FNERR_BUFFERTOOSMALL);
  }
  std::memcpy(ofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  // For "C:\d\x.txt", nFileOffset is 5 and nFileExtension is 7, the unit after the last dot of the
  // name. A name without a dot gives nFileExtension 0.
  ofn->nFileOffset = WORD(nameAt);
  size_t dot = path.find_last_of(u'.');
  ofn->nFileExtension = WORD(dot != std::u16string::npos && dot >= nameAt ? dot + 1 : 0);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    // The name is cut to nMaxFileTitle - 1 units so that its terminator still fits.
    std::u16string name = path.substr(nameAt).substr(0, ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  }
  std::u16string ext = ofn->nFileExtension ? path.substr(ofn->nFileExtension) : u"";
  // Set only when a default extension was given and the final extension differs from it, ignoring
  // case. In every other case the flag is cleared.
  if (!defExt.empty() && CompareNoCase(ext, defExt) != 0) ofn->Flags |= OFN_EXTENSIONDIFFERENT;
  else ofn->Flags &= ~DWORD(OFN_EXTENSIONDIFFERENT);
  // The current directory follows the chosen folder unless OFN_NOCHANGEDIR is set. A failure of
  // SetCurrentDirectoryW is not reported.
  if (!(ofn->Flags & OFN_NOCHANGEDIR) && !folder.empty()) SetCurrentDirectoryW(folder.c_str());
  return TRUE;
}

// ---- Item-id lists: one item holding the path's UTF-16 text with its terminator ----

PIDLIST_ABSOLUTE MakeIdList(const std::u16string& path) {
  // The layout is a 2-byte size cb (text bytes + 2), the text with its terminator, then a zero
  // 2-byte end marker, all in CoTaskMemAlloc memory that ILFree releases. For example, "C:\" uses
  // 8 text bytes, cb 10 and 12 bytes in all.
  size_t bytes = (path.size() + 1) * sizeof(WCHAR);
  // An empty path, or one whose cb would not fit in a USHORT, gives null.
  if (path.empty() || bytes + 2 > 0xFFFF) return nullptr;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(bytes + 4));
  if (!p) return nullptr;
  USHORT cb = USHORT(bytes + 2), end = 0;
  std::memcpy(p, &cb, 2);
  std::memcpy(p + 2, path.c_str(), bytes);
  std::memcpy(p + 2 + bytes, &end, 2);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

// The path of a list made by MakeIdList: one item of whole characters ending in a terminator.
bool PathOfIdList(PCIDLIST_ABSOLUTE pidl, std::u16string& out) {
  out.clear();
  if (!pidl) return false;
  const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb;
  std::memcpy(&cb, p, 2);
  // cb must cover at least one character and a terminator, an even number of text bytes, and at
  // most MAX_PATH characters.
  if (cb < 4 || (cb - 2) % 2 != 0 || cb - 2 > MAX_PATH * 2) return false;
  size_t units = size_t(cb - 2) / 2;
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), p + 2, units * 2);
  // The last unit must be the terminator, and no earlier zero is allowed.
  if (text.back() != u'\0') return false;
  text.pop_back();
  if (text.find(u'\0') != std::u16string::npos || text.size() < 2) return false;
  // A drive path, or a network path ("\\" alone is the network folder).
  if (text[1] != u':' && !(text[0] == u'\\' && text[1] == u'\\')) return false;
  USHORT end;
  // The word just after the item must be zero, so only a single-item list is accepted.
  std::memcpy(&end, p + cb, 2);
  if (end != 0) return false;
  out = text;
  return true;
}

// ---- The folder browser ----

constexpr UINT kAnswerNow = WM_USER + 0x1A0;
// kAnswerNow is posted once initialization is done and acts out the scripted answer. kGiveUp is
// posted just before OK is pressed, so the dialog still closes through Cancel if the OK handler
// declines.
constexpr UINT kGiveUp = WM_USER + 0x1A1;

// Shared between SHBrowseForFolderW and the dialog procedure through DWLP_USER. It lives on the
// caller's stack for the whole modal dialog.
struct BrowseState {
  BROWSEINFOW* info = nullptr;
  std::vector<std::u16string> paths;  // a tree item's lParam indexes this
  // `selected` follows every tree selection change. `chosen` takes its value only when OK is
  // accepted, and `accepted` marks that this happened.
  std::u16string selected;
  std::u16string chosen;
  bool accepted = false;
  // True when a script entry was taken for this call, in which case `answer` holds it.
  bool scripted = false;
  UiAnswer answer;
};

// Forwards to the caller's callback together with its own lParam. Without a callback the result is
// 0.
int CallBack(HWND dlg, BrowseState* s, UINT msg, LPARAM lp) {
  if (!s->info->lpfn) return 0;
  return s->info->lpfn(dlg, msg, lp, s->info->lParam);
}

// Trailing backslashes are removed except at a drive root, and a bare "C:" gets its backslash
// back. For example, "C:\a\" becomes "C:\a" and "C:\" stays as it is.
std::u16string Canonical(const std::u16string& path) {
  std::u16string full = FullPath(path, u"");
  while (full.size() > 3 && full.back() == u'\\') full.pop_back();
  if (full.size() == 2 && full[1] == u':') full += u'\\';
  return full;
}

// A shared printer's network path "\\server\name" (no further part), trailing backslashes removed;
// empty for any other text.
std::u16string PrinterPath(const std::u16string& path) {
  std::u16string p = path;
  while (p.size() > 2 && p.back() == u'\\') p.pop_back();
  // "\\srv\lp\" gives "\\srv\lp". Both "\\srv" and "\\srv\lp\x" give empty text.
  if (p.size() < 5 || p[0] != u'\\' || p[1] != u'\\') return u"";
  size_t slash = p.find(u'\\', 2);
  // The server part must be non-empty, and a name must follow the backslash that ends it.
  if (slash == std::u16string::npos || slash == 2 || slash + 1 >= p.size()) return u"";
  if (p.find(u'\\', slash + 1) != std::u16string::npos) return u"";
  return p;
}

// The tree item of `path`, inserting the chain from its drive (or its server) down as needed.
HTREEITEM ItemOfPath(HWND tree, BrowseState* s, const std::u16string& path) {
  // The chain lists every prefix to visit. "C:\a\b" gives "C:\", "C:\a", "C:\a\b", and "\\srv\lp"
  // gives "\\srv", "\\srv\lp".
  bool network = path.size() > 2 && path[0] == u'\\' && path[1] == u'\\';
  if (!network && (path.size() < 3 || path[1] != u':')) return nullptr;
  size_t first = network ? path.find(u'\\', 2) : 3;
  if (first == std::u16string::npos) first = path.size();
  std::vector<std::u16string> chain{path.substr(0, first)};
  for (size_t at = network ? first + 1 : 3; at < path.size();) {
    size_t slash = path.find(u'\\', at);
    if (slash == std::u16string::npos) slash = path.size();
    chain.push_back(path.substr(0, slash));
    at = slash + 1;
  }
  HTREEITEM parent = TVI_ROOT, item = nullptr;
  // At each level the children are matched, ignoring case, against the path that their lParam
  // indexes. A missing level is appended with a new index. `paths` only grows, so existing lParam
  // values stay valid.
  for (auto& step : chain) {
    item = nullptr;
    HTREEITEM child = reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
    for (; child; child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
      TVITEMW tv{};
      tv.mask = TVIF_PARAM | TVIF_HANDLE;
      tv.hItem = child;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      if (size_t(tv.lParam) < s->paths.size() && CompareNoCase(s->paths[size_t(tv.lParam)], step) == 0) {
        item = child;
        break;
      }
    }
    if (!item) {
      // A drive root is shown as "C:". Every other level shows its last component, so "\\srv"
      // shows "srv".
      std::u16string label = step.size() == 3 ? step.substr(0, 2) : step.substr(NameStart(step));
      TVINSERTSTRUCTW ins{};
      ins.hParent = parent;
      ins.hInsertAfter = TVI_LAST;
      ins.item.mask = TVIF_TEXT | TVIF_PARAM;
      ins.item.pszText = label.data();
      ins.item.lParam = LPARAM(s->paths.size());
      s->paths.push_back(step);
      item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
      if (!item) return nullptr;
    }
    // Each parent on the way is expanded so that the target item can be seen.
    if (parent != TVI_ROOT) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    parent = item;
  }
  return item;
}

bool SelectPath(HWND dlg, BrowseState* s, const std::u16string& path) {
  // Printer browsing accepts only share paths. Otherwise the path must be an existing folder,
  // after canonicalising.
  bool printers = s->info->ulFlags & BIF_BROWSEFORPRINTER;
  std::u16string full = printers ? PrinterPath(path) : Canonical(path);
  if (printers ? full.empty() : !IsFolder(full)) return false;
  HWND tree = GetDlgItem(dlg, IDC_BROWSE_TREE);
  HTREEITEM item = ItemOfPath(tree, s, full);
  if (!item) return false;
  // When the path is already selected, true is returned without sending TVM_SELECTITEM. Otherwise
  // the TVN_SELCHANGEDW that a successful selection raises updates s->selected.
  if (CompareNoCase(s->selected, full) == 0) return true;
  return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

// A caller's ANSI text (at most MAX_PATH bytes) in UTF-16.
std::u16string Widen(LPCSTR text) {
  // At most MAX_PATH bytes are read, stopping at a terminator, then converted with
  // MultiByteToUtf16.
  if (!text) return u"";
  size_t n = 0;
  while (n < MAX_PATH && text[n]) ++n;
  return MultiByteToUtf16(std::string_view(text, n));
}

// Sends the same WM_COMMAND a click would, so scripted presses take the same path through the
// WM_COMMAND handling below.
void Press(HWND dlg, int id) {
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

INT_PTR BrowseMessages(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // This is null for messages that arrive before WM_INITDIALOG stores the state, which is why
  // later cases test `s`.
  auto* s = reinterpret_cast<BrowseState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      s = reinterpret_cast<BrowseState*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      SetDlgItemTextW(dlg, IDC_BROWSE_TITLE, s->info->lpszTitle ? s->info->lpszTitle : u"");
      if (!(s->info->ulFlags & BIF_STATUSTEXT)) ShowWindow(GetDlgItem(dlg, IDC_BROWSE_STATUS), SW_HIDE);
      std::u16string root;
      // A root list in the MakeIdList form is selected before BFFM_INITIALIZED, so the callback
      // can still move the selection with BFFM_SETSELECTION.
      if (s->info->pidlRoot && PathOfIdList(s->info->pidlRoot, root)) SelectPath(dlg, s, root);
      CallBack(dlg, s, BFFM_INITIALIZED, 0);
      // A scripted answer whose result is 0 posts nothing and leaves the dialog waiting. Every
      // other case posts kAnswerNow, which is handled after the callback's initialization has
      // returned.
      if (!(s->scripted && s->answer.result == 0)) PostMessageW(dlg, kAnswerNow, 0, 0);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (!s || !hdr || hdr->idFrom != IDC_BROWSE_TREE || hdr->code != TVN_SELCHANGEDW) return FALSE;
      auto* tv = reinterpret_cast<NMTREEVIEWW*>(lp);
      size_t index = size_t(tv->itemNew.lParam);
      // An unknown index yields an empty selection, which disables OK.
      s->selected = index < s->paths.size() ? s->paths[index] : u"";
      EnableWindow(GetDlgItem(dlg, IDOK), !s->selected.empty());
      // The callback receives a temporary list that is freed after it returns. For an empty
      // selection that list is null.
      PIDLIST_ABSOLUTE pidl = MakeIdList(s->selected);
      CallBack(dlg, s, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
      CoTaskMemFree(pidl);
      return TRUE;
    }
    case BFFM_ENABLEOK: EnableWindow(GetDlgItem(dlg, IDOK), lp != 0); return TRUE;
    case BFFM_SETSTATUSTEXTW: SetDlgItemTextW(dlg, IDC_BROWSE_STATUS, reinterpret_cast<LPCWSTR>(lp)); return TRUE;
    case BFFM_SETOKTEXT: SetDlgItemTextW(dlg, IDOK, reinterpret_cast<LPCWSTR>(lp)); return TRUE;
    case BFFM_SETSTATUSTEXTA: SetDlgItemTextW(dlg, IDC_BROWSE_STATUS, Widen(reinterpret_cast<LPCSTR>(lp)).c_str()); return TRUE;
    case BFFM_SETSELECTIONA:
    case BFFM_SETSELECTIONW: {
      if (!s || !lp) return TRUE;
      std::u16string path;
      // A nonzero wParam means lParam is a path string, ANSI or wide depending on the message.
      // Zero means an item-id list, which must parse in the MakeIdList form.
      if (wp && msg == BFFM_SETSELECTIONA) path = Widen(reinterpret_cast<LPCSTR>(lp));
      else if (wp) path = Text(reinterpret_cast<LPCWSTR>(lp), MAX_PATH);
      else if (!PathOfIdList(reinterpret_cast<PCIDLIST_ABSOLUTE>(lp), path)) return TRUE;
      // The dialog result is whether the selection succeeded.
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, SelectPath(dlg, s, path));
      return TRUE;
    }
    case kAnswerNow: {
      if (!s) return TRUE;
      // Any scripted result other than IDOK cancels.
      if (s->scripted && s->answer.result != IDOK) {
        Press(dlg, IDCANCEL);
        return TRUE;
      }
      // The scripted path is selected first. If it cannot be selected, the current selection
      // stays.
      if (s->scripted && !s->answer.text.empty()) SelectPath(dlg, s, s->answer.text);
      // OK is pressed only while it is enabled, since the callback may have disabled it with
      // BFFM_ENABLEOK. Otherwise the dialog is cancelled.
      if (IsWindowEnabled(GetDlgItem(dlg, IDOK))) {
        PostMessageW(dlg, kGiveUp, 0, 0);
        Press(dlg, IDOK);
      } else {
        Press(dlg, IDCANCEL);
      }
      return TRUE;
    }
    case kGiveUp: Press(dlg, IDCANCEL); return TRUE;
    case WM_COMMAND:
      if (!s) return FALSE;
      if (LOWORD(wp) == IDOK) {
        // With no selection, or with OK disabled, the press is ignored and the dialog stays open.
        if (s->selected.empty() || !IsWindowEnabled(GetDlgItem(dlg, IDOK))) return TRUE;
        s->chosen = s->selected;
        s->accepted = true;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK BrowseProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<INT_PTR>(FALSE, [&] { return BrowseMessages(dlg, msg, wp, lp); });
}

// An in-memory DIALOG template with the controls of the browser.
class TemplateWriter {
 public:
  // Values are written little-endian, low byte first.
  void Word(WORD w) { m_bytes.push_back(BYTE(w)), m_bytes.push_back(BYTE(w >> 8)); }
  void Dword(DWORD d) { Word(WORD(d)), Word(WORD(d >> 16)); }
  // Writes UTF-16 text followed by a zero unit.
  void Text(const char16_t* s) {
    for (; *s; ++s) Word(*s);
    Word(0);
  }
  // Pads to the DWORD boundary on which each DLGITEMTEMPLATE must start.
  void Align() {
    while (m_bytes.size() % 4) m_bytes.push_back(0);
  }
  // Writes style, an extended style of 0, position, size and id. Next comes the class, either as a
  // name or as 0xFFFF followed by an ordinal, then the title and a zero creation-data count. Every
  // item gets WS_CHILD and WS_VISIBLE.
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, const char16_t* cls, WORD clsOrdinal,
            const char16_t* text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(WORD(x)), Word(WORD(y)), Word(WORD(cx)), Word(WORD(cy)), Word(id);
    if (cls) Text(cls);
    else Word(0xFFFF), Word(clsOrdinal);
    Text(text);
    Word(0);
  }
  const std::vector<BYTE>& Bytes() { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
};

std::vector<BYTE> BrowseTemplate() {
  TemplateWriter t;
  t.Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER);
  t.Dword(0);
  // The item count must match the five Item calls below.
  t.Word(5);
  t.Word(0), t.Word(0), t.Word(227), t.Word(212);
  // Zero words give no menu and the default dialog class.
  t.Word(0), t.Word(0);
  t.Text(u"Browse for Folder");
  // The point size and face name follow because DS_SETFONT is set.
  t.Word(8);
  t.Text(u"MS Shell Dlg");
  // Ordinal 0x82 is the predefined static class and 0x80 the button class. The tree view is named
  // by its class string.
  t.Item(SS_LEFT, 7, 4, 213, 16, IDC_BROWSE_TITLE, nullptr, 0x82, u"");
  t.Item(SS_LEFT | SS_NOPREFIX, 7, 22, 213, 10, IDC_BROWSE_STATUS, nullptr, 0x82, u"");
  t.Item(WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 7, 52, 213, 132,
         IDC_BROWSE_TREE, WC_TREEVIEWW, 0, u"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 116, 191, 50, 14, IDOK, nullptr, 0x80, u"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 170, 191, 50, 14, IDCANCEL, nullptr, 0x80, u"Cancel");
  return t.Bytes();
}

// ---- Shell allocator ----

class ShellMalloc : public IMalloc {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // The one object answers for both IUnknown and IMalloc.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMalloc)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the single static instance is never deleted.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(void*) Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  STDMETHODIMP_(void*) Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  STDMETHODIMP_(void) Free(void* pv) override { CoTaskMemFree(pv); }
  // Sizes cannot be told, and DidAlloc answers -1 for "unknown".
  STDMETHODIMP_(SIZE_T) GetSize(void*) override { return SIZE_T(-1); }
  STDMETHODIMP_(int) DidAlloc(void*) override { return -1; }
  STDMETHODIMP_(void) HeapMinimize() override {}
};

// The same allocator is handed out by both SHGetMalloc and CoGetMalloc.
ShellMalloc g_shellMalloc;

// ---- Colour ----

std::u16string Hex6(COLORREF c) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  // COLORREF keeps red in its low byte, so the channels are reordered into RRGGBB. For example,
  // RGB(255,128,0) gives "FF8000".
  unsigned rgb = (unsigned(GetRValue(c)) << 16) | (unsigned(GetGValue(c)) << 8) | GetBValue(c);
  std::u16string out(6, u'0');
  for (int i = 5; i >= 0; --i, rgb >>= 4) out[size_t(i)] = kDigits[rgb & 15];
  return out;
}

bool ParseHex6(const std::u16string& text, COLORREF& out) {
  std::u16string t = text;
  // Accepts an optional '#' and exactly six hex digits of either case, so "#00ff7F" gives
  // RGB(0,255,127).
  if (!t.empty() && t[0] == u'#') t.erase(0, 1);
  if (t.size() != 6) return false;
  unsigned v = 0;
  for (char16_t c : t) {
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
    if (d < 0) return false;
    v = v << 4 | unsigned(d);
  }
  out = RGB(v >> 16, (v >> 8) & 0xFF, v & 0xFF);
  return true;
}

// ---- Print ----

struct PrinterEntry {
  std::u16string name, driver, port;
  bool isDefault = false;
};

std::vector<PrinterEntry> SpoolerPrinters() {
  std::vector<PrinterEntry> out;
  DWORD needed = 0, count = 0;
  // The first call only asks for the buffer size. Only local printers are listed, at level 2.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return out;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return out;
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    out.push_back(PrinterEntry{Text(p[i].pPrinterName), Text(p[i].pDriverName), Text(p[i].pPortName),
                               (p[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0});
  return out;
}

const PrinterEntry* FindPrinter(const std::vector<PrinterEntry>& all, const std::u16string& name) {
  for (auto& p : all)
    if (CompareNoCase(p.name, name) == 0) return &p;
  return nullptr;
}

// The device name a DEVNAMES block names, read within the block.
bool DeviceOfDevNames(HGLOBAL h, std::u16string& out) {
  SIZE_T size = GlobalSize(h);
  if (size < sizeof(DEVNAMES)) return false;
  auto* d = static_cast<const DEVNAMES*>(GlobalLock(h));
  if (!d) return false;
  size_t units = size / sizeof(WCHAR);
  // DEVNAMES offsets count WCHAR units from the block start. The device offset must lie past the
  // header and inside the block, and its text must end inside the block.
  bool ok = d->wDeviceOffset >= sizeof(DEVNAMES) / sizeof(WCHAR) && d->wDeviceOffset < units &&
            BoundedText(reinterpret_cast<const WCHAR*>(d) + d->wDeviceOffset, units - d->wDeviceOffset, out);
  GlobalUnlock(h);
  return ok && !out.empty();
}

HGLOBAL MakeDevNames(const PrinterEntry& p) {
  // The header is followed by driver, device and port, each zero-terminated. With "D", "P" and "X"
  // the block is 10 units, and the offsets are 4, 6 and 8.
  size_t head = sizeof(DEVNAMES) / sizeof(WCHAR);
  size_t units = head + p.driver.size() + 1 + p.name.size() + 1 + p.port.size() + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, units * sizeof(WCHAR));
  if (!h) return nullptr;
  auto* d = static_cast<DEVNAMES*>(GlobalLock(h));
  auto* text = reinterpret_cast<WCHAR*>(d);
  size_t at = head;
  auto put = [&](const std::u16string& s) {
    WORD offset = WORD(at);
    std::memcpy(text + at, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    at += s.size() + 1;
    return offset;
  };
  d->wDriverOffset = put(p.driver);
  d->wDeviceOffset = put(p.name);
  d->wOutputOffset = put(p.port);
  d->wDefault = p.isDefault ? DN_DEFAULTPRN : 0;
  GlobalUnlock(h);
  return h;
}

// The printer's current devmode for this user in a new movable block.
HGLOBAL MakeDevMode(const PrinterEntry& p) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(p.name.c_str()), &printer, nullptr)) return nullptr;
  HGLOBAL h = nullptr;
  // Called without buffers, DocumentPropertiesW returns the size it needs. The second call fills
  // the block with DM_OUT_BUFFER.
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(p.name.c_str()), nullptr, nullptr, 0);
  if (size >= LONG(sizeof(DEVMODEW))) {
    h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size));
    auto* dm = h ? static_cast<DEVMODEW*>(GlobalLock(h)) : nullptr;
    LONG done = dm ? DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(p.name.c_str()), dm, nullptr, DM_OUT_BUFFER) : -1;
    if (h) GlobalUnlock(h);
    // GlobalFree returns null on success, so a failed fill leaves h null and the fallback runs.
    if (done != IDOK && h) h = GlobalFree(h);
  }
  if (!h) {
    // The printer's stored devmode when its driver gives none.
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (needed && GetPrinterW(printer, 2, buffer.data(), needed, &needed) && info->pDevMode) {
      // The copy covers the public part and the driver's private bytes that follow it.
      SIZE_T bytes = SIZE_T(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
      h = GlobalAlloc(GMEM_MOVEABLE, bytes);
      if (h) {
        std::memcpy(GlobalLock(h), info->pDevMode, bytes);
        GlobalUnlock(h);
      }
    }
  }
  // The printer is closed on every path after a successful open.
  ClosePrinter(printer);
  return h;
}

// Checks come first, then the printer to offer is chosen and, unless PD_RETURNDEFAULT is set, the
// call is recorded and answered. New DEVMODE and DEVNAMES blocks replace the caller's only when
// both exist.
BOOL PrintDialog(LPPRINTDLGW pd) {
  t_dialogError = 0;
  if (!pd) return DialogFails(CDERR_INITIALIZATION);
  if (pd->lStructSize != sizeof(PRINTDLGW)) return DialogFails(CDERR_STRUCTSIZE);
  if (((pd->Flags & PD_ENABLEPRINTHOOK) && !pd->lpfnPrintHook) || ((pd->Flags & PD_ENABLESETUPHOOK) && !pd->lpfnSetupHook))
    return DialogFails(CDERR_NOHOOK);
  bool returnDefault = pd->Flags & PD_RETURNDEFAULT;
  // PD_RETURNDEFAULT requires both handles to be null on entry.
  if (returnDefault && (pd->hDevMode || pd->hDevNames)) return DialogFails(PDERR_RETDEFFAILURE);
  std::vector<PrinterEntry> printers = SpoolerPrinters();
  if (printers.empty()) return DialogFails(PDERR_NODEFAULTPRN);
  const PrinterEntry* offered = nullptr;
  // The last printer flagged as default wins. If none is flagged, the first one listed is offered.
  for (auto& p : printers)
    if (p.isDefault) offered = &p;
  if (!offered) offered = &printers.front();
  std::u16string named;
  if (!returnDefault && pd->hDevNames) {
    // A given DEVNAMES picks the printer, which must be among the local printers.
    if (!DeviceOfDevNames(pd->hDevNames, named)) return DialogFails(PDERR_INITFAILURE);
    offered = FindPrinter(printers, named);
    if (!offered) return DialogFails(PDERR_PRINTERNOTFOUND);
  }
  if (!returnDefault) {
    // Page numbers are checked only with PD_PAGENUMS. For example, with pages 1 to 10, a range
    // from 3 to 12 fails.
    if ((pd->Flags & PD_PAGENUMS) &&
        (pd->nMinPage > pd->nMaxPage || pd->nFromPage < pd->nMinPage || pd->nFromPage > pd->nMaxPage ||
         pd->nToPage < pd->nMinPage || pd->nToPage > pd->nMaxPage))
      return DialogFails(PDERR_INITFAILURE);
    RecordUiCall(UiCall{"Print", pd->hwndOwner, (pd->Flags & PD_PRINTSETUP) ? u"Print Setup" : u"Print", offered->name,
                        pd->Flags, u""});
    UiAnswer answer;
    // A script may cancel or name another printer. Without one, the offered printer is accepted.
    // With PD_RETURNDEFAULT nothing is recorded or scripted.
    if (NextUiAnswer("Print", answer)) {
      if (answer.result != IDOK) return FALSE;
      if (!answer.text.empty()) {
        offered = FindPrinter(printers, answer.text);
        if (!offered) return DialogFails(PDERR_PRINTERNOTFOUND);
      }
    }
  }
  // No device or information context is ever created, so asking for one fails.
  if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) return DialogFails(PDERR_CREATEICFAILURE);
  // A devmode given for the same printer stays as it is (nothing was changed in the dialog).
  bool keepDevMode = false;
  if (pd->hDevMode && GlobalSize(pd->hDevMode) >= sizeof(DEVMODEW)) {
    auto* dm = static_cast<const DEVMODEW*>(GlobalLock(pd->hDevMode));
    if (dm) {
      std::u16string device(dm->dmDeviceName, std::find(dm->dmDeviceName, dm->dmDeviceName + CCHDEVICENAME, u'\0'));
      // dmDeviceName holds at most CCHDEVICENAME - 1 units, so the name is cut to that length
      // before comparing.
      keepDevMode = offered->name.substr(0, CCHDEVICENAME - 1) == device;
      GlobalUnlock(pd->hDevMode);
    }
  }
  HGLOBAL devMode = keepDevMode ? pd->hDevMode : MakeDevMode(*offered);
  if (!devMode) return DialogFails(PDERR_GETDEVMODEFAIL);
  HGLOBAL devNames = MakeDevNames(*offered);
  if (!devNames) {
    // Only a newly made devmode is freed, and the caller's handles stay untouched.
    if (devMode != pd->hDevMode) GlobalFree(devMode);
    return DialogFails(CDERR_MEMALLOCFAILURE);
  }
  // The caller's old blocks are freed only once both new ones exist, and a kept devmode is not
  // freed.
  if (pd->hDevMode && devMode != pd->hDevMode) GlobalFree(pd->hDevMode);
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevMode = devMode;
  pd->hDevNames = devNames;
  pd->hDC = nullptr;
  return TRUE;
}

}  // namespace

}  // namespace platform

using namespace platform;

// Reports the last code set on the calling thread.
PLATFORM_API DWORD CommDlgExtendedError(void) { return t_dialogError; }

PLATFORM_API BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) {
  return Guarded<BOOL>(FALSE, [&] { return FileNameDialog(ofn, false); });
}

PLATFORM_API BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) {
  return Guarded<BOOL>(FALSE, [&] { return FileNameDialog(ofn, true); });
}

// The call is recorded and its script entry taken before the modal dialog runs. The result is a
// new list for the chosen folder, which the caller frees with ILFree.
PLATFORM_API PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi) {
  return Guarded<PIDLIST_ABSOLUTE>(nullptr, [&]() -> PIDLIST_ABSOLUTE {
    if (!lpbi) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // An owner, when given, must be a live window.
    if (lpbi->hwndOwner && !IsWindow(lpbi->hwndOwner)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    BrowseState state;
    state.info = lpbi;
    RecordUiCall(UiCall{"Folder", lpbi->hwndOwner, Text(lpbi->lpszTitle, MAX_PATH), u"", lpbi->ulFlags, u""});
    state.scripted = NextUiAnswer("Folder", state.answer);
    std::vector<BYTE> tmpl = BrowseTemplate();
    INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), lpbi->hwndOwner,
                                        &BrowseProc, reinterpret_cast<LPARAM>(&state));
    if (r != IDOK || !state.accepted) return nullptr;
    if (lpbi->pszDisplayName) {
      // A drive root is named "C:", and any other folder by its last component, cut so that it
      // fits MAX_PATH with its terminator.
      std::u16string name = state.chosen.size() == 3 ? state.chosen.substr(0, 2) : state.chosen.substr(NameStart(state.chosen));
      name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
      std::memcpy(lpbi->pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    }
    return MakeIdList(state.chosen);
  });
}

PLATFORM_API BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pszPath) return FALSE;
    // The output is cleared first, so every failure leaves an empty string.
    pszPath[0] = 0;
    std::u16string path;
    // The path and its terminator must fit within MAX_PATH.
    if (!PathOfIdList(pidl, path) || path.size() >= MAX_PATH) return FALSE;
    std::memcpy(pszPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return TRUE;
  });
}

PLATFORM_API PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR pszPath) {
  return Guarded<PIDLIST_ABSOLUTE>(nullptr, [&]() -> PIDLIST_ABSOLUTE {
    std::u16string path;
    // Input must end within MAX_PATH units. Canonicalising makes "C:\a\" and "C:\a" give equal
    // lists.
    if (!pszPath || !BoundedText(pszPath, MAX_PATH, path) || path.empty()) return nullptr;
    return MakeIdList(Canonical(path));
  });
}

PLATFORM_API void ILFree(PIDLIST_ABSOLUTE pidl) { CoTaskMemFree(pidl); }

PLATFORM_API HRESULT SHGetSpecialFolderLocation(HWND, int csidl, PIDLIST_ABSOLUTE* ppidl) {
  return Guarded<HRESULT>(E_FAIL, [&]() -> HRESULT {
    if (!ppidl) return E_INVALIDARG;
    *ppidl = nullptr;
    // Only the network folder is known. Its list holds "\\", which PathOfIdList accepts.
    if (csidl != CSIDL_NETWORK) return E_INVALIDARG;
    *ppidl = MakeIdList(u"\\\\");
    return *ppidl ? S_OK : E_OUTOFMEMORY;
  });
}

PLATFORM_API HRESULT SHGetMalloc(IMalloc** ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = &g_shellMalloc;
  return S_OK;
}

PLATFORM_API HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = nullptr;
  // Only task memory, context 1, is accepted.
  if (dwMemContext != 1) return E_INVALIDARG;  // MEMCTX_TASK
  *ppMalloc = &g_shellMalloc;
  return S_OK;
}

PLATFORM_API BOOL ChooseColorW(LPCHOOSECOLORW lpcc) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    t_dialogError = 0;
    if (!lpcc) return DialogFails(CDERR_INITIALIZATION);
    if (lpcc->lStructSize != sizeof(CHOOSECOLORW)) return DialogFails(CDERR_STRUCTSIZE);
    if (!lpcc->lpCustColors) return DialogFails(CDERR_INITIALIZATION);
    if ((lpcc->Flags & CC_ENABLEHOOK) && !lpcc->lpfnHook) return DialogFails(CDERR_NOHOOK);
    // The initial colour is used only with CC_RGBINIT, with its top byte masked off. Otherwise the
    // dialog starts with black.
    COLORREF initial = (lpcc->Flags & CC_RGBINIT) ? lpcc->rgbResult & 0x00FFFFFF : 0;
    RecordUiCall(UiCall{"Color", lpcc->hwndOwner, u"Color", Hex6(initial), lpcc->Flags, u""});
    UiAnswer answer;
    COLORREF chosen = initial;
    if (NextUiAnswer("Color", answer)) {
      if (answer.result != IDOK) return FALSE;
      // Text must be six hex digits. Empty text keeps the initial colour.
      if (!answer.text.empty() && !ParseHex6(answer.text, chosen)) return DialogFails(CDERR_DIALOGFAILURE);
    }
    // Without a script entry, the initial colour comes back as if OK were pressed.
    lpcc->rgbResult = chosen;
    return TRUE;
  });
}

PLATFORM_API BOOL PrintDlgW(LPPRINTDLGW lppd) {
  return Guarded<BOOL>(FALSE, [&] { return PrintDialog(lppd); });
}
