// Page data of the simulated scanner: sampling a page for a scan window, JPEG encoding.
#pragma once

#include <cstdint>
#include <vector>

#include "SimScanner.h"

namespace qxsim {

struct PageRequest {
  int xResolution = 300;
  int yResolution = 300;
  int left = 0;    // pixels at xResolution
  int top = 0;     // pixels at yResolution
  int width = 0;   // pixels per line
  int height = 0;  // lines
  int bitsPerPixel = 24;  // 24 RGB, 8 grey, 1 black and white (1 = black, first pixel in the high bit)
  int flip = 0;    // 1 rows bottom to top, 2 turned by 180 degrees
};

// The lines of the window, sampled from the page (white outside it), as the device sends them raw.
std::vector<uint8_t> RenderPage(const Image& page, const PageRequest& request);

// A baseline JPEG stream of the lines (3 components RGB or 1 grey) at the given quality.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& lines, int width, int height, int components, int quality);

}  // namespace qxsim
