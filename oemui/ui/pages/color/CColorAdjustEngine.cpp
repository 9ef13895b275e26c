// CColorAdjustEngine: curves, white point and the per-pixel steps of the colour adjustments.
#include "CColorAdjustEngine.h"

#include <cmath>

namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kDegrees = 57.3;  // radians to degrees, as the saturation step has always used it

// 65536 x (i/255)^2 to the nearest integer (no entry lies halfway).
constexpr std::array<uint32_t, 256> MakeDarker() {
  std::array<uint32_t, 256> t{};
  for (uint64_t i = 0; i < 256; ++i) t[i] = static_cast<uint32_t>((65536 * i * i * 2 + 65025) / (2 * 65025));
  return t;
}
constexpr std::array<uint32_t, 256> MakeLighter() {
  std::array<uint32_t, 256> d = MakeDarker(), t{};
  for (size_t i = 0; i < 256; ++i) t[i] = 65536 - d[255 - i];
  return t;
}

// An approximate reading (see the header) is used for the tone step only where X / 0.9502 and
// Z / 1.0875 lie above the knee of the lightness function (0.008856) by far more than any rounding.
constexpr double kClearOfKnee = 0.0089;
// A tone channel whose sum before clamping lies this far outside 0..1 clamps the same way however
// it was read (the readings differ by less than 1e-13).
constexpr double kClampRoom = 1e-12;
constexpr double kHalfRootThree = 0.8660254037844386;

// Whether the truncation of `v` could change between two readings that differ by less than 1e-10:
// it lies within 1e-9 of a whole number between 1 and 255 (nearer 0 both give 0, above 255 both
// clamp to 255). Written without branches, as the comparisons go either way from pixel to pixel.
bool NearTruncationEdge(double v) {
  const double d = v - static_cast<int>(v + 0.5);  // from the nearest whole number (v > -1)
  return (std::fabs(d) < 1e-9) & (v > 0.5) & (v < 255.5);
}

// The cosines and sines of the fixed angles the saturation step moves its hue by (degrees over
// the step's own factor 57.3).
enum { kAngle60, kAngle120, kAngle180, kAngle240, kAngles };
struct AngleSums {
  double cosOf[kAngles];
  double sinOf[kAngles];
};
const AngleSums& Sums() {
  static const AngleSums sums = [] {
    AngleSums s{};
    const double degrees[kAngles] = {60, 120, 180, 240};
    for (int i = 0; i < kAngles; ++i) {
      s.cosOf[i] = std::cos(degrees[i] / kDegrees);
      s.sinOf[i] = std::sin(degrees[i] / kDegrees);
    }
    return s;
  }();
  return sums;
}

// i / 255.0 for each byte (the same doubles as the division).
struct ByteUnits {
  double of[256];
};
const ByteUnits& Units() {
  static const ByteUnits units = [] {
    ByteUnits u{};
    for (int i = 0; i < 256; ++i) u.of[i] = i / 255.0;
    return u;
  }();
  return units;
}

// The arc cosine's argument at which the hue (its arc cosine times 57.3) is 120 degrees: the hue's
// sector follows from which side of it the argument lies, where it lies clear of it.
const double kRatioAt120 = std::cos(120 / kDegrees);
constexpr double kSectorRoom = 1e-9;

