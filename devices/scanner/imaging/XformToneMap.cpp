// Tone-map transform: passes every sample of a row through a lookup table chosen by the options.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ImagePipeline.h"
#include "XformCommon.h"

namespace {

const int TABLE16_ENTRIES = 4097;  // 4096 steps and a copy of the last for interpolation

// Tone-map modes (option 0).
enum {
  TM_TABLE = 0,        // one 8-bit table from the address in option 1
  TM_IDENTITY = 1,     // rows copied
  TM_GAMMA = 2,        // option 1: gamma in 16.16
  TM_THRESHOLD = 3,    // option 1: threshold 1 to 255
  TM_BIT_REVERSE = 4,  // every byte's bits reversed
  TM_TABLES3 = 5,      // three 8-bit tables from the addresses in options 1 to 3
  TM_STRETCH = 6,      // option 1: low count in the high half, high count in the low half
  TM_TABLE16 = 7,      // one 16-bit table of 4096 entries from the address in option 1
  TM_TABLES16_3 = 8,   // three 16-bit tables from the addresses in options 1 to 3
};

struct TMAP_INST {
  DWORD dwValidChk;
  IP_IMAGE_FORMAT traits;
  DWORD dwMode;
  BYTE abTable[3][256];
  WORD* apwTable16[3];
  BOOL b16BitTables;
  int nTables;
  DWORD dwBytesPerRow;
  DWORD dwInNextPos;
  DWORD dwOutNextPos;
  DWORD dwRowsDone;
};

TMAP_INST* Inst(IP_XFORM_HANDLE hXform) {
  TMAP_INST* g = static_cast<TMAP_INST*>(hXform);
  if (g == nullptr || g->dwValidChk != IP_TAG_ROW_XFORM) return nullptr;
  return g;
}

bool Ensure16BitTable(TMAP_INST* g, int i) {
  if (g->apwTable16[i] == nullptr)
    g->apwTable16[i] = static_cast<WORD*>(malloc(sizeof(WORD) * TABLE16_ENTRIES));
  return g->apwTable16[i] != nullptr;
}

BYTE ReverseBits(unsigned v) {
  BYTE r = 0;
  for (int b = 0; b < 8; b++)
    if (v & (1u << b)) r |= (BYTE)(0x80u >> b);
  return r;
}

WORD tmOpen(IP_XFORM_HANDLE* pXform) {
  if (pXform == nullptr) return IP_FATAL_ERROR;
  TMAP_INST* g = static_cast<TMAP_INST*>(calloc(1, sizeof(TMAP_INST)));
  if (g == nullptr) return IP_FATAL_ERROR;
  g->dwValidChk = IP_TAG_ROW_XFORM;
  g->nTables = 1;
  *pXform = g;
  return IP_DONE;
}

WORD tmSetInputFormat(IP_XFORM_HANDLE hXform, PIP_IMAGE_FORMAT pTraits) {
  TMAP_INST* g = Inst(hXform);
  if (g == nullptr || pTraits == nullptr) return IP_FATAL_ERROR;
  DWORD dwBytes = 0;
  if (!ipRowBytes(pTraits->iPixelsPerRow, pTraits->iBitsPerPixel, &dwBytes)) return IP_FATAL_ERROR;
  g->traits = *pTraits;
  g->dwBytesPerRow = dwBytes;
  return IP_DONE;
}

WORD tmSetOptions(IP_XFORM_HANDLE hXform, DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS]) {
  TMAP_INST* g = Inst(hXform);
  if (g == nullptr || aXformInfo == nullptr) return IP_FATAL_ERROR;
  g->nTables = 1;
  g->b16BitTables = FALSE;
  const DWORD dwMode = aXformInfo[0].dword;
  const DWORD dwParam = aXformInfo[1].dword;
  const int iBits = g->traits.iBitsPerPixel;

  switch (dwMode) {
    case TM_TABLE: {
      // The table arrives by address: read the option's full width.
      const BYTE* pb = static_cast<const BYTE*>(aXformInfo[1].pvoid);
      if (pb == nullptr) return IP_FATAL_ERROR;
      memcpy(g->abTable[0], pb, 256);
      break;
    }
    case TM_IDENTITY:
      for (int i = 0; i < 256; i++) g->abTable[0][i] = (BYTE)i;
      break;
    case TM_GAMMA: {
      const float fGamma = (float)(int32_t)dwParam / 65536.0f;
      if (!(fGamma > 0.0f) || fGamma >= 10.0f) return IP_FATAL_ERROR;
      const float fExp = 1.0f / fGamma;
      if (iBits == 16 || iBits == 48) {
        if (!Ensure16BitTable(g, 0)) return IP_FATAL_ERROR;
        WORD* pw = g->apwTable16[0];
        for (int i = 0; i < 4096; i++)
          pw[i] = (WORD)(std::pow((float)i / 4095.0f, fExp) * 65535.0f + 0.5f);
        pw[4096] = pw[4095];
        g->b16BitTables = TRUE;
      } else {
        for (int i = 0; i < 256; i++)
          g->abTable[0][i] = (BYTE)(std::pow((float)i / 255.0f, fExp) * 255.0f + 0.5f);
      }
      break;
    }
    case TM_THRESHOLD:
      if (dwParam == 0 || dwParam > 255) return IP_FATAL_ERROR;
      for (DWORD i = 0; i < 256; i++) g->abTable[0][i] = i < dwParam ? 0 : 255;
      break;
    case TM_BIT_REVERSE:
      for (int i = 0; i < 256; i++) g->abTable[0][i] = ReverseBits((unsigned)i);
      break;
    case TM_TABLES3:
      for (int t = 0; t < 3; t++)
        if (aXformInfo[1 + t].pvoid == nullptr) return IP_FATAL_ERROR;
      for (int t = 0; t < 3; t++) memcpy(g->abTable[t], aXformInfo[1 + t].pvoid, 256);
      g->nTables = 3;
      break;
    case TM_STRETCH: {
      const DWORD dwLow = dwParam >> 16;
      const DWORD dwHigh = dwParam & 0xFFFF;
      if (dwLow + dwHigh > 256) return IP_FATAL_ERROR;
      const DWORD dwStep = 0xFF0000u / (257 - dwLow - dwHigh);
      DWORD dwAcc = 0x8000;
      for (DWORD i = 0; i < 256; i++) {
        if (i < dwLow) {
          g->abTable[0][i] = 0;
        } else if (i >= 256 - dwHigh) {
          g->abTable[0][i] = 255;
        } else {
          dwAcc += dwStep;
          g->abTable[0][i] = (BYTE)(dwAcc >> 16);
        }
      }
      break;
    }
    case TM_TABLE16:
    case TM_TABLES16_3: {
      const int nTables = dwMode == TM_TABLE16 ? 1 : 3;
      for (int t = 0; t < nTables; t++)
        if (aXformInfo[1 + t].pvoid == nullptr) return IP_FATAL_ERROR;
      for (int t = 0; t < nTables; t++) {
        if (!Ensure16BitTable(g, t)) return IP_FATAL_ERROR;
        memcpy(g->apwTable16[t], aXformInfo[1 + t].pvoid, sizeof(WORD) * 4096);
        g->apwTable16[t][4096] = g->apwTable16[t][4095];
      }
      g->nTables = nTables;
      g->b16BitTables = TRUE;
      break;
    }
    default:
      return IP_FATAL_ERROR;
  }
  g->dwMode = dwMode;
  return IP_DONE;
}

