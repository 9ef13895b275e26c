// Colour-space transform: converts 24-bit pixels between YCbCr, RGB, device L*a*b*, HSL and BGR.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ImagePipeline.h"
#include "XformCommon.h"

namespace {

// Conversion modes (option 0).
enum {
  CS_YCC_TO_LAB = 0,
  CS_LAB_TO_YCC = 1,
  CS_YCC_TO_RGB = 2,
  CS_RGB_TO_YCC = 3,
  CS_HSL_TO_RGB = 4,
  CS_RGB_TO_HSL = 5,
  CS_RGB_TO_BGR = 100,
};

// Process-wide tables, built once by the first Create and kept to the end of the process.
struct ColorTables {
  BYTE abLstar[256];
  BYTE abInvL[256];
  int aiF16[256];  // 16 times the scaled cube-root function
  BYTE abCube[256];
  int aiYR[256], aiYG[256], aiYB[256];
  int aiCrR[256], aiCbB[256];
  int aiCbG[256], aiCrG[256];
  BYTE abInvCb[511], abInvCr[511];
  BYTE abRange[1024];  // clamp to 0..255 by lookup: entry 384 + v = Clamp255(v) for v in -384..639
};

ColorTables g_tables;
std::once_flag g_tablesOnce;

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
float Clamp255f(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

void BuildTables() {
  ColorTables& t = g_tables;
  const float fThird = 1.0f / 3.0f;
  for (int i = 0; i < 256; i++) {
    const float a = (float)i / 255.0f;

    const float fL = a > 0.008856f ? 116.0f * std::pow(a, fThird) - 16.0f : 903.3f * a;
    t.abLstar[i] = (BYTE)(int)(Clamp255f(2.55f * fL) + 0.5f);

    if (i > 7) {
      const float d = (100.0f * a + 16.0f) / 116.0f;
      t.abInvL[i] = (BYTE)(int)(255.0f * d * d * d + 0.5f);
    } else {
      t.abInvL[i] = (BYTE)(int)((float)i * 0.1107052f + 0.5f);
    }

    const float f = a > 0.008856f ? std::pow(a, fThird) : 7.7867f * a + 0.13793103f;
    t.aiF16[i] = (int)(f * 255.0f * 16.0f + 0.5f);

    t.abCube[i] = (BYTE)(int)(255.0f * a * a * a);

    t.aiYR[i] = (int)(0.3031589673913043 * i * 16);
    t.aiYG[i] = (int)(0.5905694169960474 * i * 16);
    t.aiYB[i] = (int)(0.11417675395256917 * i * 16);

    t.aiCrR[i] = (int)std::floor(1.39946 * (i - 128) + 0.5);
    t.aiCbB[i] = (int)std::floor(1.77243 * (i - 128) + 0.5);
    t.aiCbG[i] = (int)(-0.344228 * (i - 128) * 16);
    t.aiCrG[i] = (int)(-0.717202 * (i - 128) * 16);
  }
  for (int v = -384; v < 640; v++) t.abRange[v + 384] = (BYTE)Clamp255(v);
  for (int j = 0; j <= 510; j++) {
    const int x = j - 255;
    int vb = (int)std::floor(x / 1.77243 + 0.5);
    int vr = (int)std::floor(x / 1.39946 + 0.5);
    if (vb >= -4 && vb <= 4) vb = 0;  // dead zone around neutral
    if (vr >= -4 && vr <= 4) vr = 0;
    t.abInvCb[j] = (BYTE)Clamp255(vb + 128);
    t.abInvCr[j] = (BYTE)Clamp255(vr + 128);
  }
}

// Luminance 210 to 255 of the L*a*b* conversion; 255 from 248 on.
const BYTE g_highlight[46] = {210, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 223, 224, 225, 226, 228,
                              230, 232, 233, 234, 235, 237, 238, 239, 240, 242, 243, 244, 245, 246, 247, 248,
                              249, 250, 251, 252, 253, 254, 255, 255, 255, 255, 255, 255, 255, 255};

// XYZ from linear RGB and back, 16.16.
const int g_xyzFromRgb[3][3] = {{31828, 23233, 10750}, {14458, 45935, 3486}, {410, 4011, 61625}};
const int g_rgbFromXyz[3][3] = {{196558, -106018, -26473}, {-61383, 125598, 1808}, {4514, -15012, 75832}};

struct CSPACE_INST {
  DWORD dwValidChk;
  IP_IMAGE_FORMAT traits;
  DWORD dwMode;
  BYTE abGamma[256];
  DWORD dwBytesPerRow;
  DWORD dwInNextPos;
  DWORD dwOutNextPos;
  DWORD dwRowsDone;
};

CSPACE_INST* Inst(IP_XFORM_HANDLE hXform) {
  CSPACE_INST* g = static_cast<CSPACE_INST*>(hXform);
  if (g == nullptr || g->dwValidChk != IP_TAG_ROW_XFORM) return nullptr;
  return g;
}

inline void YccToRgb(int y, int cb, int cr, int* r, int* gr, int* b) {
  const ColorTables& t = g_tables;
  *r = Clamp255(y + t.aiCrR[cr]);
  *gr = Clamp255(y + ((t.aiCrG[cr] + t.aiCbG[cb] + 8) >> 4));
  *b = Clamp255(y + t.aiCbB[cb]);
}

inline void RgbToYcc(int r, int gr, int b, int* y, int* cb, int* cr) {
  const ColorTables& t = g_tables;
  *y = Clamp255((t.aiYR[r] + t.aiYG[gr] + t.aiYB[b] + 8) >> 4);
  *cb = t.abInvCb[b - *y + 255];
  *cr = t.abInvCr[r - *y + 255];
}

inline int Matrix(const int m[3], int a, int b, int c) { return Clamp255((m[0] * a + m[1] * b + m[2] * c + 0x8000) >> 16); }

void RgbToHsl(const BYTE* p, BYTE* q) {
  const int r = p[0], gr = p[1], b = p[2];
  const int mx = r > gr ? (r > b ? r : b) : (gr > b ? gr : b);
  const int mn = r < gr ? (r < b ? r : b) : (gr < b ? gr : b);
  const int l = (mx + mn) >> 1;
  int h = 0, s = 0;
  const int delta = mx - mn;
  if (delta > 1) {
    int sum = mx + mn;
    if (sum >= 256) sum = 510 - sum;
    int base, diff;
    if (r == mx) {
      base = 0;
      diff = gr - b;
    } else if (gr == mx) {
      base = 1365;
      diff = b - r;
    } else {
      base = 2730;
      diff = r - gr;
    }
    h = ((base + diff * 2048 / (3 * delta) + 8) >> 4) & 255;
    s = Clamp255((delta * 510 / sum + 1) >> 1);
  }
  q[0] = (BYTE)l;
  q[1] = (BYTE)h;
  q[2] = (BYTE)s;
}

void HslToRgb(const BYTE* p, BYTE* q) {
  const int l = p[0], h = p[1], s = p[2];
  const int d = 64 * l + 16;
  const int c = 64 * s;
  const int dc = d * c;
  const int pr = (dc + (dc >> 8)) >> 14;
  const int m2 = l >= 128 ? d + c - pr : d + pr;
  const int m1 = 2 * d - m2;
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

void YccToLab(const CSPACE_INST* g, const BYTE* p, BYTE* q) {
  const ColorTables& t = g_tables;
  int y = p[0], cb = p[1], cr = p[2];
  const int dA = cb > 128 ? cb - 128 : 128 - cb;
  const int dB = cr > 128 ? cr - 128 : 128 - cr;
  if (y >= 210) y = g_highlight[y - 210];

  // Near-neutral colours snap to neutral; the light ones also brighten.
  bool bSnap = false;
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
  r = g->abGamma[r];
  gr = g->abGamma[gr];
  b = g->abGamma[b];
  const int X = Matrix(g_xyzFromRgb[0], r, gr, b);
  const int Y = Matrix(g_xyzFromRgb[1], r, gr, b);
  const int Z = Matrix(g_xyzFromRgb[2], r, gr, b);

  int L = t.abLstar[Y];
  int fx = t.aiF16[X];
  const int fy = t.aiF16[Y];
  const int fz = t.aiF16[Z];
  const int tb = (fy - fz + 1544) >> 4;
  const int bOut = Clamp255(tb);
  if (tb < 0) {
    L = Clamp255(L - (tb >> 1));
    fx += 6 * tb;
  }
  const int aOut = Clamp255((3 * fx - 3 * fy - ((fx - fy) >> 4) + 2056) >> 4);
  q[0] = (BYTE)L;
  q[1] = (BYTE)aOut;
  q[2] = (BYTE)bOut;
}

void LabToYcc(const CSPACE_INST* g, const BYTE* p, BYTE* q) {
  const ColorTables& t = g_tables;
  const int L = p[0], a = p[1], b = p[2];
  const int Y = t.abInvL[L];
  const int fy = (t.aiF16[Y] + 8) >> 4;
  const int fx = Clamp255(((a * 22282 - 2819328) >> 16) + fy);
  const int fz = Clamp255(fy + 96 - b);
  const int X = t.abCube[fx];
  const int Z = t.abCube[fz];
  const int r = g->abGamma[Matrix(g_rgbFromXyz[0], X, Y, Z)];
  const int gr = g->abGamma[Matrix(g_rgbFromXyz[1], X, Y, Z)];
  const int bl = g->abGamma[Matrix(g_rgbFromXyz[2], X, Y, Z)];
  int y, cb, cr;
  RgbToYcc(r, gr, bl, &y, &cb, &cr);
  q[0] = (BYTE)y;
  q[1] = (BYTE)cb;
  q[2] = (BYTE)cr;
}

// Converts one row of 24-bit pixels; false for a mode not listed.
bool ConvertRow(const CSPACE_INST* g, const BYTE* pbIn, BYTE* pbOut, DWORD nPixels) {
  const ColorTables& t = g_tables;
  switch (g->dwMode) {
    case CS_YCC_TO_RGB:
    {
      // The hottest loop of a colour scan: table lookups only, the clamps through the range table
      // (every sum lies within -384..639: |CrR| <= 180, |CbB| <= 227, |green term| <= 136).
      const BYTE* const range = t.abRange + 384;
      const int* const crR = t.aiCrR;
      const int* const cbB = t.aiCbB;
      const int* const crG = t.aiCrG;
      const int* const cbG = t.aiCbG;
      for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) {
        const int y = pbIn[0], cb = pbIn[1], cr = pbIn[2];
        const BYTE r = range[y + crR[cr]];
        const BYTE gr = range[y + ((crG[cr] + cbG[cb] + 8) >> 4)];
        const BYTE b = range[y + cbB[cb]];
        pbOut[0] = r;
        pbOut[1] = gr;
        pbOut[2] = b;
      }
    }
      return true;
    case CS_RGB_TO_YCC:
      for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) {
        int y, cb, cr;
        RgbToYcc(pbIn[0], pbIn[1], pbIn[2], &y, &cb, &cr);
        pbOut[0] = (BYTE)y;
        pbOut[1] = (BYTE)cb;
        pbOut[2] = (BYTE)cr;
      }
      return true;
    case CS_RGB_TO_BGR:
      for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) {
        const BYTE b0 = pbIn[0], b1 = pbIn[1], b2 = pbIn[2];
        pbOut[0] = b2;
        pbOut[1] = b1;
        pbOut[2] = b0;
      }
      return true;
    case CS_RGB_TO_HSL:
      for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) RgbToHsl(pbIn, pbOut);
      return true;
    case CS_HSL_TO_RGB:
      for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) HslToRgb(pbIn, pbOut);
      return true;
    case CS_YCC_TO_LAB:
      for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) YccToLab(g, pbIn, pbOut);
      return true;
    case CS_LAB_TO_YCC:
      for (DWORD k = 0; k < nPixels; k++, pbIn += 3, pbOut += 3) LabToYcc(g, pbIn, pbOut);
      return true;
    default:
      return false;
  }
}