// What both readings of the saturation step share: the sum, the place on the curve, the arc
// cosine's argument and the hue with its sector.
struct SaturationHue {
  int sum;
  int index;
  double den;
  double ratio;
  double H;
  int sector;
};
// `angle` false: H is left 0 where the sector is clear without it (the approximate reading).
SaturationHue ReadSaturationHue(uint8_t red, uint8_t green, uint8_t blue, bool angle) {
  const int R = red, G = green, B = blue;
  SaturationHue hue{};
  hue.sum = R + G + B;
  const double mean = hue.sum * kThird;
  int m = R;
  if (B < m) m = B;
  if (G < m) m = G;
  const double S = hue.sum == 0 ? 0 : 1 - m / mean;
  const double num = ((R - G) + (R - B)) * 0.5;
  hue.den = std::sqrt(static_cast<double>((R - G) * (R - G) + (R - B) * (G - B)));
  double H = 0;
  hue.ratio = 1;
  if (hue.den != 0) {
    // Rounding can carry the ratio a hair past +-1, where the arc cosine has no value.
    double ratio = num / hue.den;
    if (ratio > 1) ratio = 1;
    if (ratio < -1) ratio = -1;
    hue.ratio = ratio;
    if (!angle && std::fabs(ratio - kRatioAt120) > kSectorRoom) {
      // Up to 120 degrees before the turn for B > G, which then puts the hue above 240.
      const bool below120 = ratio > kRatioAt120;
      hue.sector = B > G ? (below120 ? 2 : 1) : (below120 ? 0 : 1);
      hue.index = static_cast<int>(S * 255 + 0.5);
      return hue;
    }
    H = std::acos(ratio) * kDegrees;
  }
  if (B > G) H = 360 - H;
  hue.H = H;
  hue.index = static_cast<int>(S * 255 + 0.5);
  hue.sector = H <= 120 ? 0 : (H <= 240 ? 1 : 2);
  return hue;
}

CColorAdjustEngine::SaturationPoint SaturationPointOf(uint8_t red, uint8_t green, uint8_t blue,
                                                      const SaturationHue& hue) {
  CColorAdjustEngine::SaturationPoint point{};
  point.sum = hue.sum;
  point.index = hue.index;
  point.sector = hue.sector;
  point.red = red;
  point.green = green;
  point.blue = blue;
  return point;
}

// What both readings of the tone step share: the pixel on 0..1, its luminance and the blend back.
CColorAdjustEngine::TonePoint ReadToneCommon(uint8_t red, uint8_t green, uint8_t blue) {
  CColorAdjustEngine::TonePoint point{};
  const ByteUnits& units = Units();
  const double r = units.of[red], g = units.of[green], b = units.of[blue];
  point.r = r;
  point.g = g;
  point.b = b;
  point.Y = 0.222 * r + 0.7067 * g + 0.0713 * b;
  // Near-white pixels are blended back toward the incoming pixel, so white stays white.
  double w = (r + g + b - 2.73) / 0.27;
  if (w < 0) w = 0;
  point.w = w;
  point.red = red;
  point.green = green;
  point.blue = blue;
  return point;
}

}  // namespace

constexpr std::array<uint32_t, 256> CurveShapeLighter = MakeLighter();
constexpr std::array<uint32_t, 256> CurveShapeDarker = MakeDarker();
static_assert(CurveShapeLighter[1] == 513 && CurveShapeLighter[3] == 1533 && CurveShapeLighter[254] == 65535);
static_assert(CurveShapeDarker[8] == 65 && CurveShapeDarker[255] == 65536);

const double ToneWhitePoints[9][3] = {
    {0.9763, 1, 0.7199}, {0.9638, 1, 0.8241}, {0.9656, 1, 0.9203}, {0.9523, 1, 1.008},  {0.9502, 1, 1.0875},
    {0.9496, 1, 1.1598}, {0.9495, 1, 1.2251}, {0.9502, 1, 1.284},  {0.951, 1, 1.3374},
};

CColorAdjustEngine::CColorAdjustEngine()
    : dWhiteX(0.9502),
      dWhiteZ(1.0875),
      bValid(0),
      cSaturation(0),
      cBrightness(0),
      cColorTone(0),
      cBlack(0),
      cCyan(0),
      cMagenta(0),
      cYellow(0) {}

CColorAdjustEngine::~CColorAdjustEngine() = default;

bool CColorAdjustEngine::IsInRange(int8_t value) { return value >= -50 && value <= 50; }

