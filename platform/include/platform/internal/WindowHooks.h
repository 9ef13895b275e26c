// Test hooks of the window area, reached only through platform/testing.
#pragma once

#include <functional>

#include "platform/Windowing.h"

namespace platform {

void SetModalLoopHook(std::function<void(HWND)> hook);
// Called by the modal loops of the stand-in when they start.
void RunModalLoopHook(HWND hwnd);
void SetManualMessageClock(bool manual);
void AdvanceMessageClock(DWORD ms);
void SetKeyState(int vk, bool down);

}  // namespace platform
