// Pipeline core: builds a chain of transforms, moves the data through it and owns every buffer.
#include "ImagePipeline.h"

#include <cstdio>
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
  IpFatalReason eFatalReason;  // of the latest IP_FATAL_ERROR
  // The caller's client data follows the record.
};

#define IP_FAIL_TEXT(name, text) text,
const char* const g_apszFatalReasons[] = {IP_FATAL_REASONS(IP_FAIL_TEXT)};
#undef IP_FAIL_TEXT
static_assert(sizeof(g_apszFatalReasons) / sizeof(g_apszFatalReasons[0]) == IP_FAIL_COUNT);

// Records why a call fails; returns IP_FATAL_ERROR.
WORD Fail(IpInst* g, IpFatalReason eReason) {
  g->eFatalReason = eReason;
#if defined(IP_TRACE_FAILURES)
  fprintf(stderr, "image pipeline: IP_FATAL_ERROR: %s\n", g_apszFatalReasons[eReason]);
#endif
  return IP_FATAL_ERROR;
}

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
IpFatalReason StartXform(IpInst* g, int i) {
  XformRec* x = &g->xfArray[i];
  if (i > 0) {
    const XformRec* prev = &g->xfArray[i - 1];
    if (prev->eState < XS_CONVERTING) return IP_FAIL_PREDECESSOR_NOT_READY;
    x->inTraits = prev->outTraits;
  }
  IP_XFORM_HANDLE h = nullptr;
  if (x->pXform->openXform(&h) != IP_DONE || h == nullptr) return IP_FAIL_START;
  x->hXform = h;
  if (x->pXform->setDefaultInputTraits(h, &x->inTraits) != IP_DONE) return IP_FAIL_START;
  if (x->pXform->setXformSpec(h, x->aXformInfo) != IP_DONE) return IP_FAIL_START;
  DWORD dwHeader = 0;
  if (x->pXform->getHeaderBufSize(h, &dwHeader) != IP_DONE) return IP_FAIL_START;
  if (i == 0) {
    if (dwHeader == 0) dwHeader = 1;
    if (dwHeader > IP_MAX_BUFFER_BYTES) return IP_FAIL_BUFFER_SIZES;
    g->gbIn.pbBuf = AllocBuffer(dwHeader);
    if (g->gbIn.pbBuf == nullptr) return IP_FAIL_NO_MEMORY;
    g->gbIn.dwBufSize = dwHeader;
  } else if (dwHeader != 0) {
    return IP_FAIL_LATER_HEADER;  // only the first transform may have a header
  }
  x->dwMinInBufLen = dwHeader;
  x->eState = XS_PARSING_HEADER;
  return IP_FAIL_NONE;
}

// After the formats of transform i are known: sizes its buffers.
IpFatalReason SizeBuffers(IpInst* g, int i) {
  XformRec* x = &g->xfArray[i];
  const bool bFirst = i == 0;
  const bool bLast = i == g->wNumXforms - 1;
  DWORD dwMinIn = 0, dwMinOut = 0;
  if (x->pXform->getActualBufSizes(x->hXform, &dwMinIn, &dwMinOut) != IP_DONE) return IP_FAIL_BUFFER_SIZES;
  if (dwMinIn > IP_MAX_BUFFER_BYTES || dwMinOut > IP_MAX_BUFFER_BYTES) return IP_FAIL_BUFFER_SIZES;
  x->dwMinInBufLen = dwMinIn;
  x->dwMinOutBufLen = dwMinOut;

  if (bFirst) {
    DWORD dwSize = dwMinIn;
    if (dwSize < MIN_GATHER_BYTES) dwSize = MIN_GATHER_BYTES;
    if (dwSize < g->gbIn.dwValidLen) dwSize = g->gbIn.dwValidLen;
    if (!ResizeGather(&g->gbIn, dwSize)) return IP_FAIL_NO_MEMORY;
  }

  DWORD dwWork = bFirst ? 0 : dwMinIn;
  if (!bLast && dwMinOut > dwWork) dwWork = dwMinOut;
  if (dwWork > g->dwXferBufSize) {
    PBYTE pbCur = static_cast<PBYTE>(realloc(g->pbXferBuf, (size_t)dwWork + BUFFER_MARGIN));
    if (pbCur == nullptr) return IP_FAIL_NO_MEMORY;
    g->pbXferBuf = pbCur;
    free(g->pbSpareBuf);
    g->pbSpareBuf = AllocBuffer(dwWork);
    if (g->pbSpareBuf == nullptr) return IP_FAIL_NO_MEMORY;
    g->dwXferBufSize = dwWork;
  }

  if (bLast) {
    DWORD dwSize = dwMinOut < MIN_GATHER_BYTES ? MIN_GATHER_BYTES : dwMinOut;
    free(g->gbOut.pbBuf);
    g->gbOut.pbBuf = AllocBuffer(dwSize);
    if (g->gbOut.pbBuf == nullptr) return IP_FAIL_NO_MEMORY;
    g->gbOut.dwBufSize = dwSize;
    g->gbOut.dwValidStart = 0;
    g->gbOut.dwValidLen = 0;
  }
  return IP_FAIL_NONE;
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

}  // extern "C"

