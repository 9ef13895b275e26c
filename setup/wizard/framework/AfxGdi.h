// Drawing helpers of the wizard's windows: paint and client contexts that release themselves, and a
// bitmap object that owns its handle.
#pragma once

#include "CWnd.h"
#include "platform/Drawing.h"

// BeginPaint/EndPaint of a window for one WM_PAINT.
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
  ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  operator HDC() const { return m_hDC; }

  HWND m_hWnd;
  HDC m_hDC;
  PAINTSTRUCT m_ps{};
};

// GetDC/ReleaseDC of a window's client area.
class CClientDC {
 public:
  explicit CClientDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd), m_hDC(::GetDC(m_hWnd)) {}
  ~CClientDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
  }
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;
  operator HDC() const { return m_hDC; }

  HWND m_hWnd;
  HDC m_hDC;
};

// A bitmap handle, deleted with the object.
class CBitmap {
 public:
  CBitmap() = default;
  ~CBitmap() { DeleteObject(); }
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  // Loads a bitmap resource of `module` by name.
  BOOL LoadBitmap(HINSTANCE module, const char* name);
  BOOL Attach(HBITMAP bitmap);
  BOOL GetBitmap(BITMAP* info) const;
  BOOL DeleteObject();
  operator HBITMAP() const { return m_hObject; }

  HBITMAP m_hObject = nullptr;
};
