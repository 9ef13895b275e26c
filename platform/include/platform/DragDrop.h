// Files dropped on a window: the drop handle a window gets with WM_DROPFILES and its reading.
#pragma once

#include "platform/Types.h"
#include "platform/Windowing.h"

#define WM_DROPFILES 0x0233

DECLARE_PLATFORM_HANDLE(HDROP);

// The block behind an HDROP: this header, then the paths (UTF-16 when fWide), each ended by a
// NUL, the list ended by a second NUL.
typedef struct _DROPFILES {
  DWORD pFiles;  // offset of the first path from the start of the block
  POINT pt;
  BOOL fNC;
  BOOL fWide;
} DROPFILES, *LPDROPFILES;

// Lets the window take dropped files (WS_EX_ACCEPTFILES) or stops it.
PLATFORM_API void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. A null buffer: the length of file iFile's path. Otherwise
// copies at most cch - 1 characters and the NUL, and returns the characters copied; 0 when the
// handle or index is bad.
PLATFORM_API UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
// The drop point in the window's client coordinates; TRUE when it lies in the client area.
PLATFORM_API BOOL DragQueryPoint(HDROP hDrop, POINT* ppt);
// Frees the drop handle.
PLATFORM_API void DragFinish(HDROP hDrop);