bool CColorAdjustEngine::BuildCurve(int8_t value, uint8_t* curve) {
  if (!IsInRange(value)) return false;
  if (value == 0) {
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(i);
    return true;
  }
  double w = std::fabs(value / 50.0);
  const std::array<uint32_t, 256>& shape = value > 0 ? CurveShapeLighter : CurveShapeDarker;
  for (int i = 0; i < 256; ++i) {
    curve[i] = ClampByte(static_cast<int>((shape[i] * w + (1 - w) * i * 256) / 256));
  }
  return true;
}

void CColorAdjustEngine::SetColorTone(int8_t tone) {
  if (!IsInRange(tone)) return;
  double x = tone / -12.5 + 4;
  int i = static_cast<int>(x);
  double c = std::fabs(1 - (x - i));
  if (i >= 8) {
    dWhiteX = 0.9523;
    dWhiteZ = 1.3855;
    return;
  }
  dWhiteX = ToneWhitePoints[i][0] * c + (1 - c) * ToneWhitePoints[i + 1][0];
  dWhiteZ = ToneWhitePoints[i][2] * c + (1 - c) * ToneWhitePoints[i + 1][2];
}

bool CColorAdjustEngine::SetAdjustments(int8_t saturation, int8_t brightness, int8_t colorTone, int8_t black,
                                        int8_t cyan, int8_t magenta, int8_t yellow) {
  bValid = 0;
  bool ok = true;
  if (brightness != cBrightness) {
    ok = false;
    if (BuildCurve(brightness, abBrightnessCurve)) {
      cBrightness = brightness;
      ok = true;
    }
  }
  if (saturation != cSaturation) {
    if (BuildCurve(saturation, abSaturationCurve)) {
      cSaturation = saturation;
    } else {
      ok = false;
    }
  }
  // A tone outside the range has no white point: refused like the other values.
  if (colorTone != cColorTone) {
    if (IsInRange(colorTone)) {
      SetColorTone(colorTone);
      cColorTone = colorTone;
    } else {
      ok = false;
    }
  }
  if (black != cBlack || cyan != cCyan || magenta != cMagenta || yellow != cYellow) {
    uint8_t curves[4][256];
    if (BuildCurve(black, curves[0]) && BuildCurve(cyan, curves[1]) && BuildCurve(magenta, curves[2]) &&
        BuildCurve(yellow, curves[3])) {
      for (int i = 0; i < 256; ++i) {
        abBlackCurve[i] = curves[0][i];
        abCyanCurve[i] = curves[1][i];
        abMagentaCurve[i] = curves[2][i];
        abYellowCurve[i] = curves[3][i];
      }
      cBlack = black;
      cCyan = cyan;
      cMagenta = magenta;
      cYellow = yellow;
    } else {
      ok = false;
    }
  }
  bValid = ok ? 1 : 0;
  return ok;
}

void CColorAdjustEngine::TransformPixel(uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (!bValid || !red || !green || !blue) return;
  if (cBrightness != 0) ApplyBrightness(red, green, blue);
  if (cBlack != 0 || cCyan != 0 || cMagenta != 0 || cYellow != 0) ApplyCmyk(red, green, blue);
  if (cColorTone != 0) ApplyColorTone(red, green, blue);
  if (cSaturation != 0) ApplySaturation(red, green, blue);
}

void CColorAdjustEngine::ApplyBrightness(uint8_t* red, uint8_t* green, uint8_t* blue) const {
  *red = abBrightnessCurve[*red];
  *green = abBrightnessCurve[*green];
  *blue = abBrightnessCurve[*blue];
}

void CColorAdjustEngine::ApplyCmyk(uint8_t* red, uint8_t* green, uint8_t* blue) const {
  int c = abCyanCurve[255 - *red];
  int m = abMagentaCurve[255 - *green];
  int y = abYellowCurve[255 - *blue];
  int k = c;
  if (m < k) k = m;
  if (y < k) k = y;
  c -= k;
  m -= k;
  y -= k;
  int k2 = abBlackCurve[k];
  c += k2;
  m += k2;
  y += k2;
  *red = ClampByte(255 - c);
  *green = ClampByte(255 - m);
  *blue = ClampByte(255 - y);
}

