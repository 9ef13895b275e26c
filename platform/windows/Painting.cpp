// Painting: update regions, WM_PAINT and WM_ERASEBKGND, window contexts on the top-level surface,
// the non-client frame, the default window procedure, system metrics and parameters.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "WindowState.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"
#include "platform/internal/ResourceObjects.h"

namespace platform::win {

// Starts from the window's client or whole rectangle in surface coordinates and intersects it with
// each ancestor's client area while the chain stays WS_CHILD, stopping at a missing parent. A
// top-level window is only reduced by its own children.
Region VisibleRegion(const std::shared_ptr<Window>& w, bool client) {
  std::lock_guard<std::recursive_mutex> guard(WindowLock());
  Region r = Region::FromRect(client ? ClientInSurface(w) : WindowInSurface(w));
  // Clipped by every ancestor's client area; the siblings above and the children that clip are
  // gathered and taken away in one pass.
  std::vector<RECT> covered;
  std::shared_ptr<Window> cur = w;
  while ((cur->style & WS_CHILD) && cur->parent) {
    auto p = FindWindowObject(cur->parent);
    if (!p) break;
    r = Region::Combine(r, Region::FromRect(ClientInSurface(p)), RGN_AND);
    if (cur->style & WS_CLIPSIBLINGS) {
      for (HWND s : p->children) {
        if (s == cur->handle) break;  // siblings above come first
        auto sw = FindWindowObject(s);
        if (sw && (sw->style & WS_VISIBLE)) covered.push_back(WindowInSurface(sw));
      }
    }
    cur = p;
  }
  // Children are taken away only for a client-area region; a whole-window region keeps them.
  if (client && (w->style & WS_CLIPCHILDREN)) {
    for (HWND c : w->children) {
      auto cw = FindWindowObject(c);
      if (cw && (cw->style & WS_VISIBLE)) covered.push_back(WindowInSurface(cw));
    }
  }
  r.Subtract(covered);
  return r;
}

// Depth-first search from the top-level windows for the first visible window of the given thread
// that has a non-empty update region and that the filter accepts as itself or a descendant. A
// hidden window hides its whole subtree, because its children are never pushed. Windows of other
// threads are still walked, so their children that belong to this thread are found.
bool NeedsPaint(DWORD threadId, HWND filter, HWND& which) {
  std::lock_guard<std::recursive_mutex> guard(WindowLock());
  // Parents before children, so that children paint over what their parent drew.
  std::vector<HWND> stack(TopLevelRef().rbegin(), TopLevelRef().rend());
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    auto w = FindWindowObject(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // A dirty parent is returned before any of its children is looked at.
    if (w->threadId == threadId && !w->update.Empty() && (!filter || filter == h || IsChild(filter, h))) {
      which = h;
      return true;
    }
    // Siblings in paint order (the stack pops the last pushed first): bottom of the z-order first,
    // WS_EX_TRANSPARENT ones after the others, so that they draw over what their siblings show.
    std::vector<HWND> order = PaintOrder(*w);
    for (auto it = order.rbegin(); it != order.rend(); ++it) stack.push_back(*it);
  }
  return false;
}

// The children list is read from its end so the bottom of the z-order comes first, then
// transparent children are moved to the back: children [A, B, C] with C transparent give [B, A,
// C].
std::vector<HWND> PaintOrder(const Window& parent) {
  std::lock_guard<std::recursive_mutex> guard(WindowLock());
  std::vector<HWND> plain, transparent;
  // Bottom of the z-order first.
  for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
    auto c = FindWindowObject(*it);
    if (c && (c->exStyle & WS_EX_TRANSPARENT)) transparent.push_back(*it);
    else plain.push_back(*it);
  }
  plain.insert(plain.end(), transparent.begin(), transparent.end());
  return plain;
}

