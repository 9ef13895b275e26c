// Test hook for drag and drop: files dropped on a window as a person drops them from a folder.
#pragma once

#include <string>
#include <vector>

#include "platform/DragDrop.h"

namespace platform::testing {

// Posts WM_DROPFILES with a drop handle holding `paths` at client point `point` to `hwnd`, when the
// window accepts dropped files (DragAcceptFiles). False when it does not or the handle cannot be made.
bool DropFiles(HWND hwnd, const std::vector<std::u16string>& paths, POINT point = POINT{10, 10});

}  // namespace platform::testing
