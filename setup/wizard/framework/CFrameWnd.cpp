// CFrameWnd: top-level windows of the wizard.
#include "CFrameWnd.h"

CFrameWnd::CFrameWnd() = default;

BOOL CFrameWnd::Create(const char16_t* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                       DWORD exStyle) {
  // A null class name registers the framework's default frame class, with the window background
  // colour, on first use; later calls reuse that registration.
  if (!className) className = AfxRegisterWndClass("QxAfxFrameWnd", CS_HREDRAW | CS_VREDRAW, nullptr,
                                                  GetSysColorBrush(COLOR_WINDOW));
  return CreateEx(exStyle, className, windowName, style, rect, parent, 0);
}

void CFrameWnd::PostNcDestroy() {
  // Runs after WM_NCDESTROY has detached the object, so deleting here frees it once its window is
  // gone; clear m_bAutoDelete for a frame that is not heap-allocated.
  if (m_bAutoDelete) delete this;
}
