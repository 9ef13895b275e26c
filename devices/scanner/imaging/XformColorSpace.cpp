// Colour-space transform: converts 24-bit pixels between YCbCr, RGB, device L*a*b*, HSL and BGR.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ImagePipeline.h"
#include "PixelVector.h"
#include "XformCommon.h"

namespace {

// The scanner's YCbCr encoding. Its coefficients are close to ITU-R BT.601 (1.402, 1.772, 0.344136,
// 0.714136; luminance 0.299, 0.587, 0.114) without being equal: they are the device's, and every
// conversion of a scan depends on them.
const double CR_TO_R = 1.39946;
const double CB_TO_B = 1.77243;
const double CB_TO_G = -0.344228;
const double CR_TO_G = -0.717202;
const double R_TO_Y = 0.3031589673913043;
const double G_TO_Y = 0.5905694169960474;
const double B_TO_Y = 0.11417675395256917;
const int CHROMA_ZERO = 128;  // Cb and Cr are offset by 128
const int FRACTION_BITS = 4;  // the green and luminance terms are kept in 1/16
const int FRACTION_ONE = 1 << FRACTION_BITS;
// Added before each shift right by FRACTION_BITS so that sixteenths round to the nearest whole
// instead of truncating: 40 sixteenths (2.5) become (40 + 8) >> 4 = 3.
const int FRACTION_HALF = FRACTION_ONE / 2;
// Used only when building the inverse chroma tables. A B - Y difference of 7 gives round(7 /
// 1.77243) = 4 and so Cb 128, while 9 gives 5 and so Cb 133.
const int NEUTRAL_DEAD_ZONE = 4;  // chroma within this of neutral is neutral when encoding

// CIE L*a*b* (CIE 15): the cube-root function's linear part below (6/29)^3 = 0.008856, with slope
// 7.787 and offset 16/116; L* = 116 f(Y) - 16, or 903.3 Y near black.
const float LAB_EPSILON = 0.008856f;
const float LAB_KAPPA = 903.3f;
const float LAB_SLOPE = 7.7867f;
const float LAB_OFFSET = 0.13793103f;  // 16 / 116

// The range table clamps sums from -RANGE_BELOW to RANGE_ENTRIES - RANGE_BELOW - 1 by lookup.
const int RANGE_BELOW = 384;
// The table covers sums from -384 to 639, and YccToRgbRow indexes it through an offset pointer so
// that negative sums need no branch.
const int RANGE_ENTRIES = 1024;

// Hue on a circle of 256 steps, worked in sixteenths: the green and blue sectors start a third
// (4096 / 3) and two thirds (8192 / 3) of the way round; a difference over the spread is a sixth
// (2048 / 3 after the division by 3).
const int HUE_GREEN_BASE = 1365;
const int HUE_BLUE_BASE = 2730;
const int HUE_SIXTH = 2048;

// Process-wide tables, built once by the first Create and kept to the end of the process.
struct ColorTables {
  // Each table is indexed by a byte i read as i / 255. The tables hold L* scaled from 0..100 to
  // 0..255, its inverse, the cube, the luminance terms in sixteenths, and the chroma terms of
  // YCbCr to RGB: whole for R and B, sixteenths for G.
  BYTE abLstar[256];
  BYTE abInvL[256];
  int aiF16[256];  // 16 times the scaled cube-root function
  BYTE abCube[256];
  int aiYR[256], aiYG[256], aiYB[256];
  int aiCrR[256], aiCbB[256];
  int aiCbG[256], aiCrG[256];
  // Indexed by a difference from -255 to 255 plus 255, giving the Cb for B - Y and the Cr for R -
  // Y.
  BYTE abInvCb[511], abInvCr[511];
  BYTE abRange[RANGE_ENTRIES];  // entry RANGE_BELOW + v = Clamp255(v)
};

// Written only by BuildTables through g_tablesOnce; the readers in this file run after a call_once
// on that flag, in the ColorSpace constructor or in ipYccToRgbScalar.
ColorTables g_tables;
std::once_flag g_tablesOnce;

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
float Clamp255f(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

void BuildTables() {
  ColorTables& t = g_tables;
  const float fThird = 1.0f / 3.0f;
  for (int i = 0; i < 256; i++) {
    const float a = (float)i / 255.0f;

    // For i = 255, a = 1 and L* = 100, which is stored as 255. Only i = 0, 1 and 2 (a up to
    // 0.0078) fall below LAB_EPSILON and take the linear part.
    const float fL = a > LAB_EPSILON ? 116.0f * std::pow(a, fThird) - 16.0f : LAB_KAPPA * a;
    t.abLstar[i] = (BYTE)(int)(Clamp255f(2.55f * fL) + 0.5f);

    if (i > 7) {
      const float d = (100.0f * a + 16.0f) / 116.0f;
      t.abInvL[i] = (BYTE)(int)(255.0f * d * d * d + 0.5f);
    } else {
      t.abInvL[i] = (BYTE)(int)((float)i * 0.1107052f + 0.5f);
    }

    // The same split applied to f: the linear part gives 16/116 at a = 0, and i = 255 stores 4080.
    const float f = a > LAB_EPSILON ? std::pow(a, fThird) : LAB_SLOPE * a + LAB_OFFSET;
    t.aiF16[i] = (int)(f * 255.0f * 16.0f + 0.5f);

    t.abCube[i] = (BYTE)(int)(255.0f * a * a * a);

    // The three coefficients sum to slightly above 1. White (255, 255, 255) gives 1236 + 2409 +
    // 465 = 4110, and (4110 + 8) >> 4 = 257, which RgbToYcc clamps to 255.
    t.aiYR[i] = (int)(R_TO_Y * i * FRACTION_ONE);
    t.aiYG[i] = (int)(G_TO_Y * i * FRACTION_ONE);
    t.aiYB[i] = (int)(B_TO_Y * i * FRACTION_ONE);

    const int c = i - CHROMA_ZERO;
    // Offsets from neutral for c in -128..127, rounded half up by floor(x + 0.5): Cr 0 gives -179
    // and Cr 255 gives 178.
    t.aiCrR[i] = (int)std::floor(CR_TO_R * c + 0.5);
    t.aiCbB[i] = (int)std::floor(CB_TO_B * c + 0.5);
    // The green terms are truncated toward zero by the cast, then summed and rounded once where
    // they are used.
    t.aiCbG[i] = (int)(CB_TO_G * c * FRACTION_ONE);
    t.aiCrG[i] = (int)(CR_TO_G * c * FRACTION_ONE);
  }
  // Entry v + RANGE_BELOW holds v clamped: 0 for every negative v, and 255 for v from 255 to 639.
  for (int v = -RANGE_BELOW; v < RANGE_ENTRIES - RANGE_BELOW; v++) t.abRange[v + RANGE_BELOW] = (BYTE)Clamp255(v);
  // For each difference x = j - 255, Cb comes from x / 1.77243 and Cr from x / 1.39946, rounded,
  // snapped within NEUTRAL_DEAD_ZONE and clamped. A B - Y difference of 100 gives round(56.42) =
  // 56, so Cb 184.
  for (int j = 0; j <= 510; j++) {
    const int x = j - 255;
    int vb = (int)std::floor(x / CB_TO_B + 0.5);
    int vr = (int)std::floor(x / CR_TO_R + 0.5);
    if (vb >= -NEUTRAL_DEAD_ZONE && vb <= NEUTRAL_DEAD_ZONE) vb = 0;
    if (vr >= -NEUTRAL_DEAD_ZONE && vr <= NEUTRAL_DEAD_ZONE) vr = 0;
    t.abInvCb[j] = (BYTE)Clamp255(vb + CHROMA_ZERO);
    t.abInvCr[j] = (BYTE)Clamp255(vr + CHROMA_ZERO);
  }
}

// Luminance 210 to 255 of the L*a*b* conversion; 255 from 248 on.
const BYTE g_highlight[46] = {210, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 223, 224, 225, 226, 228,
                              230, 232, 233, 234, 235, 237, 238, 239, 240, 242, 243, 244, 245, 246, 247, 248,
                              249, 250, 251, 252, 253, 254, 255, 255, 255, 255, 255, 255, 255, 255};

// XYZ from linear RGB and back, 16.16.
const int g_xyzFromRgb[3][3] = {{31828, 23233, 10750}, {14458, 45935, 3486}, {410, 4011, 61625}};
const int g_rgbFromXyz[3][3] = {{196558, -106018, -26473}, {-61383, 125598, 1808}, {4514, -15012, 75832}};

// The scalar form of the row routine, with Clamp255 in place of the range table and the same
// rounding of the green sum; cb and cr must be 0..255.
inline void YccToRgb(int y, int cb, int cr, int* r, int* gr, int* b) {
  const ColorTables& t = g_tables;
  *r = Clamp255(y + t.aiCrR[cr]);
  *gr = Clamp255(y + ((t.aiCrG[cr] + t.aiCbG[cb] + FRACTION_HALF) >> FRACTION_BITS));
  *b = Clamp255(y + t.aiCbB[cb]);
}

// Y comes first, from the rounded and clamped sixteenth-terms; Cb and Cr then come from B - Y and
// R - Y. Both operands lie in 0..255, so the index stays within 0..510. Grey gives index 255 and
// chroma 128.
inline void RgbToYcc(int r, int gr, int b, int* y, int* cb, int* cr) {
  const ColorTables& t = g_tables;
  *y = Clamp255((t.aiYR[r] + t.aiYG[gr] + t.aiYB[b] + FRACTION_HALF) >> FRACTION_BITS);
  *cb = t.abInvCb[b - *y + 255];
  *cr = t.abInvCr[r - *y + 255];
}

// One row of a 16.16 matrix times a colour. Adding 0x8000 rounds the shift to the nearest whole,
// and the result is clamped to a byte.
inline int Matrix(const int m[3], int a, int b, int c) { return Clamp255((m[0] * a + m[1] * b + m[2] * c + 0x8000) >> 16); }

// Output order is L, H, S. Pure red gives H 0, pure green (1365 + 8) >> 4 = 85, and pure blue
// (2730 + 8) >> 4 = 171.
void RgbToHsl(const BYTE* p, BYTE* q) {
  const int r = p[0], gr = p[1], b = p[2];
  const int mx = r > gr ? (r > b ? r : b) : (gr > b ? gr : b);
  const int mn = r < gr ? (r < b ? r : b) : (gr < b ? gr : b);
  const int l = (mx + mn) >> 1;
  int h = 0, s = 0;
  const int delta = mx - mn;
  // A spread of 0 or 1 counts as grey, leaving H and S at 0.
  if (delta > 1) {
    int sum = mx + mn;
    // Light colours measure against 510 - sum. Max 255 and min 200 give a sum of 455, folded to
    // 55; with delta 55, S = (510 + 1) >> 1 = 255.
    if (sum >= 256) sum = 510 - sum;
    int base, diff;
    if (r == mx) {
      base = 0;
      diff = gr - b;
    } else if (gr == mx) {
      base = HUE_GREEN_BASE;
      diff = b - r;
    } else {
      base = HUE_BLUE_BASE;
      diff = r - gr;
    }
    // The term diff / (3 × delta) spans at most a sixth of the circle, 682 sixteenths either way;
    // & 255 wraps a negative hue round to the top.
    h = ((base + diff * HUE_SIXTH / (3 * delta) + 8) >> 4) & 255;
    s = Clamp255((delta * 510 / sum + 1) >> 1);
  }
  q[0] = (BYTE)l;
  q[1] = (BYTE)h;
  q[2] = (BYTE)s;
}

// Works in 64ths of a level: m2 is the largest channel and m1 the smallest. Red (255, 0, 0) gives
// L 127, H 0, S 255; here d = 8144, pr = 8143, m2 = 16287 and m1 = 1, so the result is (254, 0,
// 0).
void HslToRgb(const BYTE* p, BYTE* q) {
  const int l = p[0], h = p[1], s = p[2];
  const int d = 64 * l + 16;
  const int c = 64 * s;
  const int dc = d * c;
  const int pr = (dc + (dc >> 8)) >> 14;
  const int m2 = l >= 128 ? d + c - pr : d + pr;
  const int m1 = 2 * d - m2;
  // sector runs 0..5, and H 255 lands in 5, the default case. f is mirrored in odd sectors so the
  // middle channel falls across the sector: H 85 gives sector 1 and f = 2.
  const int sector = (6 * h) >> 8;
  int f = (6 * h) & 255;
  if (sector & 1) f = 256 - f;
  const int mx = Clamp255((m2 + 32) >> 6);
  const int mn = Clamp255((m1 + 32) >> 6);
  const int md = Clamp255((m1 + (((m2 - m1) * f) >> 8) + 32) >> 6);
  int r, gr, b;
  switch (sector) {
    case 0: r = mx, gr = md, b = mn; break;
    case 1: r = md, gr = mx, b = mn; break;
    case 2: r = mn, gr = mx, b = md; break;
    case 3: r = mn, gr = md, b = mx; break;
    case 4: r = md, gr = mn, b = mx; break;
    default: r = mx, gr = mn, b = md; break;
  }
  q[0] = (BYTE)r;
  q[1] = (BYTE)gr;
  q[2] = (BYTE)b;
}

// The steps run in order: highlight curve, neutral snap, YCbCr to RGB, gamma, RGB to XYZ, then the
// cube-root tables; output is L*, a*, b* as bytes.
void YccToLab(const BYTE* abGamma, const BYTE* p, BYTE* q) {
  const ColorTables& t = g_tables;
  int y = p[0], cb = p[1], cr = p[2];
  const int dA = cb > 128 ? cb - 128 : 128 - cb;
  const int dB = cr > 128 ? cr - 128 : 128 - cr;
  // g_highlight is indexed from 210, so its 46 entries cover Y 210..255.
  if (y >= 210) y = g_highlight[y - 210];

  // Near-neutral colours snap to neutral; the light ones also brighten.
  bool bSnap = false;
  // Snapping applies within 4 of neutral at Y 255, within 3 at 241..254 (lifting Y to 255), and
  // within 2 at 231..240, 221..230 and 61..220 (Y becomes 250 or 240, or stays). Below 61 nothing
  // snaps.
  if (y == 255) {
    bSnap = dA < 5 && dB < 5;
  } else if (y >= 241) {
    if (dA < 4 && dB < 4) bSnap = true, y = 255;
  } else if (y >= 231) {
    if (dA <= 2 && dB <= 2) bSnap = true, y = 250;
  } else if (y >= 221) {
    if (dA <= 2 && dB <= 2) bSnap = true, y = 240;
  } else if (y >= 61) {
    bSnap = dA <= 2 && dB <= 2;
  }
  if (bSnap) cb = cr = 128;

  int r, gr, b;
  YccToRgb(y, cb, cr, &r, &gr, &b);
  // This gamma table uses the exponent itself, 2.2 when option 1 is 0.
  r = abGamma[r];
  gr = abGamma[gr];
  b = abGamma[b];
  const int X = Matrix(g_xyzFromRgb[0], r, gr, b);
  const int Y = Matrix(g_xyzFromRgb[1], r, gr, b);
  const int Z = Matrix(g_xyzFromRgb[2], r, gr, b);

  int L = t.abLstar[Y];
  int fx = t.aiF16[X];
  const int fy = t.aiF16[Y];
  const int fz = t.aiF16[Z];
  const int tb = (fy - fz + 1544) >> 4;
  const int bOut = Clamp255(tb);
  // A negative b* is output as 0; the shortfall instead raises L by half its size and lowers fx by
  // six times it, which moves a*.
  if (tb < 0) {
    L = Clamp255(L - (tb >> 1));
    fx += 6 * tb;
  }
  const int aOut = Clamp255((3 * fx - 3 * fy - ((fx - fy) >> 4) + 2056) >> 4);
  q[0] = (BYTE)L;
  q[1] = (BYTE)aOut;
  q[2] = (BYTE)bOut;
}

// The reverse path has no highlight curve or snap: Y comes from L, fy is back in whole units, and
// fx and fz come from a* and b* relative to fy. Then cubing, the inverse matrix, reciprocal gamma
// and RgbToYcc.
void LabToYcc(const BYTE* abGamma, const BYTE* p, BYTE* q) {
  const ColorTables& t = g_tables;
  const int L = p[0], a = p[1], b = p[2];
  const int Y = t.abInvL[L];
  const int fy = (t.aiF16[Y] + 8) >> 4;
  const int fx = Clamp255(((a * 22282 - 2819328) >> 16) + fy);
  const int fz = Clamp255(fy + 96 - b);
  const int X = t.abCube[fx];
  const int Z = t.abCube[fz];
  const int r = abGamma[Matrix(g_rgbFromXyz[0], X, Y, Z)];
  const int gr = abGamma[Matrix(g_rgbFromXyz[1], X, Y, Z)];
  const int bl = abGamma[Matrix(g_rgbFromXyz[2], X, Y, Z)];
  int y, cb, cr;
  RgbToYcc(r, gr, bl, &y, &cb, &cr);
  q[0] = (BYTE)y;
  q[1] = (BYTE)cb;
  q[2] = (BYTE)cr;
}

// Row routines: one row of 24-bit pixels.
typedef void (*RowFunc)(const BYTE* abGamma, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels);

// The hottest loop of a colour scan: table lookups only, the clamps through the range table
// (every sum lies within -384..639: |CrR| <= 180, |CbB| <= 227, |green term| <= 136).
void YccToRgbRow(const BYTE*, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  const ColorTables& t = g_tables;
  // A negative sum indexes before the pointer: Y 0 with Cr 0 reads range[-179], entry 205 of
  // abRange, which is 0.
  const BYTE* const range = t.abRange + RANGE_BELOW;
  const int* const crR = t.aiCrR;
  const int* const cbB = t.aiCbB;
  const int* const crG = t.aiCrG;
  const int* const cbG = t.aiCbG;
  for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) {
    const int y = pbIn[0], cb = pbIn[1], cr = pbIn[2];
    const BYTE r = range[y + crR[cr]];
    const BYTE gr = range[y + ((crG[cr] + cbG[cb] + FRACTION_HALF) >> FRACTION_BITS)];
    const BYTE b = range[y + cbB[cb]];
    pbOut[0] = r;
    pbOut[1] = gr;
    pbOut[2] = b;
  }
}

// The vector routines convert whole groups of pixels; the scalar routine the rest.
template <DWORD (*Vector)(const BYTE*, BYTE*, DWORD)>
void YccToRgbRowVector(const BYTE* abGamma, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  // nDone must not exceed nPixels, because the remainder is an unsigned difference; the scalar
  // routine converts from pixel nDone on.
  const DWORD nDone = Vector(pbIn, pbOut, nPixels);
  YccToRgbRow(abGamma, pbIn + 3 * (size_t)nDone, pbOut + 3 * (size_t)nDone, nPixels - nDone);
}

// The fastest YCbCr to RGB routine of this processor; all give the same bytes.
RowFunc PickYccToRgb() {
  // The AVX2 check runs at each call; the SSE2 choice is fixed at compile time.
  if (ipHaveAvx2()) return YccToRgbRowVector<ipYccToRgbAvx2>;
#if defined(__SSE2__)
  return YccToRgbRowVector<ipYccToRgbSse2>;
#else
  return YccToRgbRow;
#endif
}

void RgbToYccRow(const BYTE*, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) {
    int y, cb, cr;
    RgbToYcc(pbIn[0], pbIn[1], pbIn[2], &y, &cb, &cr);
    pbOut[0] = (BYTE)y;
    pbOut[1] = (BYTE)cb;
    pbOut[2] = (BYTE)cr;
  }
}

