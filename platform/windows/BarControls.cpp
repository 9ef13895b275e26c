// Toolbars with their buttons and standard images, tooltips that show their text, the extended
// combo box with images, and the header control.
#include <algorithm>
#include <cstring>

#include "ControlSupport.h"
#include "platform/Boundary.h"
#include "platform/CommonControls.h"
#include "platform/internal/ResourceObjects.h"

namespace platform::win {

namespace {

HWND ParentOf(HWND h) { return GetParent(h); }

// Returns 0 when the window has no parent; otherwise returns whatever the parent answers to the
// WM_NOTIFY. The notification's idFrom doubles as the wParam.
LRESULT NotifyParent(HWND h, NMHDR& hdr) {
  HWND parent = ParentOf(h);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, WPARAM(hdr.idFrom), reinterpret_cast<LPARAM>(&hdr));
}

// ---- Tooltips ----

constexpr UINT_PTR kShowTimer = 1, kPopTimer = 2;
// Fixed at 500 ms. The default delays below, and the values TTM_SETDELAYTIME restores for a
// negative time, are all derived from it.
constexpr UINT kDoubleClickTime = 500;

// One registered tool, identified by its window and id together (see SameTool). Its text is held
// in exactly one of three forms that KeepText chooses: a callback flag, a string resource id, or a
// copied string.
struct Tool {
  // TTF_ bits. TTF_IDISHWND makes `id` a window handle, which ToolAt and the subclassing then use
  // in place of `hwnd` plus `rect`. TTF_SUBCLASS makes TTM_ADDTOOLW hook that window so its mouse
  // messages are relayed here.
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  // In client coordinates of `hwnd`. ToolAt only uses it for tools without TTF_IDISHWND. The
  // toolbar refreshes it by re-adding its tools after each layout change.
  RECT rect{};
  HINSTANCE inst = nullptr;
  bool callback = false;
  UINT_PTR resource = 0;  // a string id of `inst`
  std::u16string text;
  // Handed back to the tool's window in the lParam of TTN_GETDISPINFOW.
  LPARAM param = 0;
};

// Per-window state of a tooltip. `current` and `shown` are indices into `tools`, so any erase from
// `tools` must first hide the tip and reset them, as TTM_DELTOOLW does.
struct TipState : ControlBase {
  std::vector<Tool> tools;
  // Cleared by TTM_ACTIVATE with wParam 0. While it is false, Relay starts no show timer and
  // ShowTip returns at once.
  bool active = true;
  // A value of zero or below means no limit: the tip is laid out on a single line. A positive
  // value word-wraps the text to that many pixels, both in ShowTip's measuring and in WM_PAINT.
  int maxWidth = -1;
  // The delays: the platform's defaults follow the double-click time (500 ms): the tip shows
  // after it, pops after ten times it, and shows again after a fifth of it when the mouse moves
  // from one tool to another while a tip is up.
  UINT initial = kDoubleClickTime, autoPop = kDoubleClickTime * 10, reshow = kDoubleClickTime / 5;
  int current = -1;   // the tool under the mouse
  int shown = -1;     // the tool whose tip is showing
  POINT at{};         // where the mouse was, in screen coordinates
  // The text fetched by the last ShowTip. WM_PAINT draws it without asking the tool again, and
  // WM_GETTEXT and WM_GETTEXTLENGTH report it.
  std::u16string text;
};

// Flags are not compared, so a tool re-added with the same window and id replaces the old one
// whatever its flags.
bool SameTool(const Tool& t, HWND hwnd, UINT_PTR id) { return t.hwnd == hwnd && t.id == id; }

// Every form is reset before one is chosen, so switching a tool from a callback to a string leaves
// no stale form behind. A copied string stops at its terminator or after 4096 characters,
// whichever comes first.
void KeepText(Tool& t, LPCWSTR text, HINSTANCE inst) {
  t.callback = false, t.resource = 0, t.text.clear(), t.inst = inst;
  // The callback sentinel is tested first so it is never read as a string pointer.
  if (text == LPSTR_TEXTCALLBACKW) t.callback = true;
  else if (text && IS_INTRESOURCE(text)) t.resource = reinterpret_cast<UINT_PTR>(text);
  else if (text) t.text.assign(text, std::find(text, text + 4096, u'\0'));
}

// The tip's text: kept, loaded from the tool's module, or asked from the tool's window.
std::u16string TextOfTool(HWND tip, const Tool& t) {
  // A resource text is loaded fresh each time into a zeroed 256-character buffer. Longer strings
  // are cut short, and a failed load yields an empty text, which ShowTip treats as "no tip".
  if (t.resource) {
    WCHAR buffer[256] = {};
    LoadStringW(t.inst, UINT(t.resource), buffer, 256);
    return buffer;
  }
  if (!t.callback) return t.text;
  // For a callback tool, the text is asked for with TTN_GETDISPINFOW. It is sent to the tool's own
  // window, not the tooltip's parent; the toolbar forwards it on to its parent. The answer may
  // come in any of the forms tested below.
  NMTTDISPINFOW info{};
  info.hdr = NMHDR{tip, t.id, TTN_GETDISPINFOW};
  info.uFlags = t.flags;
  info.lParam = t.param;
  SendMessageW(t.hwnd, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(&info));
  // The receiver may fill the inline 80-character szText. The bounded find keeps an unterminated
  // buffer to 80 characters.
  auto fixed = [&] { return std::u16string(info.szText, std::find(info.szText, info.szText + 80, u'\0')); };
  // A null lpszText, or one pointing back at szText, means the answer is in szText.
  if (!info.lpszText || info.lpszText == info.szText) return fixed();
  // The receiver answering with the callback sentinel again gives an empty text, so no tip is
  // shown.
  if (info.lpszText == LPSTR_TEXTCALLBACKW) return u"";
  if (IS_INTRESOURCE(info.lpszText)) {
    WCHAR buffer[256] = {};
    LoadStringW(info.hinst, UINT(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer, 256);
    return buffer;
  }
  // Any other pointer is the receiver's own string. It is copied at once, bounded to 4096
  // characters, so its buffer need not outlive this call.
  return std::u16string(info.lpszText, std::find(info.lpszText, info.lpszText + 4096, u'\0'));
}

// Killing both timers first stops a pending show or pop from firing after the hide. TTN_POP is
// sent only when a tip was actually up and its index is still in range, so calling this with
// nothing shown just clears timers.
void HideTip(HWND tip, TipState* s) {
  KillTimer(tip, kShowTimer);
  KillTimer(tip, kPopTimer);
  if (s->shown >= 0 && size_t(s->shown) < s->tools.size()) {
    const Tool& t = s->tools[size_t(s->shown)];
    NMHDR hdr{tip, t.id, TTN_POP};
    SendMessageW(t.hwnd, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(&hdr));
  }
  s->shown = -1;
  if (IsWindowVisible(tip)) ShowWindow(tip, SW_HIDE);
}

// Reached from the show timer and from TTM_UPDATETIPTEXTW. The show timer is killed first so it
// fires only once per hover.
void ShowTip(HWND tip, TipState* s) {
  KillTimer(tip, kShowTimer);
  if (!s->active || s->current < 0 || size_t(s->current) >= s->tools.size()) return;
  // Copied by value, because TextOfTool sends a notification whose handler may add or delete
  // tools, which would invalidate a reference into `tools`.
  const Tool t = s->tools[size_t(s->current)];
  s->text = TextOfTool(tip, t);
  // An empty text shows nothing and leaves `shown` as it was; after Relay's HideTip that is -1.
  if (s->text.empty()) return;
  HDC dc = GetDC(tip);
  HGDIOBJ old = SelectObject(dc, s->font ? static_cast<HGDIOBJ>(s->font) : GetStockObject(DEFAULT_GUI_FONT));
  // DT_CALCRECT grows this rectangle to the text's extent. Without a maximum width, 4000 px is
  // only a ceiling for the single line. For example, text measuring 120 x 16 in the normal style
  // (pad 3) gives a window of 120 + 6 + 2 = 128 by 16 + 6 = 22.
  RECT r{0, 0, s->maxWidth > 0 ? s->maxWidth : 4000, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(dc, s->text.c_str(), -1, &r, format);
  SelectObject(dc, old);
  ReleaseDC(tip, dc);
  bool balloon = StyleOf(tip) & TTS_BALLOON;
  int pad = balloon ? 8 : 3;
  // Placed 20 px below the mouse's screen position stored by Relay, topmost and without taking
  // activation. The position is not clamped to the screen.
  SetWindowPos(tip, HWND_TOPMOST, s->at.x, s->at.y + 20, r.right + 2 * pad + 2, r.bottom + 2 * pad, SWP_NOACTIVATE);
  // `shown` is set before TTN_SHOW is sent, so a TTM_POP sent from that handler finds the tip and
  // hides it.
  s->shown = s->current;
  NMHDR hdr{tip, t.id, TTN_SHOW};
  SendMessageW(t.hwnd, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(&hdr));
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  InvalidateRect(tip, nullptr, TRUE);
  // The pop timer starts after the tip is up. WM_TIMER then hides it after `autoPop` ms, 5000 by
  // default.
  SetTimer(tip, kPopTimer, s->autoPop, nullptr);
}

// The tool under a mouse message of `m.hwnd`.
int ToolAt(TipState* s, const MSG& m) {
  // Mouse message coordinates are client coordinates of m.hwnd, matching the space of each tool's
  // `rect`.
  POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  // The first matching tool in insertion order wins. A TTF_IDISHWND tool matches anywhere over its
  // window, whatever the point.
  for (size_t i = 0; i < s->tools.size(); ++i) {
    const Tool& t = s->tools[i];
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == m.hwnd) return int(i);
    } else if (t.hwnd == m.hwnd && PtInRect(&t.rect, p)) {
      return int(i);
    }
  }
  return -1;
}

void Relay(HWND tip, TipState* s, const MSG& m) {
  // A button press hides the tip and forgets the current tool. The next move over any tool then
  // differs from -1, so the normal initial delay starts again.
  if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN) {
    HideTip(tip, s);
    s->current = -1;
    return;
  }
  if (m.message != WM_MOUSEMOVE) return;
  int at = ToolAt(s, m);
  // The screen position is stored on every move, even over the same tool, so a later ShowTip
  // places the tip near the latest mouse point.
  POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  ClientToScreen(m.hwnd, &p);
  s->at = p;
  // Staying on the same tool changes nothing, so a running show or pop timer keeps going.
  if (at == s->current) return;
  // Read before HideTip, which resets `shown`. Moving from one tool to another while a tip is up
  // uses the short reshow delay (100 ms by default) instead of the initial one (500 ms).
  const bool wasShown = s->shown >= 0;
  HideTip(tip, s);
  s->current = at;
  // Moving onto no tool (at = -1) only hides; no timer is started.
  if (at >= 0 && s->active) SetTimer(tip, kShowTimer, wasShown ? s->reshow : s->initial, nullptr);
}

