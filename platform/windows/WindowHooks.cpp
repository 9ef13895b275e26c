// Test hooks of the window area: the modal-loop hook, the message clock and the key state.
#include "platform/internal/WindowHooks.h"

#include <mutex>

#include "WindowState.h"

namespace platform {

namespace win {
void SetKeyDown(int vk, bool down);
}

namespace {
std::mutex g_windowHookLock;
// Allocated once and never deleted, so the hook object outlives static destruction.
std::function<void(HWND)>* g_hook = new std::function<void(HWND)>;
}  // namespace

void SetModalLoopHook(std::function<void(HWND)> hook) {
  std::lock_guard<std::mutex> guard(g_windowHookLock);
  *g_hook = std::move(hook);
}

bool RunModalLoopHook(HWND hwnd) {
  // The hook is copied under the lock and called outside it, so a hook may call SetModalLoopHook
  // itself without deadlocking; false means no hook is set.
  std::function<void(HWND)> hook;
  {
    std::lock_guard<std::mutex> guard(g_windowHookLock);
    hook = *g_hook;
  }
  if (!hook) return false;
  hook(hwnd);
  return true;
}

// With messages queued it returns false; at the first empty queue it clicks Cancel once and
// reports idle only if that queued nothing; afterwards an empty queue counts as idle.
bool HeadlessIdle(HWND dlg, bool& cancelled) {
  MSG m;
  if (PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) return false;
  if (!cancelled) {
    cancelled = true;
    HWND cancel = GetDlgItem(dlg, IDCANCEL);
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    return !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // what Cancel posted is handled first
  }
  return true;
}

// These forward to the win namespace's clock, key state and mouse state.
void SetManualMessageClock(bool manual) { win::SetManualClock(manual); }
void AdvanceMessageClock(DWORD ms) { win::AdvanceClock(ms); }
void SetKeyState(int vk, bool down) { win::SetKeyDown(vk, down); }
void MoveMouseOnto(HWND target, POINT p) { win::MouseMovedTo(target, p); }

}  // namespace platform
