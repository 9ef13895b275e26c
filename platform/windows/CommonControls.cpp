// The common controls: image lists, trackbar, up-down, progress bar, status bar, list view,
// tree view, IP address, rich edit (display) and the animation of AVI clips.
#include <algorithm>
#include <cstring>
#include <list>

#include "AviClip.h"
#include "ControlSupport.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/CommonControls.h"

namespace platform::win {

namespace {

// ---- Image lists ----

struct ImageList {
  // Image size in pixels for every entry. bk is the background that ImageList_Draw fills behind an
  // image, and CLR_NONE means no fill.
  int cx = 16, cy = 16;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<HICON> icons;  // each image kept as an icon with its mask
};

// Guards only the handle map. The ImageList objects reached through it are read and changed after
// the lock has been released.
std::mutex g_imageLock;
// Maps each handle from ImageList_Create to its list. An entry leaves the map only through
// ImageList_Destroy.
std::map<HIMAGELIST, std::shared_ptr<ImageList>>* g_images = new std::map<HIMAGELIST, std::shared_ptr<ImageList>>;

// Returns a shared_ptr copy, so a list in use stays alive even if ImageList_Destroy removes its
// handle meanwhile. An unknown handle gives nullptr.
std::shared_ptr<ImageList> FindList(HIMAGELIST h) {
  std::lock_guard<std::mutex> guard(g_imageLock);
  auto it = g_images->find(h);
  return it == g_images->end() ? nullptr : it->second;
}

// ---- Small controls ----

struct RangeState : ControlBase {
  // Shared by the trackbar, up-down and progress controls. page and line are the trackbar's key
  // steps, step is the progress bar's PBM_STEPIT amount, buddy belongs to the up-down, and bar is
  // the progress bar's fill colour, where CLR_DEFAULT means the highlight colour.
  int lo = 0, hi = 100, pos = 0;
  int page = 20, line = 1, ticFreq = 1, step = 10;
  HWND buddy = nullptr;
  COLORREF bar = CLR_DEFAULT;
};

// The parent gets WM_VSCROLL for a TBS_VERT trackbar and WM_HSCROLL otherwise. The code is in the
// low word, the position in the high word, and the control's handle in lParam so the parent can
// tell its senders apart.
void NotifyScroll(HWND h, UINT code, int pos) {
  UINT msg = (StyleOf(h) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(GetParent(h), msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(h));
}

LRESULT TrackbarMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // State is created at WM_NCCREATE and released at WM_NCDESTROY. Any message that arrives while
  // no state exists goes to the default procedure below.
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<RangeState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  RangeState* s = StateOf<RangeState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // Clamps into [lo, max(lo, hi)], so with hi below lo the position sticks at lo. Example: lo 0,
  // hi 100, a request of 130 stores 100.
  auto set = [&](int pos, bool redraw) {
    s->pos = std::clamp(pos, s->lo, std::max(s->lo, s->hi));
    if (redraw) InvalidateRect(h, nullptr, TRUE);
  };
  switch (msg) {
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLORSTATIC);
      RECT r = p.rect();
      FillRect(p.dc(), &r, p.brush());
      bool vert = StyleOf(h) & TBS_VERT;
      // The track leaves 8 pixels at each end. A client 216 pixels wide gives len 200, and with lo
      // 0, hi 100 and pos 50 the thumb centre lands at 8 + 50 * 200 / 100 = 108.
      int len = (vert ? r.bottom : r.right) - 16;
      RECT channel = vert ? RECT{r.right / 2 - 2, 8, r.right / 2 + 2, r.bottom - 8} : RECT{8, r.bottom / 2 - 2, r.right - 8, r.bottom / 2 + 2};
      DrawEdge(p.dc(), &channel, EDGE_SUNKEN, BF_RECT);
      // Floored at 1 so an empty range (lo == hi) cannot divide by zero.
      int span = std::max(1, s->hi - s->lo);
      // The loop stops after 200 ticks, however fine ticFreq makes the spacing.
      if (!(StyleOf(h) & TBS_NOTICKS) && s->ticFreq > 0)
        for (int v = s->lo; v <= s->hi && (v - s->lo) / s->ticFreq < 200; v += s->ticFreq) {
          int at = 8 + (v - s->lo) * len / span;
          RECT tick = vert ? RECT{r.right - 4, at, r.right - 1, at + 1} : RECT{at, r.bottom - 4, at + 1, r.bottom - 1};
          FillRect(p.dc(), &tick, GetSysColorBrush(COLOR_BTNTEXT));
        }
      int at = 8 + (s->pos - s->lo) * len / span;
      RECT thumb = vert ? RECT{r.right / 2 - 10, at - 5, r.right / 2 + 10, at + 5} : RECT{at - 5, r.bottom / 2 - 10, at + 5, r.bottom / 2 + 10};
      DrawEdge(p.dc(), &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->lo;
    case TBM_GETRANGEMAX: return s->hi;
    case TBM_SETPOS: set(int(lp), wp != 0); return 0;
    // lo comes from the low word and hi from the high word, each read as a signed 16-bit value.
    // The current position is then clamped again into the new range.
    case TBM_SETRANGE: s->lo = short(LOWORD(lp)), s->hi = short(HIWORD(lp)), set(s->pos, wp != 0); return 0;
    case TBM_SETRANGEMIN: s->lo = int(lp), set(s->pos, wp != 0); return 0;
    case TBM_SETRANGEMAX: s->hi = int(lp), set(s->pos, wp != 0); return 0;
    // Floored at 1 so the tick loop and TBM_GETNUMTICS never divide by zero.
    case TBM_SETTICFREQ: s->ticFreq = std::max(1, int(wp)); InvalidateRect(h, nullptr, TRUE); return 0;
    // Automatic ticks every ticFreq positions from the low end, the ends included.
    case TBM_GETNUMTICS: return (StyleOf(h) & TBS_NOTICKS) ? 0 : (std::max(0, s->hi - s->lo) / s->ticFreq) + 1 + ((std::max(0, s->hi - s->lo) % s->ticFreq) ? 1 : 0);
    // Manual ticks are accepted and reported as success but never stored. Only the automatic ticks
    // are drawn.
    case TBM_SETTIC:
    case TBM_CLEARTICS: return TRUE;
    // The page and line setters return the previous size without checking the new one.
    case TBM_SETPAGESIZE: {
      int old = s->page;
      s->page = int(lp);
      return old;
    }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: {
      int old = s->line;
      s->line = int(lp);
      return old;
    }
    case TBM_GETLINESIZE: return s->line;
    // Right/Down add line, Left/Up subtract it, PageDown/PageUp move by page, and Home/End jump to
    // lo/hi. Any other key returns without a notification.
    case WM_KEYDOWN: {
      int pos = s->pos;
      UINT code;
      switch (wp) {
        case VK_RIGHT:
        case VK_DOWN: pos += s->line, code = TB_LINEDOWN; break;
        case VK_LEFT:
        case VK_UP: pos -= s->line, code = TB_LINEUP; break;
        case VK_NEXT: pos += s->page, code = TB_PAGEDOWN; break;
        case VK_PRIOR: pos -= s->page, code = TB_PAGEUP; break;
        case VK_HOME: pos = s->lo, code = TB_TOP; break;
        case VK_END: pos = s->hi, code = TB_BOTTOM; break;
        default: return 0;
      }
      set(pos, true);
      // Reports the clamped position, not the raw sum. TB_ENDTRACK always follows the movement
      // code.
      NotifyScroll(h, code, s->pos);
      NotifyScroll(h, TB_ENDTRACK, s->pos);
      return 0;
    }
    // A click jumps the thumb straight to the nearest position; there is no dragging. Example:
    // width 216 (len 200), lo 0, hi 100, click at x = 109: at = 101, and (101 * 100 + 100) / 200 =
    // 50.
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      RECT r;
      GetClientRect(h, &r);
      bool vert = StyleOf(h) & TBS_VERT;
      // Same 8-pixel margins as the painting, with len floored at 1 for very narrow controls.
      int len = std::max<LONG>(1, (vert ? r.bottom : r.right) - 16);
      int at = (vert ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp)) - 8;
      set(s->lo + (at * (s->hi - s->lo) + len / 2) / len, true);
      NotifyScroll(h, TB_THUMBPOSITION, s->pos);
      NotifyScroll(h, TB_ENDTRACK, s->pos);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return TrackbarMessages(h, msg, wp, lp); });
}