// Installed on a tool's window for TTF_SUBCLASS. The reference data is the tooltip's handle.
// Messages in a range of mouse messages starting at WM_MOUSEMOVE are copied into a MSG and
// relayed; Relay itself only acts on moves and left or right button downs.
LRESULT CALLBACK ToolSubclass(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  return Guarded<LRESULT>(0, [&] {
    HWND tip = reinterpret_cast<HWND>(data);
    // IsWindow keeps a destroyed tooltip from being sent relays.
    if (msg >= WM_MOUSEMOVE && msg <= 0x020D && IsWindow(tip)) {
      MSG m{h, msg, wp, lp, 0, {}};
      SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    // Every message still reaches the window's own procedure, relayed or not.
    return DefSubclassProc(h, msg, wp, lp);
  });
}

LRESULT TooltipMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    // Before the state goes away, the subclasses added for TTF_SUBCLASS tools are removed. Their
    // id is this tooltip's handle, the same one SetWindowSubclass used; otherwise ToolSubclass
    // would go on relaying to a dead handle.
    if (msg == WM_NCDESTROY)
      if (auto* s = StateOf<TipState>(h))
        for (auto& t : s->tools)
          if ((t.flags & TTF_SUBCLASS) && IsWindow(t.hwnd))
            RemoveWindowSubclass((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd, &ToolSubclass,
                                 reinterpret_cast<UINT_PTR>(h));
    ManageState<TipState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  TipState* s = StateOf<TipState>(h);
  // Messages that arrive with no state attached get only the default handling.
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // Cast once up front. Only the tool messages read it, and each of them checks it for null.
  auto* ti = reinterpret_cast<const TTTOOLINFOW*>(lp);
  switch (msg) {
    case TTM_ADDTOOLW: {
      if (!ti) return FALSE;
      Tool t;
      // cbSize is not checked; the fields are read directly.
      t.flags = ti->uFlags, t.hwnd = ti->hwnd, t.id = ti->uId, t.rect = ti->rect, t.param = ti->lParam;
      KeepText(t, ti->lpszText, ti->hinst);
      // Any tool with the same window and id is removed first, so re-adding acts as an update and
      // the list never holds duplicates. The toolbar relies on this when it re-registers all its
      // buttons after each change.
      s->tools.erase(std::remove_if(s->tools.begin(), s->tools.end(), [&](const Tool& o) { return SameTool(o, t.hwnd, t.id); }),
                     s->tools.end());
      s->tools.push_back(t);
      // Subclassing with the same procedure and id again only updates the reference data, so
      // repeated adds do not stack hooks.
      if (t.flags & TTF_SUBCLASS) {
        HWND target = (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
        if (IsWindow(target)) SetWindowSubclass(target, &ToolSubclass, reinterpret_cast<UINT_PTR>(h), reinterpret_cast<DWORD_PTR>(h));
      }
      return TRUE;
    }
    case TTM_DELTOOLW:
      if (ti) {
        // The tip is hidden and `current` reset before erasing, because the erase shifts the
        // indices those fields hold.
        HideTip(h, s);
        s->current = -1;
        s->tools.erase(std::remove_if(s->tools.begin(), s->tools.end(), [&](const Tool& o) { return SameTool(o, ti->hwnd, ti->uId); }),
                       s->tools.end());
      }
      return 0;
    // Every matching tool takes the new text. If a tip is up, ShowTip re-fetches the text and
    // re-sizes the window for the tool under the mouse.
    case TTM_UPDATETIPTEXTW:
      if (ti)
        for (auto& t : s->tools)
          if (SameTool(t, ti->hwnd, ti->uId)) KeepText(t, ti->lpszText, ti->hinst);
      if (s->shown >= 0) ShowTip(h, s);
      return 0;
    // lpszText must point at the caller's buffer. wParam gives its size in characters; 0 means an
    // 80-character buffer. For example, wParam 10 with a 25-character text copies 9 characters
    // plus the terminator. The result is always 0.
    case TTM_GETTEXTW: {
      auto* out = reinterpret_cast<TTTOOLINFOW*>(lp);
      if (!out || !out->lpszText) return 0;
      for (auto& t : s->tools)
        if (SameTool(t, out->hwnd, out->uId)) {
          std::u16string text = TextOfTool(h, t);
          size_t n = std::min<size_t>(text.size(), wp ? wp - 1 : 79);
          std::memcpy(out->lpszText, text.c_str(), n * sizeof(WCHAR));
          out->lpszText[n] = 0;
        }
      return 0;
    }
    // The count of distinct window-and-id pairs, since adding replaces duplicates.
    case TTM_GETTOOLCOUNT: return LRESULT(s->tools.size());
    case TTM_ACTIVATE:
      s->active = wp != 0;
      // Deactivating hides at once. Reactivating shows nothing until the mouse next moves onto a
      // different tool.
      if (!s->active) HideTip(h, s);
      return 0;
    case TTM_RELAYEVENT:
      if (lp) Relay(h, s, *reinterpret_cast<const MSG*>(lp));
      return 0;
    case TTM_POP: HideTip(h, s); return 0;
    case TTM_SETDELAYTIME: {
      // The time is the low word, signed; a negative one gives that delay its default back.
      int ms = short(LOWORD(lp));
      switch (wp) {
        case TTDT_AUTOMATIC: {
          UINT base = ms < 0 ? kDoubleClickTime : UINT(ms);
          s->initial = base, s->autoPop = base * 10, s->reshow = base / 5;
          break;
        }
        case TTDT_INITIAL: s->initial = ms < 0 ? kDoubleClickTime : UINT(ms); break;
        case TTDT_AUTOPOP: s->autoPop = ms < 0 ? kDoubleClickTime * 10 : UINT(ms); break;
        case TTDT_RESHOW: s->reshow = ms < 0 ? kDoubleClickTime / 5 : UINT(ms); break;
        default: break;
      }
      return 0;
    }
    // An unknown selector answers -1.
    case TTM_GETDELAYTIME:
      switch (wp) {
        case TTDT_AUTOMATIC:  // answers as TTDT_INITIAL
        case TTDT_INITIAL: return LRESULT(s->initial);
        case TTDT_AUTOPOP: return LRESULT(s->autoPop);
        case TTDT_RESHOW: return LRESULT(s->reshow);
        default: return -1;
      }
    case TTM_SETMAXTIPWIDTH: {
      // Returns the previous width. The new one applies from the next ShowTip; a tip already up
      // keeps its size.
      int old = s->maxWidth;
      s->maxWidth = int(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH: return s->maxWidth;
    case WM_TIMER:
      // Both timers are one-shot in effect: ShowTip kills the show timer and HideTip kills both.
      if (wp == kShowTimer) ShowTip(h, s);
      else if (wp == kPopTimer) HideTip(h, s);
      return 0;
    // The font is only borrowed; it is never deleted here and nothing is redrawn.
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Returning 1 skips erasing, because WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      HBRUSH bk = GetSysColorBrush(COLOR_INFOBK);
      bool balloon = StyleOf(h) & TTS_BALLOON;
      // A balloon fills with the window colour and then draws a rounded rectangle in the info
      // colour with a black outline, 12 px corner ellipses. The normal style is a flat info-colour
      // fill with a frame.
      if (balloon) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        HGDIOBJ oldBrush = SelectObject(dc, bk);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        RoundRect(dc, r.left, r.top, r.right, r.bottom, 12, 12);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
      } else {
        FillRect(dc, &r, bk);
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      }
      // The same pad ShowTip used to size the window. The extra pixel on the left matches the 2 px
      // ShowTip added to the width.
      int pad = balloon ? 8 : 3;
      RECT t{r.left + pad + 1, r.top + pad, r.right - pad, r.bottom - pad};
      HGDIOBJ old = SelectObject(dc, s->font ? static_cast<HGDIOBJ>(s->font) : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      // The layout flags match ShowTip's measuring, so the text fits the window that was sized for
      // it.
      DrawTextW(dc, s->text.c_str(), -1, &t, DT_NOPREFIX | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
      SelectObject(dc, old);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_GETTEXT:
      if (wp && lp) {
        // wParam is the buffer size in characters. The result counts the copied characters without
        // the terminator.
        size_t n = std::min<size_t>(s->text.size(), wp - 1);
        std::memcpy(reinterpret_cast<LPWSTR>(lp), s->text.c_str(), n * sizeof(WCHAR));
        reinterpret_cast<LPWSTR>(lp)[n] = 0;
        return LRESULT(n);
      }
      return 0;
    case WM_GETTEXTLENGTH: return LRESULT(s->text.size());
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK TooltipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(0, [&] { return TooltipMessages(h, msg, wp, lp); });
}

// ---- Standard toolbar images: 15 pictures of 16 x 16 on the button face ----

HBITMAP StandardImages() {
  // A strip of fifteen 16 x 16 cells. The negative height makes the DIB top-down, so y grows
  // downward as in the drawing calls.
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 16 * 15;
  bmi.bmiHeader.biHeight = -16;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 16 * 15, 16};
  // The face grey is also the mask colour AddImages passes to ImageList_AddMasked, so whatever is
  // left unpainted becomes transparent.
  HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &all, face);
  DeleteObject(face);
  // Each helper creates its pen or brush, selects it, draws, restores the previous object and
  // deletes its own, so no GDI object outlives one shape.
  auto brush = [&](COLORREF c) { return CreateSolidBrush(c); };
  auto box = [&](int x0, int y0, int x1, int y1, COLORREF fill, COLORREF line) {
    HBRUSH b = brush(fill);
    HPEN p = CreatePen(PS_SOLID, 1, line);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Rectangle(dc, x0, y0, x1, y1);
    SelectObject(dc, ob), SelectObject(dc, op);
    DeleteObject(b), DeleteObject(p);
  };
  auto line = [&](int x0, int y0, int x1, int y1, COLORREF c, int width = 1) {
    HPEN p = CreatePen(PS_SOLID, width, c);
    HGDIOBJ op = SelectObject(dc, p);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, op);
    DeleteObject(p);
  };
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), navy = RGB(0, 0, 128), grey = RGB(128, 128, 128);
  // Each cell sits at x = i * 16 and is chosen by its STD_ index. The switch has one picture or
  // shared picture for each of the fifteen indices.
  for (int i = 0; i < 15; ++i) {
    int x = i * 16;
    switch (i) {
      case STD_CUT:
        line(x + 4, 2, x + 10, 11, black), line(x + 11, 2, x + 5, 11, black);
        box(x + 2, 10, x + 7, 15, white, navy), box(x + 9, 10, x + 14, 15, white, navy);
        break;
      case STD_COPY: box(x + 1, 1, x + 9, 11, white, black), box(x + 6, 5, x + 14, 15, white, black); break;
      case STD_PASTE: box(x + 2, 2, x + 12, 14, RGB(128, 128, 0), black), box(x + 7, 6, x + 15, 15, white, black); break;
      case STD_UNDO:
      // Undo and redo share one shape mirrored: a 2 px shaft from x+3 to x+12, with the arrowhead
      // at the left end for undo and at the right end for redo.
      case STD_REDOW: {
        bool undo = i == STD_UNDO;
        line(x + 3, 8, x + 12, 8, navy, 2);
        line(undo ? x + 3 : x + 12, 8, undo ? x + 7 : x + 8, 4, navy, 2);
        line(undo ? x + 3 : x + 12, 8, undo ? x + 7 : x + 8, 12, navy, 2);
        break;
      }
      case STD_DELETE: line(x + 3, 3, x + 13, 13, RGB(192, 0, 0), 3), line(x + 13, 3, x + 3, 13, RGB(192, 0, 0), 3); break;
      case STD_FILENEW:
        box(x + 3, 1, x + 13, 15, white, black);
        line(x + 9, 1, x + 12, 4, black);
        break;
      case STD_FILEOPEN:
        box(x + 1, 5, x + 13, 14, RGB(255, 255, 0), black);
        box(x + 1, 3, x + 6, 6, RGB(255, 255, 0), black);
        break;
      case STD_FILESAVE:
        box(x + 1, 1, x + 15, 15, navy, black);
        box(x + 4, 2, x + 12, 8, white, black);
        box(x + 5, 10, x + 11, 15, grey, black);
        break;
      case STD_PRINTPRE:
        box(x + 2, 1, x + 11, 15, white, black);
        box(x + 7, 6, x + 14, 13, RGB(0, 255, 255), black);
        break;
      case STD_PROPERTIES:
        box(x + 2, 2, x + 14, 14, white, black);
        for (int y = 5; y <= 11; y += 3) line(x + 4, y, x + 12, y, navy);
        break;
      case STD_HELP: {
        RECT r{x, 0, x + 16, 16};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, navy);
        HGDIOBJ of = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, u"?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, of);
        break;
      }
      case STD_FIND:
      // Find and replace share the lens; replace adds a red stroke at the top right.
      case STD_REPLACE:
        box(x + 2, 2, x + 10, 10, RGB(0, 255, 255), black);
        line(x + 9, 9, x + 14, 14, black, 2);
        if (i == STD_REPLACE) line(x + 10, 2, x + 14, 6, RGB(192, 0, 0));
        break;
      case STD_PRINT:
        box(x + 4, 1, x + 12, 7, white, black);
        box(x + 1, 6, x + 15, 12, grey, black);
        box(x + 4, 10, x + 12, 15, white, black);
        break;
    }
  }
  // The bitmap is deselected before the DC is deleted, so the caller can hand it to an image list.
  // The caller owns it; AddImages deletes it after copying.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bmp;
}

// ---- Toolbar ----

struct Button {
  // For a separator this field is its width in pixels instead; 0 or less gives the default of 8.
  int image = 0;
  int id = 0;
  // TBSTATE_ bits. HIDDEN gives zero width; ENABLED gates pressing and the greyed drawing; CHECKED
  // and PRESSED draw the button sunken.
  BYTE state = TBSTATE_ENABLED;
  BYTE style = 0;
  DWORD_PTR data = 0;
  // Resolved once at insertion from iString (see ButtonText); later changes to the toolbar's
  // string list do not affect it.
  std::u16string text;
  int cx = 0;  // set width, 0 for the natural one
};

struct ToolbarState : ControlBase {
  std::vector<Button> buttons;
  // Strings added by TB_ADDSTRINGW. TBBUTTON.iString can index them.
  std::vector<std::u16string> strings;
  HIMAGELIST images = nullptr;
  // Set only when the list was created here by AddImages. It is destroyed on WM_NCDESTROY or when
  // TB_SETIMAGELIST replaces it; a list passed in by the caller is never destroyed.
  bool ownImages = false;
  // The size of each image; the image list is created with this size on the first TB_ADDBITMAP.
  SIZE bitmap{16, 15};
  // The default width for buttons without text and the minimum height of every button.
  SIZE button{23, 22};
  HWND tooltip = nullptr;
  // True only for the tooltip created in WM_CREATE. One set by TB_SETTOOLTIPS belongs to the
  // caller.
  bool ownTooltip = false;
  // The button under the mouse, for the flat style's hover edge; -1 for none.
  int hover = -1;
  // The button held down while the mouse is captured, from button down until button up; -1 for
  // none.
  int pressed = -1;
};

// The gap above the row of buttons. AutoSize adds it on both sides of the button height.
constexpr int kPad = 2;

bool ListStyle(HWND h) { return StyleOf(h) & TBSTYLE_LIST; }

// With no font set, the stock GUI font is used for both measuring and drawing.
HFONT FontOf(ToolbarState* s) { return s->font ? s->font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int TextWidth(HWND h, ToolbarState* s, const std::u16string& text) {
  if (text.empty()) return 0;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, FontOf(s));
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return r.right;
}

int TextHeight(HWND h, ToolbarState* s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, FontOf(s));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight;
}

