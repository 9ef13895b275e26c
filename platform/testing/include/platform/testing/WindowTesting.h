// Test hooks for windows: pictures of windows, the message clock, keys and clicks as a person
// gives them, and a hook that runs when a modal dialog or property sheet starts its loop.
#pragma once

#include <functional>
#include <string>

#include "platform/Windowing.h"

namespace platform::testing {

// Paints the window with its frame and children and writes it to `path` as PNG.
bool SnapshotWindow(HWND hwnd, const std::string& path);

// Timers, message times, GetTickCount and Sleep follow a test clock that only AdvanceTestClock and
// Sleep move (until UseRealClock); Sleep then advances it instead of waiting. Advancing wakes every
// thread waiting for messages.
void UseTestClock();
void UseRealClock();
void AdvanceTestClock(DWORD milliseconds);

// Posts a key press (WM_KEYDOWN, WM_KEYUP) to `target`, or, when null, to whichever window has the
// focus when the key is taken from the calling thread's queue; with `shift` the Shift key is held
// around it (GetKeyState follows the queue).
void PressKey(UINT vk, HWND target = nullptr, bool shift = false);
// Posts WM_CHAR for each character to `target`, or as typed input for the focus window.
void TypeText(const std::u16string& text, HWND target = nullptr);
// Sends a left click (WM_LBUTTONDOWN, WM_LBUTTONUP) at client point (x, y) of `hwnd`; the cursor
// is there first, as after the last message taken from the queue (GetMessagePos).
void Click(HWND hwnd, int x, int y);
// Moves the mouse onto client point (x, y) of `hwnd`: the cursor goes there, a window tracked for
// leaving (TrackMouseEvent) that is not `hwnd` gets WM_MOUSELEAVE, and `hwnd` is sent WM_MOUSEMOVE.
void MoveMouse(HWND hwnd, int x, int y);
// Handles every message waiting for the calling thread (through IsDialogMessageW for the
// modeless dialogs given) and returns how many there were.
int PumpMessages(HWND dialog = nullptr);

// Called on the dialog's thread with its handle each time a modal dialog box, property sheet or
// message box created by the stand-in starts its message loop. Null removes the hook.
void SetModalHook(std::function<void(HWND)> hook);

}  // namespace platform::testing