WORD csOpen(IP_XFORM_HANDLE* pXform) {
  if (pXform == nullptr) return IP_FATAL_ERROR;
  std::call_once(g_tablesOnce, BuildTables);
  CSPACE_INST* g = static_cast<CSPACE_INST*>(calloc(1, sizeof(CSPACE_INST)));
  if (g == nullptr) return IP_FATAL_ERROR;
  g->dwValidChk = IP_TAG_ROW_XFORM;
  for (int i = 0; i < 256; i++) g->abGamma[i] = (BYTE)i;
  *pXform = g;
  return IP_DONE;
}

WORD csSetInputFormat(IP_XFORM_HANDLE hXform, PIP_IMAGE_FORMAT pTraits) {
  CSPACE_INST* g = Inst(hXform);
  if (g == nullptr || pTraits == nullptr) return IP_FATAL_ERROR;
  if (pTraits->iBitsPerPixel >= 25) return IP_FATAL_ERROR;
  DWORD dwBytes = 0;
  if (!ipRowBytes(pTraits->iPixelsPerRow, pTraits->iBitsPerPixel, &dwBytes)) return IP_FATAL_ERROR;
  g->traits = *pTraits;
  g->dwBytesPerRow = dwBytes;
  return IP_DONE;
}

WORD csSetOptions(IP_XFORM_HANDLE hXform, DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS]) {
  CSPACE_INST* g = Inst(hXform);
  if (g == nullptr || aXformInfo == nullptr) return IP_FATAL_ERROR;
  g->dwMode = aXformInfo[0].dword;
  const DWORD dwGamma = aXformInfo[1].dword;
  const float fGamma = dwGamma == 0 ? 2.2f : (float)dwGamma / 65536.0f;
  float fExp = 1.0f;
  if (g->dwMode == CS_YCC_TO_LAB) fExp = fGamma;
  else if (g->dwMode == CS_LAB_TO_YCC) fExp = 1.0f / fGamma;
  for (int i = 0; i < 256; i++) {
    if (fExp == 1.0f) {
      g->abGamma[i] = (BYTE)i;
      continue;
    }
    int v = (int)(255.0f * std::pow((float)i / 255.0f, fExp) + 0.5f);
    if (fExp < 1.0f && v > 4 * i) v = 4 * i;
    g->abGamma[i] = (BYTE)Clamp255(v);
  }
  return IP_DONE;
}