// All three bytes are read before any is written.
void RgbToBgrRow(const BYTE*, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) {
    const BYTE b0 = pbIn[0], b1 = pbIn[1], b2 = pbIn[2];
    pbOut[0] = b2;
    pbOut[1] = b1;
    pbOut[2] = b0;
  }
}

// Fits a per-pixel routine to RowFunc; PixelRow drops the gamma table, while GammaPixelRow passes
// it on.
template <void (*Pixel)(const BYTE*, BYTE*)>
void PixelRow(const BYTE*, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) Pixel(pbIn, pbOut);
}

template <void (*Pixel)(const BYTE*, const BYTE*, BYTE*)>
void GammaPixelRow(const BYTE* abGamma, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) Pixel(abGamma, pbIn, pbOut);
}

// Driven by RowXform: SetInputFormat records the row, SetOptions the mode and gamma, Pick the
// routine, and Step converts one row.
class ColorSpace {
 public:
  static constexpr DWORD kTag = IP_TAG_ROW_XFORM;

  // Starts with an identity gamma table, so a converter given no options maps bytes unchanged.
  ColorSpace() {
    std::call_once(g_tablesOnce, BuildTables);
    for (int i = 0; i < 256; i++) m_abGamma[i] = (BYTE)i;
  }

  bool SetInputFormat(const IP_IMAGE_FORMAT& in) {
    // Only 24-bit rows count as colour; narrower rows are accepted and copied by Step.
    if (in.iBitsPerPixel >= 25) return false;
    if (!ipRowBytes(in.iPixelsPerRow, in.iBitsPerPixel, &m_dwBytesPerRow)) return false;
    m_nPixels = (DWORD)in.iPixelsPerRow;
    m_bColor = in.iBitsPerPixel >= 24;
    return true;
  }