void CColorAdjustEngine::ApplyColorTone(uint8_t* red, uint8_t* green, uint8_t* blue) const {
  ApplyColorTone(AnalyseColorTone(*red, *green, *blue), red, green, blue);
}

CColorAdjustEngine::TonePoint CColorAdjustEngine::AnalyseColorTone(uint8_t red, uint8_t green, uint8_t blue) {
  TonePoint point = ReadToneCommon(red, green, blue);
  const double Y = point.Y;
  const double r = point.r, g = point.g, b = point.b;
  // Within a unit in the last place of the divisions, which the reading's bounds allow for.
  const double xRatio = (0.4306 * r + 0.3415 * g + 0.1784 * b) * (1 / 0.9502);
  const double zRatio = (0.0202 * r + 0.1295 * g + 0.9394 * b) * (1 / 1.0875);
  // Above the knee (with a wide margin) the inverse lightness function gives back the cube of
  // the cube root, which is the ratio itself within a few units in the last place.
  if (Y > 0.008856 && xRatio > kClearOfKnee && zRatio > kClearOfKnee) {
    point.xShare = xRatio;
    point.zShare = zRatio;
    point.approximate = true;
    return point;
  }
  return AnalyseColorToneExactly(red, green, blue);
}

CColorAdjustEngine::TonePoint CColorAdjustEngine::AnalyseColorToneExactly(uint8_t red, uint8_t green, uint8_t blue) {
  TonePoint point = ReadToneCommon(red, green, blue);
  const double r = point.r, g = point.g, b = point.b;
  double X = 0.4306 * r + 0.3415 * g + 0.1784 * b;
  double Y = point.Y;
  double Z = 0.0202 * r + 0.1295 * g + 0.9394 * b;
  // Y's cube root serves three places: computed once, the same value each time.
  const double cubeY = std::pow(Y, kThird);
  double aStar = 500 * (std::pow(X / 0.9502, kThird) - cubeY);
  double bStar = 200 * (cubeY - std::pow(Z / 1.0875, kThird));
  double fy = Y > 0.008856 ? cubeY : 7.787 * Y + 0.13793103448275862;
  double fx = aStar / 500 + fy;
  double fz = fy - bStar / 200;
  auto inverse = [](double f) {
    return f > 0.2068927064827586 ? f * f * f : (f - 0.13793103448275862) * 0.1284191601386927;
  };
  point.xShare = inverse(fx);
  point.zShare = inverse(fz);
  point.approximate = false;
  return point;
}

void CColorAdjustEngine::ApplyColorTone(const TonePoint& point, uint8_t* red, uint8_t* green, uint8_t* blue) const {
  const double r = point.r, g = point.g, b = point.b, Y = point.Y, w = point.w;
  double X2 = point.xShare * dWhiteX;
  double Z2 = point.zShare * dWhiteZ;
  auto unit = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
  const double rawR = 3.0627 * X2 - 1.3928 * Y - 0.4759 * Z2;
  const double rawG = -0.9689 * X2 + 1.8756 * Y + 0.0417 * Z2;
  const double rawB = 0.0585 * X2 - 0.2286 * Y + 1.069 * Z2;
  const double vr = ((1 - w) * unit(rawR) + w * r) * 255;
  const double vg = ((1 - w) * unit(rawG) + w * g) * 255;
  const double vb = ((1 - w) * unit(rawB) + w * b) * 255;
  // A channel clamped with room to spare is the formulas' own; another one is theirs unless it
  // lies at a whole number's edge.
  auto unsure = [](double raw, double v) {
    return (raw > -kClampRoom) & (raw < 1 + kClampRoom) & NearTruncationEdge(v);
  };
  if (point.approximate && (unsure(rawR, vr) | unsure(rawG, vg) | unsure(rawB, vb))) {
    ApplyColorTone(AnalyseColorToneExactly(point.red, point.green, point.blue), red, green, blue);
    return;
  }
  *red = ClampByte(static_cast<int>(vr));
  *green = ClampByte(static_cast<int>(vg));
  *blue = ClampByte(static_cast<int>(vb));
}

