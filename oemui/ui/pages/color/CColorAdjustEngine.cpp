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

uint8_t CColorAdjustEngine::ClampByte(int value) {
  if (value > 255) return 255;
  if (value < 0) return 0;
  return static_cast<uint8_t>(value);
}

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
  TonePoint point{};
  double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  double X = 0.4306 * r + 0.3415 * g + 0.1784 * b;
  double Y = 0.222 * r + 0.7067 * g + 0.0713 * b;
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
  point.r = r;
  point.g = g;
  point.b = b;
  point.Y = Y;
  point.xShare = inverse(fx);
  point.zShare = inverse(fz);
  // Near-white pixels are blended back toward the incoming pixel, so white stays white.
  double w = (r + g + b - 2.73) / 0.27;
  if (w < 0) w = 0;
  point.w = w;
  return point;
}

void CColorAdjustEngine::ApplyColorTone(const TonePoint& point, uint8_t* red, uint8_t* green, uint8_t* blue) const {
  const double r = point.r, g = point.g, b = point.b, Y = point.Y, w = point.w;
  double X2 = point.xShare * dWhiteX;
  double Z2 = point.zShare * dWhiteZ;
  auto unit = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
  double r2 = unit(3.0627 * X2 - 1.3928 * Y - 0.4759 * Z2);
  double g2 = unit(-0.9689 * X2 + 1.8756 * Y + 0.0417 * Z2);
  double b2 = unit(0.0585 * X2 - 0.2286 * Y + 1.069 * Z2);
  *red = ClampByte(static_cast<int>(((1 - w) * r2 + w * r) * 255));
  *green = ClampByte(static_cast<int>(((1 - w) * g2 + w * g) * 255));
  *blue = ClampByte(static_cast<int>(((1 - w) * b2 + w * b) * 255));
}

void CColorAdjustEngine::ApplySaturation(uint8_t* red, uint8_t* green, uint8_t* blue) const {
  ApplySaturation(AnalyseSaturation(*red, *green, *blue), red, green, blue);
}

CColorAdjustEngine::SaturationPoint CColorAdjustEngine::AnalyseSaturation(uint8_t red, uint8_t green, uint8_t blue) {
  const int R = red, G = green, B = blue;
  const int sum = R + G + B;
  const double mean = sum * kThird;
  int m = R;
  if (B < m) m = B;
  if (G < m) m = G;
  const double S = sum == 0 ? 0 : 1 - m / mean;
  const double num = ((R - G) + (R - B)) * 0.5;
  const double den = std::sqrt(static_cast<double>((R - G) * (R - G) + (R - B) * (G - B)));
  double H = 0;
  if (den != 0) {
    // Rounding can carry the ratio a hair past +-1, where the arc cosine has no value.
    double ratio = num / den;
    if (ratio > 1) ratio = 1;
    if (ratio < -1) ratio = -1;
    H = std::acos(ratio) * kDegrees;
  }
  if (B > G) H = 360 - H;
  SaturationPoint point{};
  point.sum = sum;
  point.index = static_cast<int>(S * 255 + 0.5);
  point.sector = H <= 120 ? 0 : (H <= 240 ? 1 : 2);
  const double h = point.sector == 0 ? H : (point.sector == 1 ? H - 120 : H - 240);
  point.cosHue = std::cos(h / kDegrees);
  point.cosRest = std::cos((60 - h) / kDegrees);
  return point;
}

void CColorAdjustEngine::ApplySaturation(const SaturationPoint& point, uint8_t* red, uint8_t* green,
                                         uint8_t* blue) const {
  const int idx = point.index;
  const int S2 = idx <= 0 ? 0 : abSaturationCurve[idx > 255 ? 255 : idx];
  const double s = S2 / 255.0;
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
  auto channel = [sum](double part) {
    int v = static_cast<int>(sum * part + 0.5);
    return static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
  };
  *red = channel(r);
  *green = channel(g);
  *blue = channel(b);
}