// Writes the position into the buddy only when there is a buddy and UDS_SETBUDDYINT is set. Digits
// are built from the right, with a comma before every third digit unless UDS_NOTHOUSANDS. Example:
// -1234567 becomes "-1,234,567".
void SetBuddyText(RangeState& s, HWND h) {
  if (!s.buddy || !(StyleOf(h) & UDS_SETBUDDYINT)) return;
  std::u16string text;
  int v = s.pos;
  bool neg = v < 0;
  // Negates in 64 bits before narrowing, so the magnitude of any negative int fits in an unsigned.
  unsigned u = neg ? unsigned(-int64_t(v)) : unsigned(v);
  int digits = 0;
  do {
    if (digits && digits % 3 == 0 && !(StyleOf(h) & UDS_NOTHOUSANDS)) text.insert(text.begin(), u',');
    text.insert(text.begin(), char16_t(u'0' + u % 10));
    ++digits;
  } while (u /= 10);
  if (neg) text.insert(text.begin(), u'-');
  SetWindowTextW(s.buddy, text.c_str());
}

// First re-reads the buddy's number, then offers the step to the parent through UDN_DELTAPOS. It
// then applies the possibly changed delta with wrap or clamp, refreshes the buddy and sends a
// scroll message.
void UpdownStep(HWND h, RangeState& s, int delta) {
  // The buddy's text counts as the position when it holds a number.
  if (s.buddy && (StyleOf(h) & UDS_SETBUDDYINT)) {
    std::u16string t = TextOf(s.buddy);
    // Commas are removed so that text written by SetBuddyText parses back to the same value.
    t.erase(std::remove(t.begin(), t.end(), u','), t.end());
    if (!t.empty()) {
      int64_t v = 0;
      bool neg = t[0] == u'-', ok = true;
      for (size_t i = neg ? 1 : 0; i < t.size(); ++i) {
        // Any non-digit rejects the whole text. Accumulation stops once the value passes the
        // 32-bit signed maximum, so the 64-bit accumulator cannot overflow.
        if (t[i] < u'0' || t[i] > u'9' || v > 0x7FFFFFFF) {
          ok = false;
          break;
        }
        v = v * 10 + (t[i] - u'0');
      }
      // Text that does not parse leaves the stored position as it was.
      if (ok) s.pos = int(neg ? -v : v);
    }
  }
  // With the range running backwards (the default 100 to 0) the step is negated, so a +1 step from
  // the arrows moves toward hi whichever way the range runs.
  bool reversed = s.lo > s.hi;
  if (reversed) delta = -delta;
  // Carries the current position and the delta. The parent may change iDelta, and that changed
  // value is what gets applied below.
  NMUPDOWN n{{h, UINT_PTR(GetDlgCtrlID(h)), UDN_DELTAPOS}, s.pos, delta};
  if (SendMessageW(GetParent(h), WM_NOTIFY, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&n))) return;  // refused
  int lo = std::min(s.lo, s.hi), hi = std::max(s.lo, s.hi);
  int pos = s.pos + n.iDelta;
  // Example: lo 0, hi 10, pos 10, delta +1 gives 11. UDS_WRAP turns that into 0; without it the
  // value is clamped to 10.
  if (pos < lo || pos > hi) pos = (StyleOf(h) & UDS_WRAP) ? (pos < lo ? hi : lo) : std::clamp(pos, lo, hi);
  s.pos = pos;
  SetBuddyText(s, h);
  UINT msg = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  // Notifies the parent with SB_THUMBPOSITION and the new position, as WM_HSCROLL for UDS_HORZ and
  // WM_VSCROLL otherwise.
  SendMessageW(GetParent(h), msg, MAKEWPARAM(SB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(h));
}