WORD csGetHeaderSize(IP_XFORM_HANDLE hXform, PDWORD pdwInBufLen) {
  if (Inst(hXform) == nullptr || pdwInBufLen == nullptr) return IP_FATAL_ERROR;
  *pdwInBufLen = 0;
  return IP_DONE;
}

WORD csGetOutputFormat(IP_XFORM_HANDLE hXform, DWORD, PBYTE, PDWORD pdwInputUsed, PDWORD pdwInputNextPos,
                       PIP_IMAGE_FORMAT pInTraits, PIP_IMAGE_FORMAT pOutTraits) {
  CSPACE_INST* g = Inst(hXform);
  if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pInTraits == nullptr ||
      pOutTraits == nullptr)
    return IP_FATAL_ERROR;
  *pdwInputUsed = 0;
  *pdwInputNextPos = 0;
  *pInTraits = g->traits;
  *pOutTraits = g->traits;
  return IP_DONE | IP_READY_FOR_DATA;
}

WORD csGetBufferSizes(IP_XFORM_HANDLE hXform, PDWORD pdwMinInBufLen, PDWORD pdwMinOutBufLen) {
  CSPACE_INST* g = Inst(hXform);
  if (g == nullptr || pdwMinInBufLen == nullptr || pdwMinOutBufLen == nullptr) return IP_FATAL_ERROR;
  *pdwMinInBufLen = g->dwBytesPerRow;
  *pdwMinOutBufLen = g->dwBytesPerRow;
  return IP_DONE;
}

