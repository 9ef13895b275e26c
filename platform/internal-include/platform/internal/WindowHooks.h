// Test hooks of the window area, reached only through platform/testing.
#pragma once

#include <functional>

#include "platform/Windowing.h"

namespace platform {

// A window handle for posted keyboard input: the message goes to the window that has the focus
// (else the active window) when it is taken from the queue, as typed keys do.
inline HWND InputTarget() { return reinterpret_cast<HWND>(intptr_t(-7)); }

void SetModalLoopHook(std::function<void(HWND)> hook);
// Called by the modal loops of the stand-in when they start.
void RunModalLoopHook(HWND hwnd);
void SetManualMessageClock(bool manual);
void AdvanceMessageClock(DWORD ms);
void SetKeyState(int vk, bool down);

}  // namespace platform
