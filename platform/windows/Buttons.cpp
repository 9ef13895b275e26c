// The button family (push, default, check boxes, three-state, radio groups, group boxes,
// owner-drawn) and static controls (text, icon, bitmap, frames, owner-drawn).
#include <algorithm>

#include "ControlSupport.h"

namespace platform::win {

namespace {

// Per-window button state. check holds a BST_ value; pushed is the pressed look, kept while the
// mouse is held or space is down; image and imageType come from BM_SETIMAGE, and the handle that
// replaces them is handed back to the caller.
struct ButtonState : ControlBase {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
  UINT imageType = 0;
};

// Masking with BS_TYPEMASK keeps flag bits such as BS_PUSHLIKE, BS_LEFTTEXT or BS_MULTILINE out of
// the type comparisons below.
UINT TypeOf(HWND h) { return StyleOf(h) & BS_TYPEMASK; }
bool IsRadio(UINT t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsCheck(UINT t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }

// Picks one of four looks from the type. Owner-drawn buttons are handed to the parent. A group box
// draws a frame and label. Check boxes and radio buttons draw a glyph beside their text. Push
// buttons draw a face with an image or centred text.
void DrawButton(HWND h, ButtonState& s) {
  UINT type = TypeOf(h);
  DWORD style = StyleOf(h);
  // Check boxes, radio buttons and group boxes take their colours as static texts do; only push
  // buttons ask WM_CTLCOLORBTN.
  bool pushButton = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW || (style & BS_PUSHLIKE);
  ControlPaint p(h, s.font, pushButton ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
  HDC dc = p.dc();
  RECT r = p.rect();
  bool enabled = IsWindowEnabled(h);
  bool focus = GetFocus() == h;
  if (type == BS_OWNERDRAW) {
    // itemState mirrors pushed, focus and enabled; the parent gets the paint DC and client rect,
    // so it must draw during the SendMessageW call.
    DRAWITEMSTRUCT di{ODT_BUTTON, UINT(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE,
                      UINT((s.pushed ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED)), h, dc,
                      r, 0};
    SendMessageW(GetParent(h), WM_DRAWITEM, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&di));
    return;
  }
  std::u16string text = TextOf(h);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  if (type == BS_GROUPBOX) {
    // Only the frame and the label: the controls inside the box show through.
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    // The frame starts half a text line down so the label sits across its top edge: with tmHeight
    // 16 the etched line runs 8 pixels below r.top.
    RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT t{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
      // DT_CALCRECT only shrinks t to the label's extent; back, 2 pixels wider on each side, then
      // blanks the etched line behind the label before it is drawn.
      DrawTextW(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_CALCRECT);
      RECT back{t.left - 2, t.top, t.right + 2, t.bottom};
      FillRect(dc, &back, p.brush());
      DrawTextW(dc, text.c_str(), -1, &t, DT_SINGLELINE);
    }
    return;
  }
  UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  if (IsCheck(type) || IsRadio(type)) {
    FillRect(dc, &r, p.brush());
    // The glyph is a fixed 13-pixel square, centred vertically: in a rect from 0 to 21 high, top =
    // (21 - 13) / 2 = 4.
    int box = 13;
    bool right = (style & BS_LEFTTEXT) != 0;
    int top = r.top + (r.bottom - r.top - box) / 2;
    RECT b{right ? r.right - box : r.left, top, right ? r.right : r.left + box, top + box};
    // Radio wins first; otherwise the three-state glyph is used only while a 3-state box is
    // indeterminate. DFCS_CHECKED is set for any nonzero check, so indeterminate (2) also draws
    // checked.
    UINT state = (IsRadio(type) ? DFCS_BUTTONRADIO : (type == BS_3STATE || type == BS_AUTO3STATE) && s.check == BST_INDETERMINATE
                                                         ? DFCS_BUTTON3STATE
                                                         : DFCS_BUTTONCHECK) |
                 (s.check ? DFCS_CHECKED : 0) | (s.pushed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE);
    DrawFrameControl(dc, &b, DFC_BUTTON, state);
    RECT t{right ? r.left : r.left + box + 4, r.top, right ? r.right - box - 4 : r.right, r.bottom};
    // BS_CENTER covers both the BS_LEFT and BS_RIGHT bits, so the full-mask test must come before
    // the BS_RIGHT test or centred text would be right-aligned.
    UINT align = (style & BS_CENTER) == BS_CENTER ? DT_CENTER : (style & BS_RIGHT) ? DT_RIGHT : DT_LEFT;
    RECT measured = t;
    DrawTextW(dc, text.c_str(), -1, &measured, format | DT_CALCRECT);
    // The measured height is centred by hand so wrapped text is centred too: t 24 high and text 16
    // high give dy 4. dy goes negative when the text is taller than t, and drawn then reaches past
    // t.
    int dy = ((t.bottom - t.top) - (measured.bottom - measured.top)) / 2;
    RECT drawn{t.left, t.top + dy, t.right, t.bottom - dy};
    DrawTextW(dc, text.c_str(), -1, &drawn, format | align | ((format & DT_SINGLELINE) ? DT_VCENTER : 0));
    if (focus) {
      // The focus rectangle hugs the measured text, 1 pixel larger, with its right edge clipped to
      // t.right.
      RECT f{drawn.left - 1, drawn.top, std::min(drawn.left + (measured.right - measured.left) + 1, t.right), drawn.top + (measured.bottom - measured.top) + 1};
      DrawFocusRect(dc, &f);
    }
    return;
  }
  // Push buttons; the default one has a dark frame.
  bool isDefault = type == BS_DEFPUSHBUTTON;
  RECT face = r;
  if (isDefault) {
    // For the default button, a 1-pixel black frame is drawn first and the face is shrunk by one
    // so the frame stays visible around it.
    FrameRect(dc, &face, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&face, -1, -1);
  }
  DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (s.pushed ? DFCS_PUSHED : 0));
  RECT t = face;
  // Content sits 3 pixels inside the face and moves 1 pixel down and right while pushed, so it
  // looks pressed.
  InflateRect(&t, -3, -3);
  if (s.pushed) OffsetRect(&t, 1, 1);
  if (s.image && s.imageType == IMAGE_ICON) {
    // Icons are always drawn at 32 by 32, so subtracting 16, half of 32, centres them in t.
    DrawIconEx(dc, (t.left + t.right) / 2 - 16, (t.top + t.bottom) / 2 - 16, static_cast<HICON>(s.image), 32, 32, 0, nullptr,
               DI_NORMAL);
  } else if (s.image && s.imageType == IMAGE_BITMAP) {
    BITMAP bm{};
    // The bitmap's size comes from GetObjectW; the old object is selected back into the memory DC
    // before DeleteDC.
    GetObjectW(s.image, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s.image);
    BitBlt(dc, (t.left + t.right - bm.bmWidth) / 2, (t.top + t.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0,
           0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
  } else if (format & DT_SINGLELINE) {
    DrawTextW(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  } else {
    RECT m = t;
    // DT_VCENTER applies only to single-line text, so wrapped text is measured first and offset by
    // half the spare height.
    DrawTextW(dc, text.c_str(), -1, &m, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    int dy = ((t.bottom - t.top) - (m.bottom - m.top)) / 2;
    RECT d{t.left, t.top + dy, t.right, t.bottom};
    DrawTextW(dc, text.c_str(), -1, &d, DT_WORDBREAK | DT_CENTER);
  }
  if (focus) {
    RECT f = face;
    // The focus rectangle lies 4 pixels inside the face, one pixel outside the 3-pixel content
    // inset.
    InflateRect(&f, -4, -4);
    DrawFocusRect(dc, &f);
  }
}

// What a click does to the button's state, then BN_CLICKED.
void Clicked(HWND h) {
  ButtonState* s = StateOf<ButtonState>(h);
  if (!s) return;
  UINT type = TypeOf(h);
  if (type == BS_AUTOCHECKBOX) {
    s->check = s->check ? BST_UNCHECKED : BST_CHECKED;
  } else if (type == BS_AUTO3STATE) {
    // The state cycles 0, 1, 2, 0: unchecked, checked, indeterminate.
    s->check = (s->check + 1) % 3;
  } else if (type == BS_AUTORADIOBUTTON) {
    // The other automatic radio buttons of the group are cleared.
    HWND parent = GetParent(h);
    HWND cur = h;
    // Walks the group until GetNextDlgGroupItem wraps back to h or returns null; the 256 cap ends
    // the loop if the walk never comes back to h. Going through BM_SETCHECK makes each cleared
    // sibling repaint.
    for (int guard = 0; guard < 256; ++guard) {
      cur = GetNextDlgGroupItem(parent, cur, FALSE);
      if (!cur || cur == h) break;
      if ((StyleOf(cur) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageW(cur, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    s->check = BST_CHECKED;
  }
  // Plain BS_CHECKBOX, BS_RADIOBUTTON and BS_3STATE keep their state here; they only notify, and
  // the parent changes the check.
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, BN_CLICKED);
}

// State is made and freed on WM_NCCREATE and WM_NCDESTROY; any message arriving while no state
// exists goes to DefWindowProcW.
LRESULT ButtonMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<ButtonState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  ButtonState* s = StateOf<ButtonState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  UINT type = TypeOf(h);
  switch (msg) {
    case WM_PAINT: DrawButton(h, *s); return 0;
    // Erasing is reported done without painting, so only WM_PAINT draws; a group box never paints
    // its interior.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // LOWORD(lp) is the redraw flag of WM_SETFONT.
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      // These dialog codes let the dialog manager handle default-button switching and arrow-key
      // movement between radio buttons.
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case BM_GETCHECK: return IsCheck(type) || IsRadio(type) ? s->check : 0;
    case BM_SETCHECK:
      if (!IsCheck(type) && !IsRadio(type)) return 0;
      // Indeterminate is kept only for 3-state types; any other nonzero wp, including
      // BST_INDETERMINATE on a two-state box, becomes checked.
      s->check = (wp == BST_INDETERMINATE && (type == BS_3STATE || type == BS_AUTO3STATE)) ? BST_INDETERMINATE
                                                                                       : (wp ? BST_CHECKED : BST_UNCHECKED);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_GETSTATE:
      return s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
      s->pushed = wp != 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE: {
      LONG_PTR st = GetWindowLongPtrW(h, GWL_STYLE);
      // Only the low 16 bits, the button style bits, are replaced; the high WS_ window style bits
      // are kept.
      SetWindowLongPtrW(h, GWL_STYLE, (st & ~LONG_PTR(0xFFFF)) | LONG_PTR(wp & 0xFFFF));
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      // A disabled button ignores BM_CLICK; otherwise the pushed look is skipped and the click
      // applies at once.
      if (!IsWindowEnabled(h)) return 0;
      Clicked(h);
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lp);
      s->imageType = UINT(wp);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      // Capture makes the matching WM_LBUTTONUP arrive even when it is released outside; group
      // boxes never press.
      s->pushed = true;
      SetFocus(h);
      SetCapture(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      // A button-up without a preceding press, such as after focus loss, does nothing.
      if (!s->pushed) return 0;
      s->pushed = false;
      ReleaseCapture();
      RECT r;
      GetClientRect(h, &r);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      InvalidateRect(h, nullptr, TRUE);
      // The click counts only if the release point is inside the client rect, so dragging off
      // before release cancels it.
      if (PtInRect(&r, p)) Clicked(h);
      return 0;
    }
    case WM_KEYDOWN:
      // Space shows the pressed look; the click itself comes on WM_KEYUP.
      if (wp == VK_SPACE && type != BS_GROUPBOX) {
        s->pushed = true;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && s->pushed) {
        s->pushed = false;
        Clicked(h);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Losing focus clears pushed, so a later space release does not click.
      if (msg == WM_KILLFOCUS) s->pushed = false;
      InvalidateRect(h, nullptr, TRUE);
      // Focus notifications go to the parent only with BS_NOTIFY.
      if (StyleOf(h) & BS_NOTIFY) Notify(h, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_SETTEXT: {
      // The default handler stores the text first, then the control repaints with it.
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return ButtonMessages(h, msg, wp, lp); });
}

// imageType defaults to IMAGE_ICON until STM_SETIMAGE or creation sets it.
struct StaticState : ControlBase {
  HANDLE image = nullptr;
  UINT imageType = IMAGE_ICON;
};

// Owner-draw, filled-rect, frame and etched types paint and return at once. Other types fill the
// background, add an optional sunken edge, then draw an icon, a bitmap or text.
void DrawStatic(HWND h, StaticState& s) {
  DWORD style = StyleOf(h);
  UINT type = style & SS_TYPEMASK;
  ControlPaint p(h, s.font, WM_CTLCOLORSTATIC);
  HDC dc = p.dc();
  RECT r = p.rect();
  switch (type) {
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT di{ODT_STATIC, UINT(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE, IsWindowEnabled(h) ? 0u : UINT(ODS_DISABLED),
                        h, dc, r, 0};
      SendMessageW(GetParent(h), WM_DRAWITEM, WPARAM(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&di));
      return;
    }
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
      // Black, gray and white map to the 3D dark shadow, shadow and highlight system colours, not
      // literal colours.
      FillRect(dc, &r, GetSysColorBrush(type == SS_BLACKRECT ? COLOR_3DDKSHADOW : type == SS_GRAYRECT ? COLOR_3DSHADOW : COLOR_3DHILIGHT));
      return;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
      FrameRect(dc, &r, GetSysColorBrush(type == SS_BLACKFRAME ? COLOR_3DDKSHADOW : type == SS_GRAYFRAME ? COLOR_3DSHADOW : COLOR_3DHILIGHT));
      return;
    case SS_ETCHEDHORZ: {
      // The etched line is a 2-pixel strip along the top; the vertical case below uses a strip
      // down the left side.
      RECT e{r.left, r.top, r.right, r.top + 2};
      DrawEdge(dc, &e, EDGE_ETCHED, BF_TOP);
      return;
    }
    case SS_ETCHEDVERT: {
      RECT e{r.left, r.top, r.left + 2, r.bottom};
      DrawEdge(dc, &e, EDGE_ETCHED, BF_LEFT);
      return;
    }
    case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); return;
  }
  // A simple static paints only behind its text: without text, what its parent drew there stays.
  if (type == SS_SIMPLE && GetWindowTextLengthW(h) == 0) return;
  FillRect(dc, &r, p.brush());
  // BF_ADJUST shrinks r inside the edge, so the image or text below stays within the border.
  if (style & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (type == SS_ICON && s.image) {
    // A size of 0 makes DrawIconEx use the icon's own size; the centring offset still assumes 32
    // by 32.
    int size = (style & SS_REALSIZEIMAGE) ? 0 : 32;
    int x = (style & SS_CENTERIMAGE) ? (r.left + r.right) / 2 - 16 : r.left;
    int y = (style & SS_CENTERIMAGE) ? (r.top + r.bottom) / 2 - 16 : r.top;
    DrawIconEx(dc, x, y, static_cast<HICON>(s.image), size, size, 0, nullptr, DI_NORMAL);
    return;
  }
  if (type == SS_BITMAP && s.image) {
    BITMAP bm{};
    GetObjectW(s.image, sizeof bm, &bm);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s.image);
    int x = (style & SS_CENTERIMAGE) ? (r.left + r.right - bm.bmWidth) / 2 : r.left;
    int y = (style & SS_CENTERIMAGE) ? (r.top + r.bottom - bm.bmHeight) / 2 : r.top;
    BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  // An icon or bitmap static without an image draws only its background.
  if (type == SS_ICON || type == SS_BITMAP) return;
  std::u16string text = TextOf(h);
  UINT format = DT_EXPANDTABS;
  // SS_LEFT, SS_CENTER and SS_RIGHT wrap words; SS_SIMPLE and SS_LEFTNOWORDWRAP stay on one line;
  // other types get only tab expansion.
  if (type == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
  else if (type == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
  else if (type == SS_LEFT) format |= DT_WORDBREAK;
  else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) format |= DT_SINGLELINE;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // On a text static SS_CENTERIMAGE centres vertically, which needs single-line text, so word wrap
  // is dropped.
  if (style & SS_CENTERIMAGE) format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: format |= DT_END_ELLIPSIS; break;
    case SS_PATHELLIPSIS: format |= DT_PATH_ELLIPSIS; break;
    case SS_WORDELLIPSIS: format |= DT_WORD_ELLIPSIS; break;
  }
  SetBkMode(dc, TRANSPARENT);
  // Enabled text keeps the text colour already in the DC.
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), -1, &r, format);
}

LRESULT StaticMessages(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE || msg == WM_NCDESTROY) {
    ManageState<StaticState>(h, msg);
    return DefWindowProcW(h, msg, wp, lp);
  }
  StaticState* s = StateOf<StaticState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  DWORD type = StyleOf(h) & SS_TYPEMASK;
  switch (msg) {
    case WM_CREATE: {
      // An icon or bitmap static names its picture in the window text (or as an ordinal).
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      // A picture is loaded only for an ordinal or a non-empty name; a null or empty name leaves
      // the control without an image.
      if ((type == SS_ICON || type == SS_BITMAP) && cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || *cs->lpszName)) {
        if (type == SS_ICON) {
          s->image = LoadIconW(cs->hInstance, cs->lpszName);
          s->imageType = IMAGE_ICON;
          // An icon static is resized to 32 by 32 unless SS_CENTERIMAGE or SS_REALSIZECONTROL is
          // set.
          if (s->image && !(StyleOf(h) & (SS_CENTERIMAGE | SS_REALSIZECONTROL)))
            SetWindowPos(h, nullptr, 0, 0, 32, 32, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
        } else {
          s->image = LoadBitmapW(cs->hInstance, cs->lpszName);
          s->imageType = IMAGE_BITMAP;
        }
        // The resource name is cleared from the window text through DefWindowProcW directly, which
        // skips this control's WM_SETTEXT repaint during creation.
        DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
      }
      return 0;
    }
    case WM_PAINT: DrawStatic(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_STATIC;
    // -1 is HTTRANSPARENT, so without SS_NOTIFY the mouse passes through to the window beneath and
    // the click notifications below never fire.
    case WM_NCHITTEST: return (StyleOf(h) & SS_NOTIFY) ? HTCLIENT : -1;
    case STM_SETICON:
    case STM_SETIMAGE: {
      HANDLE old = s->image;
      // STM_SETICON carries the icon in wp; STM_SETIMAGE carries the type in wp and the handle in
      // lp. Either returns the previous handle.
      s->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wp : lp);
      s->imageType = msg == STM_SETICON ? IMAGE_ICON : UINT(wp);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONDOWN:
      if (StyleOf(h) & SS_NOTIFY) Notify(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(h) & SS_NOTIFY) Notify(h, STN_DBLCLK);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<LRESULT>(FailedAnswer(msg), [&] { return StaticMessages(h, msg, wp, lp); });
}

}  // namespace

void RegisterButtonAndStatic() {
  // Both classes reserve one pointer of extra window bytes; CS_DBLCLKS is what lets
  // WM_LBUTTONDBLCLK, and so STN_DBLCLK, reach the static control.
  RegisterSystemClass(u"Button", &ButtonProc, sizeof(void*), CS_DBLCLKS | CS_PARENTDC, nullptr);
  RegisterSystemClass(u"Static", &StaticProc, sizeof(void*), CS_DBLCLKS | CS_PARENTDC, nullptr);
}

}  // namespace platform::win
