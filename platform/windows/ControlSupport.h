// What the standard controls share: their state behind the window's extra bytes, the font,
// notifications to the parent, colours from WM_CTLCOLOR* and a context for painting.
#pragma once

#include <string>

#include "WindowState.h"
#include "platform/Boundary.h"

namespace platform::win {

// State object of a control, created at WM_NCCREATE and deleted at WM_NCDESTROY.
template <class T>
T* StateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}

template <class T>
LRESULT ManageState(HWND hwnd, UINT msg) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new T()));
  } else if (msg == WM_NCDESTROY) {
    delete StateOf<T>(hwnd);
    SetWindowLongPtrW(hwnd, 0, 0);
  }
  return 0;
}

// A control's answer when its handling of `msg` failed at its window procedure's boundary (which
// runs the handling through Guarded, so that no exception reaches SendMessage's caller or the
// message loop): -1 refuses WM_CREATE, so that no half-made control is left; 0 otherwise.
inline LRESULT FailedAnswer(UINT msg) { return msg == WM_CREATE ? -1 : 0; }

struct ControlBase {
  HFONT font = nullptr;
};

inline DWORD StyleOf(HWND h) { return DWORD(GetWindowLongPtrW(h, GWL_STYLE)); }
inline std::u16string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(size_t(n) + 1, u'\0');
  GetWindowTextW(h, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

// WM_COMMAND to the parent with the control's id and the code.
inline void Notify(HWND h, UINT code) {
  HWND parent = GetParent(h);
  if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

// A painting context for a control: BeginPaint, its font selected, the parent's colours asked.
class ControlPaint {
 public:
  ControlPaint(HWND h, HFONT font, UINT ctlColor) : m_h(h) {
    m_dc = BeginPaint(h, &m_ps);
    m_old = SelectObject(m_dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    HWND parent = GetParent(h);
    m_brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, ctlColor, reinterpret_cast<WPARAM>(m_dc),
                                                             reinterpret_cast<LPARAM>(h)))
                     : nullptr;
    if (!m_brush) m_brush = reinterpret_cast<HBRUSH>(DefWindowProcW(h, ctlColor, reinterpret_cast<WPARAM>(m_dc), 0));
    GetClientRect(h, &m_rect);
  }
  ~ControlPaint() {
    SelectObject(m_dc, m_old);
    EndPaint(m_h, &m_ps);
  }
  HDC dc() const { return m_dc; }
  HBRUSH brush() const { return m_brush; }
  const RECT& rect() const { return m_rect; }

 private:
  HWND m_h;
  PAINTSTRUCT m_ps;
  HDC m_dc;
  HGDIOBJ m_old;
  HBRUSH m_brush = nullptr;
  RECT m_rect;
};

}  // namespace platform::win