WORD tmGetHeaderSize(IP_XFORM_HANDLE hXform, PDWORD pdwInBufLen) {
  if (Inst(hXform) == nullptr || pdwInBufLen == nullptr) return IP_FATAL_ERROR;
  *pdwInBufLen = 0;
  return IP_DONE;
}

WORD tmGetOutputFormat(IP_XFORM_HANDLE hXform, DWORD, PBYTE, PDWORD pdwInputUsed, PDWORD pdwInputNextPos,
                       PIP_IMAGE_FORMAT pInTraits, PIP_IMAGE_FORMAT pOutTraits) {
  TMAP_INST* g = Inst(hXform);
  if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pInTraits == nullptr ||
      pOutTraits == nullptr)
    return IP_FATAL_ERROR;
  *pdwInputUsed = 0;
  *pdwInputNextPos = 0;
  *pInTraits = g->traits;
  *pOutTraits = g->traits;
  return IP_DONE | IP_READY_FOR_DATA;
}

WORD tmGetBufferSizes(IP_XFORM_HANDLE hXform, PDWORD pdwMinInBufLen, PDWORD pdwMinOutBufLen) {
  TMAP_INST* g = Inst(hXform);
  if (g == nullptr || pdwMinInBufLen == nullptr || pdwMinOutBufLen == nullptr) return IP_FATAL_ERROR;
  *pdwMinInBufLen = g->dwBytesPerRow;
  *pdwMinOutBufLen = g->dwBytesPerRow;
  return IP_DONE;
}

// Samples of one pixel: the table of a sample cycles with its place in the pixel.
int SamplesPerPixel(int iBits, int iSampleBits) {
  const int n = iBits / iSampleBits;
  return n < 1 ? 1 : n;
}