  bool SetOptions(const DWORD_OR_PVOID* aXformInfo) {
    m_dwMode = aXformInfo[0].dword;
    const DWORD dwGamma = aXformInfo[1].dword;
    // Option 1 is gamma in 16.16, so 0x20000 is 2.0.
    const float fGamma = dwGamma == 0 ? 2.2f : (float)dwGamma / 65536.0f;
    float fExp = 1.0f;
    // Modes other than the two L*a*b* conversions keep exponent 1 and an identity table.
    if (m_dwMode == IP_CNV_YCC_TO_LAB) fExp = fGamma;
    else if (m_dwMode == IP_CNV_LAB_TO_YCC) fExp = 1.0f / fGamma;
    for (int i = 0; i < 256; i++) {
      if (fExp == 1.0f) {
        m_abGamma[i] = (BYTE)i;
        continue;
      }
      int v = (int)(255.0f * std::pow((float)i / 255.0f, fExp) + 0.5f);
      // Near black the reciprocal curve is steep, so its output is held to 4 times the input: with
      // gamma 2.2, input 1 would give 21 and is held to 4.
      if (fExp < 1.0f && v > 4 * i) v = 4 * i;
      m_abGamma[i] = (BYTE)Clamp255(v);
    }
    return true;
  }

  bool Prepare(const IP_IMAGE_FORMAT&, IP_IMAGE_FORMAT*) { return true; }

