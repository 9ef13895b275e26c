// CColorAdjustEngine: the seven colour adjustments (brightness, saturation, colour tone, cyan,
// magenta, yellow, black) applied to one RGB pixel at a time, for the Advanced Color Settings
// dialog's After picture.
#pragma once

#include <array>
#include <cstdint>

class CColorAdjustEngine {
 public:
  CColorAdjustEngine();
  virtual ~CColorAdjustEngine();
  CColorAdjustEngine(const CColorAdjustEngine&) = delete;
  CColorAdjustEngine& operator=(const CColorAdjustEngine&) = delete;

  // Rebuilds the curves and the white point of the values that differ from the stored ones. Every
  // value must lie in -50..50; false otherwise (the engine then changes no pixel until a later
  // call succeeds; the curves of the refused values keep their previous contents).
  bool SetAdjustments(int8_t saturation, int8_t brightness, int8_t colorTone, int8_t black, int8_t cyan,
                      int8_t magenta, int8_t yellow);
  // Adjusts one pixel in place (unchanged while the last SetAdjustments failed).
  virtual void TransformPixel(uint8_t* red, uint8_t* green, uint8_t* blue);

  // ---- Steps (public for the tests and the benchmark) ----
  // Fills `curve` for the value (identity for 0); false without touching it outside -50..50.
  static bool BuildCurve(int8_t value, uint8_t* curve);
  static bool IsInRange(int8_t value);
  // The target white point of a tone in -50..50.
  void SetColorTone(int8_t tone);
  static uint8_t ClampByte(int value) { return value > 255 ? 255 : (value < 0 ? 0 : static_cast<uint8_t>(value)); }
  void ApplyBrightness(uint8_t* red, uint8_t* green, uint8_t* blue) const;
  void ApplyCmyk(uint8_t* red, uint8_t* green, uint8_t* blue) const;
  void ApplyColorTone(uint8_t* red, uint8_t* green, uint8_t* blue) const;
  void ApplySaturation(uint8_t* red, uint8_t* green, uint8_t* blue) const;
  // The saturation step in two halves: what it reads of a pixel (independent of the curves), and
  // the pixel it makes from that with the current saturation curve. Together they are
  // ApplySaturation exactly; a picture whose pixels do not change can keep the first half.
  //
  // Reading a pixel takes the two cosines from the arc cosine's argument and the pixel's own
  // differences (angle sums with fixed angles) instead of calling the cosine, and the sector from
  // the argument's side of the 120-degree point where it lies clear of it; the colour tone step
  // takes X / 0.9502 and Z / 1.0875 for the cube of their cube roots, where both are far from the
  // lightness function's knee. Such a reading is marked `approximate`: it lies within 1e-13 of the
  // one the formulas give, so a channel it makes can differ only where the value before the
  // truncation lies within 1e-9 of a whole number; there the step reads the pixel again by the
  // formulas themselves. The bytes are those of the formulas for every pixel and setting (compared
  // for every 24-bit colour with every tone and every saturation value).
  struct SaturationPoint {
    int sum;         // R + G + B
    int index;       // the pixel's saturation on the curve's scale, before the curve's bounds
    int sector;      // 0: hue up to 120 degrees, 1: up to 240, 2: above
    double cosHue;   // the cosine of the hue within its sector
    double cosRest;  // the cosine of 60 degrees less that hue
    uint8_t red, green, blue;  // the pixel read
    bool approximate;          // the cosines are the angle sums' (see above)
  };
  static SaturationPoint AnalyseSaturation(uint8_t red, uint8_t green, uint8_t blue);
  // The colour tone step in the same two halves: what it reads of a pixel (independent of the
  // white point) and the pixel it makes with the current white point.
  struct TonePoint {
    double r, g, b;  // the incoming pixel on 0..1
    double Y;        // its luminance
    double xShare;   // the inverse lightness function of fx, before the white point's X
    double zShare;   // the same of fz, before the white point's Z
    double w;        // how far a near-white pixel is blended back to the incoming one
    uint8_t red, green, blue;  // the pixel read
    bool approximate;          // xShare and zShare are the ratios themselves (see above)
  };
  static TonePoint AnalyseColorTone(uint8_t red, uint8_t green, uint8_t blue);
  // The readings by the formulas alone (what an approximate reading falls back to).
  static TonePoint AnalyseColorToneExactly(uint8_t red, uint8_t green, uint8_t blue);
  static SaturationPoint AnalyseSaturationExactly(uint8_t red, uint8_t green, uint8_t blue);
  void ApplyColorTone(const TonePoint& point, uint8_t* red, uint8_t* green, uint8_t* blue) const;
  void ApplySaturation(const SaturationPoint& point, uint8_t* red, uint8_t* green, uint8_t* blue) const;

  // ---- Members ----
  uint8_t abSaturationCurve[256];
  uint8_t abBrightnessCurve[256];
  uint8_t abBlackCurve[256];
  uint8_t abCyanCurve[256];
  uint8_t abMagentaCurve[256];
  uint8_t abYellowCurve[256];
  double dWhiteX;
  double dWhiteZ;
  uint8_t bValid;
  int8_t cSaturation;
  int8_t cBrightness;
  int8_t cColorTone;
  int8_t cBlack;
  int8_t cCyan;
  int8_t cMagenta;
  int8_t cYellow;
};

// The curve shapes of the full adjustment: 65536 x (1 - (1 - i/255)^2) and 65536 x (i/255)^2.
extern const std::array<uint32_t, 256> CurveShapeLighter;
extern const std::array<uint32_t, 256> CurveShapeDarker;
// Target white points (X, Y, Z) of the colour tones 50, 37.5, ..., -50 (Y is always 1).
extern const double ToneWhitePoints[9][3];
