// Row-reversal transform: keeps a page and hands its rows out from the last to the first, optionally mirrored.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ImagePipeline.h"
#include "XformCommon.h"

namespace {

const DWORD ROWS_UNLIMITED = 0x7FFFFFFF;

struct RREV_INST {
  DWORD dwValidChk;
  IP_IMAGE_FORMAT inTraits;
  IP_IMAGE_FORMAT outTraits;
  BOOL bMirror;          // option 0
  BOOL bBuffer;          // option 1: keep the page and reverse its rows
  DWORD dwRowCount;      // option 2; 0 is held as ROWS_UNLIMITED
  BOOL bUnlimited;       // option 2 was 0
  BOOL bOptionsChanged;  // since the last row
  DWORD dwBytesPerPixel;
  DWORD dwInRowBytes;
  DWORD dwOutRowBytes;
  PBYTE pbBuf;          // the page (buffering) or one blank row
  BOOL bAllocated;      // set by GetOutputFormat
  DWORD dwAllocRows;    // rows the page buffer holds
  DWORD dwRowsStored;
  DWORD dwRowsOut;
  DWORD dwNextRow;  // rows before this one are still to be handed out
  DWORD dwInNextPos;
  DWORD dwOutNextPos;
};

RREV_INST* Inst(IP_XFORM_HANDLE hXform) {
  RREV_INST* g = static_cast<RREV_INST*>(hXform);
  if (g == nullptr || g->dwValidChk != IP_TAG_ROW_XFORM) return nullptr;
  return g;
}

struct BitReverseTable {
  BYTE ab[256];
  BitReverseTable() {
    for (int i = 0; i < 256; i++) {
      BYTE r = 0;
      for (int b = 0; b < 8; b++)
        if (i & (1 << b)) r |= (BYTE)(0x80u >> b);
      ab[i] = r;
    }
  }
};
const BitReverseTable& BitReverse() {
  static const BitReverseTable t;
  return t;
}

// Writes the pixels of a row in reverse order. Bilevel rows are reversed bit by bit and stay
// aligned at the first pixel. False for a pixel size that cannot be mirrored.
bool MirrorRow(const RREV_INST* g, const BYTE* pbSrc, BYTE* pbDst) {
  const DWORD n = g->dwInRowBytes;
  const int iBits = g->inTraits.iBitsPerPixel;
  if (iBits == 1) {
    const BYTE* rev = BitReverse().ab;
    for (DWORD k = 0; k < n; k++) pbDst[k] = rev[pbSrc[n - 1 - k]];
    // The padding bits of the last byte came out in front: move the pixels back to the start.
    const unsigned uPad = (unsigned)(n * 8 - (DWORD)g->inTraits.iPixelsPerRow);
    if (uPad > 0) {
      for (DWORD k = 0; k + 1 < n; k++) pbDst[k] = (BYTE)((pbDst[k] << uPad) | (pbDst[k + 1] >> (8 - uPad)));
      pbDst[n - 1] = (BYTE)(pbDst[n - 1] << uPad);
    }
    return true;
  }
  const DWORD bpp = g->dwBytesPerPixel;
  if (iBits % 8 != 0 || !(bpp == 1 || bpp == 2 || bpp == 3 || bpp == 6)) return false;
  const DWORD nPixels = (DWORD)g->inTraits.iPixelsPerRow;
  const BYTE* pbFrom = pbSrc + (size_t)(nPixels - 1) * bpp;
  for (DWORD p = 0; p < nPixels; p++, pbDst += bpp, pbFrom -= bpp) memcpy(pbDst, pbFrom, bpp);
  return true;
}

WORD rrOpen(IP_XFORM_HANDLE* pXform) {
  if (pXform == nullptr) return IP_FATAL_ERROR;
  RREV_INST* g = static_cast<RREV_INST*>(calloc(1, sizeof(RREV_INST)));
  if (g == nullptr) return IP_FATAL_ERROR;
  g->dwValidChk = IP_TAG_ROW_XFORM;
  g->dwRowCount = ROWS_UNLIMITED;
  g->bUnlimited = TRUE;
  *pXform = g;
  return IP_DONE;
}

WORD rrSetInputFormat(IP_XFORM_HANDLE hXform, PIP_IMAGE_FORMAT pTraits) {
  RREV_INST* g = Inst(hXform);
  if (g == nullptr || pTraits == nullptr) return IP_FATAL_ERROR;
  if (pTraits->iPixelsPerRow <= 0 || pTraits->iBitsPerPixel <= 0) return IP_FATAL_ERROR;
  g->inTraits = *pTraits;
  return IP_DONE;
}

WORD rrSetOptions(IP_XFORM_HANDLE hXform, DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS]) {
  RREV_INST* g = Inst(hXform);
  if (g == nullptr || aXformInfo == nullptr) return IP_FATAL_ERROR;
  const BOOL bMirror = aXformInfo[0].dword != 0;
  const BOOL bBuffer = aXformInfo[1].dword != 0;
  const DWORD dwRows = aXformInfo[2].dword;
  if (bBuffer && dwRows == 0) return IP_FATAL_ERROR;
  // The buffers are sized by the options in force when the formats were reported.
  if (g->bAllocated && bBuffer != g->bBuffer) return IP_FATAL_ERROR;

  DWORD dwRowCount = dwRows == 0 || dwRows > ROWS_UNLIMITED ? ROWS_UNLIMITED : dwRows;
  // A row count given during the page cannot exceed the rows the page buffer holds.
  if (g->bAllocated && bBuffer && dwRowCount > g->dwAllocRows) dwRowCount = g->dwAllocRows;

  g->bMirror = bMirror;
  g->bBuffer = bBuffer;
  g->dwRowCount = dwRowCount;
  g->bUnlimited = dwRows == 0;
  g->bOptionsChanged = TRUE;
  return IP_DONE;
}

