// Pipeline core: builds a chain of transforms, moves the data through it and owns every buffer.
#include "ImagePipeline.h"

#include <cstdlib>
#include <cstring>

#include "XformCommon.h"

namespace {

// Every buffer the core allocates carries this many bytes beyond its recorded size.
const size_t BUFFER_MARGIN = 12;

// Gather buffers are never smaller than this once the formats are known.
const DWORD MIN_GATHER_BYTES = 1000;

// States of a transform record.
enum {
  XS_NOT_STARTED = 0,
  XS_PARSING_HEADER = 1,  // started; header and formats pending
  XS_CONVERTING = 2,      // converting and ready for input
  XS_OUTPUT_PENDING = 3,  // converting with output still to give
  XS_FLUSHING = 4,        // its input has ended
  XS_DONE = 5,
};

struct GatherBuf {
  PBYTE pbBuf;
  DWORD dwBufSize;
  DWORD dwValidStart;
  DWORD dwValidLen;
  DWORD dwFilePos;  // stream position of the byte at dwValidStart
};

struct XformRec {
  int eState;
  PIP_XFORM_FUNCS pXform;
  PIP_PEEK_FUNC pfReadPeek;
  PIP_PEEK_FUNC pfWritePeek;
  PVOID pUserData;
  DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS];
  IP_XFORM_HANDLE hXform;
  IP_IMAGE_FORMAT inTraits;
  IP_IMAGE_FORMAT outTraits;
  DWORD dwMinInBufLen;  // the header size until the header is parsed
  DWORD dwMinOutBufLen;
};

struct IpInst {
  GatherBuf gbIn;
  GatherBuf gbOut;
  PBYTE pbXferBuf;   // current work buffer
  PBYTE pbSpareBuf;  // spare work buffer
  DWORD dwXferBufSize;
  DWORD dwXferValid;
  int iXferOwner;  // transform that is to consume the current work buffer, -1 = none
  XformRec xfArray[IP_MAX_XFORMS];
  WORD wNumXforms;
  DWORD dwValidChk;
  WORD wResultMask;
  // The caller's client data follows the record.
};

PIP_XFORM_FUNCS BuiltinXform(int32_t eXform) {
  switch (eXform) {
    case X_JPG_DECODE:
      return &ipXformJpegDecode;
    case X_SCALE:
      return &ipXformScale;
    case X_CNV_COLOR_SPACE:
      return &ipXformColorSpace;
    case X_TONEMAP:
      return &ipXformToneMap;
    case X_ROW_REVERSE:
      return &ipXformRowReverse;
    default:
      return nullptr;
  }
}

IpInst* ValidInst(IP_HANDLE hJob) {
  IpInst* g = static_cast<IpInst*>(hJob);
  if (g == nullptr || g->dwValidChk != IP_PIPELINE_TAG) return nullptr;
  return g;
}

PBYTE AllocBuffer(DWORD dwSize) { return static_cast<PBYTE>(malloc((size_t)dwSize + BUFFER_MARGIN)); }

void ipFreeWorkBuffers(IpInst* g) {
  free(g->pbXferBuf);
  free(g->pbSpareBuf);
  g->pbXferBuf = nullptr;
  g->pbSpareBuf = nullptr;
}

// Moves the held bytes of a gather buffer to its front.
void CompactGather(GatherBuf* gb) {
  if (gb->dwValidStart == 0) return;
  if (gb->dwValidLen > 0) memmove(gb->pbBuf, gb->pbBuf + gb->dwValidStart, gb->dwValidLen);
  gb->dwValidStart = 0;
}

// Gives a gather buffer a new size, keeping its held bytes (at the front).
bool ResizeGather(GatherBuf* gb, DWORD dwSize) {
  CompactGather(gb);
  PBYTE pb = static_cast<PBYTE>(realloc(gb->pbBuf, (size_t)dwSize + BUFFER_MARGIN));
  if (pb == nullptr) return false;
  gb->pbBuf = pb;
  gb->dwBufSize = dwSize;
  return true;
}