LRESULT UpdownMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<RangeState>(h, msg);
    if (msg == WM_NCCREATE) {
      RangeState* s = StateOf<RangeState>(h);
      s->lo = 100, s->hi = 0;  // the platform's default range runs backwards
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  RangeState* s = StateOf<RangeState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE:
      // UDS_AUTOBUDDY takes the window just before this one in z-order as the buddy.
      if (StyleOf(h) & UDS_AUTOBUDDY) s->buddy = GetWindow(h, GW_HWNDPREV);
      return 0;
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLORBTN);
      RECT r = p.rect();
      bool horz = StyleOf(h) & UDS_HORZ;
      // a is the up (or left) half and b the down (or right) half. The same split decides which
      // arrow a click hits.
      RECT a = horz ? RECT{0, 0, r.right / 2, r.bottom} : RECT{0, 0, r.right, r.bottom / 2};
      RECT b = horz ? RECT{r.right / 2, 0, r.right, r.bottom} : RECT{0, r.bottom / 2, r.right, r.bottom};
      DrawFrameControl(p.dc(), &a, DFC_SCROLL, horz ? DFCS_SCROLLLEFT : DFCS_SCROLLUP);
      DrawFrameControl(p.dc(), &b, DFC_SCROLL, horz ? DFCS_SCROLLRIGHT : DFCS_SCROLLDOWN);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // The high word holds lo and the low word hi, each signed 16-bit. UDM_GETRANGE packs them back
    // the same way.
    case UDM_SETRANGE: s->lo = short(HIWORD(lp)), s->hi = short(LOWORD(lp)); return 0;
    case UDM_GETRANGE: return MAKELRESULT(s->hi, s->lo);
    case UDM_SETRANGE32: s->lo = int(wp), s->hi = int(lp); return 0;
    case UDM_GETRANGE32:
      // Either output pointer may be null and is then skipped.
      if (wp) *reinterpret_cast<int*>(wp) = s->lo;
      if (lp) *reinterpret_cast<int*>(lp) = s->hi;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = s->pos;
      int v = msg == UDM_SETPOS ? short(LOWORD(lp)) : int(lp);
      // Clamped into the range whichever way it runs. The return value is the position before the
      // change.
      s->pos = std::clamp(v, std::min(s->lo, s->hi), std::max(s->lo, s->hi));
      SetBuddyText(*s, h);
      return old;
    }
    // The position is in the low word and the high word is zero.
    case UDM_GETPOS: return MAKELRESULT(s->pos, 0);
    case UDM_GETPOS32:
      // The optional error flag is always set to FALSE.
      if (lp) *reinterpret_cast<BOOL*>(lp) = FALSE;
      return s->pos;
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      s->buddy = reinterpret_cast<HWND>(wp);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case WM_LBUTTONDOWN: {
      RECT r;
      GetClientRect(h, &r);
      bool horz = StyleOf(h) & UDS_HORZ;
      // first is true when the pointer is in the up half (vertical) or the left half (horizontal).
      bool first = horz ? GET_X_LPARAM(lp) < r.right / 2 : GET_Y_LPARAM(lp) < r.bottom / 2;
      // Up (or right) raises the position.
      UpdownStep(h, *s, horz ? (first ? -1 : 1) : (first ? 1 : -1));
      return 0;
    }
    case WM_KEYDOWN:
      // Each arrow key makes one step through the same path as a click, parent notification
      // included.
      if (wp == VK_UP || wp == VK_RIGHT) UpdownStep(h, *s, 1);
      if (wp == VK_DOWN || wp == VK_LEFT) UpdownStep(h, *s, -1);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK UpdownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return UpdownMessages(h, msg, wp, lp); });
}

LRESULT ProgressMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<RangeState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  RangeState* s = StateOf<RangeState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // Clamps like the trackbar, always repaints, and returns the position before the change, which
  // the PBM_SETPOS, PBM_DELTAPOS and PBM_STEPIT replies pass on.
  auto set = [&](int pos) {
    int old = s->pos;
    s->pos = std::clamp(pos, s->lo, std::max(s->lo, s->hi));
    InvalidateRect(h, nullptr, TRUE);
    return old;
  };
  switch (msg) {
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLORSTATIC);
      RECT r = p.rect();
      FillRect(p.dc(), &r, GetSysColorBrush(COLOR_3DFACE));
      DrawEdge(p.dc(), &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
      int span = std::max(1, s->hi - s->lo);
      RECT bar = r;
      // The filled width is proportional to the position. Example: 200 pixels inside the edge, lo
      // 0, hi 100, pos 25 fills 50 pixels.
      bar.right = r.left + (r.right - r.left) * (s->pos - s->lo) / span;
      // A brush is made for each paint and deleted straight after the fill.
      HBRUSH b = CreateSolidBrush(s->bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s->bar);
      FillRect(p.dc(), &bar, b);
      DeleteObject(b);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    // Both ends come from the words of lp as unsigned 16-bit values. The previous range is
    // returned packed into low and high words.
    case PBM_SETRANGE: {
      LRESULT old = MAKELRESULT(s->lo, s->hi);
      s->lo = LOWORD(lp), s->hi = HIWORD(lp);
      set(s->pos);
      return old;
    }
    case PBM_SETRANGE32: {
      LRESULT old = MAKELRESULT(s->lo, s->hi);
      s->lo = int(wp), s->hi = int(lp);
      set(s->pos);
      return old;
    }
    case PBM_GETRANGE:
      // The PBRANGE is filled when lp is non-null. The return value is lo when wp is non-zero and
      // hi otherwise.
      if (lp) *reinterpret_cast<PBRANGE*>(lp) = PBRANGE{s->lo, s->hi};
      return wp ? s->lo : s->hi;
    case PBM_SETPOS: return set(int(wp));
    case PBM_DELTAPOS: return set(s->pos + int(wp));
    case PBM_SETSTEP: {
      int old = s->step;
      s->step = int(wp);
      return old;
    }
    case PBM_STEPIT: {
      // Example: lo 0, hi 100, pos 95, step 10 gives 105, which becomes 0 + 5 = 5.
      int next = s->pos + s->step;
      if (next > s->hi) next = s->lo + (next - s->hi);  // wraps to the start, as the platform does
      return set(next);
    }
    case PBM_GETPOS: return s->pos;
    case PBM_SETBARCOLOR: {
      COLORREF old = s->bar;
      s->bar = COLORREF(lp);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    // Marquee mode is accepted but nothing is animated.
    case PBM_SETMARQUEE: return TRUE;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return ProgressMessages(h, msg, wp, lp); });
}

