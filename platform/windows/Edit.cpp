// The edit control: single and multi-line text, selection, limit, modify flag, number-only,
// password, read-only, upper and lower case, undo, the text handle, and its notifications.
#include <algorithm>
#include <cstring>

#include "ControlSupport.h"
#include "platform/Base.h"

namespace platform::win {

namespace {

// Per-window state of the edit control. selStart is the anchor and selEnd the moving end, which is
// the caret, so either one may be the larger; readers take the min and max before use. undo holds
// the whole text as it was before the last Replace. handle is the block last handed out by
// EM_GETHANDLE or taken over by EM_SETHANDLE, and it is freed on WM_NCDESTROY.
struct EditState : ControlBase {
  std::u16string text;
  size_t selStart = 0, selEnd = 0;
  // Default limit, restored by EM_LIMITTEXT when it is given zero.
  size_t limit = 0x7FFFFFFE;
  bool modified = false;
  WCHAR password = u'*';
  std::u16string undo;
  bool canUndo = false;
  HLOCAL handle = nullptr;
};

bool Multi(HWND h) { return (StyleOf(h) & ES_MULTILINE) != 0; }

// Repaints the whole control and tells the parent the text changed, EN_UPDATE before EN_CHANGE. It
// runs after typing, EM_REPLACESEL, WM_SETTEXT and EM_UNDO.
void Changed(HWND h, EditState& s) {
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, EN_UPDATE);
  Notify(h, EN_CHANGE);
  (void)s;
}

// Replaces the selection with `text` as typing does: case styles, number-only, the limit.
bool Replace(HWND h, EditState& s, std::u16string text, bool user) {
  // Returns false when nothing changed. Read-only blocks only typed input (user), so EM_REPLACESEL
  // still edits a read-only control.
  DWORD style = StyleOf(h);
  if (user && (style & ES_READONLY)) return false;
  // Case folding covers ASCII letters only, by a shift of 32: 'a' (0x61) becomes 'A' (0x41). Other
  // characters pass unchanged. With both styles set, the upper pass runs first and the lower pass
  // wins.
  if (style & ES_UPPERCASE)
    for (auto& c : text) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (style & ES_LOWERCASE)
    for (auto& c : text) c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  // Number-only rejects the whole insertion, with a beep, if any character is not an ASCII digit.
  // Replacements by a program skip this check, and an empty insertion (a deletion) always passes.
  if (user && (style & ES_NUMBER))
    for (char16_t c : text)
      if (c < u'0' || c > u'9') {
        MessageBeep(0);
        return false;
      }
  if (!Multi(h)) {
    // A single line keeps what comes before a line break.
    size_t cut = text.find_first_of(u"\r\n");
    // Only typed text is cut, at its first CR or LF. Text from EM_REPLACESEL keeps its line breaks
    // even in a single-line control.
    if (cut != std::u16string::npos && user) text.resize(cut);
  }
  size_t a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
  // room is how many characters fit once the selection is removed. With a limit of 10, 8
  // characters of text and 2 of them selected, 6 remain and room is 4. When what remains already
  // meets or passes the limit, room is 0.
  size_t room = s.limit > s.text.size() - (b - a) ? s.limit - (s.text.size() - (b - a)) : 0;
  // An insertion longer than room is cut to fit and EN_MAXTEXT is sent. If nothing fits, the edit
  // is dropped. A deletion inserts nothing, so it never enters this branch.
  if (text.size() > room) {
    text.resize(room);
    Notify(h, EN_MAXTEXT);
    if (text.empty()) return false;
  }
  // The copy is taken just before the change, so one EM_UNDO returns to the text before the last
  // edit.
  s.undo = s.text;
  s.canUndo = true;
  s.text.replace(a, b - a, text);
  // The caret lands after the inserted text, with nothing selected.
  s.selStart = s.selEnd = a + text.size();
  s.modified = true;
  // Keeps the text stored by DefWindowProcW in step with s.text.
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
  Changed(h, s);
  return true;
}

// Splits text into (start, length) pairs, breaking at LF or at CR followed by LF; a lone CR stays
// inside its line. "ab\r\ncd" gives (0,2) and (4,2). Empty text gives one line (0,0), and a
// trailing break adds an empty last line.
std::vector<std::pair<size_t, size_t>> Lines(const std::u16string& t) {
  std::vector<std::pair<size_t, size_t>> out;  // start, length
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    // i == t.size() closes the last line, which is why the loop runs one step past the end.
    if (i == t.size() || t[i] == u'\n' || (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n')) {
      out.emplace_back(start, i - start);
      // For CR LF the CR is skipped, so the next line starts after the LF.
      if (i < t.size() && t[i] == u'\r') ++i;
      start = i + 1;
    }
  }
  return out;
}

// Paints from s.text. A read-only or disabled control asks ControlPaint for WM_CTLCOLORSTATIC
// colours, an editable one for WM_CTLCOLOREDIT colours.
void DrawEdit(HWND h, EditState& s) {
  DWORD style = StyleOf(h);
  bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(h);
  ControlPaint p(h, s.font, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  HDC dc = p.dc();
  RECT r = p.rect();
  FillRect(dc, &r, p.brush());
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  std::u16string shown = s.text;
  // In password style each character shows as the password character, or as '*' when that is zero.
  // The selection below is measured on this masked string.
  if (style & ES_PASSWORD) shown.assign(s.text.size(), s.password ? s.password : u'*');
  RECT t = r;
  InflateRect(&t, -1, -1);
  UINT align = (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // Multi-line text is wrapped by a single DrawTextW call and shows no selection.
  if (Multi(h)) {
    DrawTextW(dc, shown.c_str(), -1, &t, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | DT_EXPANDTABS | align);
  } else {
    DrawTextW(dc, shown.c_str(), -1, &t, DT_SINGLELINE | DT_NOPREFIX | align);
    // The selection, highlighted while the control has the focus.
    size_t a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
    // The highlight is drawn only for left-aligned text, because the extents are measured from the
    // text rectangle's left edge. For a selection from 2 to 5, the highlight starts at the width
    // of the first two characters and spans the next three, clipped at the right edge. The
    // selected characters are then redrawn over it in highlight colours.
    if (GetFocus() == h && b > a && align == DT_LEFT) {
      SIZE before, sel;
      GetTextExtentPoint32W(dc, shown.c_str(), int(a), &before);
      GetTextExtentPoint32W(dc, shown.c_str() + a, int(b - a), &sel);
      RECT hl{t.left + before.cx, t.top, std::min<LONG>(t.left + before.cx + sel.cx, t.right), t.top + tm.tmHeight};
      FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      ExtTextOutW(dc, hl.left, hl.top, ETO_CLIPPED, &hl, shown.c_str() + a, UINT(b - a), nullptr);
    }
  }
}

// State exists only between WM_NCCREATE and WM_NCDESTROY. Any message that finds no state goes to
// DefWindowProcW.
LRESULT EditMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    // The handle block is freed while the state can still be reached, before ManageState is called
    // for WM_NCDESTROY.
    if (msg == WM_NCDESTROY)
      if (EditState* s = StateOf<EditState>(h); s && s->handle) LocalFree(s->handle);
    ManageState<EditState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  EditState* s = StateOf<EditState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // n is the text length on entry. It bounds the caret and selection moves below.
  size_t n = s->text.size();
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // lpszName may be a resource ordinal rather than a string; only a real string becomes the
      // initial text.
      if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = cs->lpszName;
      DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
      if (!Multi(h)) s->limit = 0x7FFFFFFE;
      return 0;
    }
    case WM_PAINT: DrawEdit(h, *s); return 0;
    // Returning 1 skips the default erase; WM_PAINT fills the background itself.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // A nonzero low word of lp asks for an immediate redraw.
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
      // The limit bounds only what a person types: a program's text is kept whole.
      s->text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      // Setting text puts the caret at the start, clears the modify flag and drops undo, but still
      // sends EN_UPDATE and EN_CHANGE through Changed.
      s->selStart = s->selEnd = 0;
      s->modified = false;
      s->canUndo = false;
      DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
      Changed(h, *s);
      return TRUE;
    }
    case WM_GETDLGCODE: {
      // DLGC_WANTALLKEYS is added only for an Enter key-down in a multi-line ES_WANTRETURN
      // control. That way Enter reaches the control instead of pressing the dialog's default
      // button; at other times the dialog keeps Enter.
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      auto* m = reinterpret_cast<MSG*>(lp);
      if (Multi(h) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (StyleOf(h) & ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_CHAR: {
      char16_t c = char16_t(wp);
      // Backspace with an empty selection first widens the selection one character to the left, so
      // the empty Replace deletes that character.
      if (c == u'\b') {
        if (StyleOf(h) & ES_READONLY) return 0;
        if (s->selStart == s->selEnd && s->selStart > 0) --s->selStart;
        Replace(h, *s, u"", true);
        return 0;
      }
      // Enter inserts CR LF in a multi-line control and is ignored in a single-line one.
      if (c == u'\r') {
        if (Multi(h)) Replace(h, *s, u"\r\n", true);
        return 0;
      }
      // Other control characters, such as those typed with Ctrl and a letter, are dropped; tab is
      // kept.
      if (c < 0x20 && c != u'\t') return 0;
      Replace(h, *s, std::u16string(1, c), true);
      return 0;
    }
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) < 0;
      // Arrows, Home and End move selEnd. Without Shift the anchor follows and the selection
      // collapses; with Shift, selStart stays put and the selection grows or shrinks.
      size_t caret = s->selEnd;
      switch (wp) {
        case VK_LEFT: caret = caret ? caret - 1 : 0; break;
        case VK_RIGHT: caret = std::min(n, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = n; break;
        case VK_DELETE:
          if (StyleOf(h) & ES_READONLY) return 0;
          // Delete with no selection widens it one character to the right; at the end of the text
          // there is nothing to widen.
          if (s->selStart == s->selEnd && s->selEnd < n) ++s->selEnd;
          Replace(h, *s, u"", true);
          return 0;
        default: return 0;
      }
      s->selEnd = caret;
      if (!shift) s->selStart = caret;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case EM_GETSEL: {
      size_t a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
      if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(a);
      if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(b);
      // The return value packs each end into 16 bits, clamped to 0xFFFF. The full positions come
      // back through the optional DWORD pointers in wp and lp.
      return MAKELRESULT(std::min<size_t>(a, 0xFFFF), std::min<size_t>(b, 0xFFFF));
    }
    case EM_SETSEL: {
      // A start of -1 drops the selection and leaves the caret at selEnd. Otherwise a negative or
      // too-large value becomes the text length, so (0, -1) selects all the text.
      long a = long(INT_PTR(wp)), b = long(lp);
      if (a == -1) {
        s->selStart = s->selEnd;
      } else {
        s->selStart = a < 0 || size_t(a) > n ? n : size_t(a);
        s->selEnd = b < 0 || size_t(b) > n ? n : size_t(b);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    // A program's replacement passes user=false. It ignores read-only and number-only and keeps
    // line breaks, but it still respects the limit.
    case EM_REPLACESEL: Replace(h, *s, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", false); return 0;
    case EM_LIMITTEXT: s->limit = wp ? size_t(wp) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return LRESULT(s->limit);
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wp != 0; return 0;
    case EM_SETREADONLY: {
      LONG_PTR st = GetWindowLongPtrW(h, GWL_STYLE);
      SetWindowLongPtrW(h, GWL_STYLE, wp ? (st | ES_READONLY) : (st & ~LONG_PTR(ES_READONLY)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      s->password = WCHAR(wp);
      LONG_PTR st = GetWindowLongPtrW(h, GWL_STYLE);
      SetWindowLongPtrW(h, GWL_STYLE, wp ? (st | ES_PASSWORD) : (st & ~LONG_PTR(ES_PASSWORD)));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_GETPASSWORDCHAR: return (StyleOf(h) & ES_PASSWORD) ? s->password : 0;
    case EM_CANUNDO: return s->canUndo;
    case EM_UNDO:
      if (!s->canUndo) return FALSE;
      // Swapping keeps the replaced text as the undo copy and canUndo stays set, so a second
      // EM_UNDO redoes the edit.
      std::swap(s->text, s->undo);
      s->selStart = s->selEnd = s->text.size();
      DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
      Changed(h, *s);
      return TRUE;
    case EM_EMPTYUNDOBUFFER: s->canUndo = false; return 0;
    case EM_SCROLLCARET: return TRUE;
    // A single-line control reports one line whatever its text.
    case EM_GETLINECOUNT: return Multi(h) ? LRESULT(Lines(s->text).size()) : 1;
    case EM_LINEINDEX: {
      auto lines = Lines(s->text);
      // Line -1 means the caret's line: the last line starting at or before selEnd. A line number
      // past the end gives -1.
      size_t line = INT_PTR(wp) == -1 ? 0 : size_t(wp);
      if (INT_PTR(wp) == -1)
        for (size_t i = 0; i < lines.size(); ++i)
          if (s->selEnd >= lines[i].first) line = i;
      return line < lines.size() ? LRESULT(lines[line].first) : -1;
    }
    case EM_LINEFROMCHAR: {
      auto lines = Lines(s->text);
      // Position -1 means the caret, selEnd. The result is the last line starting at or before the
      // position.
      size_t at = INT_PTR(wp) == -1 ? s->selEnd : size_t(wp);
      size_t line = 0;
      for (size_t i = 0; i < lines.size(); ++i)
        if (at >= lines[i].first) line = i;
      return LRESULT(line);
    }
    case EM_LINELENGTH: {
      auto lines = Lines(s->text);
      size_t at = INT_PTR(wp) == -1 ? s->selEnd : size_t(wp);
      // Searches from the last line backwards for the first line starting at or before the
      // position, and returns its length without the line break.
      for (size_t i = lines.size(); i-- > 0;)
        if (at >= lines[i].first) return LRESULT(lines[i].second);
      return 0;
    }
    case EM_GETLINE: {
      auto lines = Lines(s->text);
      if (wp >= lines.size() || !lp) return 0;
      auto* out = reinterpret_cast<LPWSTR>(lp);
      // By the EM_GETLINE convention, the caller stores the buffer size in characters in the
      // buffer's first WORD. The copy overwrites that WORD, adds no terminator, and the count
      // copied is returned.
      size_t room = *reinterpret_cast<WORD*>(out);
      size_t len = std::min(room, lines[wp].second);
      std::memcpy(out, s->text.data() + lines[wp].first, len * sizeof(WCHAR));
      return LRESULT(len);
    }
    case EM_GETHANDLE: {
      // A movable block holding the text and its terminator, owned by the control.
      if (s->handle) LocalFree(s->handle);
      // Each call frees the earlier block and makes a fresh snapshot, so a handle from an earlier
      // call dies at the next one. Later edits do not reach the snapshot. If allocation fails,
      // null is returned.
      s->handle = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, (s->text.size() + 1) * sizeof(WCHAR));
      if (s->handle) {
        void* p = LocalLock(s->handle);
        std::memcpy(p, s->text.c_str(), (s->text.size() + 1) * sizeof(WCHAR));
        LocalUnlock(s->handle);
      }
      return reinterpret_cast<LRESULT>(s->handle);
    }
    case EM_SETHANDLE: {
      HLOCAL given = reinterpret_cast<HLOCAL>(wp);
      if (!given) return 0;
      const WCHAR* p = static_cast<const WCHAR*>(LocalLock(given));
      size_t bytes = LocalSize(given);
      std::u16string text;
      // The text ends at the first zero character or at the end of the block, whichever comes
      // first. A block that cannot be locked gives empty text.
      for (size_t i = 0; p && i < bytes / sizeof(WCHAR) && p[i]; ++i) text += p[i];
      LocalUnlock(given);
      // The control takes over the given block and frees its own unless the two are the same. Only
      // a repaint follows; no EN_CHANGE is sent.
      if (s->handle && s->handle != given) LocalFree(s->handle);
      s->handle = given;
      s->text = text;
      s->selStart = s->selEnd = 0;
      s->modified = false;
      DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str()));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Runs EditMessages through Guarded, with FailedAnswer(msg) as the alternative result it is
  // given.
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return EditMessages(h, msg, wp, lp); });
}

}  // namespace

WNDPROC EditProcedure() { return &EditProc; }

// Registers "Edit" with one pointer of extra window bytes, double-click messages and CS_PARENTDC.
void RegisterEdit() { RegisterSystemClass(u"Edit", &EditProc, sizeof(void*), CS_DBLCLKS | CS_PARENTDC, nullptr); }

}  // namespace platform::win
