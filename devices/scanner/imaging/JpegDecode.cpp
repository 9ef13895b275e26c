// JPEG decoding transform ipXformJpegDecode: the transform slots and the conversion call.
#include "JpegDecode.h"

#include <cstdlib>
#include <cstring>

using namespace jpegdecode;

namespace {

// Returns the instance only when the tag written by JpegOpen is present, so a null handle or one
// from another transform gives null and every caller answers with IP_FATAL_ERROR.
JpegDecodeInst* Inst(IP_XFORM_HANDLE h) {
  JpegDecodeInst* inst = static_cast<JpegDecodeInst*>(h);
  return inst && inst->tag == IP_TAG_DECODE_SCALE ? inst : nullptr;
}

WORD JpegOpen(IP_XFORM_HANDLE* pXform) {
  if (!pXform) return IP_FATAL_ERROR;
  // calloc leaves every pointer null and every counter zero, so JpegClose can free all fields even
  // when the header was never parsed.
  JpegDecodeInst* inst = static_cast<JpegDecodeInst*>(calloc(1, sizeof(JpegDecodeInst)));
  if (!inst) return IP_FATAL_ERROR;
  inst->tag = IP_TAG_DECODE_SCALE;
  // A negative row count means the height is not known yet: JpegConvert then puts no limit on the
  // rows, and ImageComplete never reports the image as done.
  inst->st.rows = -1;
  *pXform = inst;
  return IP_DONE;
}

WORD JpegSetInputFormat(IP_XFORM_HANDLE h, PIP_IMAGE_FORMAT pTraits) {
  JpegDecodeInst* inst = Inst(h);
  if (!inst || !pTraits) return IP_FATAL_ERROR;
  inst->fmt = *pTraits;
  return IP_DONE;
}

WORD JpegSetOptions(IP_XFORM_HANDLE h, DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS]) {
  JpegDecodeInst* inst = Inst(h);
  if (!inst || !aXformInfo) return IP_FATAL_ERROR;
  // Slot 0 selects the raw component layout of the output; slot 1 sets strictEob.
  inst->rawLayout = aXformInfo[0].dword;
  inst->strictEob = aXformInfo[1].dword;
  return IP_DONE;
}

WORD JpegGetHeaderSize(IP_XFORM_HANDLE h, PDWORD pdwInBufLen) {
  if (!Inst(h) || !pdwInBufLen) return IP_FATAL_ERROR;
  *pdwInBufLen = kHeaderBytes;
  return IP_DONE;
}

// Needs ParseHeader to have set numComp, width and each component's h and v. For 2x2, 1x1, 1x1 at
// width 100: maxH is 2, mcusPerRow is (100 + 15) / 16 = 7, and luminance gets a stride of 112 and
// 16 rows while each chrominance gets 56 and 8. Buffers allocated before a failure stay on the
// instance for JpegClose to free.
bool AllocateRowBuffers(JpegDecodeInst* inst) {
  inst->maxH = inst->maxV = 1;
  for (int c = 0; c < inst->numComp; ++c) {
    if (inst->comp[c].h > inst->maxH) inst->maxH = inst->comp[c].h;
    if (inst->comp[c].v > inst->maxV) inst->maxV = inst->comp[c].v;
  }
  inst->mcusPerRow = (inst->width + 8 * inst->maxH - 1) / (8 * inst->maxH);
  inst->rowsPerMcuRow = 8 * inst->maxV;
  for (int c = 0; c < inst->numComp; ++c) {
    JpegComponent& comp = inst->comp[c];
    comp.stride = 8 * comp.h * inst->mcusPerRow;
    comp.buf = static_cast<uint8_t*>(malloc(static_cast<size_t>(comp.stride) * 8 * static_cast<size_t>(comp.v)));
    if (!comp.buf) return false;
  }
  return PrepareOutput(inst);
}