// parts holds each part's right edge in client coordinates, and -1 means the window's right edge.
// texts is kept the same length as parts. By default there is one part spanning the whole bar.
struct StatusState : ControlBase {
  std::vector<int> parts{-1};
  std::vector<std::u16string> texts{u""};
};

LRESULT StatusMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<StatusState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  StatusState* s = StateOf<StatusState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: {
      // Docked at the bottom of the parent.
      RECT pr;
      GetClientRect(GetParent(h), &pr);
      // A fixed 20-pixel strip across the parent's full client width, set once at creation.
      SetWindowPos(h, nullptr, 0, pr.bottom - 20, pr.right, 20, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLORSTATIC);
      RECT r = p.rect();
      FillRect(p.dc(), &r, GetSysColorBrush(COLOR_3DFACE));
      SetBkMode(p.dc(), TRANSPARENT);
      int left = 0;
      // Each part runs from the previous right edge to its own. Example: edges {100, 250, -1} in a
      // 400-pixel bar give 0–100, 100–250 and 250–400, each framed 2 pixels short of its right
      // edge.
      for (size_t i = 0; i < s->parts.size(); ++i) {
        int right = s->parts[i] < 0 ? r.right : s->parts[i];
        RECT part{left, 2, right - 2, r.bottom};
        DrawEdge(p.dc(), &part, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        InflateRect(&part, -2, 0);
        DrawTextW(p.dc(), s->texts[i].c_str(), -1, &part, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        left = right;
      }
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case SB_SETPARTS: {
      // Rejects a zero count, more than 256 parts, or a null array. The resize keeps the texts of
      // parts that still exist.
      if (wp == 0 || wp > 256 || !lp) return FALSE;
      s->parts.assign(reinterpret_cast<const int*>(lp), reinterpret_cast<const int*>(lp) + wp);
      s->texts.resize(wp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      if (lp)
        for (size_t i = 0; i < std::min<size_t>(wp, s->parts.size()); ++i) reinterpret_cast<int*>(lp)[i] = s->parts[i];
      return LRESULT(s->parts.size());
    }
    case SB_SETTEXTW: {
      // Only the low byte of wp selects the part. The other bits are ignored here.
      size_t part = wp & 0xFF;
      if (part >= s->texts.size()) return FALSE;
      s->texts[part] = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    // A part index out of range gives length 0.
    case SB_GETTEXTLENGTHW: return wp < s->texts.size() ? LRESULT(s->texts[wp].size()) : 0;
    case SB_GETTEXTW: {
      if (wp >= s->texts.size()) return 0;
      // The caller's buffer must hold the text plus its terminator. The copy is not limited by any
      // size.
      if (lp) std::memcpy(reinterpret_cast<LPWSTR>(lp), s->texts[wp].c_str(), (s->texts[wp].size() + 1) * sizeof(WCHAR));
      return LRESULT(s->texts[wp].size());
    }
    case WM_SETTEXT:
      // Sets part 0's text and still passes the message on, so the window's own text changes too.
      s->texts[0] = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      InvalidateRect(h, nullptr, TRUE);
      return DefWindowProcW(h, msg, wp, lp);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK StatusProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return StatusMessages(h, msg, wp, lp); });
}

// ---- Animation ----

struct AnimateState : ControlBase {
  // Shared and const, because it is only read after loading.
  std::shared_ptr<const AviClip> clip;
  uint32_t key = 0;  // the clip's background: the first frame's top-left pixel
  // current is the frame shown. from and to are the inclusive frame range of the present play
  // request.
  size_t current = 0, from = 0, to = 0;
  // Example: repeat 2 means two more passes after the current one finishes.
  int repeat = 0;    // passes left after this one; -1 without end
  bool playing = false;
};

constexpr UINT_PTR kAnimateTimer = 1;

// The clip's bytes: a file (no instance) or an "AVI" resource of the instance; empty when they
// cannot be read.
std::vector<BYTE> ClipBytes(HINSTANCE instance, LPCWSTR name) {
  // Resources are found by the type name "AVI". Both sources are refused when larger than
  // kAviMaxFileSize.
  std::vector<BYTE> bytes;
  if (instance) {
    HRSRC found = FindResourceW(instance, name, u"AVI");
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const void* p = loaded ? LockResource(loaded) : nullptr;
    DWORD n = found ? SizeofResource(instance, found) : 0;
    if (p && n <= kAviMaxFileSize) bytes.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    return bytes;
  }
  // With no instance, an integer resource id cannot name a file, so nothing is read.
  if (IS_INTRESOURCE(name)) return bytes;
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  // Files of 4 GB or more (non-zero high part), a failed size query, or oversize files yield empty
  // bytes. A short read also clears the buffer.
  if (high == 0 && size != INVALID_FILE_SIZE && size <= kAviMaxFileSize) {
    bytes.resize(size);
    DWORD read = 0;
    if (size && (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size)) bytes.clear();
  }
  CloseHandle(file);
  return bytes;
}

void StopClip(HWND h, AnimateState& s) {
  // The timer exists only while playing, so it is killed only then.
  if (s.playing) KillTimer(h, kAnimateTimer);
  s.playing = false;
}

// ACM_OPEN: the clip replaces any open one; the control takes its frame size unless ACS_CENTER.
BOOL OpenClip(HWND h, AnimateState& s, HINSTANCE instance, LPCWSTR name) {
  // The old clip is closed and the control repainted before the new one is read, so a failed open
  // leaves the control empty rather than showing the old clip.
  StopClip(h, s);
  s.clip.reset();
  s.current = 0;
  InvalidateRect(h, nullptr, TRUE);
  if (!name) return TRUE;  // closes the clip
  std::vector<BYTE> bytes = ClipBytes(instance, name);
  auto clip = std::make_shared<AviClip>();
  if (bytes.empty() || !ReadAviClip(bytes.data(), bytes.size(), *clip)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  s.clip = clip;
  s.key = clip->frames.front().pixels.front();
  if (!(StyleOf(h) & ACS_CENTER))
    SetWindowPos(h, nullptr, 0, 0, clip->width, clip->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // ACS_AUTOPLAY starts at once with endless repeats over frames 0 to 0xFFFF, which PlayClip turns
  // into the last frame.
  if (StyleOf(h) & ACS_AUTOPLAY) SendMessageW(h, ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 0xFFFF));
  return TRUE;
}

// ACM_PLAY: frames from..to (0xFFFF: the last), `repeat` passes (-1 without end), a frame per the
// clip's rate on the area's clock; from == to shows that frame only.
BOOL PlayClip(HWND h, AnimateState& s, int repeat, UINT from, UINT to) {
  if (!s.clip) return FALSE;
  // Index of the final frame; the requested range must lie within 0..last.
  size_t last = s.clip->frames.size() - 1;
  if (to == 0xFFFF) to = UINT(last);
  if (from > to || to > last) return FALSE;
  StopClip(h, s);
  s.from = from;
  s.to = to;
  s.current = from;
  // Stores the passes left after the first. Example: repeat 3 stores 2, repeat 0 or 1 stores 0
  // (one pass), and any negative value stores -1 (endless).
  s.repeat = repeat < 0 ? -1 : std::max(0, repeat - 1);
  InvalidateRect(h, nullptr, TRUE);
  // A single-frame request only repaints. No timer starts, so ACM_ISPLAYING stays false while TRUE
  // is returned.
  if (from == to) return TRUE;
  // One timer tick per frame at the clip's rate. playing is true only if the timer was created,
  // and that is also the result.
  s.playing = SetTimer(h, kAnimateTimer, s.clip->msPerFrame, nullptr) != 0;
  return s.playing;
}

// Advances one frame per tick. At `to` it goes back to `from` while passes remain, and otherwise
// stops with the last frame still shown.
void NextFrame(HWND h, AnimateState& s) {
  if (!s.playing || !s.clip) return;
  if (s.current < s.to) {
    ++s.current;
  } else if (s.repeat != 0) {
    if (s.repeat > 0) --s.repeat;
    s.current = s.from;
  } else {
    StopClip(h, s);
    return;
  }
  InvalidateRect(h, nullptr, TRUE);
}

// The current frame at the control's top-left (centred with ACS_CENTER); with ACS_TRANSPARENT the
// clip's background shows the parent's WM_CTLCOLORSTATIC brush, so a hollow brush leaves the
// parent's pixels. Without a clip nothing is drawn.
void DrawClip(HWND h, AnimateState& s) {
  ControlPaint p(h, s.font, WM_CTLCOLORSTATIC);
  if (!s.clip) return;
  // The index is held within the clip's frames before use.
  const BitmapObject& frame = s.clip->frames[std::min(s.current, s.clip->frames.size() - 1)];
  RECT r = p.rect();
  int x = 0, y = 0;
  if (StyleOf(h) & ACS_CENTER) {
    // Centres the frame; the offsets go negative when the frame is larger than the client area.
    x = (r.right - frame.width) / 2;
    y = (r.bottom - frame.height) / 2;
  }
  // A negative height makes a top-down 32-bit DIB, so frame.pixels can be copied row for row in
  // order.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = frame.width;
  info.bmiHeader.biHeight = -frame.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(p.dc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture || !bits) return;
  std::memcpy(bits, frame.pixels.data(), frame.pixels.size() * sizeof(uint32_t));
  HDC memory = CreateCompatibleDC(p.dc());
  HGDIOBJ old = SelectObject(memory, picture);
  if (StyleOf(h) & ACS_TRANSPARENT) {
    RECT area{x, y, x + frame.width, y + frame.height};
    // The parent's brush is painted first, so pixels skipped by TransparentBlt show it.
    FillRect(p.dc(), &area, p.brush());
    // The key is stored as 0x00RRGGBB and rebuilt in COLORREF byte order. Example: 0x00FF8000
    // becomes RGB(255, 128, 0).
    COLORREF key = RGB((s.key >> 16) & 0xFF, (s.key >> 8) & 0xFF, s.key & 0xFF);
    TransparentBlt(p.dc(), x, y, frame.width, frame.height, memory, 0, 0, frame.width, frame.height, key);
  } else {
    BitBlt(p.dc(), x, y, frame.width, frame.height, memory, 0, 0, SRCCOPY);
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(picture);
}

LRESULT AnimateMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    // The timer is killed before the state is released.
    if (msg == WM_NCDESTROY)
      if (AnimateState* s = StateOf<AnimateState>(h)) StopClip(h, *s);
    ManageState<AnimateState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  AnimateState* s = StateOf<AnimateState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case ACM_OPENW: return OpenClip(h, *s, reinterpret_cast<HINSTANCE>(wp), reinterpret_cast<LPCWSTR>(lp));
    // wp is the repeat count; lp's low word is the first frame and its high word the last.
    case ACM_PLAY: return PlayClip(h, *s, int(wp), LOWORD(lp), HIWORD(lp));
    case ACM_STOP: StopClip(h, *s); return TRUE;
    case ACM_ISPLAYING: return s->playing;
    case WM_TIMER:
      // Only the animation timer advances frames; other timer ids are ignored.
      if (wp == kAnimateTimer) NextFrame(h, *s);
      return 0;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_PAINT: DrawClip(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK AnimateProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return AnimateMessages(h, msg, wp, lp); });
}

// ---- IP address ----

struct IpState : ControlBase {
  // fields[0] is the leftmost field and the highest byte of the address. blank stays true until an
  // address is set.
  BYTE fields[4] = {0, 0, 0, 0};
  bool blank = true;
};

LRESULT IpMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<IpState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  IpState* s = StateOf<IpState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      ControlPaint p(h, s->font, WM_CTLCOLOREDIT);
      RECT r = p.rect();
      // Framed as an edit field is (the sunken client edge), the four fields inside with a dot
      // between each two.
      if (!(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) DrawEdge(p.dc(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      FillRect(p.dc(), &r, GetSysColorBrush(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_3DFACE));
      SetBkMode(p.dc(), TRANSPARENT);
      SetTextColor(p.dc(), GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      int w = (r.right - r.left) / 4;
      for (int i = 0; i < 4; ++i) {
        RECT f{r.left + i * w, r.top, r.left + (i + 1) * w, r.bottom};
        std::u16string t = s->blank ? u"" : std::u16string();
        if (!s->blank) {
          int v = s->fields[i];
          do t.insert(t.begin(), char16_t(u'0' + v % 10));
          while (v /= 10);
        }
        DrawTextW(p.dc(), t.c_str(), -1, &f, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (i < 3) {
          RECT dot{f.right - 3, r.top, f.right + 3, r.bottom};
          DrawTextW(p.dc(), u".", 1, &dot, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        }
      }
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case IPM_SETADDRESS:
      // Unpacks from the most significant byte down. Example: 0x01020304 gives fields 1, 2, 3, 4.
      for (int i = 0; i < 4; ++i) s->fields[i] = BYTE(DWORD(lp) >> (24 - 8 * i));
      s->blank = false;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case IPM_GETADDRESS: {
      DWORD v = (DWORD(s->fields[0]) << 24) | (DWORD(s->fields[1]) << 16) | (DWORD(s->fields[2]) << 8) | s->fields[3];
      if (lp) *reinterpret_cast<DWORD*>(lp) = v;
      // The packed address is written even when blank, in that case as zeros. The return is 4 for
      // a set address and 0 for a blank one.
      return s->blank ? 0 : 4;
    }
    case IPM_CLEARADDRESS:
      std::memset(s->fields, 0, 4);
      s->blank = true;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case IPM_ISBLANK: return s->blank;
    case IPM_SETRANGE:
    // Accepted as success without changing anything.
    case IPM_SETFOCUS: return TRUE;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
      std::u16string t;
      for (int i = 0; i < 4; ++i) {
        std::u16string f;
        int v = s->fields[i];
        do f.insert(f.begin(), char16_t(u'0' + v % 10));
        while (v /= 10);
        t += (i ? u"." : u"") + f;
      }
      if (msg == WM_GETTEXTLENGTH) return LRESULT(t.size());
      if (!lp || !wp) return 0;
      // Copies at most wp - 1 characters plus a terminator and returns the count copied. A null
      // buffer or a zero size copies nothing.
      size_t n = std::min(t.size(), size_t(wp) - 1);
      std::memcpy(reinterpret_cast<LPWSTR>(lp), t.data(), n * sizeof(WCHAR));
      reinterpret_cast<LPWSTR>(lp)[n] = 0;
      return LRESULT(n);
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK IpProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return IpMessages(h, msg, wp, lp); });
}

// ---- Rich edit: an edit control that also takes EM_STREAMIN ----

// The text of RTF without its control words and groups that hold no text.
std::u16string RtfText(const std::string& rtf) {
  // depth counts open braces. skipDepth is the depth of a group whose text is being dropped, or -1
  // when none is. Text outside every group (depth 0) is never emitted.
  std::u16string out;
  int depth = 0, skipDepth = -1;
  for (size_t i = 0; i < rtf.size(); ++i) {
    char c = rtf[i];
    if (c == '{') {
      ++depth;
      continue;
    }
    if (c == '}') {
      // Closing the group that began skipping resumes output.
      if (depth == skipDepth) skipDepth = -1;
      --depth;
      continue;
    }
    if (c == '\\') {
      // An escaped backslash or brace is emitted as that character, unless inside a skipped group.
      if (i + 1 < rtf.size() && (rtf[i + 1] == '\\' || rtf[i + 1] == '{' || rtf[i + 1] == '}')) {
        if (skipDepth < 0) out += char16_t(rtf[++i]);
        else ++i;
        continue;
      }
      if (i + 1 < rtf.size() && rtf[i + 1] == '\'') {
        // \'hh: one character by its code; an escape without two hexadecimal digits is dropped and
        // what follows it is text.
        auto hex = [&](size_t at) { return at < rtf.size() && std::isxdigit(static_cast<unsigned char>(rtf[at])); };
        if (!hex(i + 2) || !hex(i + 3)) {
          ++i;
          continue;
        }
        // The code is emitted as one UTF-16 unit of the same value, with no code-page mapping.
        // Example: \'e9 gives U+00E9.
        if (skipDepth < 0) out += char16_t(std::stoi(rtf.substr(i + 2, 2), nullptr, 16));
        i += 3;
        continue;
      }
      // A control word is its letters, an optional signed number, then at most one space, all
      // consumed. Example: "\fs24 Hello" reads word "fs" and resumes at 'H'.
      size_t j = i + 1;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
      std::string word = rtf.substr(i + 1, j - i - 1);
      while (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) ++j;
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      // Paragraph and line breaks become CRLF, which the edit control shows as a new line.
      if (word == "par" || word == "line") out += u"\r\n";
      if (word == "tab") out += u"\t";
      // These destinations hide their whole group by marking the depth where they start.
      if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" || word == "*")
        skipDepth = depth;
      if (word.empty() && j < rtf.size() && rtf[j - 1] == '*') skipDepth = depth;
      i = j - 1;
      continue;
    }
    // Raw line breaks in RTF are formatting, not text; breaks come only from \par and \line.
    if (c == '\r' || c == '\n') continue;
    // Every other byte is widened to the UTF-16 unit of the same value.
    if (skipDepth < 0 && depth > 0) out += char16_t(static_cast<unsigned char>(c));
  }
  return out;
}

// The plain edit procedure, fetched in RegisterCommonControls. Every rich edit message not handled
// here is passed to it.
WNDPROC g_editProc = nullptr;

LRESULT RichEditMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Pulls data through the caller's callback until it reports an error, returns no bytes, after
  // 4096 calls, or once more than 16 MiB have arrived.
  if (msg == EM_STREAMIN) {
    auto* es = reinterpret_cast<EDITSTREAM*>(lp);
    if (!es || !es->pfnCallback) return 0;
    std::string data;
    BYTE buf[4096];
    for (int guard = 0; guard < 4096; ++guard) {
      LONG got = 0;
      // The callback's return value is stored in the caller's EDITSTREAM, so the caller can read
      // it back.
      es->dwError = es->pfnCallback(es->dwCookie, buf, LONG(sizeof buf), &got);
      if (es->dwError || got <= 0) break;
      // The count is held to the buffer size in case the callback reports more bytes than it could
      // have written.
      data.append(reinterpret_cast<char*>(buf), size_t(std::min<LONG>(got, LONG(sizeof buf))));
      if (data.size() > (16u << 20)) break;
    }
    std::u16string text;
    // SF_RTF goes through RtfText. SF_UNICODE reads UTF-16 code units, dropping an odd trailing
    // byte. Anything else widens each byte.
    if (wp & SF_RTF) text = RtfText(data);
    else if (wp & SF_UNICODE) text.assign(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
    else
      for (unsigned char c : data) text += char16_t(c);
    // SFF_SELECTION replaces only the selection; otherwise the whole text is replaced. The reply
    // is the length of the inserted text in characters.
    if (wp & SFF_SELECTION) CallWindowProcW(g_editProc, h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
    else CallWindowProcW(g_editProc, h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return LRESULT(text.size());
  }
  // These settings are answered with 0 and have no effect.
  if (msg == EM_SETBKGNDCOLOR || msg == EM_SETEVENTMASK || msg == EM_AUTOURLDETECT) return 0;
  return CallWindowProcW(g_editProc, h, msg, wp, lp);
}

LRESULT CALLBACK RichEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return RichEditMessages(h, msg, wp, lp); });
}

}  // namespace

void RegisterListAndTree();
void RegisterBarControls();
WNDPROC EditProcedure();

// Each class reserves pointer-sized extra window bytes. The edit procedure is fetched before the
// rich edit classes are registered, so RichEditMessages always has a procedure to forward to.
void RegisterCommonControls() {
  RegisterSystemClass(u"msctls_trackbar32", &TrackbarProc, sizeof(void*), CS_DBLCLKS, nullptr);
  RegisterSystemClass(u"msctls_updown32", &UpdownProc, sizeof(void*), CS_DBLCLKS, nullptr);
  RegisterSystemClass(u"msctls_progress32", &ProgressProc, sizeof(void*), 0, nullptr);
  RegisterSystemClass(u"msctls_statusbar32", &StatusProc, sizeof(void*), CS_DBLCLKS, nullptr);
  RegisterSystemClass(u"SysAnimate32", &AnimateProc, sizeof(void*), 0, nullptr);
  RegisterBarControls();
  RegisterSystemClass(u"SysIPAddress32", &IpProc, sizeof(void*), CS_DBLCLKS, nullptr);
  g_editProc = EditProcedure();
  // Four class names share one rich edit procedure.
  for (const char16_t* name : {u"RichEdit20W", u"RICHEDIT50W", u"RichEdit20A", u"RichEdit"})
    RegisterSystemClass(name, &RichEditProc, sizeof(void*), CS_DBLCLKS, nullptr);
  RegisterListAndTree();
}

}  // namespace platform::win

using namespace platform;
using namespace platform::win;

PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* p) {
  // dwSize must match exactly. The requested control set is not read; the system classes are
  // ensured as a whole.
  if (!p || p->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  EnsureSystemClasses();
  return TRUE;
}

PLATFORM_API void InitCommonControls(void) { EnsureSystemClasses(); }

PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  // Sizes must be 1..1024 on each side. The initial and growth counts are ignored.
  if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return nullptr;
  auto l = std::make_shared<ImageList>();
  l->cx = cx, l->cy = cy, l->flags = flags;
  // Handles are counter values, not addresses. The counter is advanced by 4 under the lock and
  // never reused, so each handle is unique.
  static uintptr_t next = 0x70000;
  std::lock_guard<std::mutex> guard(g_imageLock);
  HIMAGELIST h = reinterpret_cast<HIMAGELIST>(next += 4);
  (*g_images)[h] = l;
  return h;
}

// The entry is removed under the lock. The icons are destroyed after the lock is released, through
// the last shared_ptr taken here.
PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST h) {
  std::shared_ptr<ImageList> l;
  {
    std::lock_guard<std::mutex> guard(g_imageLock);
    auto it = g_images->find(h);
    if (it == g_images->end()) return FALSE;
    l = it->second;
    g_images->erase(it);
  }
  for (HICON i : l->icons) DestroyIcon(i);
  return TRUE;
}

