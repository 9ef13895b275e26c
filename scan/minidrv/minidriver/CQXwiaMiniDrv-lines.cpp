// The page's bitmap header and the line helpers of acquisition: byte order, line width.
#include <cstring>

#include "CQXwiaMiniDrv.h"

namespace {

// memcpy copies the value's bytes in host order and allows any alignment, so fields can land at
// the odd offsets of the bitmap header.
template <class T>
void Put(BYTE* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

HRESULT CQXwiaMiniDrv::InitBMPHeader(const MINIDRV_TRANSFER_CONTEXT* context, LONG depth, BYTE* destination,
                                     LONG capacity, LONG* length) {
  // Writes a 14-byte file header, a 40-byte info header and, for 1- and 8-bit depths, a grey
  // palette. The header size is returned in `*length`.
  if (!context || !destination || !length || depth <= 0 || depth > 32) return E_INVALIDARG;
  const LONG colours = depth == 1 ? 2 : depth == 8 ? 256 : 0;
  // The data offset follows the palette size. Depth 1 gives 54 + 8 = 62, depth 8 gives 54 + 1024 =
  // 1078, and depth 24 gives 54.
  const LONG offBits = 54 + 4 * colours;
  if (capacity < offBits) return E_INVALIDARG;
  const int64_t width = context->lWidth;
  const int64_t lines = context->lLines < 0 ? -int64_t(context->lLines) : context->lLines;
  // Each row is padded to a multiple of 4 bytes. For example, depth 24 and width 101 give (2424 +
  // 31) / 32 * 4 = 304 bytes.
  const int64_t stride = (int64_t(depth) * width + 31) / 32 * 4;
  const int64_t image = stride * lines;
  // The image plus headers must fit the 32-bit size field. The 64-bit arithmetic above keeps the
  // product from wrapping before this test.
  if (width < 0 || image + offBits > 0x7FFFFFFF) return E_INVALIDARG;
  std::memset(destination, 0, size_t(offBits));
  destination[0] = 'B';
  destination[1] = 'M';
  Put<uint32_t>(destination + 2, uint32_t(image + offBits));
  Put<uint32_t>(destination + 10, uint32_t(offBits));
  Put<uint32_t>(destination + 14, 40);
  Put<int32_t>(destination + 18, int32_t(width));
  // The stored height is the line count with its sign flipped. A positive `lLines` gives a
  // negative height, which marks a top-down bitmap, and a negative `lLines` gives a bottom-up one.
  Put<int32_t>(destination + 22, -context->lLines);
  Put<uint16_t>(destination + 26, 1);
  Put<uint16_t>(destination + 28, uint16_t(depth));
  Put<uint32_t>(destination + 34, uint32_t(image));
  // Dots per inch become pixels per metre, at 39.37 inches per metre, rounded to nearest. For
  // example, 300 dpi gives 11811.
  Put<int32_t>(destination + 38, int32_t(context->lXRes * 39.37 + 0.5));
  Put<int32_t>(destination + 42, int32_t(context->lYRes * 39.37 + 0.5));
  Put<uint32_t>(destination + 46, uint32_t(colours));
  for (LONG i = 0; i < colours; ++i) {
    // Depth 1 gets the two entries 0 and 255, and depth 8 gets the ramp where entry i has level i.
    // The fourth byte of each entry stays zero from the memset.
    const BYTE level = BYTE(depth == 1 ? (i ? 255 : 0) : i);
    BYTE* entry = destination + 54 + 4 * i;
    entry[0] = entry[1] = entry[2] = level;
  }
  *length = offBits;
  return S_OK;
}

void CQXwiaMiniDrv::SwapRedBlue(BYTE* buffer, LONG length) {
  if (!buffer) return;
  // Swaps the first and third byte of each whole 3-byte pixel, turning RGB into BGR and back. A
  // trailing partial pixel is left alone: a length of 8 swaps the pixels at 0 and 3 and leaves
  // bytes 6 and 7 untouched.
  for (LONG i = 0; i + 2 < length; i += 3) std::swap(buffer[i], buffer[i + 2]);
}

// Repacks whole lines in place from `inputLine` to `outputLine` bytes each and drops a trailing
// partial input line. The buffer must already hold `outputLine` times the line count. For example,
// length 1000, input 300 and output 320 give 3 lines and return 960.
LONG CQXwiaMiniDrv::FitLineWidth(BYTE* buffer, LONG length, LONG outputLine, LONG inputLine) {
  if (!buffer || outputLine <= 0 || inputLine <= 0 || length < 0) return 0;
  const LONG lines = length / inputLine;
  if (outputLine == inputLine) return length;
  if (outputLine > inputLine) {
    // When widening, lines are moved last to first, so each source line is moved before the
    // growing earlier lines overwrite it. The added bytes are filled with 0xFF.
    for (LONG line = lines - 1; line >= 0; --line) {
      std::memmove(buffer + int64_t(line) * outputLine, buffer + int64_t(line) * inputLine, size_t(inputLine));
      std::memset(buffer + int64_t(line) * outputLine + inputLine, 0xFF, size_t(outputLine - inputLine));
    }
  } else {
    // When narrowing, lines are moved first to last and each one is cut to `outputLine` bytes.
    for (LONG line = 0; line < lines; ++line)
      std::memmove(buffer + int64_t(line) * outputLine, buffer + int64_t(line) * inputLine, size_t(outputLine));
  }
  return outputLine * lines;
}

HRESULT CQXwiaMiniDrv::ValidateDataTransferContext(const MINIDRV_TRANSFER_CONTEXT* context) {
  if (!context) return E_INVALIDARG;
  // The record holds pointers: the service gives its own size, which is not the 32-bit record's.
  if (context->lSize != LONG(sizeof(MINIDRV_TRANSFER_CONTEXT))) {
    Trace(0x40, "MINIDRV_TRANSFER_CONTEXT size invalid");
    return E_INVALIDARG;
  }
  // A file transfer must carry no buffer, no buffer size and no class-driver allocation flag.
  if (context->tymed == TYMED_FILE &&
      (context->bClassDrvAllocBuf || context->pTransferBuffer || context->lBufferSize > 0)) {
    Trace(0x40, "TYMED_FILE Invalid transfer context");
    TraceTransferContext(context);
    return E_INVALIDARG;
  }
  // A callback transfer whose buffer the class driver allocates needs a non-null buffer with a
  // positive size.
  if (context->tymed == TYMED_CALLBACK && context->bClassDrvAllocBuf &&
      (!context->pTransferBuffer || context->lBufferSize <= 0)) {
    Trace(0x40, "TYMED_CALLBACK Invalid transfer context");
    TraceTransferContext(context);
    return E_INVALIDARG;
  }
  return S_OK;
}
