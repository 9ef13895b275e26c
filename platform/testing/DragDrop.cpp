// Test hook: dropping files on a window.
#include "platform/testing/DragDrop.h"

#include <cstring>

#include "platform/Base.h"

namespace platform::testing {

bool DropFiles(HWND hwnd, const std::vector<std::u16string>& paths, POINT point) {
  // A window without WS_EX_ACCEPTFILES gets no drop, and the function returns false before
  // allocating anything.
  if (!IsWindow(hwnd) || !(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return false;
  // The layout is the DROPFILES header, each path as UTF-16 with its terminator, then one extra
  // empty string. For the paths "a" and "bc" this is the header plus 4 + 6 + 2 bytes.
  // GMEM_ZEROINIT supplies all the zero terminators.
  size_t bytes = sizeof(DROPFILES) + 2;
  for (const auto& p : paths) bytes += (p.size() + 1) * 2;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return false;
  BYTE* data = static_cast<BYTE*>(GlobalLock(block));
  // The fields are: file list right after the header, drop point, client-area coordinates (FALSE),
  // and wide characters (TRUE).
  DROPFILES header{sizeof(DROPFILES), point, FALSE, TRUE};
  std::memcpy(data, &header, sizeof(header));
  size_t at = sizeof(DROPFILES);
  for (const auto& p : paths) {
    std::memcpy(data + at, p.data(), p.size() * 2);
    at += (p.size() + 1) * 2;
  }
  GlobalUnlock(block);
  // Once the message is posted, the block is left to the receiver. It is freed here only when
  // posting fails.
  if (!PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0)) {
    GlobalFree(block);
    return false;
  }
  return true;
}

}  // namespace platform::testing
