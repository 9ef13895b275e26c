// Acquisition: the page loop over the feeder, one page's scan through the image stream and the
// engine, the engine's callback to the service or the transfer file, and the repair of the file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "CQXwiaMiniDrv.h"
#include "CTraceLog.h"
#include "CTraceScope.h"
#include "CTraceSettings.h"
#include "DebugDumps.h"
#include "WiaItemPropertyIds.h"
#include "platform/Boundary.h"
#include "platform/Files.h"

namespace {

constexpr DWORD kAcquireTrace = 0x40;
constexpr DWORD kAcquireErrorTrace = 0x80000000;
constexpr LONG kDefaultTransferBuffer = 0x40000;
// A scan() result that ScanItem turns into a cancel (m_bCancel set, S_FALSE returned) instead of a
// failure.
constexpr HRESULT kDeviceCancelled = HRESULT(0x80040009);
// The message codes ImageCallback answers: the info header, a band of lines, and the end.
enum : uint32_t { kMsgHeader = 1, kMsgBand = 2, kMsgEnd = 3 };

// Bytes in one BMP row, rounded up to a multiple of 4. For example, 24 bits × 10 pixels = 240
// bits, and (240 + 31) / 32 × 4 = 32 bytes. The product is taken in 64 bits so wide, deep rows do
// not overflow.
LONG BmpStride(LONG depth, LONG width) { return LONG((int64_t(depth) * width + 31) / 32 * 4); }

// Task memory freed on every way out.
struct TaskBuffer {
  // Every return path of ScanItem frees its task memory this way, and CoTaskMemFree accepts a null
  // pointer.
  BYTE* bytes = nullptr;
  ~TaskBuffer() { CoTaskMemFree(bytes); }
};

// Returns true only when the seek succeeds and the whole length comes back; a short read counts as
// a failure.
bool ReadAt(HANDLE file, uint64_t offset, void* data, DWORD length) {
  DWORD got = 0;
  return SeekFile(file, offset) == 0 && ReadFile(file, data, length, &got, nullptr) && got == length;
}

bool WriteAt(HANDLE file, uint64_t offset, const void* data, DWORD length) {
  DWORD put = 0;
  return SeekFile(file, offset) == 0 && WriteFile(file, data, length, &put, nullptr) && put == length;
}

// The raw dump is optional. With no handle nothing is written, and a failed or short write is
// ignored, so it cannot affect the scan.
void WriteRaw(HANDLE file, const void* data, DWORD length) {
  if (!file || file == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(file, data, length, &put, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The page loop

STDMETHODIMP CQXwiaMiniDrv::drvAcquireItemData(BYTE* pWiasContext, LONG, PMINIDRV_TRANSFER_CONTEXT pmdtc,
                                               LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvAcquireItemData", 0, nullptr, kAcquireTrace);
  if (!pWiasContext || !pmdtc) return scope.SetResult(E_INVALIDARG);
  if (plDevErrVal) *plDevErrVal = 0;
  HRESULT hr = ValidateDataTransferContext(pmdtc);
  if (FAILED(hr)) return scope.SetResult(hr);
  if (!m_pQXScan || !m_pImageStream || !m_pImageEngine) return scope.SetResult(E_FAIL);
  // ImageCallback reaches the transfer record only through this member. It is set for the whole
  // page loop and cleared after it, and the cancel flag starts clear for every acquisition.
  m_pTransferContext = pmdtc;
  m_bCancel = 0;
  hr = platform::GuardedHr([&]() -> HRESULT {
    LONG pages = 1;
    bool allPages = false;
    const bool feeder = IsFeederSelected(pWiasContext);
    // Only a feeder scan with a callback transfer asks how many pages to scan; a flatbed or file
    // transfer scans one.
    if (feeder && pmdtc->tymed == TYMED_CALLBACK) pages = GetPagesToScan(pWiasContext);
    // Zero pages means all of them. The loop is then bounded by twice the feeder capacity and ends
    // early, with S_OK, when the feeder runs empty after the first page.
    if (feeder && pages == 0) {
      pages = LONG(2 * m_dwFeederCapacity);
      allPages = true;
    }
    Trace(kAcquireTrace, "drvAcquireItemData: Pages to Scan = %d", int(pages));
    HRESULT result = S_OK;
    for (LONG page = 0; page < pages;) {
      if (feeder) {
        bool ready = false;
        m_pQXScan->adfReady(&ready);
        if (!ready) {
          // After at least one page, an empty feeder ends the job: S_OK when all pages were asked
          // for, end-of-media when a count was given and not reached.
          if (page > 0) return allPages ? S_OK : WIA_STATUS_END_OF_MEDIA;
          DWORD type = 0;
          // A scanner of type 1 gets up to seven more polls before the first page is declared
          // missing.
          if (SUCCEEDED(m_pQXScan->getScannerType(&type)) && type == 1) {
            for (int count = 0; count < 7 && !ready; ++count) {
              Trace(kAcquireTrace, "drvAcquireItemData: Scroll device: No paper : count = %d", count);
              m_pQXScan->adfReady(&ready);
            }
          }
          if (!ready) {
            Trace(kAcquireTrace, "drvAcquireItemData: ADF Paper Empty");
            return WIA_ERROR_PAPER_EMPTY;
          }
        }
      }
      // Each page starts with an emptied stream tied to the engine, so ScanItem's header write can
      // start the engine again.
      m_pImageStream->Reset(m_pImageEngine);
      result = ScanItem(pWiasContext, pmdtc, plDevErrVal);
      // ScanItem returns S_FALSE on cancel, which is not FAILED, so in that case m_bCancel is what
      // stops the loop. A page counts only once ScanItem has succeeded.
      if (FAILED(result) || m_bCancel) break;
      ++page;
      Trace(kAcquireTrace, "drvAcquireItemData: Scanned Page %d ", int(page));
      // The end-of-page result becomes the loop's result and is returned unless a later page
      // replaces it.
      if (feeder && pmdtc->tymed == TYMED_CALLBACK) result = wiasSendEndOfPage(pWiasContext, page, pmdtc);
    }
    return result;
  });
  m_pTransferContext = nullptr;
  return scope.SetResult(hr);
}

// ---------------------------------------------------------------------------------------------
// One page

HRESULT CQXwiaMiniDrv::ScanItem(BYTE* item, PMINIDRV_TRANSFER_CONTEXT context, LONG*) {
  // Fills the transfer record from the item. cbOffset is then reset so that ImageCallback's
  // offsets count from the start of this page.
  HRESULT hr = wiasGetImageInformation(item, WIAS_INIT_CONTEXT, context);
  if (FAILED(hr)) return hr;
  context->cbOffset = 0;
  TraceTransferContext(context);
  // A negative item size is how an image too large for the record shows up.
  if (context->lItemSize < 0) {
    Trace(kAcquireTrace, "ScanItem: Max file size exceeded.");
    return E_OUTOFMEMORY;
  }
  ScanGeometry geometry{};
  DWORD scanWidth = 0, scanLines = 0, scanLineBytes = 0;
  hr = GetScanWidthHeight(item, &geometry, &scanWidth, &scanLines, &scanLineBytes);
  if (FAILED(hr)) return hr;

  LONG depth = 0;
  wiasReadPropLong(item, WIA_IPS_PRIV_SOURCE_DEPTH, &depth, nullptr, FALSE);
  // lineRoom is the larger of an output BMP row and a raw device line, because device lines arrive
  // in the buffer and are fitted to BMP rows in the same buffer. With a 0x40000-byte buffer and
  // 7680-byte lines, each chunk is 262144 / 7680 = 34 lines.
  const LONG stride = BmpStride(depth, context->lWidth);
  const LONG lineRoom = std::max<LONG>(stride, LONG(scanLineBytes));
  // Rescaling is needed whenever the device resolution from GetScanWidthHeight differs from the
  // resolution in the transfer record.
  const bool rescale = geometry.scanXResolution != context->lXRes || geometry.scanYResolution != context->lYRes;
  const bool serviceBuffer = context->bClassDrvAllocBuf != 0;
  LONG bufferSize = kDefaultTransferBuffer;
  // A buffer the service allocated is used at its own size. Otherwise the item's minimum buffer
  // size is used, or the 256 KiB default when that read fails or gives no positive size.
  if (serviceBuffer) {
    bufferSize = context->lBufferSize;
  } else if (wiasReadPropLong(item, WIA_IPA_MIN_BUFFER_SIZE, &bufferSize, nullptr, FALSE) != S_OK || bufferSize <= 0) {
    bufferSize = kDefaultTransferBuffer;
  }
  // A buffer without room for one whole line would move the page in chunks of no lines, and a
  // rescale to a depth the interpolation does not make would send unwritten lines: refuse both
  // before the device starts.
  if (depth <= 0 || scanLineBytes == 0 || bufferSize / lineRoom < 1) {
    Trace(kAcquireErrorTrace, "ScanItem: transfer buffer %d holds no line of %d bytes", int(bufferSize), int(lineRoom));
    m_pQXScan->scanTerm(true);
    return E_INVALIDARG;
  }
  // BilinearInterp only produces 8- and 24-bit output, so any other depth is refused here, before
  // the device starts, rather than after lines have been read.
  if (rescale && depth != 8 && depth != 24) {
    Trace(kAcquireErrorTrace, "ScanItem: no rescaling at depth %d", int(depth));
    m_pQXScan->scanTerm(true);
    return E_NOTIMPL;
  }

  hr = m_pQXScan->finalScanInit();
  if (FAILED(hr)) {
    Trace(kAcquireTrace, "finalScanInit failed");
    // What it took before failing (the scan lock, a feeder job and its lock, the device's scan)
    // is given back here, or every other application waits for the device.
    m_pQXScan->scanTerm(true);
    return hr;
  }

  // The buffer the device reads into stays this method's own: the engine's callback may point the
  // transfer record elsewhere while it writes the file.
  TaskBuffer ownBuffer;
  BYTE* buffer = nullptr;
  if (serviceBuffer) {
    buffer = context->pTransferBuffer;
  } else {
    ownBuffer.bytes = static_cast<BYTE*>(CoTaskMemAlloc(size_t(bufferSize)));
    if (!ownBuffer.bytes) {
      m_pQXScan->scanTerm(true);
      return E_OUTOFMEMORY;
    }
    buffer = ownBuffer.bytes;
    // The record points at this buffer while the page runs, so InitBMPHeader and the services see
    // it. It is pointed back to null before the buffer is freed on return.
    context->pTransferBuffer = buffer;
    context->lBufferSize = bufferSize;
  }

  LONG headerLength = 0;
  // The header goes through the stream first. Once the header and palette are in, the stream
  // starts the engine on the next write, normally the first band of lines. The same bytes go to
  // the raw dump.
  hr = InitBMPHeader(context, depth, buffer, bufferSize, &headerLength);
  if (SUCCEEDED(hr)) {
    ULONG written = 0;
    m_pImageStream->Write(buffer, ULONG(headerLength), &written);
    m_hRawDumpFile = GetRawDumpFile();
    WriteRaw(m_hRawDumpFile, buffer, DWORD(headerLength));
  }

  const LONG linesPerChunk = bufferSize / lineRoom;
  TaskBuffer scaled;
  if (SUCCEEDED(hr) && rescale) {
    // Room for one chunk at the output resolution, plus two rows because the carried fraction can
    // add a row per chunk. For 34 lines at 600 dpi scaled to 300 dpi, that is 17 + 2 = 19 rows of
    // stride bytes. A size that is not positive or exceeds 0x7FFFFFFF is treated as out of memory.
    const int64_t outLines = int64_t(linesPerChunk) * context->lYRes / std::max(geometry.scanYResolution, 1) + 2;
    const int64_t bytes = outLines * stride;
    scaled.bytes = bytes > 0 && bytes <= 0x7FFFFFFF ? static_cast<BYTE*>(CoTaskMemAlloc(size_t(bytes))) : nullptr;
    if (!scaled.bytes) hr = E_OUTOFMEMORY;
  }

  DWORD linesRead = 0, outputLines = 0;
  double fraction = 0.0;
  bool shortRead = false;
  LONG chunk = linesPerChunk;
  // The first scan() call gets phase 2 and every later call gets 0.
  WORD phase = 2;
  while (SUCCEEDED(hr) && linesRead < scanLines && !shortRead && !m_bCancel) {
    // Only the last chunk shrinks, down to the lines still missing.
    chunk = std::min<LONG>(LONG(scanLines - linesRead), chunk);
    const DWORD requested = DWORD(chunk) * scanLineBytes;
    DWORD got = requested;
    hr = m_pQXScan->scan(phase, buffer, requested, &got, scanLineBytes);
    phase = 0;
    if (hr == kDeviceCancelled) {
      m_bCancel = 1;
      break;
    }
    if (FAILED(hr)) {
      Trace(kAcquireTrace, "ScanItem: m_pQXScan->scan failed hr %d", int(hr));
      break;
    }
    // A short read ends the page and is not an error. The loop stops after this chunk, and only
    // whole lines are counted, so a partial last line is dropped.
    if (got < requested) {
      hr = S_OK;
      shortRead = true;
    }
    got = std::min(got, requested);
    const LONG lines = LONG(got / scanLineBytes);
    // 24-bit data has red and blue swapped in place over all got bytes, before either path reads
    // them.
    if (depth == 24) SwapRedBlue(buffer, LONG(got));
    ULONG written = 0;
    if (rescale) {
      // Rounding down each chunk would lose rows, so the fractional part is carried. Scaling 34
      // lines from 600 to 400 dpi gives 22.67, so 22 rows are sent and 0.67 is kept. The next
      // chunk adds another 0.67, making 1.33, which is above 1, so 23 rows are sent and 0.33 is
      // kept.
      const double exact = double(lines) * context->lYRes / geometry.scanYResolution;
      LONG out = LONG(int64_t(lines) * context->lYRes / geometry.scanYResolution);
      fraction += exact - out;
      if (fraction > 1.0) {
        ++out;
        fraction -= 1.0;
      }
      if (out > 0) {
        BilinearInterp(buffer, scaled.bytes, LONG(scanLineBytes), stride, LONG(scanWidth), lines, context->lWidth, out,
                       depth);
        m_pImageStream->Write(scaled.bytes, ULONG(out) * ULONG(stride), &written);
        WriteRaw(m_hRawDumpFile, scaled.bytes, DWORD(out) * DWORD(stride));
        outputLines += DWORD(out);
      }
    } else {
      // Without rescaling, the chunk is fitted to BMP rows of stride bytes in the same buffer. The
      // length returned is what goes to the stream and the dump.
      const LONG length = FitLineWidth(buffer, LONG(got), stride, LONG(scanLineBytes));
      m_pImageStream->Write(buffer, ULONG(length), &written);
      WriteRaw(m_hRawDumpFile, buffer, DWORD(length));
    }
    // linesRead counts device lines; when rescaling, output rows are counted separately in
    // outputLines.
    linesRead += DWORD(lines);
    Trace(kAcquireTrace, "ScanItem: currentLine %d actualLines %d", int(linesRead), int(scanLines));
    // The engine is told after each chunk, so it can pull what the stream holds.
    m_pImageEngine->DataAvailable();
  }

  // The device session always ends here, told whether it was cancelled. The engine is aborted on
  // failure or cancel; otherwise it is drained and told the data has ended. Its scan is ended in
  // every case.
  m_pQXScan->scanTerm(m_bCancel != 0);
  if (FAILED(hr) || m_bCancel) {
    m_pImageEngine->Abort();
  } else {
    m_pImageEngine->DataAvailable();
    m_pImageEngine->EndOfData();
  }
  m_pImageEngine->EndScan();
  // The rows actually produced: output rows when rescaling, device lines otherwise.
  const DWORD lineCount = rescale ? outputLines : linesRead;
  // lLines can be negative, so only its magnitude is compared with the rows produced.
  const LONG announced = context->lLines < 0 ? -context->lLines : context->lLines;

  HANDLE file = reinterpret_cast<HANDLE>(context->hFile);
  // A file transfer is repaired only after a complete, uncancelled page. The headers are cut down
  // to the rows produced, then the rows are reversed in the file, using the transfer buffer as
  // work space.
  if (context->tymed == TYMED_FILE && SUCCEEDED(hr) && !m_bCancel) {
    if (LONG(lineCount) < announced) TruncateFile(file, LONG(lineCount));
    hr = FlipBitmap(file, buffer, bufferSize);
  } else if (context->tymed == TYMED_CALLBACK && context->cbOffset != context->lItemSize) {
    Trace(kAcquireTrace, "ScanItem: TYMED_CALLBACK Error: pmdtc->cbOffset != pmdtc->lItemSize");
    TraceTransferContext(context);
  }
  // The record must not keep pointing at the buffer that TaskBuffer frees on return.
  if (!serviceBuffer) {
    context->pTransferBuffer = nullptr;
    context->lBufferSize = 0;
  }
  // The raw dump gets the same row-count repair, but not the flip, and is then closed.
  if (m_hRawDumpFile && m_hRawDumpFile != INVALID_HANDLE_VALUE) {
    if (LONG(lineCount) < announced) TruncateFile(m_hRawDumpFile, LONG(lineCount));
    CloseHandle(m_hRawDumpFile);
  }
  m_hRawDumpFile = nullptr;
  // A cancel overrides any other result and gives S_FALSE; the page loop then stops on m_bCancel.
  return m_bCancel ? S_FALSE : hr;
}

// ---------------------------------------------------------------------------------------------
// The engine's callback

namespace {

// Writes the engine's block to the transfer file through the record, which points at the block
// only for the write: the record's own buffer and size are back before anything else reads them.
// Then the application hears of the progress.
HRESULT WriteBlockToFile(MINIDRV_TRANSFER_CONTEXT* context, uint8_t* data, uint32_t length, uint32_t percent) {
  BYTE* const ownBuffer = context->pTransferBuffer;
  const LONG ownSize = context->lBufferSize;
  context->pTransferBuffer = data;
  context->lItemSize = context->lBufferSize = LONG(length);
  HRESULT result = wiasWriteBufToFile(0, context);
  context->pTransferBuffer = ownBuffer;
  context->lBufferSize = ownSize;
  if (SUCCEEDED(result) && context->pIWiaMiniDrvCallBack)
    result = context->pIWiaMiniDrvCallBack->MiniDrvCallback(IT_MSG_STATUS, IT_STATUS_TRANSFER_TO_CLIENT, LONG(percent),
                                                            0, 0, context, 0);
  return result;
}

}  // namespace

int32_t CQXwiaMiniDrv::ImageCallback(uint32_t message, uint32_t, uint32_t percent, uint32_t length, uint8_t* data) {
  // Once cancelled, every call returns 1 at once. Without a transfer record, that is outside
  // drvAcquireItemData, it returns 0 and does nothing.
  if (m_bCancel) return 1;
  MINIDRV_TRANSFER_CONTEXT* context = m_pTransferContext;
  if (!context) return S_OK;
  HRESULT hr = platform::GuardedHr([&]() -> HRESULT {
    if (message == kMsgHeader) {
      Trace(kAcquireTrace, "DV_IMAGE_CALLBACK_DIB_HEADER length %d percent %d", int(length), int(percent));
      if (!data || length < sizeof(BITMAPINFOHEADER)) return E_INVALIDARG;
      BITMAPINFOHEADER info;
      std::memcpy(&info, data, sizeof info);
      TraceBitmapHeader(&info);
      // For a callback transfer, the header's height sign is flipped in the engine's own block.
      // The block is then copied into the transfer buffer and sent to the client at offset
      // cbOffset.
      if (context->tymed == TYMED_CALLBACK) {
        if (!context->pTransferBuffer || LONG(length) > context->lBufferSize) return E_INVALIDARG;
        info.biHeight = -info.biHeight;
        std::memcpy(data, &info, sizeof info);
        std::memcpy(context->pTransferBuffer, data, length);
        HRESULT result = context->pIWiaMiniDrvCallBack
                             ? context->pIWiaMiniDrvCallBack->MiniDrvCallback(
                                   IT_MSG_DATA, IT_STATUS_TRANSFER_TO_CLIENT, LONG(percent), context->cbOffset,
                                   LONG(length), context, 0)
                             : S_OK;
        context->cbOffset += LONG(length);
        return result;
      }
      // For a file transfer, a BITMAPFILEHEADER is built first. bfOffBits is 54 plus 4 bytes per
      // palette entry (1078 for 256 entries), and bfSize adds biSizeImage. It is written through
      // the record's own buffer, and the engine's block follows it.
      if (!context->pTransferBuffer || context->lBufferSize < LONG(sizeof(BITMAPFILEHEADER))) return E_INVALIDARG;
      BITMAPFILEHEADER fileHeader{};
      fileHeader.bfType = 0x4D42;
      fileHeader.bfOffBits = 54 + 4 * info.biClrUsed;
      fileHeader.bfSize = info.biSizeImage + fileHeader.bfOffBits;
      std::memcpy(context->pTransferBuffer, &fileHeader, sizeof fileHeader);
      context->lItemSize = LONG(sizeof fileHeader);
      const HRESULT result = wiasWriteBufToFile(0, context);
      return SUCCEEDED(result) ? WriteBlockToFile(context, data, length, percent) : result;
    }
    if (message == kMsgBand) {
      const LONG lineBytes = context->cbWidthInBytes;
      Trace(kAcquireTrace, "DV_IMAGECALLBACK_DIB_BUFFER length %d lines %d percent %d", int(length),
            lineBytes > 0 ? int(length / uint32_t(lineBytes)) : 0, int(percent));
      // An empty band at 100 percent marks the end and is accepted without sending anything.
      if (length == 0 && percent == 100) return S_OK;
      if (!data && length) return E_INVALIDARG;
      if (context->tymed == TYMED_CALLBACK) {
        if (!context->pTransferBuffer || lineBytes <= 0) return E_INVALIDARG;
        // The band goes out in pieces of whole lines that fit the transfer buffer. With a
        // 65536-byte buffer and 3000-byte lines a piece is 21 lines (63000 bytes), so a
        // 300000-byte band goes as four pieces of 63000 bytes and one of 48000. A band that fits
        // goes out in one piece.
        uint32_t piece = length;
        if (context->lBufferSize < LONG(std::min<uint32_t>(length, 0x7FFFFFFF)))
          piece = uint32_t(context->lBufferSize / lineBytes) * uint32_t(lineBytes);
        // A buffer that holds no whole line would never move the band on.
        if (piece == 0) return E_INVALIDARG;
        HRESULT result = S_OK;
        uint32_t sent = 0;
        while (sent < length) {
          piece = std::min(piece, length - sent);
          std::memcpy(context->pTransferBuffer, data + sent, piece);
          HRESULT answer = context->pIWiaMiniDrvCallBack
                               ? context->pIWiaMiniDrvCallBack->MiniDrvCallback(
                                     IT_MSG_DATA, IT_STATUS_TRANSFER_TO_CLIENT, LONG(percent), context->cbOffset,
                                     LONG(piece), context, 0)
                               : S_OK;
          // S_FALSE from the client sets cancel, but the rest of the band is still sent. Any
          // answer other than S_OK becomes the result, with the last such answer winning.
          if (answer == S_FALSE) m_bCancel = 1;
          if (answer != S_OK) result = answer;
          context->cbOffset += LONG(piece);
          sent += piece;
          Trace(kAcquireTrace, "IT_MSG_DATA length %d lines %d total %d total_lines %d", int(piece),
                int(piece / uint32_t(lineBytes)), int(context->cbOffset), int(sent / uint32_t(lineBytes)));
        }
        return result;
      }
      return WriteBlockToFile(context, data, length, percent);
    }
    if (message == kMsgEnd) Trace(kAcquireTrace, "DV_IMAGECALLBACK_TERM");
    return S_OK;
  });
  // S_FALSE for a header or a band also sets cancel, so the next call returns 1 and the page loop
  // stops.
  if ((message == kMsgHeader || message == kMsgBand) && hr == S_FALSE) m_bCancel = 1;
  // The HRESULT goes back to the engine as its 32-bit pattern.
  return int32_t(hr);
}

// ---------------------------------------------------------------------------------------------
// Rescaling

HRESULT CQXwiaMiniDrv::BilinearInterp(const BYTE* source, BYTE* destination, LONG sourceLine, LONG destinationLine,
                                      LONG sourceWidth, LONG sourceHeight, LONG destinationWidth,
                                      LONG destinationHeight, LONG depth) {
  // Only 8-bit and 24-bit data is interpolated, so b is 1 or 3 bytes per pixel.
  if (depth != 8 && depth != 24) return E_NOTIMPL;
  if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
      destinationHeight <= 0)
    return E_INVALIDARG;
  const LONG b = depth / 8;
  const LONG lastRow = sourceHeight - 1, lastColumn = sourceWidth - 1;
  auto rowOf = [&](LONG y) { return LONG(uint16_t(int64_t(sourceHeight) * y / destinationHeight)); };
  // The source column for an output column is x × sourceWidth / destinationWidth, rounded down and
  // computed in 64 bits. Doubling 100 pixels to 200 maps x = 199 to column 99.
  auto columnOf = [&](LONG x) { return LONG(int64_t(sourceWidth) * x / destinationWidth); };
  auto at = [&](LONG r, LONG c) {
    // Neighbours past a one-line or one-pixel source are the source's own edge.
    r = std::clamp<LONG>(r, 0, lastRow);
    c = std::clamp<LONG>(c, 0, lastColumn);
    return source + int64_t(r) * sourceLine + int64_t(c) * b;
  };
  // The four weights sum to 1, so a flat area stays flat; the result is truncated to a byte.
  auto blend = [&](BYTE* out, LONG r, LONG c, LONG rowBelow, float fx, float fy) {
    const BYTE* p00 = at(r, c);
    const BYTE* p01 = at(r, c + 1);
    const BYTE* p10 = at(rowBelow, c);
    const BYTE* p11 = at(rowBelow, c + 1);
    for (LONG k = 0; k < b; ++k)
      out[k] = BYTE((1 - fx) * (1 - fy) * p00[k] + fx * (1 - fy) * p01[k] + (1 - fx) * fy * p10[k] + fx * fy * p11[k]);
  };
  auto fractionX = [&](LONG x, LONG c) { return float(x) * float(sourceWidth) / float(destinationWidth) - float(c); };
  auto fractionY = [&](LONG y, LONG r) { return float(y) * float(sourceHeight) / float(destinationHeight) - float(r); };
  // The first destination row and column that fall on the source's last row and column.
  LONG bottomStart = destinationHeight;
  while (bottomStart - 1 > 0 && rowOf(bottomStart - 1) == lastRow) --bottomStart;
  LONG rightStart = destinationWidth;
  while (rightStart - 1 > 0 && columnOf(rightStart - 1) == lastColumn) --rightStart;
  for (LONG y = 0; y < destinationHeight; ++y) {
    const LONG r = rowOf(y);
    const float fy = fractionY(y, r);
    BYTE* line = destination + int64_t(y) * destinationLine;
    // Rows from bottomStart on lie on the last source row, which has no row below. They blend with
    // the row above instead, and at 8 bits they are copied. Scaling 4 rows to 8 gives rowOf(y) = y
    // / 2, so rows 6 and 7 map to row 3 and bottomStart is 6. Row 0 is never counted as a bottom
    // row.
    const bool bottom = y >= bottomStart;
    for (LONG x = 0; x < destinationWidth; ++x) {
      const LONG c = columnOf(x);
      BYTE* out = line + int64_t(x) * b;
      // Columns from rightStart on lie on the last source column, with no column to their right,
      // so they are copied.
      if (x >= rightStart || (bottom && depth == 8)) {
        std::memcpy(out, at(r, c), size_t(b));
      } else if (bottom) {
        blend(out, r, c, r - 1, fractionX(x, c), fy);
      } else {
        blend(out, r, c, r + 1, fractionX(x, c), fy);
      }
    }
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Repair of the transfer file

DWORD CQXwiaMiniDrv::TruncateFile(HANDLE file, LONG lines) {
  // Rewrites both headers for `lines` rows and cuts the file after the last of them. For 24 bits
  // and width 100 the stride is 300, so 50 rows give biSizeImage 15000, bfSize 15054 and a file
  // 15054 bytes long. biHeight is set to `lines` as given, sign included. Returns 0 or a Win32
  // error code.
  BITMAPINFOHEADER info{};
  DWORD got = 0;
  // The info header is read back from just after the 14-byte file header, so its width, depth and
  // palette count are kept.
  DWORD error = SeekFile(file, sizeof(BITMAPFILEHEADER));
  if (error) return error;
  if (!ReadFile(file, &info, sizeof info, &got, nullptr)) return ::GetLastError();
  if (got != sizeof info) return ERROR_HANDLE_EOF;
  info.biHeight = lines;
  info.biSizeImage = DWORD(BmpStride(info.biBitCount, info.biWidth)) * DWORD(lines < 0 ? -lines : lines);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = 54 + 4 * info.biClrUsed;
  header.bfSize = info.biSizeImage + header.bfOffBits;
  DWORD put = 0;
  if ((error = SeekFile(file, 0)) != 0) return error;
  if (!WriteFile(file, &header, sizeof header, &put, nullptr)) return ::GetLastError();
  if (!WriteFile(file, &info, sizeof info, &put, nullptr)) return ::GetLastError();
  if ((error = SeekFile(file, uint64_t(header.bfOffBits) + info.biSizeImage)) != 0) return error;
  if (!SetEndOfFile(file)) return ::GetLastError();
  return 0;
}

HRESULT CQXwiaMiniDrv::FlipBitmap(HANDLE file, BYTE* buffer, LONG size) {
  // Reverses the image's row order in the file by swapping rows from both ends, a block at a time,
  // until the ends meet. The middle row of an odd height stays where it is.
  if (!file || file == INVALID_HANDLE_VALUE || !buffer || size <= 0) return E_INVALIDARG;
  BITMAPFILEHEADER header{};
  BITMAPINFOHEADER info{};
  if (!ReadAt(file, 0, &header, sizeof header)) return E_FAIL;
  DWORD got = 0;
  if (!ReadFile(file, &info, sizeof info, &got, nullptr) || got != sizeof info) return E_FAIL;
  const int64_t stride = (int64_t(info.biBitCount) * info.biWidth + 31) / 32 * 4;
  if (stride <= 0 || stride > 0x7FFFFFFF) return E_FAIL;
  // Rows the work buffer holds in each half; a smaller buffer flips one pair at a time in rows of
  // this method's own.
  int64_t perStep = size / 2 / stride;
  std::unique_ptr<BYTE[]> pairRows;
  BYTE* halfA = buffer;
  BYTE* halfB = buffer + size / 2;
  // Each half of the buffer holds perStep rows; for example, 65536 bytes and 300-byte rows give
  // 32768 / 300 = 109 rows per half. When the buffer cannot hold one row per half, two rows
  // allocated here are used instead.
  if (perStep < 1) {
    pairRows.reset(new (std::nothrow) BYTE[size_t(stride) * 2]);
    if (!pairRows) return E_OUTOFMEMORY;
    halfA = pairRows.get();
    halfB = pairRows.get() + stride;
    perStep = 1;
  }
  std::unique_ptr<BYTE[]> line(new (std::nothrow) BYTE[size_t(stride)]);
  if (!line) return E_OUTOFMEMORY;
  uint64_t top = header.bfOffBits;
  // The bottom end is taken from bfSize, so the file header must state the size the rows actually
  // fill, as TruncateFile writes it.
  uint64_t bottom = header.bfSize;
  int64_t pairs = (info.biHeight < 0 ? -int64_t(info.biHeight) : int64_t(info.biHeight)) / 2;
  HRESULT hr = S_OK;
  while (pairs > 0) {
    const int64_t n = std::min(pairs, perStep);
    const DWORD bytes = DWORD(n * stride);
    // Stops with E_FAIL when the two blocks would overlap.
    if (bottom < top + 2 * uint64_t(bytes)) {
      hr = E_FAIL;
      break;
    }
    bottom -= bytes;
    if (!ReadAt(file, top, halfA, bytes) || !ReadAt(file, bottom, halfB, bytes)) {
      hr = E_FAIL;
      break;
    }
    for (int64_t k = 0; k < n; ++k) {
      BYTE* a = halfA + k * stride;
      // The bottom block was read in file order, so its last row pairs with the top block's first.
      BYTE* b = halfB + (n - 1 - k) * stride;
      std::memcpy(line.get(), a, size_t(stride));
      std::memcpy(a, b, size_t(stride));
      std::memcpy(b, line.get(), size_t(stride));
    }
    if (!WriteAt(file, bottom, halfB, bytes) || !WriteAt(file, top, halfA, bytes)) {
      hr = E_FAIL;
      break;
    }
    top += bytes;
    pairs -= n;
  }
  // The file position is left at the end of the image. Failing to seek there turns only an
  // otherwise successful flip into E_FAIL.
  if (SeekFile(file, header.bfSize) != 0 && SUCCEEDED(hr)) hr = E_FAIL;
  return hr;
}

// ---------------------------------------------------------------------------------------------
// Field dumps

void CQXwiaMiniDrv::TraceTransferContext(const MINIDRV_TRANSFER_CONTEXT* c) {
  // Dumps nothing unless a trace is present and enabled. Pointers print in hex and the other
  // fields in decimal.
  if (!c || !m_pTrace || !m_pTraceSettings || !m_pTraceSettings->IsEnabled()) return;
  constexpr DWORD level = 0x10;
  const char* separator = "WIA_PMDTC : ----------------------------------------------";
  Trace(level, "%s", separator);
  const struct {
    const char* name;
    long long value;
    bool pointer;
  } fields[] = {
      {"lSize            ", c->lSize, false},
      {"lWidthInPixels   ", c->lWidth, false},
      {"lLines           ", c->lLines, false},
      {"lDepth           ", c->lDepth, false},
      {"lXRes            ", c->lXRes, false},
      {"lYRes            ", c->lYRes, false},
      {"lCompression     ", c->lCompression, false},
      {"tymed            ", c->tymed, false},
      {"hFile            ", static_cast<long long>(c->hFile), true},
      {"cbOffset         ", c->cbOffset, false},
      {"lBufferSize      ", c->lBufferSize, false},
      {"lActiveBuffer    ", c->lActiveBuffer, false},
      {"lNumBuffers      ", c->lNumBuffers, false},
      {"pBaseBuffer      ", static_cast<long long>(reinterpret_cast<intptr_t>(c->pBaseBuffer)), true},
      {"pTransferBuffer  ", static_cast<long long>(reinterpret_cast<intptr_t>(c->pTransferBuffer)), true},
      {"bTransferDataCB  ", c->bTransferDataCB, false},
      {"bClassDrvAllocBuf", c->bClassDrvAllocBuf, false},
      {"lClientAddress   ", static_cast<long long>(c->lClientAddress), true},
      {"pMiniDrvCallBack ", static_cast<long long>(reinterpret_cast<intptr_t>(c->pIWiaMiniDrvCallBack)), true},
      {"lItemSize        ", c->lItemSize, false},
      {"lImageSize       ", c->lImageSize, false},
      {"lHeaderSize      ", c->lHeaderSize, false},
      {"cbWidthInBytes   ", c->cbWidthInBytes, false},
      {"lPage            ", c->lPage, false},
      {"lCurIfdOffset    ", c->lCurIfdOffset, false},
      {"lPrevIfdOffset   ", c->lPrevIfdOffset, false},
  };
  for (const auto& f : fields) {
    if (f.pointer)
      Trace(level, "WIA_PMDTC : pmdtc->%s\t= 0x%llx", f.name, static_cast<unsigned long long>(f.value));
    else
      Trace(level, "WIA_PMDTC : pmdtc->%s\t= %lld", f.name, f.value);
  }
  Trace(level, "%s", separator);
}

void CQXwiaMiniDrv::TraceBitmapHeader(const BITMAPINFOHEADER* h) {
  if (!h) return;
  constexpr DWORD level = 0x10;
  // Every field is printed as a long at trace level 0x10.
  Trace(level, "WIA_BITMAPHEADER pBMPInfoHeader->biSize\t= %ld", long(h->biSize));
  Trace(level, "WIA_BITMAPHEADER pBMPInfoHeader->biWidth\t= %ld", long(h->biWidth));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biHeight\t= %ld", long(h->biHeight));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biPlanes\t= %ld", long(h->biPlanes));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biBitCount\t= %ld", long(h->biBitCount));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biCompression\t= %ld", long(h->biCompression));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biSizeImage\t= %ld", long(h->biSizeImage));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biXPelsPerMeter\t= %ld", long(h->biXPelsPerMeter));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biYPelsPerMeter\t= %ld", long(h->biYPelsPerMeter));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biClrUsed\t= %ld", long(h->biClrUsed));
  Trace(level, "WIA_BITMAPHEADER: pBMPInfoHeader->biClrImportant\t= %ld", long(h->biClrImportant));
}
