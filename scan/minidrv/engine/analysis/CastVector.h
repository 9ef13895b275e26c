// A colour cast: a point of the chroma plane with red along +x, green at 240 degrees and blue at
// 120 degrees. The gain of a channel for a cast is 1 + x * ux + y * uy of the channel's direction.
#pragma once

#include <cmath>

struct CastVector {
  double x = 0.0;
  double y = 0.0;

  double Length() const { return std::hypot(x, y); }
  // Scales the vector to length 1 when it is longer.
  void Limit() {
    const double length = Length();
    if (length > 1.0) {
      x /= length;
      y /= length;
    }
  }
};

// sin 60 degrees, as the analyses write it.
constexpr double kCastSin60 = 0.866025;
