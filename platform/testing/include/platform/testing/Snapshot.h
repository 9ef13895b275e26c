// Test hooks for pictures: a bitmap or a window with its children written to a PNG file.
#pragma once

#include <string>

#include "platform/Drawing.h"

namespace platform::testing {

// Writes the bitmap's pixels (a DIB section's bits as they are now) to `path` as an 8-bit RGB PNG.
// False when the handle is not a bitmap or the file cannot be written.
bool SnapshotBitmap(HBITMAP bitmap, const std::string& path);

// The folder for pictures tests write: $QX_TEST_TMP, else the build folder, else /tmp.
std::string PictureFolder();

}  // namespace platform::testing