void InvalidateTree(HWND hwnd) {
  // Invalidates the window, its frame and all descendants with erase, but paints nothing until a
  // WM_PAINT is taken or PaintNow runs.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Paints synchronously: the frame first when the window has non-client insets, then WM_PAINT, then
// each child in paint order, so children draw over their parent and transparent siblings draw over
// the others.
void PaintNow(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w) return;
  RECT in = NonClientInsets(*w);
  if (in.left || in.top || in.right || in.bottom) DrawNonClient(hwnd);
  if (!w->update.Empty() && ReallyVisible(w)) {
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    // Validated after the send so that a window procedure that never calls BeginPaint does not
    // stay dirty.
    ValidateRect(hwnd, nullptr);
  }
  for (HWND k : PaintOrder(*w)) PaintNow(k);
}

namespace {

// The menu bar below the caption: the top-level items' texts in a row on the menu colour, grey
// when disabled. The bar takes no clicks.
void DrawMenuBar(HDC dc, HMENU menu, const RECT& frame, bool caption) {
  // No menu object means no bar is drawn.
  auto items = FindMenuObject(menu);
  if (!items) return;
  // The bar sits directly below the caption when there is one, and at the top of the frame
  // otherwise.
  int top = frame.top + (caption ? GetSystemMetrics(SM_CYCAPTION) : 0);
  RECT bar{frame.left, top, frame.right, top + GetSystemMetrics(SM_CYMENU)};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  LOGFONTW lf{};
  lf.lfHeight = -11;
  std::u16string face = u"Tahoma";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  // Items are laid out left to right from 6 px in, each advancing by its text width plus 14: texts
  // 20 and 30 wide start at 6 and 40, and the next item starts at 84.
  int x = bar.left + 6;
  for (const MenuItemObject& item : items->items) {
    if (item.type & MF_SEPARATOR) continue;
    RECT measure{0, 0, 0, 0};
    // DT_CALCRECT only measures, leaving the text width in measure.right.
    DrawTextW(dc, item.text.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
    RECT text{x, bar.top, x + measure.right, bar.bottom};
    SetTextColor(dc, GetSysColor((item.state & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    DrawTextW(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
    x += measure.right + 14;
  }
  // The old font goes back into the DC before the created one is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

// Draws the frame, edges, caption and menu bar into a window DC whose origin is the window's
// top-left corner; a window that isn't really visible is skipped. Each step shrinks `f`, so each
// next piece lies inside the one before.
void DrawNonClient(HWND hwnd) {
  auto w = FindWindowObject(hwnd);
  if (!w || !ReallyVisible(w)) return;
  HDC dc = GetWindowDC(hwnd);
  RECT r;
  {
    std::lock_guard<std::recursive_mutex> guard(WindowLock());
    RECT s = ScreenRect(*w);
    r = RECT{0, 0, s.right - s.left, s.bottom - s.top};
  }
  RECT in = NonClientInsets(*w);
  // Frame: a raised edge for dialog frames and sizing borders, a line for plain borders.
  RECT f = r;
  if (w->style & WS_THICKFRAME || (w->style & WS_CAPTION) == WS_CAPTION || (w->style & WS_DLGFRAME) ||
      (w->exStyle & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &f, EDGE_RAISED, BF_RECT | BF_ADJUST);
    HBRUSH face = GetSysColorBrush(COLOR_3DFACE);
    // Rings of the face colour are added until the frame is three pixels thick on the left,
    // however much the raised edge took.
    while (f.left < r.left + 3) {
      FrameRect(dc, &f, face);
      InflateRect(&f, -1, -1);
    }
  } else if (w->style & WS_BORDER) {
    FrameRect(dc, &f, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&f, -1, -1);
  }
  // Client and static edges are drawn inside whatever frame came before.
  if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &f, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  else if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &f, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  // The caption strip is SM_CYCAPTION less one pixel tall, at the top of what remains, and is
  // filled with a horizontal gradient.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int h = GetSystemMetrics(SM_CYCAPTION);
    RECT cap{f.left, f.top, f.right, f.top + h - 1};
    bool active = GetActiveWindow() == hwnd || true;
    TRIVERTEX v[2] = {{cap.left, cap.top, 0x0A00, 0x2400, 0x6A00, 0}, {cap.right, cap.bottom, 0xA600, 0xCA00, 0xF000, 0}};
    (void)active;
    GRADIENT_RECT g{0, 1};
    GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_BOLD;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    // The text stops 20 px short of the right end to leave room for the close button. Long titles
    // end in an ellipsis, and DT_NOPREFIX shows an ampersand as itself.
    RECT text{cap.left + 4, cap.top, cap.right - 20, cap.bottom};
    DrawTextW(dc, w->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    if (w->style & WS_SYSMENU) {
      // The close button is about one caption height wide at the right end of the strip and is
      // drawn only with WS_SYSMENU.
      RECT close{cap.right - h + 1, cap.top + 2, cap.right - 2, cap.bottom - 1};
      DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    }
  }
  // A menu bar is drawn only on top-level windows, below the caption when there is one.
  if (!(w->style & WS_CHILD) && w->menu) DrawMenuBar(dc, w->menu, f, (w->style & WS_CAPTION) == WS_CAPTION);
  (void)in;
  ReleaseDC(hwnd, dc);
}

}  // namespace platform::win

namespace platform {

// Invalidates the window and all its descendants, paints them synchronously, then copies the
// window's whole rectangle out of its top-level surface into `out` as 24-bit pixels with the top
// byte masked off. The size is at least 1 by 1, and pixels that fall outside the surface stay 0.
bool RenderWindow(HWND hwnd, BitmapObject& out) {
  auto w = win::FindWindowObject(hwnd);
  if (!w) return false;
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  win::PaintNow(hwnd);
  std::lock_guard<std::recursive_mutex> draw(DrawingLock());
  auto top = win::TopLevelOf(w);
  RECT r;
  {
    std::lock_guard<std::recursive_mutex> guard(win::WindowLock());
    r = win::WindowInSurface(w);
  }
  const BitmapObject& s = *top->surface;
  out.width = std::max<LONG>(1, r.right - r.left);
  out.height = std::max<LONG>(1, r.bottom - r.top);
  out.bitsPerPixel = 24;
  out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
  for (LONG y = 0; y < out.height; ++y)
    for (LONG x = 0; x < out.width; ++x) {
      LONG sx = r.left + x, sy = r.top + y;
      if (sx >= 0 && sy >= 0 && sx < s.width && sy < s.height)
        out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = s.pixels[size_t(sy) * size_t(s.width) + size_t(sx)] & 0xFFFFFF;
    }
  return true;
}

}  // namespace platform

using namespace platform;
using namespace platform::win;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

struct DcRecord {
  HWND hwnd;
};
std::mutex g_dcLock;
// Maps each DC made by MakeDc to its window for WindowFromDC; EndPaint and ReleaseDC remove
// entries. The map is allocated once and never freed.
std::map<HDC, HWND>* g_dcs = new std::map<HDC, HWND>;

// Returns a DC that draws into the top-level window's surface, with its origin at the window's
// client or whole rectangle. It is clipped to the visible region and, when given, to extraClip in
// surface coordinates; RTL windows get an RTL layout. The result is null when the top-level window
// has no surface.
HDC MakeDc(const std::shared_ptr<Window>& w, bool client, const Region* extraClip) {
  auto top = TopLevelOf(w);
  if (!top->surface) return nullptr;
  RECT area;
  Region visible;
  {
    Lock guard(WindowLock());
    area = client ? ClientInSurface(w) : WindowInSurface(w);
    visible = VisibleRegion(w, client);
  }
  if (extraClip) visible = Region::Combine(visible, *extraClip, RGN_AND);
  HDC dc = CreateSurfaceDC(top->surface, POINT{area.left, area.top}, SIZE{area.right - area.left, area.bottom - area.top},
                           visible, IsRtl(*w) ? LAYOUT_RTL : 0);
  std::lock_guard<std::mutex> guard(g_dcLock);
  (*g_dcs)[dc] = w->handle;
  return dc;
}

// Clips the area to the client rectangle and adds it to the update region. The erase request stays
// set until the window is validated. An area wholly outside the client changes nothing.
void Invalidate(const std::shared_ptr<Window>& w, const Region& area, bool erase) {
  bool notify = false;
  {
    Lock guard(WindowLock());
    RECT c = ClientRectOf(*w);
    Region add = Region::Combine(area, Region::FromRect(c), RGN_AND);
    if (add.Empty()) return;
    w->update = w->update.Empty() ? add : Region::Combine(w->update, add, RGN_OR);
    w->erase = w->erase || erase;
    // The owner thread is notified only when it is not the caller, so a thread waiting for input
    // on another thread sees the new WM_PAINT.
    notify = w->threadId != GetCurrentThreadId();
  }
  if (notify)
    if (auto q = QueueOf(w->threadId)) Notify(*q);
}

}  // namespace

// A null rectangle means the whole client area.
PLATFORM_API BOOL InvalidateRect(HWND hWnd, const RECT* r, BOOL erase) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto w = FindWindowObject(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT c;
    {
      Lock guard(WindowLock());
      c = ClientRectOf(*w);
    }
    Region area = Region::FromRect(r ? *r : c);
    Invalidate(w, area, erase);
    // Without WS_CLIPCHILDREN a parent paints over its children: they paint again after it.
    if (!(w->style & WS_CLIPCHILDREN)) {
      std::vector<HWND> kids;
      {
        Lock guard(WindowLock());
        kids = w->children;
      }
      for (HWND k : kids) {
        auto kw = FindWindowObject(k);
        if (!kw || !(kw->style & WS_VISIBLE)) continue;
        RECT kr;
        {
          Lock guard(WindowLock());
          kr = kw->rect;
        }
        RECT inter;
        RECT target = r ? *r : c;
        // Each overlapping visible child is invalidated whole, not just the overlap, and the call
        // recurses into that child's own children the same way.
        if (IntersectRect(&inter, &kr, &target)) InvalidateRect(k, nullptr, erase);
      }
    }
    return TRUE;
  });
}

// A region is reduced to its bounding box, so an L-shaped region invalidates the whole rectangle
// around it.
PLATFORM_API BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL erase) {
  if (!hRgn) return InvalidateRect(hWnd, nullptr, erase);
  RECT box;
  if (GetRgnBox(hRgn, &box) == ERROR) return FALSE;
  return InvalidateRect(hWnd, &box, erase);
}

// Only a null rectangle clears the erase request; a rectangle just subtracts from the update
// region.
PLATFORM_API BOOL ValidateRect(HWND hWnd, const RECT* r) {
  auto w = FindWindowObject(hWnd);
  if (!w) return FALSE;
  Lock guard(WindowLock());
  if (!r) {
    w->update = Region();
    w->erase = false;
  } else {
    w->update = Region::Combine(w->update, Region::FromRect(*r), RGN_DIFF);
  }
  return TRUE;
}

// Sends WM_PAINT at once when there is something to paint and the window is really visible.
// Children are not painted, unlike in PaintNow.
PLATFORM_API BOOL UpdateWindow(HWND hWnd) {
  auto w = FindWindowObject(hWnd);
  if (!w) return FALSE;
  if (!w->update.Empty() && ReallyVisible(w)) {
    SendMessageW(hWnd, WM_PAINT, 0, 0);
    ValidateRect(hWnd, nullptr);
  }
  return TRUE;
}

PLATFORM_API BOOL RedrawWindow(HWND hWnd, const RECT* r, HRGN rgn, UINT flags) {
  auto w = FindWindowObject(hWnd);
  if (!w) return FALSE;
  // Invalidation, validation, children, frame and immediate painting happen in that order, so
  // RDW_VALIDATE together with RDW_INVALIDATE ends with that area validated.
  if (flags & RDW_INVALIDATE) {
    if (rgn) InvalidateRgn(hWnd, rgn, (flags & RDW_ERASE) != 0);
    else InvalidateRect(hWnd, r, (flags & RDW_ERASE) != 0);
  }
  if (flags & RDW_VALIDATE) ValidateRect(hWnd, r);
  if (flags & RDW_ALLCHILDREN) {
    std::vector<HWND> kids;
    {
      Lock guard(WindowLock());
      kids = w->children;
    }
    // Children get the same flags without RDW_UPDATENOW, because PaintNow on this window already
    // recurses into them.
    for (HWND k : kids) RedrawWindow(k, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  if (flags & RDW_FRAME) DrawNonClient(hWnd);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(hWnd);
  return TRUE;
}

// Gives the bounding box of the update region, or an empty rectangle. The erase argument is
// ignored, and nothing is validated.
PLATFORM_API BOOL GetUpdateRect(HWND hWnd, LPRECT r, BOOL) {
  auto w = FindWindowObject(hWnd);
  if (!w) return FALSE;
  Lock guard(WindowLock());
  if (r) *r = w->update.Empty() ? RECT{0, 0, 0, 0} : w->update.box;
  return !w->update.Empty();
}

// Takes the update region and erase request and clears both in one step under the lock, so
// invalidations made while painting collect for the next WM_PAINT.
PLATFORM_API HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
  return Guarded<HDC>(nullptr, [&]() -> HDC {
    auto w = FindWindowObject(hWnd);
    if (!w || !ps) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    Region update;
    bool erase;
    {
      Lock guard(WindowLock());
      update = w->update;
      erase = w->erase;
      w->update = Region();
      w->erase = false;
    }
    if (update.Empty()) {
      Lock guard(WindowLock());
      update = Region();
    }
    RECT client;
    {
      Lock guard(WindowLock());
      RECT cs = ClientInSurface(w);
      client = cs;
    }
    Region clip = update;
    // The update region is in client coordinates, while the DC's clip needs surface coordinates.
    clip.Offset(client.left, client.top);
    HDC dc = MakeDc(w, true, &clip);
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    ps->rcPaint = update.Empty() ? RECT{0, 0, 0, 0} : update.box;
    // For RTL windows rcPaint is mirrored across the client width: a width of 200 and an update
    // box from 10 to 50 give 150 to 190.
    if (IsRtl(*w) && !update.Empty()) {
      LONG width = client.right - client.left;
      ps->rcPaint = RECT{width - update.box.right, update.box.top, width - update.box.left, update.box.bottom};
    }
    // WM_ERASEBKGND is sent only when an erase was requested. fErase stays TRUE when the handler
    // returns 0, meaning it did not erase.
    ps->fErase = erase ? !SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) : FALSE;
    return dc;
  });
}

// The window argument is ignored; the DC is dropped from the DC map and released.
PLATFORM_API BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  std::lock_guard<std::mutex> guard(g_dcLock);
  g_dcs->erase(ps->hdc);
  ReleaseSurfaceDC(ps->hdc);
  return TRUE;
}

PLATFORM_API HDC GetDC(HWND hWnd) {
  return Guarded<HDC>(nullptr, [&]() -> HDC {
    if (!hWnd) {
      ScreenInfo s = Screen();
      // One screen surface is made on the first call and shared by every later one. Its DCs are
      // not entered in the DC map, so WindowFromDC gives null for them.
      static std::shared_ptr<BitmapObject> screen = NewSurface(s.width, s.height, 0x3A6EA5);
      return CreateSurfaceDC(screen, POINT{0, 0}, SIZE{s.width, s.height}, Region::FromRect(RECT{0, 0, s.width, s.height}), 0);
    }
    auto w = FindWindowObject(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A client-area DC clipped only to the visible region, not to the update region as in
    // BeginPaint.
    return MakeDc(w, true, nullptr);
  });
}

PLATFORM_API HDC GetWindowDC(HWND hWnd) {
  return Guarded<HDC>(nullptr, [&]() -> HDC {
    auto w = FindWindowObject(hWnd);
    // An unknown handle falls back to a screen DC without setting an error.
    if (!w) return GetDC(nullptr);
    return MakeDc(w, false, nullptr);
  });
}

// Always returns 1.
PLATFORM_API int ReleaseDC(HWND, HDC hDC) {
  {
    std::lock_guard<std::mutex> guard(g_dcLock);
    g_dcs->erase(hDC);
  }
  ReleaseSurfaceDC(hDC);
  return 1;
}

PLATFORM_API HWND WindowFromDC(HDC hDC) {
  std::lock_guard<std::mutex> guard(g_dcLock);
  auto it = g_dcs->find(hDC);
  return it == g_dcs->end() ? nullptr : it->second;
}

// Unhandled messages and unknown windows give 0.
PLATFORM_API LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = FindWindowObject(hWnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
      {
        Lock guard(WindowLock());
        // A null lParam clears the text; a captioned window redraws its frame at once to show the
        // new text.
        w->text = lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
      }
      if ((w->style & WS_CAPTION) == WS_CAPTION) DrawNonClient(hWnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      // wp is the buffer size including the terminator, so at most wp - 1 characters are copied:
      // text Hello with wp 4 gives Hel and returns 3.
      if (!lp || wp == 0) return 0;
      Lock guard(WindowLock());
      size_t n = std::min(w->text.size(), size_t(wp) - 1);
      auto* out = reinterpret_cast<LPWSTR>(lp);
      std::copy(w->text.begin(), w->text.begin() + long(n), out);
      out[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
      Lock guard(WindowLock());
      return LRESULT(w->text.size());
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Validates the window even when nothing is drawn.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Fills the client area with the class background brush and returns 1, which makes
      // BeginPaint report fErase FALSE; without a brush it returns 0.
      HBRUSH brush = w->cls->background;
      if (!brush) return 0;
      RECT r;
      GetClientRect(hWnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush);
      return 1;
    }
    case WM_NCPAINT: DrawNonClient(hWnd); return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      RECT c;
      GetClientRect(hWnd, &c);
      // WM_SIZE carries the new client size, and WM_MOVE carries the position from WINDOWPOS.
      if (!(pos->flags & SWP_NOSIZE)) SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
      if (!(pos->flags & SWP_NOMOVE)) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      return 0;
    }
    case WM_SETCURSOR:
    case WM_MOUSEACTIVATE: return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      // Edit and list box colour messages get the window colour and all others the 3D face colour,
      // both as the background colour and as the returned brush.
      bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
    }
    case WM_SYSCOMMAND:
      // The low four bits of wParam are masked off before the comparison with SC_CLOSE.
      if ((wp & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_HELP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // Passed up to the parent, as the platform does for these.
      if ((msg == WM_HELP || msg == WM_CONTEXTMENU || msg == WM_MOUSEWHEEL) && (w->style & WS_CHILD) && w->parent)
        return SendMessageW(w->parent, msg, wp, lp);
      return 0;
    // Index 0 holds the small icon; any wParam other than ICON_SMALL selects index 1.
    case WM_GETICON: return reinterpret_cast<LRESULT>(w->icons[wp == ICON_SMALL ? 0 : 1]);
    case WM_SETICON: {
      HICON old = w->icons[wp == ICON_SMALL ? 0 : 1];
      w->icons[wp == ICON_SMALL ? 0 : 1] = reinterpret_cast<HICON>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_NOTIFYFORMAT: return 2;  // NFR_UNICODE
  }
  return 0;
}

// Fixed values apart from the screen size. SM_CYFULLSCREEN is the screen height less 18, and any
// other index gives 0.
PLATFORM_API int GetSystemMetrics(int i) {
  ScreenInfo s = Screen();
  switch (i) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return s.width;
    case SM_CYSCREEN:
    case SM_CYMAXIMIZED: return s.height;
    case SM_CYFULLSCREEN: return s.height - 18;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CMONITORS: return 1;
    case SM_REMOTESESSION: return 0;
  }
  return 0;
}

// The second and fourth arguments are ignored. The work area is the screen less 30 px at the
// bottom, and every font is Tahoma at height -11, bold for the captions.
PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT, PVOID pv, UINT) {
  if (!pv) return FALSE;
  ScreenInfo s = Screen();
  auto font = [](LOGFONTW& lf, LONG weight) {
    lf = LOGFONTW{};
    lf.lfHeight = -11;
    lf.lfWeight = weight;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
  };
  switch (action) {
    case SPI_GETWORKAREA: *static_cast<RECT*>(pv) = RECT{0, 0, s.width, s.height - 30}; return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICSW*>(pv);
      // Fails unless cbSize matches the structure, leaving the structure unchanged.
      if (m->cbSize != sizeof(NONCLIENTMETRICSW)) return FALSE;
      m->iBorderWidth = 1;
      m->iScrollWidth = m->iScrollHeight = 16;
      m->iCaptionWidth = m->iCaptionHeight = 18;
      m->iSmCaptionWidth = m->iSmCaptionHeight = 12;
      m->iMenuWidth = m->iMenuHeight = 18;
      font(m->lfCaptionFont, FW_BOLD);
      font(m->lfSmCaptionFont, FW_BOLD);
      font(m->lfMenuFont, FW_NORMAL);
      font(m->lfStatusFont, FW_NORMAL);
      font(m->lfMessageFont, FW_NORMAL);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT: font(*static_cast<LOGFONTW*>(pv), FW_NORMAL); return TRUE;
  }
  return FALSE;
}

namespace {

// The strips of `area` that a move by (dx, dy) uncovers (at most two: one vertical, one horizontal).
int UncoveredStrips(const RECT& area, int dx, int dy, RECT strips[2]) {
  int n = 0;
  int width = area.right - area.left, height = area.bottom - area.top;
  // Strip thickness is capped at the area's size, so dx = 150 on a 100-wide area uncovers all of
  // it. On area {0,0,100,50}, dx = 10 gives {0,0,10,50} and dy = -5 gives {0,45,100,50}; the
  // corner lies in both.
  int sx = std::min(std::abs(dx), width), sy = std::min(std::abs(dy), height);
  if (sx > 0) strips[n++] = dx > 0 ? RECT{area.left, area.top, area.left + sx, area.bottom}
                                   : RECT{area.right - sx, area.top, area.right, area.bottom};
  if (sy > 0) strips[n++] = dy > 0 ? RECT{area.left, area.top, area.right, area.top + sy}
                                   : RECT{area.left, area.bottom - sy, area.right, area.bottom};
  return n;
}

// Per-DC state for SetBoundsRect and GetBoundsRect: whether accumulation is enabled, whether a
// rectangle has been gathered, and the union gathered so far.
struct BoundsState {
  bool enabled = false;
  bool set = false;
  RECT rect{};
};

std::mutex& BoundsLock() {
  static std::mutex lock;
  return lock;
}

std::map<HDC, BoundsState>& BoundsTable() {
  // Entries are created on first lookup by either function and are not removed here.
  static std::map<HDC, BoundsState> table;
  return table;
}

}  // namespace

PLATFORM_API int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                                LPRECT prcUpdate, UINT flags) {
  return Guarded(ERROR, [&]() -> int {
    if (!IsWindow(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return ERROR;
    }
    RECT client{}, scroll{}, clip{};
    GetClientRect(hWnd, &client);
    // Both the scroll and the clip rectangles are cut to the client area, with null meaning all of
    // it.
    if (!IntersectRect(&scroll, prcScroll ? prcScroll : &client, &client)) scroll = RECT{};
    if (!IntersectRect(&clip, prcClip ? prcClip : &client, &client)) clip = RECT{};
    RECT area{};
    IntersectRect(&area, &scroll, &clip);
    // The pixels that stay visible: the scrolled area moved, within the clip.
    RECT moved = scroll, dest{};
    OffsetRect(&moved, dx, dy);
    // The pixels that stay visible are copied through a memory bitmap, so a source and destination
    // that overlap do not overwrite each other.
    if (IntersectRect(&dest, &moved, &clip)) {
      RECT source = dest;
      OffsetRect(&source, -dx, -dy);
      int width = dest.right - dest.left, height = dest.bottom - dest.top;
      HDC dc = GetDC(hWnd);
      HDC memory = CreateCompatibleDC(dc);
      HBITMAP copy = CreateCompatibleBitmap(dc, width, height);
      HGDIOBJ old = SelectObject(memory, copy);
      BitBlt(memory, 0, 0, width, height, dc, source.left, source.top, SRCCOPY);
      BitBlt(dc, dest.left, dest.top, width, height, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteObject(copy);
      DeleteDC(memory);
      ReleaseDC(hWnd, dc);
    }
    RECT strips[2], update{};
    // The reported update is the bounding box of the uncovered strips: on area {0,0,100,50} with
    // dx = 10 and dy = -5, the strips {0,0,10,50} and {0,45,100,50} give the whole area. Strips
    // are invalidated only with SW_INVALIDATE.
    int count = UncoveredStrips(area, dx, dy, strips);
    for (int i = 0; i < count; ++i) {
      UnionRect(&update, &update, &strips[i]);
      if (flags & SW_INVALIDATE) InvalidateRect(hWnd, &strips[i], (flags & SW_ERASE) != 0);
    }
    if (flags & SW_SCROLLCHILDREN) {
      // Child windows move by (dx, dy); with a scroll rectangle, only those overlapping it move.
      for (HWND child = GetWindow(hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{}, overlap{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&r), 2);
        if (prcScroll && !IntersectRect(&overlap, &r, &scroll)) continue;
        SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    if (prcUpdate) *prcUpdate = update;
    if (hrgnUpdate) SetRectRgn(hrgnUpdate, update.left, update.top, update.right, update.bottom);
    return IsRectEmpty(&update) ? NULLREGION : SIMPLEREGION;
  });
}

// Returns the previous state as flags. DCB_RESET is applied before DCB_ACCUMULATE, so both
// together start over from lprect; accumulating {5,5,20,8} onto {0,0,10,10} gives {0,0,20,10}.
PLATFORM_API UINT SetBoundsRect(HDC hdc, const RECT* lprect, UINT flags) {
  return Guarded(0u, [&]() -> UINT {
    if (!hdc) return 0;
    std::lock_guard<std::mutex> guard(BoundsLock());
    BoundsState& state = BoundsTable()[hdc];
    UINT previous = (state.enabled ? DCB_ENABLE : DCB_DISABLE) | (state.set ? DCB_SET : DCB_RESET);
    if (flags & DCB_RESET) state.set = false;
    if ((flags & DCB_ACCUMULATE) && lprect) {
      state.rect = state.set ? RECT{std::min(state.rect.left, lprect->left), std::min(state.rect.top, lprect->top),
                                    std::max(state.rect.right, lprect->right), std::max(state.rect.bottom, lprect->bottom)}
                             : *lprect;
      state.set = true;
    }
    // The enable flag does not gate accumulation here.
    if (flags & DCB_ENABLE) state.enabled = true;
    if (flags & DCB_DISABLE) state.enabled = false;
    return previous;
  });
}

// Gives an empty rectangle and DCB_RESET when nothing has been gathered. DCB_RESET in flags clears
// the rectangle after it is read.
PLATFORM_API UINT GetBoundsRect(HDC hdc, LPRECT lprect, UINT flags) {
  return Guarded(0u, [&]() -> UINT {
    if (!hdc || !lprect) return 0;
    std::lock_guard<std::mutex> guard(BoundsLock());
    BoundsState& state = BoundsTable()[hdc];
    *lprect = state.set ? state.rect : RECT{};
    UINT answer = state.set ? DCB_SET : DCB_RESET;
    if (flags & DCB_RESET) state.set = false;
    return answer;
  });
}
