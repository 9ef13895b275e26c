// Pictures of scans for tests and demo programs: a framed test page and an RGB PNG writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SimScanner.h"

namespace qxsim {

// A width x height RGB page with a 4-pixel black frame, gradients and a checker pattern whose
// levels depend on `seed`, so that pages of one job can be told apart.
Image FramedPage(int width, int height, uint8_t seed);

// Writes `rgb` (height rows of width RGB pixels) as an 8-bit RGB PNG file at the host path `path`.
// Returns false when the file cannot be created or written.
bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace qxsim
