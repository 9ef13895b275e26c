// Test hooks of the window area: the modal-loop hook, the message clock and the key state.
#include "platform/internal/WindowHooks.h"

#include <mutex>

#include "WindowState.h"

namespace platform {

namespace win {
void SetKeyDown(int vk, bool down);
}

namespace {
std::mutex g_lock;
std::function<void(HWND)>* g_hook = new std::function<void(HWND)>;
}  // namespace

void SetModalLoopHook(std::function<void(HWND)> hook) {
  std::lock_guard<std::mutex> guard(g_lock);
  *g_hook = std::move(hook);
}

void RunModalLoopHook(HWND hwnd) {
  std::function<void(HWND)> hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    hook = *g_hook;
  }
  if (hook) hook(hwnd);
}

void SetManualMessageClock(bool manual) { win::SetManualClock(manual); }
void AdvanceMessageClock(DWORD ms) { win::AdvanceClock(ms); }
void SetKeyState(int vk, bool down) { win::SetKeyDown(vk, down); }

}  // namespace platform