WORD csConvert(IP_XFORM_HANDLE hXform, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
               PDWORD pdwInputNextPos, DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed,
               PDWORD pdwOutputThisPos) {
  CSPACE_INST* g = Inst(hXform);
  if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pdwOutputUsed == nullptr ||
      pdwOutputThisPos == nullptr)
    return IP_FATAL_ERROR;
  *pdwInputUsed = 0;
  *pdwOutputUsed = 0;
  *pdwInputNextPos = g->dwInNextPos;
  *pdwOutputThisPos = g->dwOutNextPos;
  if (pbInputBuf == nullptr) return IP_DONE;
  const DWORD dwRow = g->dwBytesPerRow;
  if (dwInputAvail < dwRow || pbOutputBuf == nullptr || dwOutputAvail < dwRow) return IP_FATAL_ERROR;

  if (g->traits.iBitsPerPixel < 24) {
    memcpy(pbOutputBuf, pbInputBuf, dwRow);  // grey and bilevel rows pass unchanged
  } else if (!ConvertRow(g, pbInputBuf, pbOutputBuf, (DWORD)g->traits.iPixelsPerRow)) {
    return IP_FATAL_ERROR;
  }
  g->dwInNextPos += dwRow;
  g->dwOutNextPos += dwRow;
  g->dwRowsDone++;
  *pdwInputUsed = dwRow;
  *pdwOutputUsed = dwRow;
  *pdwInputNextPos = g->dwInNextPos;
  return IP_READY_FOR_DATA | IP_CONSUMED_ROW | IP_PRODUCED_ROW;
}

WORD csNewPage(IP_XFORM_HANDLE hXform) { return Inst(hXform) == nullptr ? IP_FATAL_ERROR : IP_DONE; }

WORD csInsertData(IP_XFORM_HANDLE, DWORD) { return IP_FATAL_ERROR; }

WORD csClose(IP_XFORM_HANDLE hXform) {
  CSPACE_INST* g = Inst(hXform);
  if (g == nullptr) return IP_FATAL_ERROR;
  g->dwValidChk = 0;
  free(g);
  return IP_DONE;
}

}  // namespace

IP_XFORM_FUNCS ipXformColorSpace = {
    csOpen,    csSetInputFormat, csSetOptions, csGetHeaderSize, csGetOutputFormat, csGetBufferSizes,
    csConvert, csNewPage,        csInsertData, csClose,
};