// First start of transform i: Create, SetInputFormat, SetOptions, GetHeaderSize.
bool StartXform(IpInst* g, int i) {
  XformRec* x = &g->xfArray[i];
  if (i > 0) {
    const XformRec* prev = &g->xfArray[i - 1];
    if (prev->eState < XS_CONVERTING) return false;
    x->inTraits = prev->outTraits;
  }
  IP_XFORM_HANDLE h = nullptr;
  if (x->pXform->openXform(&h) != IP_DONE || h == nullptr) return false;
  x->hXform = h;
  if (x->pXform->setDefaultInputTraits(h, &x->inTraits) != IP_DONE) return false;
  if (x->pXform->setXformSpec(h, x->aXformInfo) != IP_DONE) return false;
  DWORD dwHeader = 0;
  if (x->pXform->getHeaderBufSize(h, &dwHeader) != IP_DONE) return false;
  if (i == 0) {
    if (dwHeader == 0) dwHeader = 1;
    if (dwHeader > IP_MAX_BUFFER_BYTES) return false;
    g->gbIn.pbBuf = AllocBuffer(dwHeader);
    if (g->gbIn.pbBuf == nullptr) return false;
    g->gbIn.dwBufSize = dwHeader;
  } else if (dwHeader != 0) {
    return false;  // only the first transform may have a header
  }
  x->dwMinInBufLen = dwHeader;
  x->eState = XS_PARSING_HEADER;
  return true;
}

// After the formats of transform i are known: sizes its buffers.
bool SizeBuffers(IpInst* g, int i) {
  XformRec* x = &g->xfArray[i];
  const bool bFirst = i == 0;
  const bool bLast = i == g->wNumXforms - 1;
  DWORD dwMinIn = 0, dwMinOut = 0;
  if (x->pXform->getActualBufSizes(x->hXform, &dwMinIn, &dwMinOut) != IP_DONE) return false;
  if (dwMinIn > IP_MAX_BUFFER_BYTES || dwMinOut > IP_MAX_BUFFER_BYTES) return false;
  x->dwMinInBufLen = dwMinIn;
  x->dwMinOutBufLen = dwMinOut;

  if (bFirst) {
    DWORD dwSize = dwMinIn;
    if (dwSize < MIN_GATHER_BYTES) dwSize = MIN_GATHER_BYTES;
    if (dwSize < g->gbIn.dwValidLen) dwSize = g->gbIn.dwValidLen;
    if (!ResizeGather(&g->gbIn, dwSize)) return false;
  }

  DWORD dwWork = bFirst ? 0 : dwMinIn;
  if (!bLast && dwMinOut > dwWork) dwWork = dwMinOut;
  if (dwWork > g->dwXferBufSize) {
    PBYTE pbCur = static_cast<PBYTE>(realloc(g->pbXferBuf, (size_t)dwWork + BUFFER_MARGIN));
    if (pbCur == nullptr) return false;
    g->pbXferBuf = pbCur;
    free(g->pbSpareBuf);
    g->pbSpareBuf = AllocBuffer(dwWork);
    if (g->pbSpareBuf == nullptr) return false;
    g->dwXferBufSize = dwWork;
  }

  if (bLast) {
    DWORD dwSize = dwMinOut < MIN_GATHER_BYTES ? MIN_GATHER_BYTES : dwMinOut;
    free(g->gbOut.pbBuf);
    g->gbOut.pbBuf = AllocBuffer(dwSize);
    if (g->gbOut.pbBuf == nullptr) return false;
    g->gbOut.dwBufSize = dwSize;
    g->gbOut.dwValidStart = 0;
    g->gbOut.dwValidLen = 0;
  }
  return true;
}