namespace {

// One ipConvert call: the caller's buffers and counters and what the call has done so far.
struct ConvertCall {
  IpInst* g;
  DWORD dwInputAvail;
  PBYTE pbInputBuf;  // null: the end of the data
  PDWORD pdwInputUsed;
  DWORD dwOutputAvail;
  PBYTE pbOutputBuf;  // null: the output is discarded
  PDWORD pdwOutputUsed;
  PDWORD pdwOutputThisPos;
  WORD wRet = 0;          // the call's result bits
  unsigned uStalled = 0;  // transforms called without progress since the last progress
  bool bRepositioned = false;  // the first transform asked for another input position
};

// What a step tells the loop.
enum class Next { Go, Stop };

Next Stop(ConvertCall& c, IpFatalReason eReason) {
  c.wRet |= Fail(c.g, eReason);
  return Next::Stop;
}

// Copies what the last transform produced to the caller. Stops at a jump of the output position
// (the caller sees it on the next call) and when the caller's buffer is full.
Next HandOutOutput(ConvertCall& c, bool* pbProgress) {
  GatherBuf* gbOut = &c.g->gbOut;
  if (*c.pdwOutputUsed == 0) *c.pdwOutputThisPos = gbOut->dwFilePos;
  if (gbOut->dwValidLen == 0) return Next::Go;
  if (*c.pdwOutputThisPos + *c.pdwOutputUsed != gbOut->dwFilePos) return Next::Stop;
  DWORD n = c.dwOutputAvail - *c.pdwOutputUsed;
  if (n > gbOut->dwValidLen) n = gbOut->dwValidLen;
  if (n > 0) {
    if (c.pbOutputBuf != nullptr) memcpy(c.pbOutputBuf + *c.pdwOutputUsed, gbOut->pbBuf + gbOut->dwValidStart, n);
    *c.pdwOutputUsed += n;
    gbOut->dwValidStart += n;
    gbOut->dwFilePos += n;
    gbOut->dwValidLen -= n;
    *pbProgress = true;
    c.uStalled = 0;
  }
  if (gbOut->dwValidLen > 0) return Next::Stop;
  gbOut->dwValidStart = 0;
  return Next::Go;
}

// The transform to run: the one data is waiting for, else the last one with output still to give,
// else the first one that has not finished; -1 when every transform has finished.
int ChooseXform(const IpInst* g) {
  if (g->iXferOwner >= 0) return g->iXferOwner;
  for (int k = g->wNumXforms - 1; k >= 0; k--)
    if (g->xfArray[k].eState == XS_OUTPUT_PENDING) return k;
  for (int k = 0; k < g->wNumXforms; k++)
    if (g->xfArray[k].eState != XS_DONE) return k;
  return -1;
}

// A converting transform whose input has ended starts flushing.
void DetectEndOfInput(ConvertCall& c, int i, bool* pbProgress) {
  IpInst* g = c.g;
  XformRec* x = &g->xfArray[i];
  if (x->eState != XS_CONVERTING) return;
  const bool bEnded = i == 0 ? (c.pbInputBuf == nullptr && g->gbIn.dwValidLen == 0)
                             : (g->xfArray[i - 1].eState == XS_DONE && g->dwXferValid == 0);
  if (bEnded) {
    x->eState = XS_FLUSHING;
    *pbProgress = true;
  }
}

// Gives the first transform's gather buffer the caller's input; checks that data waits for a later
// transform. Stops when the first transform needs more input than the caller has given.
Next FeedInput(ConvertCall& c, int i, bool* pbProgress) {
  IpInst* g = c.g;
  XformRec* x = &g->xfArray[i];
  if (x->eState != XS_PARSING_HEADER && x->eState != XS_CONVERTING) return Next::Go;
  if (i > 0) {
    if (x->eState == XS_CONVERTING && !(g->iXferOwner == i && g->dwXferValid > 0))
      return Stop(c, IP_FAIL_NO_WORK_DATA);
    return Next::Go;
  }
  if (c.pbInputBuf == nullptr) return Next::Go;
  GatherBuf* gbIn = &g->gbIn;
  // After a repositioning the caller's remaining bytes are not at the position asked for: the
  // caller gives the bytes from there on the next call.
  if (c.bRepositioned) return gbIn->dwValidLen < x->dwMinInBufLen || gbIn->dwValidLen == 0 ? Next::Stop : Next::Go;
  if (gbIn->dwBufSize - gbIn->dwValidStart < x->dwMinInBufLen) CompactGather(gbIn);
  DWORD n = gbIn->dwBufSize - gbIn->dwValidStart - gbIn->dwValidLen;
  if (n > c.dwInputAvail - *c.pdwInputUsed) n = c.dwInputAvail - *c.pdwInputUsed;
  if (n > 0) {
    memcpy(gbIn->pbBuf + gbIn->dwValidStart + gbIn->dwValidLen, c.pbInputBuf + *c.pdwInputUsed, n);
    gbIn->dwValidLen += n;
    *c.pdwInputUsed += n;
    *pbProgress = true;
  }
  if (gbIn->dwValidLen < x->dwMinInBufLen) return Next::Stop;  // more input is needed
  return Next::Go;
}

// What one call of a transform was given and gave back.
struct XformCall {
  int ePrevState;
  PBYTE pbIn;
  DWORD dwIn;
  PBYTE pbOut;
  DWORD dwOutRoom;
  DWORD dwGatherPos;  // stream position of the first transform's input
  bool bDirect;       // the last transform writes straight into the caller's buffer
  DWORD dwUsed = 0, dwNextPos = 0, dwProduced = 0, dwOutPos = 0;
  WORD r = 0;
};

// Calls transform i: GetOutputFormat while its formats are pending, else Convert. Its input is the
// gathered bytes (the first transform; none when flushing, a count of 0 with output still to give)
// or the current work buffer and its count (later transforms; none when flushing); its output goes
// to the output gather buffer (the last transform) or to the spare work buffer.
Next CallXform(ConvertCall& c, int i, XformCall* xc) {
  IpInst* g = c.g;
  XformRec* x = &g->xfArray[i];
  const bool bLast = i == g->wNumXforms - 1;
  if (bLast && x->eState != XS_PARSING_HEADER && g->gbOut.dwValidLen > 0) return Stop(c, IP_FAIL_OUTPUT_HELD);

  xc->ePrevState = x->eState;
  xc->pbIn = nullptr;
  xc->dwIn = 0;
  if (x->eState != XS_FLUSHING) {
    if (i == 0) {
      xc->pbIn = g->gbIn.pbBuf + g->gbIn.dwValidStart;
      xc->dwIn = x->eState == XS_OUTPUT_PENDING ? 0 : g->gbIn.dwValidLen;
    } else {
      xc->pbIn = g->pbXferBuf;
      xc->dwIn = g->iXferOwner == i ? g->dwXferValid : 0;
    }
  }
  xc->pbOut = bLast ? g->gbOut.pbBuf : g->pbSpareBuf;
  xc->dwOutRoom = bLast ? g->gbOut.dwBufSize : g->dwXferBufSize;
  // With room for a whole output gather buffer left in the caller's buffer, the last transform
  // writes there, with the same room: the copy from the gather buffer is saved.
  xc->bDirect = bLast && x->eState != XS_PARSING_HEADER && c.pbOutputBuf != nullptr && g->gbOut.dwValidLen == 0 &&
                c.dwOutputAvail - *c.pdwOutputUsed >= g->gbOut.dwBufSize;
  if (xc->bDirect) xc->pbOut = c.pbOutputBuf + *c.pdwOutputUsed;
  xc->dwGatherPos = g->gbIn.dwFilePos;

  if (xc->ePrevState == XS_PARSING_HEADER)
    xc->r = x->pXform->getActualTraits(x->hXform, xc->dwIn, xc->pbIn, &xc->dwUsed, &xc->dwNextPos, &x->inTraits,
                                       &x->outTraits);
  else
    xc->r = x->pXform->convert(x->hXform, xc->dwIn, xc->pbIn, &xc->dwUsed, &xc->dwNextPos, xc->dwOutRoom, xc->pbOut,
                               &xc->dwProduced, &xc->dwOutPos);
  if (xc->r & IP_FATAL_ERROR) return Stop(c, IP_FAIL_XFORM_ERROR);
  if (xc->dwUsed > xc->dwIn || xc->dwProduced > xc->dwOutRoom) return Stop(c, IP_FAIL_BAD_COUNTS);
  if (xc->ePrevState == XS_PARSING_HEADER && xc->dwProduced > 0) return Stop(c, IP_FAIL_HEADER_OUTPUT);
  return Next::Go;
}

// The input a transform used: the read peek, then the work buffer is free again (later
// transforms) or the gather buffer drops the used bytes and follows the position the transform
// asks for next (the first transform).
Next AccountInput(ConvertCall& c, int i, const XformCall& xc, bool* pbProgress) {
  if (xc.dwUsed == 0) return Next::Go;
  IpInst* g = c.g;
  XformRec* x = &g->xfArray[i];
  *pbProgress = true;
  if (x->pfReadPeek != nullptr &&
      !CallPeek(x->pfReadPeek, g, &x->inTraits, xc.dwUsed, xc.pbIn, xc.dwGatherPos, x->pUserData))
    return Stop(c, IP_FAIL_PEEK);
  if (i > 0) {
    g->iXferOwner = -1;  // waiting data counts as wholly consumed
    g->dwXferValid = 0;
    return Next::Go;
  }
  GatherBuf* gbIn = &g->gbIn;
  if (xc.dwUsed >= gbIn->dwValidLen) {
    if (xc.dwNextPos != gbIn->dwFilePos + gbIn->dwValidLen) c.bRepositioned = true;
    gbIn->dwValidStart = 0;
    gbIn->dwValidLen = 0;
    gbIn->dwFilePos = xc.dwNextPos;
  } else {
    gbIn->dwValidStart += xc.dwUsed;
    gbIn->dwValidLen -= xc.dwUsed;
    gbIn->dwFilePos += xc.dwUsed;
    if (gbIn->dwFilePos != xc.dwNextPos) {  // the transform asked for another position
      gbIn->dwValidStart = 0;
      gbIn->dwValidLen = 0;
      gbIn->dwFilePos = xc.dwNextPos;
      c.bRepositioned = true;
    }
  }
  return Next::Go;
}

// The output a transform produced: the write peek, then it becomes the output gather buffer's
// content (the last transform) or the next transform's waiting data.
Next AccountOutput(ConvertCall& c, int i, const XformCall& xc, bool* pbProgress) {
  if (xc.dwProduced == 0) return Next::Go;
  IpInst* g = c.g;
  XformRec* x = &g->xfArray[i];
  *pbProgress = true;
  if (x->pfWritePeek != nullptr &&
      !CallPeek(x->pfWritePeek, g, &x->outTraits, xc.dwProduced, xc.pbOut, xc.dwOutPos, x->pUserData))
    return Stop(c, IP_FAIL_PEEK);
  if (i == g->wNumXforms - 1) {
    if (xc.bDirect && (*c.pdwOutputUsed == 0 || xc.dwOutPos == *c.pdwOutputThisPos + *c.pdwOutputUsed)) {
      if (*c.pdwOutputUsed == 0) *c.pdwOutputThisPos = xc.dwOutPos;
      *c.pdwOutputUsed += xc.dwProduced;
      g->gbOut.dwValidStart = 0;
      g->gbOut.dwValidLen = 0;
      g->gbOut.dwFilePos = xc.dwOutPos + xc.dwProduced;
      return Next::Go;
    }
    // Held for the caller; output written straight into its buffer behind a jump of the position
    // is held too, and the call stops before it.
    if (xc.bDirect) memcpy(g->gbOut.pbBuf, xc.pbOut, xc.dwProduced);
    g->gbOut.dwValidStart = 0;
    g->gbOut.dwValidLen = xc.dwProduced;
    g->gbOut.dwFilePos = xc.dwOutPos;
    return Next::Go;
  }
  if (g->iXferOwner >= 0 && g->dwXferValid > 0) return Stop(c, IP_FAIL_WORK_DATA_WAITING);
  PBYTE pbSwap = g->pbXferBuf;
  g->pbXferBuf = g->pbSpareBuf;
  g->pbSpareBuf = pbSwap;
  g->dwXferValid = xc.dwProduced;
  g->iXferOwner = i + 1;
  return Next::Go;
}

// The transform's next state from its answer: formats known (buffers sized), a new page passed on,
// finished, or ready for input or with output still to give.
Next AdvanceState(ConvertCall& c, int i, const XformCall& xc, bool* pbProgress) {
  IpInst* g = c.g;
  XformRec* x = &g->xfArray[i];
  if (xc.ePrevState == XS_PARSING_HEADER) {
    if (xc.r & IP_DONE) {
      const IpFatalReason eReason = SizeBuffers(g, i);
      if (eReason != IP_FAIL_NONE) return Stop(c, eReason);
      x->eState = (xc.r & IP_READY_FOR_DATA) ? XS_CONVERTING : XS_OUTPUT_PENDING;
      *pbProgress = true;
    }
    return Next::Go;
  }
  if (i < g->wNumXforms - 1 && (xc.r & IP_NEW_OUTPUT_PAGE)) {
    XformRec* next = &g->xfArray[i + 1];
    if (next->hXform != nullptr && (next->pXform->newPage(next->hXform) & IP_FATAL_ERROR))
      return Stop(c, IP_FAIL_NEW_PAGE);
  }
  if (xc.r & IP_DONE) {
    x->eState = XS_DONE;
    *pbProgress = true;
  } else if (x->eState != XS_FLUSHING) {
    x->eState = (xc.r & IP_READY_FOR_DATA) ? XS_CONVERTING : XS_OUTPUT_PENDING;
  }
  if (xc.r & (IP_CONSUMED_ROW | IP_PRODUCED_ROW)) *pbProgress = true;
  return Next::Go;
}

// The transform neither used nor produced anything. Calling it again as things stand would give
// the same answer, so the call either ends here or the situation is resolved.
Next HandleStall(ConvertCall& c, int i, const XformCall& xc) {
  IpInst* g = c.g;
  XformRec* x = &g->xfArray[i];
  const unsigned uBit = 1u << i;
  const bool bFlipped = x->eState != xc.ePrevState;  // between "ready for input" and "output pending"
  if (bFlipped && !(c.uStalled & uBit)) {
    c.uStalled |= uBit;
    return Next::Go;
  }
  c.uStalled |= uBit;
  GatherBuf* gbIn = &g->gbIn;
  if (i == 0 && c.pbInputBuf != nullptr &&
      (xc.ePrevState == XS_PARSING_HEADER || xc.ePrevState == XS_CONVERTING)) {
    // All input taken, or the rest is not at the position asked for: the caller gives more.
    if (*c.pdwInputUsed == c.dwInputAvail || c.bRepositioned) return Next::Stop;
    if (gbIn->dwValidStart > 0) {
      CompactGather(gbIn);  // make room for more input
      c.uStalled = 0;
      return Next::Go;
    }
    return Stop(c, IP_FAIL_INPUT_STALL);
  }
  if (i == 0 && c.pbInputBuf == nullptr &&
      (xc.ePrevState == XS_CONVERTING || xc.ePrevState == XS_OUTPUT_PENDING)) {
    // End of data: the bytes it cannot use will never be completed; drop them and flush.
    gbIn->dwFilePos += gbIn->dwValidLen;
    gbIn->dwValidStart = 0;
    gbIn->dwValidLen = 0;
    x->eState = XS_FLUSHING;
    c.uStalled = 0;
    return Next::Go;
  }
  return Stop(c, IP_FAIL_STALL);
}

// One round: hand out output, choose a transform, start it, feed it, call it, account for what it
// did and handle a stall.
Next Round(ConvertCall& c) {
  IpInst* g = c.g;
  bool bProgress = false;
  if (HandOutOutput(c, &bProgress) == Next::Stop) return Next::Stop;
  if (c.wRet & g->wResultMask) return Next::Stop;

  const int i = ChooseXform(g);
  if (i < 0) {
    *c.pdwInputUsed = c.dwInputAvail;  // everything has finished: further input is dropped
    c.wRet |= IP_DONE;
    return Next::Stop;
  }
  if (g->xfArray[i].eState == XS_NOT_STARTED) {
    const IpFatalReason eReason = StartXform(g, i);
    if (eReason != IP_FAIL_NONE) return Stop(c, eReason);
    bProgress = true;
  }
  DetectEndOfInput(c, i, &bProgress);
  if (FeedInput(c, i, &bProgress) == Next::Stop) return Next::Stop;

  XformCall xc;
  if (CallXform(c, i, &xc) == Next::Stop) return Next::Stop;
  if (AccountInput(c, i, xc, &bProgress) == Next::Stop) return Next::Stop;
  if (AccountOutput(c, i, xc, &bProgress) == Next::Stop) return Next::Stop;
  if (AdvanceState(c, i, xc, &bProgress) == Next::Stop) return Next::Stop;
  if (bProgress) {
    c.uStalled = 0;
    return Next::Go;
  }
  return HandleStall(c, i, xc);
}

}  // namespace

