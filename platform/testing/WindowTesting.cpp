// Test hooks for windows: snapshots, the test clock, keys, clicks and the modal-loop hook.
#include "platform/testing/WindowTesting.h"

#include "platform/internal/DrawingSurface.h"
#include "platform/internal/TickClock.h"
#include "platform/internal/WindowHooks.h"
#include "platform/testing/Snapshot.h"

namespace platform::testing {

bool SnapshotWindow(HWND hwnd, const std::string& path) {
  auto picture = std::make_shared<BitmapObject>();
  if (!RenderWindow(hwnd, *picture)) return false;
  HBITMAP b = AddBitmapObject(picture);
  bool ok = SnapshotBitmap(b, path);
  DeleteObject(b);
  return ok;
}

// The tick count and Sleep follow the same clock as the messages: the base area's counter starts
// first, so the message clock starts from its value, and every advance of it moves both.
void UseTestClock() {
  SetTestTickClock(true, &AdvanceMessageClock);
  SetManualMessageClock(true);
}
void UseRealClock() {
  SetManualMessageClock(false);
  SetTestTickClock(false, nullptr);
}
void AdvanceTestClock(DWORD ms) { AdvanceTestTicks(ms); }

void PressKey(UINT vk, HWND target, bool shift) {
  if (!target) target = InputTarget();
  // Key state follows the queue: it changes as the key messages are taken out of it.
  if (shift) PostMessageW(target, WM_KEYDOWN, VK_SHIFT, 1);
  PostMessageW(target, WM_KEYDOWN, vk, 1);
  PostMessageW(target, WM_KEYUP, vk, LPARAM(0xC0000001u));
  if (shift) PostMessageW(target, WM_KEYUP, VK_SHIFT, LPARAM(0xC0000001u));
}

void TypeText(const std::u16string& text, HWND target) {
  if (!target) target = InputTarget();
  for (char16_t c : text) PostMessageW(target, WM_CHAR, c, 1);
}

namespace {
void CursorOnto(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  MoveMouseOnto(hwnd, p);
}
}  // namespace

void MoveMouse(HWND hwnd, int x, int y) {
  CursorOnto(hwnd, x, y);
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void Click(HWND hwnd, int x, int y) {
  CursorOnto(hwnd, x, y);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

int PumpMessages(HWND dialog) {
  int n = 0;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    ++n;
    if (dialog && IsDialogMessageW(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return n;
}

void SetModalHook(std::function<void(HWND)> hook) { SetModalLoopHook(std::move(hook)); }

}  // namespace platform::testing
