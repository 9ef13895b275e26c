// CPreviewWindowBase: the window object behind the preview's frame and canvas, with the one window
// procedure both classes share.
#pragma once

#include "platform/Platform.h"
#include "platform/Windowing.h"

class CPreviewWindowBase {
 public:
  virtual LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  virtual void FillClass(WNDCLASSEXW& windowClass);
  virtual ~CPreviewWindowBase() = default;

  // Registers the class "<name>_<module low 32 bits>" when needed and creates the window with this
  // object as its creation parameter. Null when the window cannot be made.
  HWND Create(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
              HWND parent, HMENU menu, HMODULE module);

  HWND m_hwnd = nullptr;
  HMODULE m_hModule = nullptr;
};

// The window procedure of both classes: the object stored at WM_NCCREATE gets every later message.
LRESULT CALLBACK PreviewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