WORD JpegGetOutputFormat(IP_XFORM_HANDLE h, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
                         PDWORD pdwInputNextPos, PIP_IMAGE_FORMAT pInTraits, PIP_IMAGE_FORMAT pOutTraits) {
  JpegDecodeInst* inst = Inst(h);
  if (!inst || !pdwInputUsed || !pdwInputNextPos || !pInTraits || !pOutTraits) return IP_FATAL_ERROR;
  *pdwInputUsed = 0;
  *pdwInputNextPos = inst->inPos;
  // The header is parsed once per instance; a second call fails.
  if (inst->headerDone) return IP_FATAL_ERROR;
  if (!pbInputBuf) return IP_INPUT_ERROR | IP_FATAL_ERROR;
  // Predictors, bit accumulator and restart state start from zero, so the first scan decodes from
  // a clean state.
  memset(inst->st.pred, 0, sizeof(inst->st.pred));
  inst->st.acc = 0;
  inst->st.bits = 0;
  inst->restartInterval = 0;
  inst->st.restartCount = 0;
  inst->st.nextRst = 0;
  DWORD used = 0;
  WORD r = ParseHeader(inst, pbInputBuf, dwInputAvail, &used);
  if (r) return r;
  if (!AllocateRowBuffers(inst)) return IP_FATAL_ERROR;
  inst->fmt.iPixelsPerRow = inst->width;
  inst->fmt.iBitsPerPixel = 8 * inst->numComp;
  inst->fmt.iComponentsPerPixel = inst->numComp;
  inst->fmt.lNumRows = inst->st.rows;
  inst->headerDone = true;
  inst->inPos = used;
  *pdwInputUsed = used;
  *pdwInputNextPos = used;
  *pInTraits = inst->fmt;
  *pOutTraits = inst->fmt;
  return IP_DONE | IP_READY_FOR_DATA;
}

WORD JpegGetBufferSizes(IP_XFORM_HANDLE h, PDWORD pdwMinInBufLen, PDWORD pdwMinOutBufLen) {
  JpegDecodeInst* inst = Inst(h);
  if (!inst || !pdwMinInBufLen || !pdwMinOutBufLen || !inst->headerDone) return IP_FATAL_ERROR;
  *pdwMinInBufLen = kMinInputBytes;
  *pdwMinOutBufLen = OutputChunkBytes(inst);
  return IP_DONE;
}

// Takes new entropy-coded bytes into the instance's buffer, dropping what is decoded.
bool TakeInput(JpegDecodeInst* inst, const uint8_t* data, DWORD len) {
  if (inst->st.pos) {
    memmove(inst->in, inst->in + inst->st.pos, inst->inLen - inst->st.pos);
    inst->inLen -= inst->st.pos;
    inst->st.pos = 0;
  }
  // After compaction, capacity grows to at least double. For example, inCap 4096, inLen 1000 and
  // len 5000 ask for 6000, which is raised to 8192. The 0x7FFFFFFF cap keeps the size within
  // inCap's uint32_t.
  if (len > inst->inCap - inst->inLen) {
    size_t cap = static_cast<size_t>(inst->inLen) + len;
    if (cap < 2 * static_cast<size_t>(inst->inCap)) cap = 2 * static_cast<size_t>(inst->inCap);
    if (cap > 0x7FFFFFFF) return false;
    uint8_t* p = static_cast<uint8_t*>(realloc(inst->in, cap));
    if (!p) return false;
    inst->in = p;
    inst->inCap = static_cast<uint32_t>(cap);
  }
  memcpy(inst->in + inst->inLen, data, len);
  inst->inLen += len;
  return true;
}

// After the last MCU row of an image of known height: looks for the end-of-image marker only.
void SkipToEoi(JpegDecodeInst* inst) {
  const uint8_t* p = inst->in + inst->st.pos;
  const uint8_t* end = inst->in + inst->inLen;
  inst->st.acc = 0;
  inst->st.bits = 0;
  // Runs of 0xFF fill bytes are passed over, and only 0xFF followed by 0xD9 ends the scan; any
  // other byte after 0xFF is skipped as data.
  while (p < end) {
    const uint8_t* ff = static_cast<const uint8_t*>(memchr(p, 0xFF, static_cast<size_t>(end - p)));
    if (!ff) {
      p = end;
      break;
    }
    const uint8_t* q = ff;
    while (q < end && *q == 0xFF) ++q;
    if (q == end) {
      p = q - 1;  // keep one 0xFF: the code may come with the next bytes
      break;
    }
    if (*q == 0xD9) {
      inst->st.eoi = true;
      p = q + 1;
      break;
    }
    p = q;
  }
  inst->st.pos = static_cast<uint32_t>(p - inst->in);
}