PLATFORM_API int ImageList_GetImageCount(HIMAGELIST h) {
  auto l = FindList(h);
  return l ? int(l->icons.size()) : 0;
}

namespace {

// Cuts a strip of images out of a bitmap (and its mask) into icons.
int AddStrip(HIMAGELIST h, HBITMAP image, HBITMAP mask, COLORREF key, bool useKey) {
  auto l = FindList(h);
  BITMAP bm{};
  if (!l || !GetObjectW(image, sizeof bm, &bm)) return -1;
  // Index of the first image added, returned to the caller. Unknown lists or unreadable bitmaps
  // return -1 before anything is added.
  int first = int(l->icons.size());
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ oldSrc = SelectObject(src, image);
  // Images are cut left to right in cx steps from the top rows. A leftover narrower than cx is
  // ignored. Example: a 40-pixel-wide strip with cx 16 gives 2 images.
  for (int x = 0; x + l->cx <= bm.bmWidth; x += l->cx) {
    HDC dc = CreateCompatibleDC(nullptr);
    // Each image gets a 32-bit colour bitmap and a 1-bit mask of the list's size.
    HBITMAP color = CreateBitmap(l->cx, l->cy, 1, 32, nullptr);
    HBITMAP m = CreateBitmap(l->cx, l->cy, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, color);
    BitBlt(dc, 0, 0, l->cx, l->cy, src, x, 0, SRCCOPY);
    SelectObject(dc, m);
    // A supplied mask is cut at the same offset. Otherwise, with a key, mask pixels turn white
    // wherever the source matches the key colour.
    if (mask) {
      HDC ms = CreateCompatibleDC(nullptr);
      HGDIOBJ om = SelectObject(ms, mask);
      BitBlt(dc, 0, 0, l->cx, l->cy, ms, x, 0, SRCCOPY);
      SelectObject(ms, om);
      DeleteDC(ms);
    } else if (useKey) {
      for (int yy = 0; yy < l->cy; ++yy)
        for (int xx = 0; xx < l->cx; ++xx) SetPixel(dc, xx, yy, GetPixel(src, x + xx, yy) == key ? RGB(255, 255, 255) : 0);
      // The key colour itself becomes black in the image, so that the mask shows through.
      SelectObject(dc, color);
      for (int yy = 0; yy < l->cy; ++yy)
        for (int xx = 0; xx < l->cx; ++xx)
          if (GetPixel(src, x + xx, yy) == key) SetPixel(dc, xx, yy, 0);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    // fIcon is TRUE with a zero hotspot. CreateIconIndirect copies the bitmaps, so both are
    // deleted right after.
    ICONINFO ii{TRUE, 0, 0, m, color};
    l->icons.push_back(CreateIconIndirect(&ii));
    DeleteObject(color);
    DeleteObject(m);
  }
  SelectObject(src, oldSrc);
  DeleteDC(src);
  return first;
}

}  // namespace

PLATFORM_API int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) { return AddStrip(h, image, mask, 0, false); }