WORD rrGetHeaderSize(IP_XFORM_HANDLE hXform, PDWORD pdwInBufLen) {
  if (Inst(hXform) == nullptr || pdwInBufLen == nullptr) return IP_FATAL_ERROR;
  *pdwInBufLen = 0;
  return IP_DONE;
}

WORD rrGetOutputFormat(IP_XFORM_HANDLE hXform, DWORD, PBYTE, PDWORD pdwInputUsed, PDWORD pdwInputNextPos,
                       PIP_IMAGE_FORMAT pInTraits, PIP_IMAGE_FORMAT pOutTraits) {
  RREV_INST* g = Inst(hXform);
  if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pInTraits == nullptr ||
      pOutTraits == nullptr)
    return IP_FATAL_ERROR;
  *pdwInputUsed = 0;
  *pdwInputNextPos = 0;

  g->outTraits = g->inTraits;
  if (g->inTraits.lNumRows > 0 && (DWORD)g->inTraits.lNumRows > g->dwRowCount)
    g->outTraits.lNumRows = (int32_t)g->dwRowCount;
  DWORD dwRowBytes = 0;
  if (!ipRowBytes(g->inTraits.iPixelsPerRow, g->inTraits.iBitsPerPixel, &dwRowBytes)) return IP_FATAL_ERROR;
  g->dwInRowBytes = dwRowBytes;
  g->dwOutRowBytes = dwRowBytes;
  g->dwBytesPerPixel = g->inTraits.iBitsPerPixel / 8 < 1 ? 1 : (DWORD)g->inTraits.iBitsPerPixel / 8;

  free(g->pbBuf);
  g->pbBuf = nullptr;
  if (g->bBuffer) {
    const uint64_t qwPage = (uint64_t)g->dwRowCount * dwRowBytes;
    if (qwPage > IP_MAX_PAGE_BYTES) return IP_FATAL_ERROR;
    g->pbBuf = static_cast<PBYTE>(malloc((size_t)qwPage));
    g->dwAllocRows = g->dwRowCount;
  } else {
    g->pbBuf = static_cast<PBYTE>(malloc(dwRowBytes));
    if (g->pbBuf != nullptr) memset(g->pbBuf, 0xFF, dwRowBytes);
    g->dwAllocRows = 0;
  }
  if (g->pbBuf == nullptr) return IP_FATAL_ERROR;
  g->bAllocated = TRUE;
  g->dwNextRow = g->dwRowCount;
  *pInTraits = g->inTraits;
  *pOutTraits = g->outTraits;
  return IP_DONE | IP_READY_FOR_DATA;
}

WORD rrGetBufferSizes(IP_XFORM_HANDLE hXform, PDWORD pdwMinInBufLen, PDWORD pdwMinOutBufLen) {
  RREV_INST* g = Inst(hXform);
  if (g == nullptr || pdwMinInBufLen == nullptr || pdwMinOutBufLen == nullptr) return IP_FATAL_ERROR;
  *pdwMinInBufLen = g->dwInRowBytes;
  *pdwMinOutBufLen = g->dwOutRowBytes;
  return IP_DONE;
}