bool ImageComplete(const JpegDecodeInst* inst) {
  // With 100 rows and 16 rows per MCU row, the image is complete after 7 MCU rows, since 7 × 16 =
  // 112 ≥ 100.
  return inst->st.rows > 0 &&
         static_cast<int64_t>(inst->mcuRowsDecoded) * inst->rowsPerMcuRow >= inst->st.rows;
}

// Largest undecoded remainder: more than the biggest MCU (at most 64 blocks of at most 502 bytes
// with stuffing) can only be fill bytes or garbage.
uint32_t MaxRemainder(const JpegDecodeInst* inst) {
  // For 2x2, 1x1, 1x1 this gives 6 × 512 + 65536 = 68608 bytes.
  uint32_t blocks = 0;
  for (int c = 0; c < inst->numComp; ++c) blocks += static_cast<uint32_t>(inst->comp[c].h * inst->comp[c].v);
  return blocks * 512 + 65536;
}

// A null input buffer marks the final call. Each non-final call takes all the input it is given
// into the instance's buffer, and every call hands out at most one output row.
WORD JpegConvert(IP_XFORM_HANDLE h, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
                 PDWORD pdwInputNextPos, DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed,
                 PDWORD pdwOutputThisPos) {
  JpegDecodeInst* inst = Inst(h);
  if (!inst || !pdwInputUsed || !pdwInputNextPos || !pdwOutputUsed || !pdwOutputThisPos) return IP_FATAL_ERROR;
  *pdwInputUsed = 0;
  *pdwInputNextPos = inst->inPos;
  *pdwOutputUsed = 0;
  *pdwOutputThisPos = inst->outBytes;
  if (!inst->headerDone) return IP_FATAL_ERROR;
  if (inst->failed) return IP_INPUT_ERROR | IP_FATAL_ERROR;

  const bool final = pbInputBuf == nullptr;
  const bool eoiBefore = inst->st.eoi;
  bool ranOut = false;  // everything decodable in the bytes at hand is decoded
  WORD result = 0;

  if (!final && dwInputAvail) {
    if (inst->st.eoi) {
      // Bytes after the end of image are still reported as used so that the caller moves on.
      inst->st.pos = inst->inLen = 0;  // after the end of image further input is swallowed
    } else if (!TakeInput(inst, pbInputBuf, dwInputAvail)) {
      return IP_FATAL_ERROR;
    }
    *pdwInputUsed = dwInputAvail;
    inst->inPos += dwInputAvail;
  }

  // Decode until an MCU row is ready or the bytes run out, then hand out one row. A row limit met
  // before any output (a DNL marker cut the MCU row short) goes straight back to decoding.
  for (;;) {
    if (!inst->handingOut) {
      if (inst->st.eoi || inst->dataEnded) {
        inst->st.pos = inst->inLen = 0;
        ranOut = true;
      } else if (ImageComplete(inst)) {
        SkipToEoi(inst);
        ranOut = true;
      } else {
        switch (DecodeMcus(inst, final)) {
          case DecodeStatus::Error:
            inst->failed = true;
            *pdwInputUsed = 0;
            *pdwInputNextPos = inst->inPos - (final ? 0 : dwInputAvail);
            return IP_INPUT_ERROR | IP_FATAL_ERROR;
          case DecodeStatus::NeedMore:
            // An undecoded tail longer than any MCU can be cannot complete, so it is treated as
            // corrupt instead of being buffered without limit.
            if (inst->inLen - inst->st.pos > MaxRemainder(inst)) {
              inst->failed = true;
              return IP_INPUT_ERROR | IP_FATAL_ERROR;
            }
            ranOut = true;
            break;
          case DecodeStatus::Finished:
            ranOut = true;
            break;
          case DecodeStatus::RowDone:
            break;
        }
      }
      // IP_NEW_OUTPUT_PAGE is reported only on the call where the end of image is first seen.
      if (inst->st.eoi && !eoiBefore) result |= IP_NEW_OUTPUT_PAGE;
      // The row count is copied again because decoding may set it after the header, as a DNL
      // marker does.
      inst->fmt.lNumRows = inst->st.rows;
    }
    if (!inst->handingOut) break;

    const int32_t rows = inst->st.rows;
    bool wrote = false;
    if (rows < 0 || inst->rowsOut < rows) {
      DWORD bytes = OutputChunkBytes(inst);
      // The output buffer must hold a full chunk, the size JpegGetBufferSizes reported.
      if (!pbOutputBuf || dwOutputAvail < bytes) return IP_FATAL_ERROR;
      WriteRow(inst, inst->rowInMcuRow, pbOutputBuf);
      *pdwOutputUsed = bytes;
      inst->outBytes += bytes;
      // In the raw layout, one call covers maxV image rows and an MCU row takes 8 calls; otherwise
      // each call is one image row.
      inst->rowsOut += inst->rawLayout ? inst->maxV : 1;
      inst->rowInMcuRow++;
      result |= IP_CONSUMED_ROW | IP_PRODUCED_ROW;
      wrote = true;
    }
    const int32_t calls = inst->rawLayout ? 8 : inst->rowsPerMcuRow;
    // Hand-out ends when nothing was written, the MCU row is used up or the row limit is reached.
    // mcusInRow is cleared so that decoding fills a new MCU row.
    if (!wrote || inst->rowInMcuRow >= calls || (rows >= 0 && inst->rowsOut >= rows)) {
      inst->handingOut = false;
      inst->rowInMcuRow = 0;
      inst->st.mcusInRow = 0;
    }
    // The loop goes round again only when no row was written and decoding can still go on.
    if (wrote || ranOut) break;
  }

  if (!inst->handingOut && ranOut) {
    if (final) {
      // On the final call, IP_DONE comes only when this call wrote no row; a missing end-of-image
      // marker adds IP_INPUT_ERROR.
      if (*pdwOutputUsed == 0) result |= IP_DONE | (inst->st.eoi ? 0 : IP_INPUT_ERROR);
    } else {
      result |= IP_READY_FOR_DATA;
    }
  }
  *pdwInputNextPos = inst->inPos;
  return result;
}