PLATFORM_API int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF key) { return AddStrip(h, image, nullptr, key, true); }

PLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST h, int i, HICON icon) {
  auto l = FindList(h);
  if (!l || !icon) return -1;
  // The list stores its own copy, so the caller keeps ownership of the icon it passed. A negative
  // index appends.
  HICON copy = CopyIcon(icon);
  if (!copy) return -1;
  if (i < 0) {
    l->icons.push_back(copy);
    return int(l->icons.size()) - 1;
  }
  // For an index past the end the copy is freed again and -1 is returned.
  if (size_t(i) >= l->icons.size()) {
    DestroyIcon(copy);
    return -1;
  }
  DestroyIcon(l->icons[size_t(i)]);
  l->icons[size_t(i)] = copy;
  return i;
}

PLATFORM_API BOOL ImageList_Remove(HIMAGELIST h, int i) {
  auto l = FindList(h);
  if (!l) return FALSE;
  // A negative index removes and destroys every image.
  if (i < 0) {
    for (HICON ic : l->icons) DestroyIcon(ic);
    l->icons.clear();
    return TRUE;
  }
  if (size_t(i) >= l->icons.size()) return FALSE;
  DestroyIcon(l->icons[size_t(i)]);
  // Later images move down one index.
  l->icons.erase(l->icons.begin() + i);
  return TRUE;
}