  // Grey and bilevel rows pass unchanged; a mode not listed refuses colour rows.
  void Pick() {
    m_pfRow = nullptr;
    if (!m_bColor) return;
    switch (m_dwMode) {
      case IP_CNV_YCC_TO_RGB: m_pfRow = PickYccToRgb(); break;
      case IP_CNV_RGB_TO_YCC: m_pfRow = RgbToYccRow; break;
      case IP_CNV_RGB_TO_BGR: m_pfRow = RgbToBgrRow; break;
      case IP_CNV_RGB_TO_HSL: m_pfRow = PixelRow<RgbToHsl>; break;
      case IP_CNV_HSL_TO_RGB: m_pfRow = PixelRow<HslToRgb>; break;
      case IP_CNV_YCC_TO_LAB: m_pfRow = GammaPixelRow<YccToLab>; break;
      case IP_CNV_LAB_TO_YCC: m_pfRow = GammaPixelRow<LabToYcc>; break;
      default: m_pfRow = Refused; break;
    }
  }

  DWORD InRowBytes() const { return m_dwBytesPerRow; }
  DWORD OutRowBytes() const { return m_dwBytesPerRow; }

  // No row is held between calls, so the end of input finishes at once. A refused mode fails on
  // its first row.
  WORD Step(const BYTE* pbRow, bool bEnded, BYTE* pbOut) {
    if (bEnded) return IP_DONE;
    if (pbRow == nullptr) return IP_READY_FOR_DATA;
    if (pbOut == nullptr || m_pfRow == Refused) return IP_FATAL_ERROR;
    if (m_pfRow == nullptr) memcpy(pbOut, pbRow, m_dwBytesPerRow);
    else m_pfRow(m_abGamma, pbRow, pbOut, m_nPixels);
    return IP_READY_FOR_DATA | IP_CONSUMED_ROW | IP_PRODUCED_ROW;
  }

 private:
  // A marker compared by address in Step; rows never reach it.
  static void Refused(const BYTE*, const BYTE*, BYTE*, DWORD) {}

  DWORD m_dwBytesPerRow = 0;
  DWORD m_nPixels = 0;
  bool m_bColor = false;
  DWORD m_dwMode = 0;
  BYTE m_abGamma[256];
  RowFunc m_pfRow = nullptr;
};

}  // namespace

// The ten entry points, each routed by RowXform to a ColorSpace instance.
IP_XFORM_FUNCS ipXformColorSpace = RowXform<ColorSpace>::Table();

// Builds the tables itself, since no ColorSpace may exist; YccToRgbRow never reads the gamma
// table.
void ipYccToRgbScalar(const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  std::call_once(g_tablesOnce, BuildTables);
  YccToRgbRow(nullptr, pbIn, pbOut, nPixels);
}