WORD JpegNewPage(IP_XFORM_HANDLE h) { return Inst(h) ? IP_DONE : IP_FATAL_ERROR; }

// Inserting data is not supported.
WORD JpegInsertData(IP_XFORM_HANDLE, DWORD) { return IP_FATAL_ERROR; }

WORD JpegClose(IP_XFORM_HANDLE h) {
  JpegDecodeInst* inst = Inst(h);
  if (!inst) return IP_FATAL_ERROR;
  for (int c = 0; c < kMaxComponents; ++c) {
    free(inst->comp[c].buf);
    free(inst->colMap[c]);
  }
  for (int t = 0; t < kMaxTables; ++t) {
    free(inst->dcTable[t]);
    free(inst->acTable[t]);
  }
  free(inst->in);
  // The tag is cleared before the free, so Inst stops accepting this handle.
  inst->tag = 0;
  free(inst);
  return IP_DONE;
}

}  // namespace

// The aggregate is filled by position, so the functions must follow the slot order of
// IP_XFORM_FUNCS.
IP_XFORM_FUNCS ipXformJpegDecode = {
    JpegOpen,          JpegSetInputFormat, JpegSetOptions, JpegGetHeaderSize, JpegGetOutputFormat,
    JpegGetBufferSizes, JpegConvert,       JpegNewPage,    JpegInsertData,    JpegClose,
};