void MapRow(const TMAP_INST* g, const BYTE* pbIn, BYTE* pbOut) {
  const DWORD n = g->dwBytesPerRow;
  const int iBits = g->traits.iBitsPerPixel;
  if (g->dwMode == TM_IDENTITY) {
    memcpy(pbOut, pbIn, n);
    return;
  }
  const bool bWide = iBits == 16 || iBits == 48;

  if (bWide) {
    const int nSpp = SamplesPerPixel(iBits, 16);
    const DWORD nSamples = n / 2;
    int s = 0;
    for (DWORD k = 0; k < nSamples; k++) {
      const int t = g->nTables == 1 ? 0 : s % g->nTables;
      if (++s == nSpp) s = 0;
      const unsigned d = (unsigned)pbIn[2 * k] | ((unsigned)pbIn[2 * k + 1] << 8);
      unsigned v;
      if (g->b16BitTables) {
        const WORD* pw = g->apwTable16[t];
        const int e = pw[d >> 4];
        v = (unsigned)(e + (((int)pw[(d >> 4) + 1] - e) * (int)(d & 15) >> 4));
      } else {
        const BYTE* pt = g->abTable[t];
        const int lo = pt[d >> 8];
        const int hi = d >= 65280 ? pt[255] : pt[(d >> 8) + 1];
        v = (unsigned)((hi - lo) * (int)(d & 255) + lo * 256);
      }
      pbOut[2 * k] = (BYTE)v;
      pbOut[2 * k + 1] = (BYTE)(v >> 8);
    }
    if (n & 1) pbOut[n - 1] = pbIn[n - 1];
    return;
  }

  if (g->b16BitTables) {
    const int nSpp = SamplesPerPixel(iBits, 8);
    int s = 0;
    for (DWORD k = 0; k < n; k++) {
      const int t = g->nTables == 1 ? 0 : s % g->nTables;
      if (++s == nSpp) s = 0;
      pbOut[k] = (BYTE)(g->apwTable16[t][16 * pbIn[k]] >> 8);
    }
    return;
  }

  if (g->nTables == 3) {
    const int nSpp = SamplesPerPixel(iBits, 8);
    int s = 0;
    for (DWORD k = 0; k < n; k++) {
      pbOut[k] = g->abTable[s % 3][pbIn[k]];
      if (++s == nSpp) s = 0;
    }
    return;
  }

  const BYTE* pt = g->abTable[0];
  for (DWORD k = 0; k < n; k++) pbOut[k] = pt[pbIn[k]];
}

WORD tmConvert(IP_XFORM_HANDLE hXform, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
               PDWORD pdwInputNextPos, DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed,
               PDWORD pdwOutputThisPos) {
  TMAP_INST* g = Inst(hXform);
  if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pdwOutputUsed == nullptr ||
      pdwOutputThisPos == nullptr)
    return IP_FATAL_ERROR;
  *pdwInputUsed = 0;
  *pdwOutputUsed = 0;
  *pdwInputNextPos = g->dwInNextPos;
  *pdwOutputThisPos = g->dwOutNextPos;
  if (pbInputBuf == nullptr) return IP_DONE;
  if (dwInputAvail < g->dwBytesPerRow || pbOutputBuf == nullptr || dwOutputAvail < g->dwBytesPerRow)
    return IP_FATAL_ERROR;

  MapRow(g, pbInputBuf, pbOutputBuf);
  g->dwInNextPos += g->dwBytesPerRow;
  g->dwOutNextPos += g->dwBytesPerRow;
  g->dwRowsDone++;
  *pdwInputUsed = g->dwBytesPerRow;
  *pdwOutputUsed = g->dwBytesPerRow;
  *pdwInputNextPos = g->dwInNextPos;
  return IP_READY_FOR_DATA | IP_CONSUMED_ROW | IP_PRODUCED_ROW;
}

WORD tmNewPage(IP_XFORM_HANDLE hXform) { return Inst(hXform) == nullptr ? IP_FATAL_ERROR : IP_DONE; }

WORD tmInsertData(IP_XFORM_HANDLE, DWORD) { return IP_FATAL_ERROR; }

WORD tmClose(IP_XFORM_HANDLE hXform) {
  TMAP_INST* g = Inst(hXform);
  if (g == nullptr) return IP_FATAL_ERROR;
  for (int t = 0; t < 3; t++) free(g->apwTable16[t]);
  g->dwValidChk = 0;
  free(g);
  return IP_DONE;
}

}  // namespace

IP_XFORM_FUNCS ipXformToneMap = {
    tmOpen,     tmSetInputFormat, tmSetOptions, tmGetHeaderSize, tmGetOutputFormat, tmGetBufferSizes,
    tmConvert,  tmNewPage,        tmInsertData, tmClose,
};
