// CFrameWnd: a top-level window of a framework window class; it deletes its object when its
// window is gone (m_bAutoDelete).
#pragma once

#include "CWnd.h"

class CFrameWnd : public CWnd {
 public:
  CFrameWnd();
  // Creates the top-level window; a null class name takes the framework's default class.
  BOOL Create(const char16_t* className, const char* windowName, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = RECT{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0}, CWnd* parent = nullptr, DWORD exStyle = 0) override;
  void PostNcDestroy() override;

  bool m_bAutoDelete = true;
};