PLATFORM_API BOOL ImageList_Draw(HIMAGELIST h, int i, HDC dc, int x, int y, UINT style) {
  auto l = FindList(h);
  if (!l || i < 0 || size_t(i) >= l->icons.size()) return FALSE;
  // The list background is filled first unless ILD_TRANSPARENT is set or no background colour was
  // set.
  if (l->bk != CLR_NONE && !(style & ILD_TRANSPARENT)) {
    RECT r{x, y, x + l->cx, y + l->cy};
    HBRUSH b = CreateSolidBrush(l->bk);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // ILD_MASK draws only the mask. Images are always drawn at the list's size.
  return DrawIconEx(dc, x, y, l->icons[size_t(i)], l->cx, l->cy, 0, nullptr, (style & ILD_MASK) ? DI_MASK : DI_NORMAL);
}

PLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  auto l = FindList(h);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx, *cy = l->cy;
  return TRUE;
}

PLATFORM_API COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF bk) {
  auto l = FindList(h);
  if (!l) return CLR_NONE;
  // The swap leaves the previous colour in bk, which is returned.
  std::swap(l->bk, bk);
  return bk;
}

PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST h, int i, UINT) {
  auto l = FindList(h);
  if (!l || i < 0 || size_t(i) >= l->icons.size()) return nullptr;
  // Returns a new copy, which the caller owns and must destroy.
  return CopyIcon(l->icons[size_t(i)]);
}