bool AnyText(ToolbarState* s) {
  return std::any_of(s->buttons.begin(), s->buttons.end(), [](const Button& b) { return !(b.style & TBSTYLE_SEP) && !b.text.empty(); });
}

// Outside the list style, text sits under the image, so any button with text makes every button
// tall enough for image + 7 + line height + 2. For example, a 15 px bitmap with a 13 px font gives
// 37, which beats the default 22.
int ButtonHeight(HWND h, ToolbarState* s) {
  int height = s->button.cy;
  if (AnyText(s) && !ListStyle(h)) height = std::max<int>(height, s->bitmap.cy + 7 + TextHeight(h, s) + 2);
  return height;
}

// Widths are decided in this order: hidden, separator, set width, no text, list style, text under
// the image. For example, in the list style a 16 px bitmap with 40 px of text gives 16 + 7 + 40 +
// 6 = 69; without the list style the same text gives max(23, 48) = 48.
int ButtonWidth(HWND h, ToolbarState* s, const Button& b) {
  if (b.state & TBSTATE_HIDDEN) return 0;
  if (b.style & TBSTYLE_SEP) return b.image > 0 ? b.image : 8;
  if (b.cx) return b.cx;
  if (b.text.empty()) return s->button.cx;
  int text = TextWidth(h, s, b.text);
  if (ListStyle(h)) return s->bitmap.cx + 7 + text + 6;
  return std::max<int>(s->button.cx, text + 8);
}

// Buttons lie in one row from x = 0 with no wrapping. Each call sums the widths of all earlier
// buttons, measuring their text each time, so callers that loop over every button do quadratic
// work.
RECT ButtonRect(HWND h, ToolbarState* s, size_t index) {
  int x = 0, height = ButtonHeight(h, s);
  for (size_t i = 0; i < index; ++i) x += ButtonWidth(h, s, s->buttons[i]);
  return RECT{x, kPad, x + ButtonWidth(h, s, s->buttons[index]), kPad + height};
}

