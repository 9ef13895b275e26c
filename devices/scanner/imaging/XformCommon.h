// Helpers shared by the pipeline core and the transforms: size limits, row sizes and the row-transform skeleton.
#pragma once

// Private to the imaging library and its tests (they define QX_IMAGING_PRIVATE); the library's
// users see only ImagePipeline.h.
#if !defined(QX_IMAGING_PRIVATE)
#error "XformCommon.h is private to the imaging library"
#endif

#include <new>

#include "ImagePipeline.h"

// Largest row or buffer a transform states or the core allocates. Counts travel as 32-bit words
// through the transform interface, and the core adds a small margin to every buffer.
#define IP_MAX_BUFFER_BYTES 0x7FFF0000u

// Largest page the row reversal holds (2 GiB).
#define IP_MAX_PAGE_BYTES 0x80000000ull

// 1.0 in 16.16 fixed point.
#define IP_FIXED_ONE 0x10000u

// Bytes of one row: (pixels × bits per pixel + 7) / 8, computed in 64 bits. Returns false when
// pixels or bits are not above 0 or the row exceeds IP_MAX_BUFFER_BYTES.
inline bool ipRowBytes(int32_t iPixels, int32_t iBitsPerPixel, DWORD* pdwBytes) {
  if (iPixels <= 0 || iBitsPerPixel <= 0) return false;
  const uint64_t qwBytes = ((uint64_t)iPixels * (uint64_t)iBitsPerPixel + 7) / 8;
  if (qwBytes == 0 || qwBytes > IP_MAX_BUFFER_BYTES) return false;
  *pdwBytes = (DWORD)qwBytes;
  return true;
}

// The skeleton of a row transform: RowXform<T>::Table() is the ten-slot table of a small class T
// that converts one row at a time. The skeleton owns the tag and pointer checks, the stream
// positions, the row-size checks of the input and output and the instance's lifetime. T provides:
//
//   static constexpr DWORD kTag;
//   bool SetInputFormat(const IP_IMAGE_FORMAT& in);   // accepts or refuses the input format
//   bool SetOptions(const DWORD_OR_PVOID opts[8]);    // stores the options (again between pages)
//   bool Prepare(const IP_IMAGE_FORMAT& in, IP_IMAGE_FORMAT* out);  // formats known: buffers, output format
//   void Pick();                                      // chooses the row routine (after Prepare and new options)
//   DWORD InRowBytes() const; DWORD OutRowBytes() const;
//   WORD Step(const BYTE* row, bool ended, BYTE* out);
//
// Step gets one input row (null when the call brings none), whether the input has ended (the
// flush calls: no row), and room for one output row (null when the caller gave less). It answers
// with the result bits: IP_CONSUMED_ROW when it took a row (the input is accounted only when a row
// was given), IP_PRODUCED_ROW when it wrote an output row, IP_READY_FOR_DATA, IP_DONE, or
// IP_FATAL_ERROR.
template <class T>
class RowXform {
 public:
  static constexpr IP_XFORM_FUNCS Table() {
    return {Open, SetInputFormat, SetOptions, GetHeaderSize, GetOutputFormat, GetBufferSizes,
            Convert, NewPage, InsertData, Close};
  }

 private:
  struct Inst {
    DWORD dwValidChk = T::kTag;  // first, where every slot looks for it
    bool bPrepared = false;
    DWORD dwInNextPos = 0;
    DWORD dwOutNextPos = 0;
    IP_IMAGE_FORMAT inTraits{};
    T xf;
  };

  static Inst* Get(IP_XFORM_HANDLE h) {
    Inst* g = static_cast<Inst*>(h);
    if (g == nullptr || g->dwValidChk != T::kTag) return nullptr;
    return g;
  }

  static WORD Open(IP_XFORM_HANDLE* pXform) {
    if (pXform == nullptr) return IP_FATAL_ERROR;
    Inst* g = new (std::nothrow) Inst();
    if (g == nullptr) return IP_FATAL_ERROR;
    *pXform = g;
    return IP_DONE;
  }

  static WORD SetInputFormat(IP_XFORM_HANDLE h, PIP_IMAGE_FORMAT pTraits) {
    Inst* g = Get(h);
    if (g == nullptr || pTraits == nullptr || !g->xf.SetInputFormat(*pTraits)) return IP_FATAL_ERROR;
    g->inTraits = *pTraits;
    return IP_DONE;
  }

