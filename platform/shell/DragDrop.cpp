// Files dropped on windows: accepting drops and reading the drop handle's block.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Boundary.h"
#include "platform/Base.h"
#include "platform/DragDrop.h"

using namespace platform;

namespace {

// The paths of a drop block, each read within the block's size.
bool ReadDrop(HDROP drop, std::vector<std::u16string>& paths, POINT* point) {
  // The drop handle is read as a global memory block, and a null handle or a block too small to
  // hold a DROPFILES header is refused before anything is locked.
  HGLOBAL block = reinterpret_cast<HGLOBAL>(drop);
  SIZE_T size = block ? GlobalSize(block) : 0;
  if (size < sizeof(DROPFILES)) return false;
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
  if (!bytes) return false;
  DROPFILES header;
  // The header is copied out rather than cast, so nothing is assumed about the alignment of the
  // locked bytes.
  std::memcpy(&header, bytes, sizeof(header));
  // Only wide-character lists are read, and the list must start after the header and inside the
  // block. When the check fails, control still reaches the unlock below.
  bool ok = header.fWide && header.pFiles >= sizeof(DROPFILES) && header.pFiles < size;
  if (ok) {
    if (point) *point = header.pt;
    SIZE_T at = header.pFiles;
    // Each path is a run of two-byte units ended by a 0, and every read stays inside the block, so
    // a list without its terminator stops at the block's end. An empty path ends the list:
    // "a\0b\0\0" gives {"a", "b"}.
    while (at + 2 <= size) {
      std::u16string path;
      for (; at + 2 <= size; at += 2) {
        char16_t c;
        std::memcpy(&c, bytes + at, 2);
        if (c == 0) break;
        path += c;
      }
      // This steps past the path's terminator.
      at += 2;
      if (path.empty()) break;
      paths.push_back(std::move(path));
    }
  }
  // The block is unlocked on both paths, which balances the GlobalLock above.
  GlobalUnlock(block);
  return ok;
}

}  // namespace

// Only WS_EX_ACCEPTFILES is set or cleared; the window's other extended style bits are kept.
PLATFORM_API void DragAcceptFiles(HWND hWnd, BOOL fAccept) {
  Guarded(0, [&]() {
    if (!IsWindow(hWnd)) return 0;
    LONG_PTR ex = GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hWnd, GWL_EXSTYLE, fAccept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~LONG_PTR(WS_EX_ACCEPTFILES)));
    return 0;
  });
}

// The block is parsed again on every call. An index of 0xFFFFFFFF asks for the count, and a null
// buffer asks for the length without its terminator. Otherwise at most cch - 1 units are copied
// and then terminated: a 10-unit path with cch 5 copies 4 units and returns 4.
PLATFORM_API UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) {
  return Guarded<UINT>(0, [&]() -> UINT {
    std::vector<std::u16string> paths;
    if (!ReadDrop(hDrop, paths, nullptr)) return 0;
    if (iFile == 0xFFFFFFFFu) return UINT(paths.size());
    if (iFile >= paths.size()) return 0;
    const std::u16string& path = paths[iFile];
    if (!lpszFile) return UINT(path.size());
    if (cch == 0) return 0;
    size_t n = std::min<size_t>(path.size(), cch - 1);
    std::memcpy(lpszFile, path.data(), n * 2);
    lpszFile[n] = 0;
    return UINT(n);
  });
}

PLATFORM_API BOOL DragQueryPoint(HDROP hDrop, POINT* ppt) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::vector<std::u16string> paths;
    POINT point{};
    if (!ppt || !ReadDrop(hDrop, paths, &point)) return FALSE;
    *ppt = point;
    // The header is locked a second time to read fNC. The result is TRUE only when the drop point
    // is in the client area.
    HGLOBAL block = reinterpret_cast<HGLOBAL>(hDrop);
    const DROPFILES* header = static_cast<const DROPFILES*>(GlobalLock(block));
    BOOL client = header && !header->fNC;
    GlobalUnlock(block);
    return client;
  });
}

PLATFORM_API void DragFinish(HDROP hDrop) {
  if (hDrop) GlobalFree(reinterpret_cast<HGLOBAL>(hDrop));
}
