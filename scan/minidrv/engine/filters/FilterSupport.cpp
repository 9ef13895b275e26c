// Tables shared by the sharpen, smoothing and area filters.
#include "FilterSupport.h"

#include <cmath>
#include <cstring>
#include <new>

namespace filters {

// The magnitude grows as the 1.5 power of the percentage, so 50 gives about 0.354 and −50 gives
// about −0.177; a rescale factor of 4 doubles either one.
double SharpenFactor(int32_t strength, const ImageFormat& input) {
  const double d = std::pow(std::fabs(static_cast<double>(strength)) / 100.0, 1.5);
  double f = strength >= 0 ? d : -d / 2;
  if (input.rescaled) f *= std::sqrt(input.rescaleFactor);
  return f;
}

// The ramp clips each step at 16384. Entry 65536 + j is the Laplacian j and entry 65535 − j is the
// Laplacian −1 − j. With f = 0.354, L = 100 maps to trunc(35.4) = 35, and L = −101 maps to −35.
void BuildStrengthTable(double factor, CToneMap& ramp, int32_t* table) {
  const double g = std::fabs(factor);
  for (int32_t i = 0; i < 65536; ++i) {
    const double v = std::trunc(g * i);
    ramp.SetEntry(i, static_cast<uint16_t>(std::min(v, 16384.0)));
  }
  const uint16_t* r = ramp.Entries();
  for (int32_t j = 0; j < 65536; ++j) {
    if (factor >= 0) {
      table[65535 - j] = -r[j];
      table[65536 + j] = r[j];
    } else {
      table[65535 - j] = r[j];
      table[65536 + j] = -r[j];
    }
  }
}

// Dividing d by 256 turns the 16-bit difference into 8-bit units, so t and cap are read on that
// scale. The final × 256 converts the ninth back to 16-bit units.
void FillTransferTable(int32_t* table, double m, double h, double t, double cap) {
  for (int32_t i = 0; i < kTransferEntries; ++i) {
    const int32_t d = i - kTransferCentre;
    const double q = d / 256.0;
    double v;
    if (d < 0) v = std::max(q * m, std::min((-q - t) * h - t * m, cap));
    else v = std::min(q * m, std::max((t - q) * h + t * m, -cap));
    table[i] = static_cast<int32_t>(std::trunc(v / 9 * 256));
  }
}

// A curve whose Count is not 65536 is dropped, so callers test only for null.
std::unique_ptr<CToneMap> NewCurve() {
  std::unique_ptr<CToneMap> curve(new (std::nothrow) CToneMap(65536, 1));
  if (curve && curve->Count() != 65536) curve.reset();
  return curve;
}

// Release on failure keeps the pair all-or-nothing. toGamma must be set before toLinear is
// inverted from it.
bool GammaCurves::Build() {
  toLinear = NewCurve();
  toGamma = NewCurve();
  if (!toLinear || !toGamma) {
    Release();
    return false;
  }
  toGamma->SetGammaSlopeLimited(2.2, 4);
  toLinear->Invert(*toGamma);
  return true;
}

// Nothing is copied when out and centre are the same buffer or when the line has no bytes.
void CopyLine(uint8_t* out, const uint8_t* centre, const ImageFormat& f) {
  if (f.bytesPerLine > 0 && out != centre) std::memcpy(out, centre, static_cast<size_t>(f.bytesPerLine));
}

}  // namespace filters