  static WORD SetOptions(IP_XFORM_HANDLE h, DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS]) {
    Inst* g = Get(h);
    if (g == nullptr || aXformInfo == nullptr || !g->xf.SetOptions(aXformInfo)) return IP_FATAL_ERROR;
    if (g->bPrepared) g->xf.Pick();
    return IP_DONE;
  }

  static WORD GetHeaderSize(IP_XFORM_HANDLE h, PDWORD pdwInBufLen) {
    if (Get(h) == nullptr || pdwInBufLen == nullptr) return IP_FATAL_ERROR;
    *pdwInBufLen = 0;
    return IP_DONE;
  }

  static WORD GetOutputFormat(IP_XFORM_HANDLE h, DWORD, PBYTE, PDWORD pdwInputUsed, PDWORD pdwInputNextPos,
                              PIP_IMAGE_FORMAT pInTraits, PIP_IMAGE_FORMAT pOutTraits) {
    Inst* g = Get(h);
    if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pInTraits == nullptr ||
        pOutTraits == nullptr)
      return IP_FATAL_ERROR;
    *pdwInputUsed = 0;
    *pdwInputNextPos = 0;
    IP_IMAGE_FORMAT out = g->inTraits;
    if (!g->xf.Prepare(g->inTraits, &out)) return IP_FATAL_ERROR;
    g->xf.Pick();
    g->bPrepared = true;
    *pInTraits = g->inTraits;
    *pOutTraits = out;
    return IP_DONE | IP_READY_FOR_DATA;
  }

  static WORD GetBufferSizes(IP_XFORM_HANDLE h, PDWORD pdwMinInBufLen, PDWORD pdwMinOutBufLen) {
    Inst* g = Get(h);
    if (g == nullptr || pdwMinInBufLen == nullptr || pdwMinOutBufLen == nullptr) return IP_FATAL_ERROR;
    *pdwMinInBufLen = g->xf.InRowBytes();
    *pdwMinOutBufLen = g->xf.OutRowBytes();
    return IP_DONE;
  }

  static WORD Convert(IP_XFORM_HANDLE h, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
                      PDWORD pdwInputNextPos, DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed,
                      PDWORD pdwOutputThisPos) {
    Inst* g = Get(h);
    if (g == nullptr || pdwInputUsed == nullptr || pdwInputNextPos == nullptr || pdwOutputUsed == nullptr ||
        pdwOutputThisPos == nullptr || !g->bPrepared)
      return IP_FATAL_ERROR;
    *pdwInputUsed = 0;
    *pdwOutputUsed = 0;
    *pdwInputNextPos = g->dwInNextPos;
    *pdwOutputThisPos = g->dwOutNextPos;
    const DWORD dwInRow = g->xf.InRowBytes();
    const DWORD dwOutRow = g->xf.OutRowBytes();
    const bool bEnded = pbInputBuf == nullptr;
    if (!bEnded && dwInputAvail > 0 && dwInputAvail < dwInRow) return IP_FATAL_ERROR;  // part of a row
    const BYTE* pbRow = !bEnded && dwInputAvail > 0 ? pbInputBuf : nullptr;
    BYTE* pbOut = pbOutputBuf != nullptr && dwOutputAvail >= dwOutRow ? pbOutputBuf : nullptr;

    const WORD r = g->xf.Step(pbRow, bEnded, pbOut);
    if (r & IP_FATAL_ERROR) return IP_FATAL_ERROR;
    if ((r & IP_CONSUMED_ROW) && pbRow != nullptr) {
      g->dwInNextPos += dwInRow;
      *pdwInputUsed = dwInRow;
      *pdwInputNextPos = g->dwInNextPos;
    }
    if (r & IP_PRODUCED_ROW) {
      g->dwOutNextPos += dwOutRow;
      *pdwOutputUsed = dwOutRow;
    }
    return r;
  }

  static WORD NewPage(IP_XFORM_HANDLE h) { return Get(h) == nullptr ? IP_FATAL_ERROR : IP_DONE; }

  static WORD InsertData(IP_XFORM_HANDLE, DWORD) { return IP_FATAL_ERROR; }

  static WORD Close(IP_XFORM_HANDLE h) {
    Inst* g = Get(h);
    if (g == nullptr) return IP_FATAL_ERROR;
    g->dwValidChk = 0;
    delete g;
    return IP_DONE;
  }
};

// Why the pipeline failed a call with IP_FATAL_ERROR: one list, with a text for each reason.
#define IP_FATAL_REASONS(X)                                                                                 \
  X(IP_FAIL_NONE, "no failure")                                                                           \
  X(IP_FAIL_BAD_CALL, "a wrong handle, a missing pointer or no transforms")                               \
  X(IP_FAIL_START, "a transform refused its start (create, input format, options or header size)")       \
  X(IP_FAIL_PREDECESSOR_NOT_READY, "a transform was to start before its predecessor knew its formats")    \
  X(IP_FAIL_LATER_HEADER, "a transform after the first asked for a header")                               \
  X(IP_FAIL_BUFFER_SIZES, "a transform refused to state its buffer sizes or stated one too large")        \
  X(IP_FAIL_NO_MEMORY, "no memory for a buffer")                                                          \
  X(IP_FAIL_NO_WORK_DATA, "a later transform was to convert with no data waiting for it")                 \
  X(IP_FAIL_OUTPUT_HELD, "the last transform was to convert while its earlier output was still held")     \
  X(IP_FAIL_XFORM_ERROR, "a transform returned IP_FATAL_ERROR")                                           \
  X(IP_FAIL_BAD_COUNTS, "a transform reported more bytes used or produced than it was given room for")    \
  X(IP_FAIL_HEADER_OUTPUT, "a transform produced output while reading its header")                        \
  X(IP_FAIL_PEEK, "a peek callback raised an exception")                                                  \
  X(IP_FAIL_WORK_DATA_WAITING, "a transform produced output while the next one had not taken its data")   \
  X(IP_FAIL_NEW_PAGE, "a transform refused a new page")                                                   \
  X(IP_FAIL_INPUT_STALL, "the first transform cannot progress with all the input its buffer holds")       \
  X(IP_FAIL_STALL, "a transform makes no progress: a header that cannot complete, a flush that does not " \
                   "end, or data that a later transform does not take")

#define IP_FAIL_ENUM(name, text) name,
enum IpFatalReason { IP_FATAL_REASONS(IP_FAIL_ENUM) IP_FAIL_COUNT };
#undef IP_FAIL_ENUM

// The reason of the pipeline's latest IP_FATAL_ERROR (IP_FAIL_NONE when none;
// IP_FAIL_BAD_CALL for a handle that is not a pipeline). In a build with IP_TRACE_FAILURES
// every failure is also written to the debug output (stderr).
IpFatalReason ipLastFatalReason(IP_HANDLE hJob);

// The text of a reason.
const char* ipFatalReasonText(IpFatalReason eReason);