// Calls a peek callback; an exception raised inside it is a failure of the call.
bool CallPeek(PIP_PEEK_FUNC pf, IP_HANDLE hJob, PIP_IMAGE_FORMAT pTraits, DWORD dwBytes, PBYTE pb, DWORD dwPos,
              PVOID pUserData) {
  try {
    pf(hJob, pTraits, dwBytes, pb, dwPos, pUserData);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

WORD ipCreate(WORD wNumXforms, PIP_XFORM_ITEM pXforms, int32_t iClientDataSize, PIP_HANDLE phJob) {
  if (phJob == nullptr) return IP_FATAL_ERROR;
  *phJob = nullptr;
  if (pXforms == nullptr || wNumXforms == 0 || wNumXforms > IP_MAX_XFORMS || iClientDataSize < 0)
    return IP_FATAL_ERROR;

  IpInst* g = static_cast<IpInst*>(malloc(sizeof(IpInst) + (size_t)iClientDataSize));
  if (g == nullptr) return IP_FATAL_ERROR;
  memset(g, 0, sizeof(IpInst));
  g->dwValidChk = IP_PIPELINE_TAG;
  g->iXferOwner = -1;
  g->wResultMask = IP_DONE | IP_FATAL_ERROR | IP_INPUT_ERROR;
  g->wNumXforms = wNumXforms;
  *phJob = g;  // from here on the caller frees the pipeline with ipDestroy, also after a failure

  for (int i = 0; i < wNumXforms; i++) {
    IP_XFORM_ITEM item;
    memcpy(&item, &pXforms[i], sizeof(item));
    PIP_XFORM_FUNCS pFuncs = item.pXform;
    if (pFuncs == nullptr) {
      if (item.eXform < 0 || item.eXform >= IP_BUILTIN_XFORMS) return IP_FATAL_ERROR;
      pFuncs = BuiltinXform(item.eXform);
      if (pFuncs == nullptr) return IP_FATAL_ERROR;
    }
    XformRec* x = &g->xfArray[i];
    x->eState = XS_NOT_STARTED;
    x->pXform = pFuncs;
    x->pfReadPeek = item.pfReadPeek;
    x->pfWritePeek = item.pfWritePeek;
    x->pUserData = item.pUserData;
    memcpy(x->aXformInfo, item.aXformInfo, sizeof(x->aXformInfo));
  }
  return IP_DONE;
}

WORD ipSetInputFormat(IP_HANDLE hJob, PIP_IMAGE_FORMAT pTraits) {
  IpInst* g = ValidInst(hJob);
  if (g == nullptr || pTraits == nullptr) return IP_FATAL_ERROR;
  XformRec* x = &g->xfArray[0];
  if (x->eState != XS_NOT_STARTED) return IP_FATAL_ERROR;
  x->inTraits = *pTraits;
  // A resolution below 1.0 in 16.16 is taken as whole dots per inch.
  if (x->inTraits.lHorizDPI < (int32_t)IP_FIXED_ONE)
    x->inTraits.lHorizDPI = (int32_t)((uint32_t)x->inTraits.lHorizDPI << 16);
  if (x->inTraits.lVertDPI < (int32_t)IP_FIXED_ONE)
    x->inTraits.lVertDPI = (int32_t)((uint32_t)x->inTraits.lVertDPI << 16);
  return IP_DONE;
}

WORD ipSetXformOption(int32_t iXform, int32_t iOption, DWORD dwValue, IP_HANDLE hJob) {
  IpInst* g = ValidInst(hJob);
  if (g == nullptr || iXform < 0 || iXform >= g->wNumXforms || iOption < 0 || iOption >= IP_XFORM_OPTIONS)
    return IP_FATAL_ERROR;
  g->xfArray[iXform].aXformInfo[iOption].qword = dwValue;
  return IP_DONE;
}

WORD ipApplyXformOptions(int32_t iXform, IP_HANDLE hJob) {
  IpInst* g = ValidInst(hJob);
  if (g == nullptr || iXform < 0 || iXform >= g->wNumXforms) return IP_FATAL_ERROR;
  XformRec* x = &g->xfArray[iXform];
  // A transform that has not started yet takes its stored options when it starts.
  if (x->hXform == nullptr) return IP_DONE;
  return x->pXform->setXformSpec(x->hXform, x->aXformInfo);
}

WORD ipDestroy(IP_HANDLE hJob) {
  IpInst* g = ValidInst(hJob);
  if (g == nullptr) return IP_FATAL_ERROR;
  ipFreeWorkBuffers(g);
  g->dwXferBufSize = 0;
  g->dwXferValid = 0;
  free(g->gbIn.pbBuf);
  free(g->gbOut.pbBuf);
  g->gbIn.pbBuf = nullptr;
  g->gbOut.pbBuf = nullptr;
  for (int i = 0; i < g->wNumXforms; i++) {
    XformRec* x = &g->xfArray[i];
    if (x->hXform != nullptr) x->pXform->closeXform(x->hXform);
    x->hXform = nullptr;
  }
  g->dwValidChk = 0;
  free(g);
  return IP_DONE;
}

WORD ipConvert(IP_HANDLE hJob, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed, PDWORD pdwInputNextPos,
               DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed, PDWORD pdwOutputThisPos) {
  DWORD dwDiscardUsed = 0, dwDiscardPos = 0;
  if (pbOutputBuf == nullptr) {
    dwOutputAvail = 0xFFFFFFFFu;
    pdwOutputUsed = &dwDiscardUsed;
    pdwOutputThisPos = &dwDiscardPos;
  }
  IpInst* g = ValidInst(hJob);
  if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pdwOutputUsed == nullptr ||
      pdwOutputThisPos == nullptr || g->wNumXforms < 1)
    return IP_FATAL_ERROR;
  if (pbInputBuf == nullptr) dwInputAvail = 0;

  const int nXforms = g->wNumXforms;
  GatherBuf* gbIn = &g->gbIn;
  GatherBuf* gbOut = &g->gbOut;
  *pdwInputUsed = 0;
  *pdwOutputUsed = 0;
  WORD wRet = 0;
  unsigned uStalled = 0;  // transforms called without progress since the last progress

  for (;;) {
    bool bProgress = false;

    if (*pdwOutputUsed == 0) *pdwOutputThisPos = gbOut->dwFilePos;

    // Hand out what the last transform produced.
    if (gbOut->dwValidLen > 0) {
      if (*pdwOutputThisPos + *pdwOutputUsed != gbOut->dwFilePos) break;  // a jump: the caller sees it next call
      DWORD n = dwOutputAvail - *pdwOutputUsed;
      if (n > gbOut->dwValidLen) n = gbOut->dwValidLen;
      if (n > 0) {
        if (pbOutputBuf != nullptr) memcpy(pbOutputBuf + *pdwOutputUsed, gbOut->pbBuf + gbOut->dwValidStart, n);
        *pdwOutputUsed += n;
        gbOut->dwValidStart += n;
        gbOut->dwFilePos += n;
        gbOut->dwValidLen -= n;
        bProgress = true;
        uStalled = 0;
      }
      if (gbOut->dwValidLen > 0) break;  // the output buffer is full
      gbOut->dwValidStart = 0;
    }

    if (wRet & g->wResultMask) break;

    // Choose the transform to run.
    int i = -1;
    if (g->iXferOwner >= 0) {
      i = g->iXferOwner;
    } else {
      for (int k = nXforms - 1; k >= 0 && i < 0; k--)
        if (g->xfArray[k].eState == XS_OUTPUT_PENDING) i = k;
      for (int k = 0; k < nXforms && i < 0; k++)
        if (g->xfArray[k].eState != XS_DONE) i = k;
    }
    if (i < 0) {
      *pdwInputUsed = dwInputAvail;  // everything has finished: further input is dropped
      wRet |= IP_DONE;
      break;
    }
    XformRec* x = &g->xfArray[i];
    const bool bFirst = i == 0;
    const bool bLast = i == nXforms - 1;

    if (x->eState == XS_NOT_STARTED) {
      if (!StartXform(g, i)) {
        wRet |= IP_FATAL_ERROR;
        break;
      }
      bProgress = true;
    }

    // End of data.
    if (x->eState == XS_CONVERTING) {
      const bool bEnded = bFirst ? (pbInputBuf == nullptr && gbIn->dwValidLen == 0)
                                 : (g->xfArray[i - 1].eState == XS_DONE && g->dwXferValid == 0);
      if (bEnded) {
        x->eState = XS_FLUSHING;
        bProgress = true;
      }
    }

    // Take input.
    if (x->eState == XS_PARSING_HEADER || x->eState == XS_CONVERTING) {
      if (bFirst) {
        if (pbInputBuf != nullptr) {
          if (gbIn->dwBufSize - gbIn->dwValidStart < x->dwMinInBufLen) CompactGather(gbIn);
          DWORD n = gbIn->dwBufSize - gbIn->dwValidStart - gbIn->dwValidLen;
          if (n > dwInputAvail - *pdwInputUsed) n = dwInputAvail - *pdwInputUsed;
          if (n > 0) {
            memcpy(gbIn->pbBuf + gbIn->dwValidStart + gbIn->dwValidLen, pbInputBuf + *pdwInputUsed, n);
            gbIn->dwValidLen += n;
            *pdwInputUsed += n;
            bProgress = true;
          }
          if (gbIn->dwValidLen < x->dwMinInBufLen) break;  // more input is needed
        }
      } else if (x->eState == XS_CONVERTING && !(g->iXferOwner == i && g->dwXferValid > 0)) {
        wRet |= IP_FATAL_ERROR;
        break;
      }
    }

    if (bLast && x->eState != XS_PARSING_HEADER && gbOut->dwValidLen > 0) {
      wRet |= IP_FATAL_ERROR;
      break;
    }

    // Call the transform.
    PBYTE pbIn = nullptr;
    DWORD dwIn = 0;
    if (bFirst) {
      // With output still to give it is called again without new input; flushing, without any.
      if (x->eState != XS_FLUSHING) {
        pbIn = gbIn->pbBuf + gbIn->dwValidStart;
        dwIn = x->eState == XS_OUTPUT_PENDING ? 0 : gbIn->dwValidLen;
      }
    } else if (g->iXferOwner == i && g->dwXferValid > 0) {
      pbIn = g->pbXferBuf;
      dwIn = g->dwXferValid;
    }
    PBYTE pbOut = bLast ? gbOut->pbBuf : g->pbSpareBuf;
    const DWORD dwOutRoom = bLast ? gbOut->dwBufSize : g->dwXferBufSize;
    const DWORD dwGatherPos = gbIn->dwFilePos;

    const int ePrevState = x->eState;
    DWORD dwUsed = 0, dwNextPos = 0, dwProduced = 0, dwOutPos = 0;
    WORD r;
    if (ePrevState == XS_PARSING_HEADER)
      r = x->pXform->getActualTraits(x->hXform, dwIn, pbIn, &dwUsed, &dwNextPos, &x->inTraits, &x->outTraits);
    else
      r = x->pXform->convert(x->hXform, dwIn, pbIn, &dwUsed, &dwNextPos, dwOutRoom, pbOut, &dwProduced, &dwOutPos);
    if ((r & IP_FATAL_ERROR) || dwUsed > dwIn || dwProduced > dwOutRoom ||
        (ePrevState == XS_PARSING_HEADER && dwProduced > 0)) {
      wRet |= IP_FATAL_ERROR;
      break;
    }

    if (dwUsed > 0) {
      bProgress = true;
      if (x->pfReadPeek != nullptr &&
          !CallPeek(x->pfReadPeek, g, &x->inTraits, dwUsed, pbIn, dwGatherPos, x->pUserData)) {
        wRet |= IP_FATAL_ERROR;
        break;
      }
      if (!bFirst) {
        g->iXferOwner = -1;  // waiting data counts as wholly consumed
        g->dwXferValid = 0;
      } else if (dwUsed >= gbIn->dwValidLen) {
        gbIn->dwValidStart = 0;
        gbIn->dwValidLen = 0;
        gbIn->dwFilePos = dwNextPos;
      } else {
        gbIn->dwValidStart += dwUsed;
        gbIn->dwValidLen -= dwUsed;
        gbIn->dwFilePos += dwUsed;
        if (gbIn->dwFilePos != dwNextPos) {  // the transform asked for another position
          gbIn->dwValidStart = 0;
          gbIn->dwValidLen = 0;
          gbIn->dwFilePos = dwNextPos;
        }
      }
    }

    if (dwProduced > 0) {
      bProgress = true;
      if (x->pfWritePeek != nullptr &&
          !CallPeek(x->pfWritePeek, g, &x->outTraits, dwProduced, pbOut, dwOutPos, x->pUserData)) {
        wRet |= IP_FATAL_ERROR;
        break;
      }
      if (bLast) {
        gbOut->dwValidStart = 0;
        gbOut->dwValidLen = dwProduced;
        gbOut->dwFilePos = dwOutPos;
      } else {
        if (g->iXferOwner >= 0 && g->dwXferValid > 0) {  // the next transform has not taken its data
          wRet |= IP_FATAL_ERROR;
          break;
        }
        PBYTE pbSwap = g->pbXferBuf;
        g->pbXferBuf = g->pbSpareBuf;
        g->pbSpareBuf = pbSwap;
        g->dwXferValid = dwProduced;
        g->iXferOwner = i + 1;
      }
    }

    if (ePrevState == XS_PARSING_HEADER) {
      if (r & IP_DONE) {
        if (!SizeBuffers(g, i)) {
          wRet |= IP_FATAL_ERROR;
          break;
        }
        x->eState = (r & IP_READY_FOR_DATA) ? XS_CONVERTING : XS_OUTPUT_PENDING;
        bProgress = true;
      }
    } else {
      if (!bLast && (r & IP_NEW_OUTPUT_PAGE)) {
        XformRec* next = &g->xfArray[i + 1];
        if (next->hXform != nullptr && (next->pXform->newPage(next->hXform) & IP_FATAL_ERROR)) {
          wRet |= IP_FATAL_ERROR;
          break;
        }
      }
      if (r & IP_DONE) {
        x->eState = XS_DONE;
        bProgress = true;
      } else if (x->eState != XS_FLUSHING) {
        x->eState = (r & IP_READY_FOR_DATA) ? XS_CONVERTING : XS_OUTPUT_PENDING;
      }
      if (r & (IP_CONSUMED_ROW | IP_PRODUCED_ROW)) bProgress = true;
    }

    if (bProgress) {
      uStalled = 0;
      continue;
    }

    // The transform neither used nor produced anything. Calling it again as things stand would
    // give the same answer, so the call either ends here or the situation is resolved.
    const unsigned uBit = 1u << i;
    const bool bFlipped = x->eState != ePrevState;  // between "ready for input" and "output pending"
    if (bFlipped && !(uStalled & uBit)) {
      uStalled |= uBit;
      continue;
    }
    uStalled |= uBit;
    if (bFirst && pbInputBuf != nullptr &&
        (ePrevState == XS_PARSING_HEADER || ePrevState == XS_CONVERTING)) {
      if (*pdwInputUsed == dwInputAvail) break;  // all input taken: the caller gives more
      if (gbIn->dwValidStart > 0) {
        CompactGather(gbIn);  // make room for more input
        uStalled = 0;
        continue;
      }
      wRet |= IP_FATAL_ERROR;  // it cannot progress with all the input the buffer holds
      break;
    }
    if (bFirst && pbInputBuf == nullptr &&
        (ePrevState == XS_CONVERTING || ePrevState == XS_OUTPUT_PENDING)) {
      // End of data: the bytes it cannot use will never be completed; drop them and flush.
      gbIn->dwFilePos += gbIn->dwValidLen;
      gbIn->dwValidStart = 0;
      gbIn->dwValidLen = 0;
      x->eState = XS_FLUSHING;
      uStalled = 0;
      continue;
    }
    // A header that cannot complete at the end of data, a flush that does not end, or data that a
    // later transform will not take: it would be called forever.
    wRet |= IP_FATAL_ERROR;
    break;
  }

  *pdwInputNextPos = gbIn->dwFilePos + gbIn->dwValidLen;
  return wRet & g->wResultMask;
}

}  // extern "C"