void CColorAdjustEngine::ApplySaturation(uint8_t* red, uint8_t* green, uint8_t* blue) const {
  ApplySaturation(AnalyseSaturation(*red, *green, *blue), red, green, blue);
}

CColorAdjustEngine::SaturationPoint CColorAdjustEngine::AnalyseSaturation(uint8_t red, uint8_t green, uint8_t blue) {
  const SaturationHue hue = ReadSaturationHue(red, green, blue, false);
  // The hue is an angle A (the arc cosine) moved by a fixed angle: its cosines are those of angle
  // sums, from cos A (the arc cosine's argument) and sin A = (sqrt(3) / 2) |G - B| / den.
  if (hue.den == 0) return AnalyseSaturationExactly(red, green, blue);
  const double cosA = hue.ratio;
  const double sinA = kHalfRootThree * std::abs(green - blue) / hue.den;
  const AngleSums& sums = Sums();
  auto cosMinus = [&](int angle) { return sums.cosOf[angle] * cosA + sums.sinOf[angle] * sinA; };  // cos(c - A)
  SaturationPoint point = SaturationPointOf(red, green, blue, hue);
  if (blue <= green && hue.sector == 0) {  // h = A
    point.cosHue = cosA;
    point.cosRest = cosMinus(kAngle60);
  } else if (blue <= green && hue.sector == 1) {  // h = A - 120
    point.cosHue = cosMinus(kAngle120);
    point.cosRest = cosMinus(kAngle180);
  } else if (blue > green && hue.sector == 1) {  // h = 240 - A
    point.cosHue = cosMinus(kAngle240);
    point.cosRest = cosMinus(kAngle180);
  } else if (blue > green && hue.sector == 2) {  // h = 120 - A
    point.cosHue = cosMinus(kAngle120);
    point.cosRest = cosMinus(kAngle60);
  } else {
    return AnalyseSaturationExactly(red, green, blue);
  }
  point.approximate = true;
  return point;
}

CColorAdjustEngine::SaturationPoint CColorAdjustEngine::AnalyseSaturationExactly(uint8_t red, uint8_t green,
                                                                                  uint8_t blue) {
  const SaturationHue hue = ReadSaturationHue(red, green, blue, true);
  SaturationPoint point = SaturationPointOf(red, green, blue, hue);
  const double H = hue.H;
  const double h = point.sector == 0 ? H : (point.sector == 1 ? H - 120 : H - 240);
  point.cosHue = std::cos(h / kDegrees);
  point.cosRest = std::cos((60 - h) / kDegrees);
  point.approximate = false;
  return point;
}

void CColorAdjustEngine::ApplySaturation(const SaturationPoint& point, uint8_t* red, uint8_t* green,
                                         uint8_t* blue) const {
  const int idx = point.index;
  const int S2 = idx <= 0 ? 0 : abSaturationCurve[idx > 255 ? 255 : idx];
  const double s = Units().of[S2];
  const double share = (1 + s * point.cosHue / point.cosRest) * kThird;
  double r, g, b;
  if (point.sector == 0) {
    b = (1 - s) * kThird;
    r = share;
    g = 1 - (b + r);
  } else if (point.sector == 1) {
    r = (1 - s) * kThird;
    g = share;
    b = 1 - (r + g);
  } else {
    g = (1 - s) * kThird;
    b = share;
    r = 1 - (g + b);
  }
  const int sum = point.sum;
  const double vr = sum * r + 0.5, vg = sum * g + 0.5, vb = sum * b + 0.5;
  if (point.approximate && S2 != 0 && (NearTruncationEdge(vr) || NearTruncationEdge(vg) || NearTruncationEdge(vb))) {
    ApplySaturation(AnalyseSaturationExactly(point.red, point.green, point.blue), red, green, blue);
    return;
  }
  auto channel = [](double value) {
    int v = static_cast<int>(value);
    return static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
  };
  *red = channel(vr);
  *green = channel(vg);
  *blue = channel(vb);
}
