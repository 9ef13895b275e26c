// Test hooks of the window area, reached only through platform/testing.
#pragma once

#include <functional>

#include "platform/Windowing.h"

namespace platform {

// A window handle for posted keyboard input: the message goes to the window that has the focus
// (else the active window) when it is taken from the queue, as typed keys do.
inline HWND InputTarget() { return reinterpret_cast<HWND>(intptr_t(-7)); }

void SetModalLoopHook(std::function<void(HWND)> hook);
// Called by the modal loops of the stand-in when they start; false when no hook is set.
bool RunModalLoopHook(HWND hwnd);
// A modal loop without a hook (a headless run): true when the dialog `dlg` is still open but
// nothing waits in the thread's queue after it was given Cancel. The first time the queue is
// empty, `cancelled` is set and the dialog gets IDCANCEL as from Escape.
bool HeadlessIdle(HWND dlg, bool& cancelled);
void SetManualMessageClock(bool manual);
void AdvanceMessageClock(DWORD ms);
void SetKeyState(int vk, bool down);
// The mouse moves onto `target` at screen point `p` (see MouseMovedTo).
void MoveMouseOnto(HWND target, POINT p);

}  // namespace platform