// Separators never match, so a separator's command id cannot be used to find it.
int IndexOf(ToolbarState* s, int id) {
  for (size_t i = 0; i < s->buttons.size(); ++i)
    if (s->buttons[i].id == id && !(s->buttons[i].style & TBSTYLE_SEP)) return int(i);
  return -1;
}

// Hidden buttons have zero width, and PtInRect never matches an empty rectangle, so they cannot be
// hit.
int ButtonAt(HWND h, ToolbarState* s, POINT p) {
  for (size_t i = 0; i < s->buttons.size(); ++i) {
    RECT r = ButtonRect(h, s, i);
    if (PtInRect(&r, p) && !(s->buttons[i].style & TBSTYLE_SEP)) return int(i);
  }
  return -1;
}

// CCS_NORESIZE leaves the window alone. Otherwise the toolbar is moved to the parent's top-left,
// stretched to the parent's client width (0 without a parent), and made as tall as a button plus
// both pads, plus 2 with WS_BORDER.
void AutoSize(HWND h, ToolbarState* s) {
  if (StyleOf(h) & CCS_NORESIZE) return;
  HWND parent = ParentOf(h);
  RECT pr{0, 0, 0, 0};
  if (parent) GetClientRect(parent, &pr);
  int height = ButtonHeight(h, s) + 2 * kPad;
  if (StyleOf(h) & WS_BORDER) height += 2;
  SetWindowPos(h, nullptr, 0, 0, pr.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The image drawn greyed for a disabled button: its shape in the shadow colour.
void DrawDisabledImage(HIMAGELIST list, int image, HDC dc, int x, int y, int cx, int cy) {
  // The image is drawn onto a magenta key background in a scratch bitmap of the image size.
  // Magenta therefore stands for "transparent" throughout, so image pixels of exactly that colour
  // vanish too.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, cx, cy);
  HGDIOBJ old = SelectObject(mem, bmp);
  const COLORREF key = RGB(255, 0, 255);
  RECT r{0, 0, cx, cy};
  HBRUSH kb = CreateSolidBrush(key);
  FillRect(mem, &r, kb);
  DeleteObject(kb);
  ImageList_Draw(list, image, mem, 0, 0, ILD_TRANSPARENT);
  COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
  // Each visible pixel becomes either transparent (if it is the button face or white) or the
  // shadow colour. This is done pixel by pixel with GetPixel and SetPixel, so its cost grows with
  // the image area on every paint.
  for (int j = 0; j < cy; ++j)
    for (int i = 0; i < cx; ++i) {
      COLORREF c = GetPixel(mem, i, j);
      if (c != key) SetPixel(mem, i, j, (c == face || c == RGB(255, 255, 255)) ? key : shadow);
    }
  // Copies everything but the key colour, leaving only the shadow-coloured shape on the button.
  TransparentBlt(dc, x, y, cx, cy, mem, 0, 0, cx, cy, key);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

void PaintToolbar(HWND h, ToolbarState* s) {
  // The background is filled fresh on every paint; WM_ERASEBKGND skips erasing because of this.
  ControlPaint p(h, FontOf(s), WM_CTLCOLORSTATIC);
  HDC dc = p.dc();
  RECT all = p.rect();
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  bool flat = StyleOf(h) & TBSTYLE_FLAT;
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < s->buttons.size(); ++i) {
    const Button& b = s->buttons[i];
    if (b.state & TBSTATE_HIDDEN) continue;
    RECT r = ButtonRect(h, s, i);
    // Separators only show as an etched line in the flat style; otherwise they are an empty gap.
    if (b.style & TBSTYLE_SEP) {
      if (flat) {
        RECT etch{(r.left + r.right) / 2 - 1, r.top, (r.left + r.right) / 2 + 1, r.bottom};
        DrawEdge(dc, &etch, EDGE_ETCHED, BF_LEFT);
      }
      continue;
    }
    bool enabled = b.state & TBSTATE_ENABLED;
    // A button is sunken when it is checked, pressed by state, or held by the mouse right now.
    bool down = (b.state & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || int(i) == s->pressed;
    // Only flat buttons hide their edge at rest, and they show a thin raised edge when hovered and
    // enabled.
    if (down) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    else if (!flat) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    else if (int(i) == s->hover && enabled) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    // The content moves 1 px down and right while sunken, so the button looks pushed in.
    int shift = down ? 1 : 0;
    bool list = ListStyle(h);
    // In the list style the image sits 3 px in from the left and is centred vertically. Otherwise
    // it is centred horizontally, 3 px from the top, with the text under it.
    int ix = list ? r.left + 3 : r.left + (r.right - r.left - s->bitmap.cx) / 2;
    int iy = list ? r.top + (r.bottom - r.top - s->bitmap.cy) / 2 : r.top + 3;
    // An image index outside the list draws nothing, so the button shows only its edge and text.
    if (s->images && b.image >= 0 && b.image < ImageList_GetImageCount(s->images)) {
      if (enabled) ImageList_Draw(s->images, b.image, dc, ix + shift, iy + shift, ILD_TRANSPARENT);
      else DrawDisabledImage(s->images, b.image, dc, ix + shift, iy + shift, s->bitmap.cx, s->bitmap.cy);
    }
    if (!b.text.empty()) {
      RECT t = list ? RECT{ix + s->bitmap.cx + 4, r.top, r.right - 2, r.bottom}
                    : RECT{r.left + 2, iy + s->bitmap.cy + 2, r.right - 2, r.bottom - 2};
      OffsetRect(&t, shift, shift);
      UINT format = DT_SINGLELINE | DT_END_ELLIPSIS | (list ? DT_VCENTER : DT_CENTER | DT_TOP);
      // Disabled text is drawn twice, first in the highlight colour offset by 1 px and then in the
      // shadow colour, which gives an embossed look.
      if (!enabled) {
        OffsetRect(&t, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, b.text.c_str(), -1, &t, format);
        OffsetRect(&t, -1, -1);
      }
      SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_BTNSHADOW));
      DrawTextW(dc, b.text.c_str(), -1, &t, format);
    }
  }
}

// The text of a TBBUTTON: an index into the toolbar's strings or a pointer to the caller's text.
std::u16string ButtonText(ToolbarState* s, INT_PTR iString) {
  // An index into the toolbar's strings is tried first. A value above 0xFFFF is taken as a pointer
  // to the caller's text, copied up to 4096 characters. Anything else, such as a negative value or
  // an index past the strings, gives no text. For example, with 3 strings, iString 2 gives the
  // third string and 5 gives none.
  if (iString >= 0 && iString < INT_PTR(s->strings.size())) return s->strings[size_t(iString)];
  if (iString > 0xFFFF) {
    auto* p = reinterpret_cast<LPCWSTR>(iString);
    return std::u16string(p, std::find(p, p + 4096, u'\0'));
  }
  return u"";
}

int AddImages(HWND h, ToolbarState* s, int count, const TBADDBITMAP* add) {
  // The result is the index of the first image added, or -1 on any failure.
  if (!add || count <= 0) return -1;
  // The list is created on the first add with the bitmap size current at that moment, so
  // TB_SETBITMAPSIZE must come before it.
  if (!s->images) {
    s->images = ImageList_Create(s->bitmap.cx, s->bitmap.cy, ILC_COLOR24 | ILC_MASK, count, 4);
    s->ownImages = true;
  }
  if (!s->images) return -1;
  HBITMAP bmp = nullptr;
  bool ours = true;
  // From the common-controls module, only the two standard strips are known, and both give the
  // same 16 x 16 pictures built by StandardImages.
  if (add->hInst == HINST_COMMCTRL) {
    if (add->nID != IDB_STD_SMALL_COLOR && add->nID != IDB_STD_LARGE_COLOR) return -1;
    bmp = StandardImages();
  } else if (!add->hInst) {
    // With no module, nID carries the caller's own bitmap handle. It stays the caller's to delete.
    bmp = reinterpret_cast<HBITMAP>(add->nID);
    ours = false;
  } else {
    bmp = LoadBitmapW(add->hInst, MAKEINTRESOURCEW(add->nID));
  }
  if (!bmp) return -1;
  int first = ImageList_GetImageCount(s->images);
  // The strip is split into images of the list's width, and the grey face colour becomes the mask.
  int added = ImageList_AddMasked(s->images, bmp, RGB(192, 192, 192));
  if (ours) DeleteObject(bmp);
  if (added < 0) return -1;
  // Only `count` images of the strip are the caller's.
  while (ImageList_GetImageCount(s->images) > first + count) ImageList_Remove(s->images, ImageList_GetImageCount(s->images) - 1);
  InvalidateRect(h, nullptr, TRUE);
  return first;
}

bool InsertButtons(HWND h, ToolbarState* s, int at, int count, const TBBUTTON* buttons) {
  // Null, negative and more than 4096 buttons are refused. Zero is accepted and only re-registers
  // the tools.
  if (!buttons || count < 0 || count > 4096) return false;
  // An index out of range appends. Buttons are inserted at at + i, so they keep their given order.
  if (at < 0 || at > int(s->buttons.size())) at = int(s->buttons.size());
  for (int i = 0; i < count; ++i) {
    Button b;
    b.image = buttons[i].iBitmap, b.id = buttons[i].idCommand, b.state = buttons[i].fsState, b.style = buttons[i].fsStyle;
    b.data = buttons[i].dwData;
    if (!(b.style & TBSTYLE_SEP)) b.text = ButtonText(s, buttons[i].iString);
    s->buttons.insert(s->buttons.begin() + at + i, b);
  }
  // Every non-separator button is re-registered, not only the new ones. Re-adding replaces the
  // existing tool, and the rectangles stay empty here until changed() sends them through
  // UpdateToolRects. Buttons sharing a command id share one tool.
  if (s->tooltip) {
    for (auto& b : s->buttons) {
      if (b.style & TBSTYLE_SEP) continue;
      TTTOOLINFOW ti{};
      ti.cbSize = sizeof(ti);
      ti.hwnd = h;
      ti.uId = UINT_PTR(b.id);
      ti.lpszText = LPSTR_TEXTCALLBACKW;
      SendMessageW(s->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }
  InvalidateRect(h, nullptr, TRUE);
  return true;
}

// The tooltip hit-tests by stored rectangles, so after any change in layout each button's tool is
// re-added with its current rectangle.
void UpdateToolRects(HWND h, ToolbarState* s) {
  if (!s->tooltip) return;
  for (size_t i = 0; i < s->buttons.size(); ++i) {
    if (s->buttons[i].style & TBSTYLE_SEP) continue;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = h;
    ti.uId = UINT_PTR(s->buttons[i].id);
    ti.rect = ButtonRect(h, s, i);
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(s->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

LRESULT ToolbarMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    if (msg == WM_NCDESTROY)
      if (auto* s = StateOf<ToolbarState>(h)) {
        // Only objects this toolbar created are destroyed; a caller's image list or tooltip is
        // left alone.
        if (s->ownImages && s->images) ImageList_Destroy(s->images);
        if (s->ownTooltip && IsWindow(s->tooltip)) DestroyWindow(s->tooltip);
      }
    ManageState<ToolbarState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  ToolbarState* s = StateOf<ToolbarState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // Each state or layout change goes through this: tool rectangles are refreshed and the whole
  // toolbar repainted.
  auto changed = [&] {
    UpdateToolRects(h, s);
    InvalidateRect(h, nullptr, TRUE);
  };
  // Finds the button by command id and sets or clears one state bit; the result is FALSE when no
  // button has that id.
  auto setState = [&](int id, BYTE bit, bool on) -> LRESULT {
    int i = IndexOf(s, id);
    if (i < 0) return FALSE;
    BYTE& st = s->buttons[size_t(i)].state;
    st = on ? BYTE(st | bit) : BYTE(st & ~bit);
    changed();
    return TRUE;
  };
  switch (msg) {
    case WM_CREATE:
      // The tooltip is created owned by the toolbar and marked as owned; buttons are registered
      // with it as they are inserted.
      if (StyleOf(h) & TBSTYLE_TOOLTIPS) {
        s->tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, h,
                                     nullptr, nullptr, nullptr);
        s->ownTooltip = s->tooltip != nullptr;
        // Tool ids are the command ids: the parent answers TTN_GETDISPINFOW for them.
      }
      return 0;
    case WM_NOTIFY: {
      // The tooltip asks the toolbar; the toolbar's parent answers.
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      // Tools are registered with the toolbar as their window, so TTN_ notifications arrive here.
      // They are forwarded with the same wParam and lParam, and the parent's answer is returned.
      // Because TextOfTool reads its structure after the send, text filled in by the parent is
      // seen there.
      if (hdr && hdr->hwndFrom == s->tooltip) return SendMessageW(ParentOf(h), WM_NOTIFY, wp, lp);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintToolbar(h, s); return 0;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (lp) changed();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Accepted and ignored; the TBBUTTON layout is fixed.
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBITMAPSIZE:
      // A zero width or height is refused.
      if (LOWORD(lp) == 0 || HIWORD(lp) == 0) return FALSE;
      s->bitmap = SIZE{LOWORD(lp), HIWORD(lp)};
      // Buttons grow to hold the bitmap plus 7 but never shrink. For example, 24 x 24 turns the
      // default 23 x 22 into 31 x 31. An existing image list keeps its own size.
      s->button.cx = std::max<LONG>(s->button.cx, s->bitmap.cx + 7);
      s->button.cy = std::max<LONG>(s->button.cy, s->bitmap.cy + 7);
      changed();
      return TRUE;
    case TB_SETBUTTONSIZE:
      // A zero word keeps that dimension.
      if (LOWORD(lp)) s->button.cx = LOWORD(lp);
      if (HIWORD(lp)) s->button.cy = HIWORD(lp);
      changed();
      return TRUE;
    // The height reported includes the room for text under the images.
    case TB_GETBUTTONSIZE: return MAKELONG(s->button.cx, ButtonHeight(h, s));
    case TB_ADDBITMAP: return AddImages(h, s, int(wp), reinterpret_cast<const TBADDBITMAP*>(lp));
    case TB_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      // An owned list is destroyed and null is returned. A caller's list is returned to the
      // caller.
      if (s->ownImages && old) ImageList_Destroy(old), old = nullptr;
      s->images = reinterpret_cast<HIMAGELIST>(lp);
      s->ownImages = false;
      // The bitmap size follows the new list's icon size. A null list keeps the previous size.
      if (s->images) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s->images, &cx, &cy);
        s->bitmap = SIZE{cx, cy};
      }
      changed();
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->images);
    case TB_ADDSTRINGW: {
      // wParam nonzero means a resource module, which is refused with -1.
      if (wp || !lp) return -1;  // strings from resources are not kept
      auto* p = reinterpret_cast<LPCWSTR>(lp);
      int first = int(s->strings.size());
      // lParam points at strings laid end to end, each with its terminator, ending with an empty
      // one. At most 1024 strings are taken. For example, "Open", "Save" then an empty string on
      // an empty list adds indices 0 and 1 and returns 0.
      for (size_t guard = 0; *p && guard < 1024; ++guard) {
        std::u16string one(p, std::find(p, p + 4096, u'\0'));
        s->strings.push_back(one);
        p += one.size() + 1;
      }
      return first;
    }
    case TB_ADDBUTTONSW:
      if (!InsertButtons(h, s, -1, int(wp), reinterpret_cast<const TBBUTTON*>(lp))) return FALSE;
      changed();
      return TRUE;
    case TB_INSERTBUTTONW:
      if (!InsertButtons(h, s, int(wp), 1, reinterpret_cast<const TBBUTTON*>(lp))) return FALSE;
      changed();
      return TRUE;
    case TB_DELETEBUTTON:
      // wParam is a button index, not a command id. The tool is removed by the button's command id
      // before the button itself.
      if (wp >= s->buttons.size()) return FALSE;
      if (s->tooltip) {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof(ti), ti.hwnd = h, ti.uId = UINT_PTR(s->buttons[wp].id);
        SendMessageW(s->tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
      }
      s->buttons.erase(s->buttons.begin() + long(wp));
      changed();
      return TRUE;
    case TB_BUTTONCOUNT: return LRESULT(s->buttons.size());
    case TB_COMMANDTOINDEX: return IndexOf(s, int(wp));
    case TB_GETBUTTON: {
      auto* out = reinterpret_cast<TBBUTTON*>(lp);
      if (!out || wp >= s->buttons.size()) return FALSE;
      const Button& b = s->buttons[wp];
      *out = TBBUTTON{b.image, b.id, b.state, b.style, {}, b.data, -1};
      return TRUE;
    }
    case TB_ENABLEBUTTON: return setState(int(wp), TBSTATE_ENABLED, LOWORD(lp) != 0);
    case TB_CHECKBUTTON: return setState(int(wp), TBSTATE_CHECKED, LOWORD(lp) != 0);
    case TB_PRESSBUTTON: return setState(int(wp), TBSTATE_PRESSED, LOWORD(lp) != 0);
    case TB_HIDEBUTTON: return setState(int(wp), TBSTATE_HIDDEN, LOWORD(lp) != 0);
    case TB_ISBUTTONENABLED: {
      int i = IndexOf(s, int(wp));
      return i >= 0 && (s->buttons[size_t(i)].state & TBSTATE_ENABLED);
    }
    case TB_ISBUTTONCHECKED: {
      int i = IndexOf(s, int(wp));
      return i >= 0 && (s->buttons[size_t(i)].state & TBSTATE_CHECKED);
    }
    case TB_GETITEMRECT:
    case TB_GETRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      // TB_GETITEMRECT takes an index and TB_GETRECT a command id; both fail for an unknown button
      // or a null rectangle.
      int i = msg == TB_GETRECT ? IndexOf(s, int(wp)) : (wp < s->buttons.size() ? int(wp) : -1);
      if (!r || i < 0) return FALSE;
      *r = ButtonRect(h, s, size_t(i));
      return TRUE;
    }
    case TB_GETBUTTONINFOW:
    case TB_SETBUTTONINFOW: {
      auto* info = reinterpret_cast<TBBUTTONINFOW*>(lp);
      // A wrong cbSize or a null pointer fails with -1 for the getter and FALSE for the setter.
      if (!info || info->cbSize != sizeof(TBBUTTONINFOW)) return msg == TB_GETBUTTONINFOW ? -1 : FALSE;
      // TBIF_BYINDEX makes wParam an index; otherwise it is a command id.
      int i = (info->dwMask & TBIF_BYINDEX) ? (wp < s->buttons.size() ? int(wp) : -1) : IndexOf(s, int(wp));
      if (i < 0) return msg == TB_GETBUTTONINFOW ? -1 : FALSE;
      Button& b = s->buttons[size_t(i)];
      if (msg == TB_GETBUTTONINFOW) {
        if (info->dwMask & TBIF_COMMAND) info->idCommand = b.id;
        if (info->dwMask & TBIF_IMAGE) info->iImage = b.image;
        if (info->dwMask & TBIF_STATE) info->fsState = b.state;
        if (info->dwMask & TBIF_STYLE) info->fsStyle = b.style;
        if (info->dwMask & TBIF_LPARAM) info->lParam = b.data;
        // The width reported is the laid-out one (hidden gives 0, a separator its gap), narrowed
        // to a WORD.
        if (info->dwMask & TBIF_SIZE) info->cx = WORD(ButtonWidth(h, s, b));
        if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
          size_t n = std::min<size_t>(b.text.size(), size_t(info->cchText) - 1);
          std::memcpy(info->pszText, b.text.c_str(), n * sizeof(WCHAR));
          info->pszText[n] = 0;
        }
        // On success the getter returns the button's index.
        return i;
      }
      if (info->dwMask & TBIF_COMMAND) b.id = info->idCommand;
      if (info->dwMask & TBIF_IMAGE) b.image = info->iImage;
      if (info->dwMask & TBIF_STATE) b.state = info->fsState;
      if (info->dwMask & TBIF_STYLE) b.style = info->fsStyle;
      if (info->dwMask & TBIF_LPARAM) b.data = info->lParam;
      if (info->dwMask & TBIF_SIZE) b.cx = info->cx;
      if (info->dwMask & TBIF_TEXT)
        b.text = info->pszText ? std::u16string(info->pszText, std::find(info->pszText, info->pszText + 4096, u'\0')) : u"";
      changed();
      return TRUE;
    }
    case TB_AUTOSIZE: AutoSize(h, s); return 0;
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(s->tooltip);
    case TB_SETTOOLTIPS:
      if (s->ownTooltip && IsWindow(s->tooltip)) DestroyWindow(s->tooltip);
      // A tooltip given by the caller is never destroyed here. The current buttons are registered
      // with it, rectangles included.
      s->tooltip = reinterpret_cast<HWND>(wp);
      s->ownTooltip = false;
      UpdateToolRects(h, s);
      return 0;
    case TB_SETSTYLE:
      // Only the low word of the window style is replaced; the high word with the WS_ bits is
      // kept.
      SetWindowLongPtrW(h, GWL_STYLE, LONG_PTR((StyleOf(h) & 0xFFFF0000u) | (DWORD(lp) & 0xFFFF)));
      changed();
      return 0;
    case TB_GETSTYLE: return StyleOf(h) & 0xFFFF;
    case WM_SIZE: UpdateToolRects(h, s); return 0;
    case WM_MOUSEMOVE: {
      // The tooltip hooks no window for the toolbar's tools, so mouse moves are relayed to it by
      // hand.
      if (s->tooltip) {
        MSG m{h, msg, wp, lp, 0, {}};
        SendMessageW(s->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
      }
      int i = ButtonAt(h, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // Repaints only when the hovered button changes.
      if (i != s->hover) s->hover = i, InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (s->tooltip) {
        // Relaying the button down hides any tip showing.
        MSG m{h, msg, wp, lp, 0, {}};
        SendMessageW(s->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
      }
      int i = ButtonAt(h, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // Only enabled buttons can be pressed. Capture makes the button up arrive even when the
      // mouse is released outside the toolbar.
      if (i >= 0 && (s->buttons[size_t(i)].state & TBSTATE_ENABLED)) {
        s->pressed = i;
        SetCapture(h);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int was = s->pressed;
      s->pressed = -1;
      if (GetCapture() == h) ReleaseCapture();
      // Capture is released and `pressed` cleared on every button up, even when no press began
      // here.
      if (was < 0) return 0;
      InvalidateRect(h, nullptr, TRUE);
      int i = ButtonAt(h, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // The command fires only when the mouse is released over the same button that was pressed.
      if (i != was || size_t(i) >= s->buttons.size()) return 0;
      Button& b = s->buttons[size_t(i)];
      if (b.style & TBSTYLE_CHECK) {
        // A grouped check button clears the check on every button that has both TBSTYLE_GROUP and
        // TBSTYLE_CHECK, then checks itself, so clicking a checked one leaves it checked. An
        // ungrouped check button toggles.
        if ((b.style & TBSTYLE_GROUP)) {
          for (auto& o : s->buttons)
            if ((o.style & TBSTYLE_GROUP) && (o.style & TBSTYLE_CHECK)) o.state &= BYTE(~TBSTATE_CHECKED);
          b.state |= TBSTATE_CHECKED;
        } else {
          b.state ^= TBSTATE_CHECKED;
        }
      }
      HWND parent = ParentOf(h);
      // The parent gets the command id with BN_CLICKED and the toolbar's handle.
      if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(b.id, BN_CLICKED), reinterpret_cast<LPARAM>(h));
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ToolbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(0, [&] { return ToolbarMessages(h, msg, wp, lp); });
}

// ---- ComboBoxEx: a frame around an owner-drawn drop-down list that draws each item's image ----

struct ExItem {
  std::u16string text;
  // -1 means no image. Each indent level shifts the item 10 px, but only in the drop-down list.
  int image = -1, selectedImage = -1, indent = 0;
  LPARAM param = 0;
};

struct ComboExState : ControlBase {
  // The owner-drawn list child that does all the work; the frame itself paints nothing.
  HWND combo = nullptr;
  // The child's window height right after it was created or re-measured; the frame is sized to it.
  int fieldHeight = 0;
  // Borrowed from the caller and never destroyed here.
  HIMAGELIST images = nullptr;
  // Parallel to the child's entries in the same order. Every insert, delete and reset touches
  // both, and the child's own add and insert messages are refused so the two cannot drift apart.
  std::vector<ExItem> items;
};

void FillExItem(const COMBOBOXEXITEMW& in, ExItem& item) {
  // Only masked fields change. A callback text is not stored, so such an item keeps its previous
  // text (empty when new).
  if ((in.mask & CBEIF_TEXT) && in.pszText && in.pszText != LPSTR_TEXTCALLBACKW)
    item.text.assign(in.pszText, std::find(in.pszText, in.pszText + 4096, u'\0'));
  if (in.mask & CBEIF_IMAGE) item.image = in.iImage;
  if (in.mask & CBEIF_SELECTEDIMAGE) item.selectedImage = in.iSelectedImage;
  // The indent is kept between 0 and 64 levels.
  if (in.mask & CBEIF_INDENT) item.indent = std::clamp(in.iIndent, 0, 64);
  if (in.mask & CBEIF_LPARAM) item.param = in.lParam;
}

void DrawExItem(HWND h, ComboExState* s, const DRAWITEMSTRUCT& d) {
  RECT r = d.rcItem;
  bool selected = d.itemState & ODS_SELECTED;
  bool inField = d.itemState & ODS_COMBOBOXEDIT;
  FillRect(d.hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // itemID -1 is the field of an empty list; only the background is drawn.
  if (d.itemID == UINT(-1) || d.itemID >= s->items.size()) return;
  const ExItem& it = s->items[d.itemID];
  int cx = 0, cy = 0;
  if (s->images) ImageList_GetIconSize(s->images, &cx, &cy);
  // Indentation applies only to the drop-down entries, never to the field.
  int x = r.left + 2 + (inField ? 0 : it.indent * 10);
  int image = selected && it.selectedImage >= 0 ? it.selectedImage : it.image;
  if (s->images && image >= 0) {
    ImageList_Draw(s->images, image, d.hDC, x, r.top + (r.bottom - r.top - cy) / 2, ILD_NORMAL);
  }
  // Text is shifted by the image width plus 4 whenever a list is set, even for items without an
  // image, so all texts line up.
  if (s->images) x += cx + 4;
  RECT t{x, r.top, r.right - 2, r.bottom};
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(d.hDC, s->font ? static_cast<HGDIOBJ>(s->font) : GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(d.hDC, it.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(d.hDC, old);
  // The focus rectangle is drawn only in the drop-down, not in the field.
  if ((d.itemState & ODS_FOCUS) && !inField) DrawFocusRect(d.hDC, &r);
  (void)h;
}

LRESULT ComboExMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<ComboExState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  ComboExState* s = StateOf<ComboExState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // The list keeps the frame's full height, as the template gives it, for its drop-down part.
      DWORD type = (cs->style & 3) ? (cs->style & 3) : CBS_DROPDOWNLIST;
      // Whatever type the caller's style asks for, the child is always a drop-down list, since its
      // field must draw the image.
      if (type != CBS_DROPDOWNLIST) type = CBS_DROPDOWNLIST;  // the field shows the item with its image
      s->combo = CreateWindowExW(0, u"ComboBox", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | type | CBS_OWNERDRAWFIXED,
                                 0, 0, cs->cx, cs->cy, h, reinterpret_cast<HMENU>(UINT_PTR(GetDlgCtrlID(h))), nullptr, nullptr);
      if (!s->combo) return -1;
      // The frame takes the field's height.
      RECT cr;
      // Right after creation the window rectangle covers only the field, not the drop-down height
      // given at creation.
      GetWindowRect(s->combo, &cr);
      s->fieldHeight = cr.bottom - cr.top;
      // The frame's width stays as given; only its height shrinks to the field.
      SetWindowPos(h, nullptr, 0, 0, cs->cx, s->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      int cy = 0, cx = 0;
      if (s->images) ImageList_GetIconSize(s->images, &cx, &cy);
      HDC dc = GetDC(h);
      HGDIOBJ old = SelectObject(dc, s->font ? static_cast<HGDIOBJ>(s->font) : GetStockObject(DEFAULT_GUI_FONT));
      TEXTMETRICW tm;
      GetTextMetricsW(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(h, dc);
      // One height is used for all items: the larger of the font's line height and the icon
      // height, plus 2. For example, a 13 px font with 16 px icons gives 18.
      m->itemHeight = UINT(std::max<int>(tm.tmHeight, cy) + 2);
      return TRUE;
    }
    case WM_DRAWITEM: DrawExItem(h, s, *reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_COMMAND: {
      // The list's notifications reach the parent as the frame's own.
      HWND parent = ParentOf(h);
      // Only commands from the child are forwarded. They reach the parent with the frame's id and
      // handle and the child's notification code, so the frame looks like the one sending them.
      if (reinterpret_cast<HWND>(lp) != s->combo) return 0;
      if (parent)
        return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), HIWORD(wp)), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (s->combo) SendMessageW(s->combo, WM_SETFONT, wp, lp);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
      // Focus is passed straight on to the child.
      if (s->combo) SetFocus(s->combo);
      return 0;
    case WM_ENABLE:
      if (s->combo) EnableWindow(s->combo, BOOL(wp));
      return 0;
    case WM_SIZE:
      // The child takes the frame's client size, keeping its own position.
      if (s->combo) SetWindowPos(s->combo, nullptr, 0, 0, LOWORD(lp), HIWORD(lp), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Validating the update region without drawing anything, since the child covers the frame.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case CBEM_GETCOMBOCONTROL: return reinterpret_cast<LRESULT>(s->combo);
    // The child is a drop-down list, so there is no edit control to return.
    case CBEM_GETEDITCONTROL: return 0;
    case CBEM_SETIMAGELIST: {
      HIMAGELIST old = s->images;
      s->images = reinterpret_cast<HIMAGELIST>(lp);
      if (s->combo) {
        MEASUREITEMSTRUCT m{};
        // After the new list is set, items are re-measured through this frame's own
        // WM_MEASUREITEM. wParam 0 of CB_SETITEMHEIGHT sets the height of the list entries, and
        // the field height is then read back.
        SendMessageW(h, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
        SendMessageW(s->combo, CB_SETITEMHEIGHT, 0, m.itemHeight);
        RECT field;
        GetWindowRect(s->combo, &field);
        s->fieldHeight = field.bottom - field.top;
        InvalidateRect(s->combo, nullptr, TRUE);
      }
      return reinterpret_cast<LRESULT>(old);
    }
    case CBEM_GETIMAGELIST: return reinterpret_cast<LRESULT>(s->images);
    case CBEM_INSERTITEMW: {
      auto* in = reinterpret_cast<const COMBOBOXEXITEMW*>(lp);
      if (!in) return -1;
      ExItem item;
      FillExItem(*in, item);
      // A negative index, or one past the end, appends. For example, with 3 items, iItem 7 inserts
      // at 3 and returns 3.
      INT_PTR at = in->iItem < 0 || size_t(in->iItem) > s->items.size() ? INT_PTR(s->items.size()) : in->iItem;
      // The child takes the string first. If it refuses, nothing is added to `items`, so the two
      // stay parallel.
      LRESULT r = SendMessageW(s->combo, CB_INSERTSTRING, WPARAM(at), reinterpret_cast<LPARAM>(item.text.c_str()));
      if (r < 0) return -1;
      s->items.insert(s->items.begin() + at, item);
      NMCOMBOBOXEXW n{};
      n.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), CBEN_INSERTITEM};
      // The parent receives the caller's item with the index it actually got.
      n.ceItem = *in;
      n.ceItem.iItem = at;
      NotifyParent(h, n.hdr);
      return at;
    }
    case CBEM_SETITEMW:
    case CBEM_GETITEMW: {
      auto* io = reinterpret_cast<COMBOBOXEXITEMW*>(lp);
      if (!io) return FALSE;
      // A negative iItem means the current selection; with nothing selected the call fails.
      INT_PTR i = io->iItem < 0 ? INT_PTR(SendMessageW(s->combo, CB_GETCURSEL, 0, 0)) : io->iItem;
      if (i < 0 || size_t(i) >= s->items.size()) return FALSE;
      ExItem& it = s->items[size_t(i)];
      if (msg == CBEM_SETITEMW) {
        // Only `items` changes, not the child's string. Drawing reads the text from `items`, so
        // the repaint shows the change.
        FillExItem(*io, it);
        InvalidateRect(s->combo, nullptr, TRUE);
        return TRUE;
      }
      if ((io->mask & CBEIF_TEXT) && io->pszText && io->cchTextMax > 0) {
        size_t n = std::min<size_t>(it.text.size(), size_t(io->cchTextMax) - 1);
        std::memcpy(io->pszText, it.text.c_str(), n * sizeof(WCHAR));
        io->pszText[n] = 0;
      }
      if (io->mask & CBEIF_IMAGE) io->iImage = it.image;
      if (io->mask & CBEIF_SELECTEDIMAGE) io->iSelectedImage = it.selectedImage;
      if (io->mask & CBEIF_INDENT) io->iIndent = it.indent;
      if (io->mask & CBEIF_LPARAM) io->lParam = it.param;
      return TRUE;
    }
    case CB_DELETESTRING: {
      // wParam is an index; out of range gives CB_ERR.
      if (wp >= s->items.size()) return CB_ERR;
      NMCOMBOBOXEXW n{};
      n.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), CBEN_DELETEITEM};
      n.ceItem.mask = CBEIF_LPARAM;
      n.ceItem.iItem = INT_PTR(wp);
      // The item's data is captured before the erase, and the parent is told after both lists have
      // dropped the item. The child's result, the count left, is returned.
      n.ceItem.lParam = s->items[wp].param;
      s->items.erase(s->items.begin() + long(wp));
      LRESULT r = SendMessageW(s->combo, CB_DELETESTRING, wp, 0);
      NotifyParent(h, n.hdr);
      return r;
    }
    case CB_RESETCONTENT:
      // Clearing sends no CBEN_DELETEITEM notifications.
      s->items.clear();
      return SendMessageW(s->combo, CB_RESETCONTENT, 0, 0);
    // Item data is kept in `items`, not in the child.
    case CB_GETITEMDATA: return wp < s->items.size() ? s->items[wp].param : CB_ERR;
    case CB_SETITEMDATA:
      if (wp >= s->items.size()) return CB_ERR;
      s->items[wp].param = lp;
      return TRUE;
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
      // Refused, because the child cannot take strings that have no entry in `items`.
      return CB_ERR;  // items come with CBEM_INSERTITEMW
  }
  // Other combo-box messages in this range go to the child unchanged.
  if (msg >= CB_GETEDITSEL && msg <= CB_SETDROPPEDWIDTH && s->combo) return SendMessageW(s->combo, msg, wp, lp);
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ComboExProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(0, [&] { return ComboExMessages(h, msg, wp, lp); });
}

// ---- Header ----

struct HeaderItem {
  std::u16string text;
  // The width when an insert carries no HDI_WIDTH.
  int width = 100;
  int fmt = HDF_LEFT;
  LPARAM param = 0;
};

struct HeaderState : ControlBase {
  std::vector<HeaderItem> items;
  // The item held down while the mouse is captured; -1 for none.
  int pressed = -1;
};

// Items lie in one row from x = 0, each as tall as the client area. The width of every earlier
// item is summed on each call.
RECT HeaderItemRect(HWND h, HeaderState* s, size_t i) {
  RECT c;
  GetClientRect(h, &c);
  int x = 0;
  for (size_t k = 0; k < i; ++k) x += s->items[k].width;
  return RECT{x, 0, x + s->items[i].width, c.bottom};
}

int HeaderHit(HWND h, HeaderState* s, POINT p, UINT* flags) {
  for (size_t i = 0; i < s->items.size(); ++i) {
    RECT r = HeaderItemRect(h, s, i);
    if (PtInRect(&r, p)) {
      // The last 3 px of an item count as its divider. For example, the first item at width 100
      // covers x 0 to 99 and has its divider at 97 to 99. `flags` may be null.
      if (flags) *flags = (p.x >= r.right - 3) ? HHT_ONDIVIDER : HHT_ONHEADER;
      return int(i);
    }
  }
  if (flags) *flags = HHT_NOWHERE;
  return -1;
}

LRESULT HeaderMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<HeaderState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  HeaderState* s = StateOf<HeaderState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case HDM_GETITEMCOUNT: return LRESULT(s->items.size());
    case HDM_INSERTITEMW: {
      auto* in = reinterpret_cast<const HDITEMW*>(lp);
      if (!in) return -1;
      HeaderItem item;
      if ((in->mask & HDI_TEXT) && in->pszText) item.text.assign(in->pszText, std::find(in->pszText, in->pszText + 4096, u'\0'));
      // A negative width becomes 0, giving an empty rectangle that can never be hit.
      if (in->mask & HDI_WIDTH) item.width = std::max(0, in->cxy);
      if (in->mask & HDI_FORMAT) item.fmt = in->fmt;
      if (in->mask & HDI_LPARAM) item.param = in->lParam;
      // wParam past the end appends. The result is the index actually used.
      size_t at = std::min<size_t>(wp, s->items.size());
      s->items.insert(s->items.begin() + long(at), item);
      InvalidateRect(h, nullptr, TRUE);
      return LRESULT(at);
    }
    case HDM_DELETEITEM:
      if (wp >= s->items.size()) return FALSE;
      s->items.erase(s->items.begin() + long(wp));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case HDM_GETITEMW:
    case HDM_SETITEMW: {
      auto* io = reinterpret_cast<HDITEMW*>(lp);
      // wParam is an index; null or out of range fails.
      if (!io || wp >= s->items.size()) return FALSE;
      HeaderItem& it = s->items[wp];
      if (msg == HDM_SETITEMW) {
        if ((io->mask & HDI_TEXT) && io->pszText) it.text.assign(io->pszText, std::find(io->pszText, io->pszText + 4096, u'\0'));
        if (io->mask & HDI_WIDTH) it.width = std::max(0, io->cxy);
        if (io->mask & HDI_FORMAT) it.fmt = io->fmt;
        if (io->mask & HDI_LPARAM) it.param = io->lParam;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      if ((io->mask & HDI_TEXT) && io->pszText && io->cchTextMax > 0) {
        size_t n = std::min<size_t>(it.text.size(), size_t(io->cchTextMax) - 1);
        std::memcpy(io->pszText, it.text.c_str(), n * sizeof(WCHAR));
        io->pszText[n] = 0;
      }
      if (io->mask & HDI_WIDTH) io->cxy = it.width;
      if (io->mask & HDI_FORMAT) io->fmt = it.fmt;
      if (io->mask & HDI_LPARAM) io->lParam = it.param;
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || wp >= s->items.size()) return FALSE;
      *r = HeaderItemRect(h, s, wp);
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* ht = reinterpret_cast<HDHITTESTINFO*>(lp);
      if (!ht) return -1;
      // Sets iItem and flags, and returns the index or -1.
      ht->iItem = HeaderHit(h, s, ht->pt, &ht->flags);
      return ht->iItem;
    }
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLORSTATIC);
      HDC dc = p.dc();
      RECT all = p.rect();
      FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      for (size_t i = 0; i < s->items.size(); ++i) {
        RECT r = HeaderItemRect(h, s, i);
        // The pressed item is drawn sunken, all others raised.
        DrawEdge(dc, &r, int(i) == s->pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        const HeaderItem& it = s->items[i];
        RECT t{r.left + 6, r.top, r.right - 6, r.bottom};
        // The low two bits of the format choose the alignment; anything else is left-aligned.
        UINT align = (it.fmt & 3) == HDF_RIGHT ? DT_RIGHT : (it.fmt & 3) == HDF_CENTER ? DT_CENTER : DT_LEFT;
        if (it.fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
          // The sort arrow at the right end.
          int cx = t.right - 4, cy = (r.top + r.bottom) / 2;
          // An 8 x 4 triangle with its tip 4 px to the right of the text area's right edge,
          // pointing up for HDF_SORTUP and down otherwise. The text area then loses 12 px so the
          // text stops short of it.
          bool up = it.fmt & HDF_SORTUP;
          POINT tri[3] = {{cx - 4, up ? cy + 2 : cy - 2}, {cx + 4, up ? cy + 2 : cy - 2}, {cx, up ? cy - 2 : cy + 2}};
          HGDIOBJ ob = SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
          HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
          Polygon(dc, tri, 3);
          SelectObject(dc, ob), SelectObject(dc, op);
          t.right -= 12;
        }
        DrawTextW(dc, it.text.c_str(), -1, &t, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      UINT flags = 0;
      int i = HeaderHit(h, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &flags);
      // Only with HDS_BUTTONS, and only on an item's body: a press on the divider does nothing
      // here.
      if (i >= 0 && (StyleOf(h) & HDS_BUTTONS) && flags == HHT_ONHEADER) {
        s->pressed = i;
        SetCapture(h);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int was = s->pressed;
      s->pressed = -1;
      if (GetCapture() == h) ReleaseCapture();
      if (was < 0) return 0;
      InvalidateRect(h, nullptr, TRUE);
      // HDN_ITEMCLICKW is sent only when the mouse is released over the item that was pressed; its
      // divider counts as part of it.
      if (HeaderHit(h, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, nullptr) != was) return 0;
      NMHEADERW n{};
      n.hdr = NMHDR{h, UINT_PTR(GetDlgCtrlID(h)), HDN_ITEMCLICKW};
      n.iItem = was;
      // 0 marks the left button.
      n.iButton = 0;
      NotifyParent(h, n.hdr);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK HeaderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(0, [&] { return HeaderMessages(h, msg, wp, lp); });
}

}  // namespace

void RegisterBarControls() {
  // Each class reserves one pointer of window extra bytes. The tooltip's class also asks for
  // CS_SAVEBITS, the others for double clicks.
  RegisterSystemClass(u"tooltips_class32", &TooltipProc, sizeof(void*), CS_SAVEBITS, nullptr);
  RegisterSystemClass(u"ToolbarWindow32", &ToolbarProc, sizeof(void*), CS_DBLCLKS, nullptr);
  RegisterSystemClass(u"ComboBoxEx32", &ComboExProc, sizeof(void*), CS_DBLCLKS, nullptr);
  RegisterSystemClass(u"SysHeader32", &HeaderProc, sizeof(void*), CS_DBLCLKS, nullptr);
}

}  // namespace platform::win

using namespace platform;
using namespace platform::win;

PLATFORM_API HWND CreateToolbarEx(HWND hwnd, DWORD ws, UINT wID, int nBitmaps, HINSTANCE hBMInst, UINT_PTR wBMID,
                                  LPCTBBUTTON lpButtons, int iNumButtons, int dxButton, int dyButton, int dxBitmap,
                                  int dyBitmap, UINT uStructSize) {
  return Guarded<HWND>(nullptr, [&]() -> HWND {
    // The wrong structure size, a negative count, or buttons without an array fail with
    // ERROR_INVALID_PARAMETER.
    if (uStructSize != sizeof(TBBUTTON) || iNumButtons < 0 || (iNumButtons && !lpButtons)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    EnsureSystemClasses();
    // Created at a nominal 100 x 30 as a child; TB_AUTOSIZE at the end gives it its real size.
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, ws | WS_CHILD, 0, 0, 100, 30, hwnd,
                              reinterpret_cast<HMENU>(UINT_PTR(wID)), nullptr, nullptr);
    if (!tb) return nullptr;
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The bitmap size has to be set before TB_ADDBITMAP, because the image list is created with it
    // on the first add. Sizes outside 1 to 256 are ignored and the defaults kept.
    if (dxBitmap > 0 && dyBitmap > 0 && dxBitmap <= 256 && dyBitmap <= 256)
      SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(dxBitmap, dyBitmap));
    // Button sizes outside 1 to 1024 are ignored.
    if (dxButton > 0 && dyButton > 0 && dxButton <= 1024 && dyButton <= 1024)
      SendMessageW(tb, TB_SETBUTTONSIZE, 0, MAKELPARAM(dxButton, dyButton));
    if (nBitmaps > 0) {
      TBADDBITMAP add{hBMInst, wBMID};
      SendMessageW(tb, TB_ADDBITMAP, WPARAM(nBitmaps), reinterpret_cast<LPARAM>(&add));
    }
    // Buttons are added after the images so their indices point at images that already exist.
    if (iNumButtons) SendMessageW(tb, TB_ADDBUTTONSW, WPARAM(iNumButtons), reinterpret_cast<LPARAM>(lpButtons));
    // Sized last, so the height includes any button text.
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    return tb;
  });
}

PLATFORM_API HBITMAP CreateMappedBitmap(HINSTANCE hInstance, INT_PTR idBitmap, UINT, LPCOLORMAP lpColorMap, int iNumMaps) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    // The loaded bitmap's object is copied and the loaded handle deleted, so the result is a
    // separate bitmap.
    HBITMAP loaded = LoadBitmapW(hInstance, MAKEINTRESOURCEW(idBitmap));
    auto source = loaded ? FindBitmapObject(loaded) : nullptr;
    if (!source) return nullptr;
    auto copy = std::make_shared<BitmapObject>(*source);
    DeleteObject(loaded);
    // Packs a COLORREF, stored red in the low byte, into red-high order to compare with the
    // pixels' low 24 bits. For example, RGB(192, 0, 0) gives 0xC00000.
    auto bgr = [](COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); };
    // Without a map the classic button colours are mapped to the system's.
    COLORMAP standard[4] = {{RGB(0, 0, 0), GetSysColor(COLOR_BTNTEXT)},
                            {RGB(128, 128, 128), GetSysColor(COLOR_BTNSHADOW)},
                            {RGB(192, 192, 192), GetSysColor(COLOR_BTNFACE)},
                            {RGB(255, 255, 255), GetSysColor(COLOR_BTNHIGHLIGHT)}};
    // A caller's map is used only when it is non-null with a positive count, and at most 256 of
    // its entries are read.
    const COLORMAP* map = lpColorMap && iNumMaps > 0 ? lpColorMap : standard;
    int count = lpColorMap && iNumMaps > 0 ? std::min(iNumMaps, 256) : 4;
    for (uint32_t& p : copy->pixels) {
      for (int i = 0; i < count; ++i)
        if ((p & 0xFFFFFF) == bgr(map[i].from)) {
          p = bgr(map[i].to);
          break;
        }
    }
    // The copy is marked as at least 24 bits per pixel before it is registered as a new bitmap.
    if (copy->bitsPerPixel < 24) copy->bitsPerPixel = 24;
    return AddBitmapObject(copy);
  });
}