WORD rrConvert(IP_XFORM_HANDLE hXform, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
               PDWORD pdwInputNextPos, DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed,
               PDWORD pdwOutputThisPos) {
  RREV_INST* g = Inst(hXform);
  if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pdwOutputUsed == nullptr ||
      pdwOutputThisPos == nullptr || !g->bAllocated)
    return IP_FATAL_ERROR;
  if (g->bOptionsChanged) {
    g->dwNextRow = g->dwRowCount;
    g->bOptionsChanged = FALSE;
  }
  *pdwInputUsed = 0;
  *pdwOutputUsed = 0;
  *pdwInputNextPos = g->dwInNextPos;
  *pdwOutputThisPos = g->dwOutNextPos;

  const bool bHasInput = pbInputBuf != nullptr;
  if (!bHasInput) {
    if (g->dwRowsOut >= g->dwRowCount) return IP_DONE;
    // Without a page and without a row count the end of the data ends the output.
    if (!g->bBuffer && g->bUnlimited) return IP_DONE;
  }
  const DWORD dwRow = g->dwInRowBytes;

  if (!g->bBuffer || g->dwRowsStored >= g->dwRowCount) {
    // Hand-out phase.
    const bool bRowIn = bHasInput && dwInputAvail > 0;
    if (bRowIn && dwInputAvail < dwRow) return IP_FATAL_ERROR;
    WORD wRet = IP_READY_FOR_DATA;
    if (g->dwRowsOut < g->dwRowCount) {
      const BYTE* pbSrc = nullptr;
      if (g->bBuffer) {
        if (g->dwNextRow == 0 || g->dwNextRow > g->dwRowsStored) return IP_FATAL_ERROR;
        g->dwNextRow--;
        pbSrc = g->pbBuf + (size_t)g->dwNextRow * dwRow;
      } else if (bRowIn) {
        pbSrc = pbInputBuf;
      } else if (!bHasInput) {
        pbSrc = g->pbBuf;  // the blank row
      }
      if (pbSrc != nullptr) {
        if (pbOutputBuf == nullptr || dwOutputAvail < g->dwOutRowBytes) return IP_FATAL_ERROR;
        if (g->bMirror) {
          if (!MirrorRow(g, pbSrc, pbOutputBuf)) return IP_FATAL_ERROR;
        } else {
          memcpy(pbOutputBuf, pbSrc, g->dwOutRowBytes);
        }
        g->dwRowsOut++;
        *pdwOutputUsed = g->dwOutRowBytes;
        g->dwOutNextPos += g->dwOutRowBytes;
        wRet |= IP_PRODUCED_ROW;
      }
    }
    if (bRowIn) {
      *pdwInputUsed = dwRow;
      g->dwInNextPos += dwRow;
      *pdwInputNextPos = g->dwInNextPos;
      wRet |= IP_CONSUMED_ROW;
    }
    return wRet;
  }

  // Store phase.
  if (bHasInput && dwInputAvail == 0) return IP_READY_FOR_DATA;
  if (bHasInput && dwInputAvail < dwRow) return IP_FATAL_ERROR;
  PBYTE pbDst = g->pbBuf + (size_t)g->dwRowsStored * dwRow;
  if (bHasInput) {
    memcpy(pbDst, pbInputBuf, dwRow);
    *pdwInputUsed = dwRow;
    g->dwInNextPos += dwRow;
    *pdwInputNextPos = g->dwInNextPos;
  } else {
    memset(pbDst, 0xFF, dwRow);  // a page that ends early is completed with white rows
  }
  g->dwRowsStored++;
  return IP_CONSUMED_ROW | (g->dwRowsStored < g->dwRowCount ? IP_READY_FOR_DATA : 0);
}

WORD rrNewPage(IP_XFORM_HANDLE hXform) { return Inst(hXform) == nullptr ? IP_FATAL_ERROR : IP_DONE; }

WORD rrInsertData(IP_XFORM_HANDLE, DWORD) { return IP_FATAL_ERROR; }

WORD rrClose(IP_XFORM_HANDLE hXform) {
  RREV_INST* g = Inst(hXform);
  if (g == nullptr) return IP_FATAL_ERROR;
  free(g->pbBuf);
  g->dwValidChk = 0;
  free(g);
  return IP_DONE;
}

}  // namespace

IP_XFORM_FUNCS ipXformRowReverse = {
    rrOpen,    rrSetInputFormat, rrSetOptions, rrGetHeaderSize, rrGetOutputFormat, rrGetBufferSizes,
    rrConvert, rrNewPage,        rrInsertData, rrClose,
};