extern "C" WORD ipConvert(IP_HANDLE hJob, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
                          PDWORD pdwInputNextPos, DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed,
                          PDWORD pdwOutputThisPos) {
  DWORD dwDiscardUsed = 0, dwDiscardPos = 0;
  if (pbOutputBuf == nullptr) {
    dwOutputAvail = 0xFFFFFFFFu;
    pdwOutputUsed = &dwDiscardUsed;
    pdwOutputThisPos = &dwDiscardPos;
  }
  IpInst* g = ValidInst(hJob);
  if (g == nullptr) return IP_FATAL_ERROR;
  if (pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pdwOutputUsed == nullptr ||
      pdwOutputThisPos == nullptr || g->wNumXforms < 1)
    return Fail(g, IP_FAIL_BAD_CALL);
  if (pbInputBuf == nullptr) dwInputAvail = 0;

  ConvertCall c{g, dwInputAvail, pbInputBuf, pdwInputUsed, dwOutputAvail, pbOutputBuf, pdwOutputUsed,
                pdwOutputThisPos};
  *pdwInputUsed = 0;
  *pdwOutputUsed = 0;
  while (Round(c) == Next::Go) {
  }
  *pdwInputNextPos = g->gbIn.dwFilePos + g->gbIn.dwValidLen;
  return c.wRet & g->wResultMask;
}

IpFatalReason ipLastFatalReason(IP_HANDLE hJob) {
  const IpInst* g = ValidInst(hJob);
  return g == nullptr ? IP_FAIL_BAD_CALL : g->eFatalReason;
}

const char* ipFatalReasonText(IpFatalReason eReason) {
  return eReason >= 0 && eReason < IP_FAIL_COUNT ? g_apszFatalReasons[eReason] : "unknown";
}
