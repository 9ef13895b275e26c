// The scan read loop: the image pipeline for what the device sends, raw and packetized scan data,
// the end-of-page record and draining a page off the link.
#include <cstring>
#include <ctime>
#include <new>

#include "QXVNWIA_SCL.h"

namespace {

// Upper bounds applied in Scan to device-reported geometry before it sizes buffers or is used as a
// divisor.
constexpr int32_t kMaxPixelsPerLine = 1 << 20;
constexpr int32_t kMaxRows = 1 << 24;
constexpr int32_t kMaxResolution = 65535;

// Block headers and page records are little-endian. Le16 is signed so that ReadUnPkg can refuse a
// negative raster length.
uint32_t Le32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int16_t Le16(const BYTE* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

// Every pipeline item starts with all options zeroed, and Scan then sets only the options it
// needs.
IP_XFORM_ITEM Item(int32_t xform) {
  IP_XFORM_ITEM item;
  std::memset(&item, 0, sizeof item);
  item.eXform = xform;
  return item;
}

}  // namespace

// Fills buffer with up to length bytes of image data and reports whether the page ended. Phase 4
// frees the packet buffer, phase 2 resets the parser for a new page, and other phases go on where
// the last call stopped. Packetized data is parsed at three levels: an 8-byte block header, a body
// in m_pPacket, and records within the body, with raster records supplying the window
// m_dwDataStart to m_dwDataEnd that is copied out.
int32_t QXVNWIA_SCL::ReadUnPkg(int32_t phase, BYTE* buffer, DWORD length, DWORD* count, int32_t* endOfPage) {
  DWORD delivered = 0;
  if (count) *count = 0;
  if (phase == 4) {
    m_pPacket.reset();
    m_dwPacketSize = 0;
    return SL_SUCCESS;
  }
  // The parser is reset only at the start of a page. With m_dwBodyLength at 0, the first pass in
  // the loop reads a block straight away.
  if (phase == 2 && m_nTransferType == SL_PACKETIZED2) {
    if (!m_pPacket) {
      m_pPacket.reset(new (std::nothrow) BYTE[kBufferSize]);
      if (!m_pPacket) return SL_OUT_OF_MEMORY;
      m_dwPacketSize = kBufferSize;
    }
    m_dwDataStart = m_dwDataEnd = m_dwRecordPos = m_dwBodyLength = 0;
    m_nCurrentRecord = -1;
    m_bHitEOP = 0;
    std::memset(m_BlockHeader, 0, sizeof m_BlockHeader);
  }
  int32_t status = SL_SUCCESS;
  if (m_nTransferType == SL_RAW) {
    int32_t n = RecFromScanner(buffer, int32_t(length), -1);
    delivered = n > 0 ? DWORD(n) : 0;
    if (endOfPage) *endOfPage = 0;
    if (count) *count = delivered;
    // A raw read shorter than asked is SL_SCAN_FAILED, while count still reports the bytes that
    // did arrive. Raw reads never report the end of a page; Scan counts raw bytes for that.
    return delivered < length ? SL_SCAN_FAILED : SL_SUCCESS;
  }
  if (m_nTransferType != SL_PACKETIZED2) return SL_INVALIDARG;
  if (!m_pPacket) return SL_INVALIDARG;
  while (delivered < length) {
    if (m_bHitEOP) {
      m_pTraceLog->Trace(8, "QXVNWIA_SCL::ReadUnPkg: R- Pack2 bHitEOP %d", m_bHitEOP);
      break;
    }
    // Bytes of the current raster record are handed out first. A record larger than the room left
    // is split across calls.
    if (m_dwDataStart < m_dwDataEnd) {
      DWORD n = m_dwDataEnd - m_dwDataStart;
      if (n > length - delivered) n = length - delivered;
      std::memcpy(buffer + delivered, m_pPacket.get() + m_dwDataStart, n);
      m_dwDataStart += n;
      delivered += n;
      continue;
    }
    if (m_dwRecordPos < m_dwBodyLength) {
      const BYTE* record = m_pPacket.get() + m_dwRecordPos;
      DWORD left = m_dwBodyLength - m_dwRecordPos;
      DWORD size = 0;
      // Record sizes: type 0 (start of page) is 36 bytes, type 2 (end of page) is 12 bytes, and
      // type 1 is 4 header bytes plus its 16-bit length. For example, a length of 300 makes the
      // record 304 bytes with data from offset 4 to 304.
      switch (record[0]) {
        case 0: size = 36; break;
        case 2: size = 12; break;
        case 1: {
          // The length field must lie inside the bytes held before it is read.
          if (left < 4) {
            // Setting size to 4 makes the size > left test below refuse the truncated header.
            size = 4;
            break;
          }
          int16_t n = Le16(record + 2);
          if (n < 0) {
            m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::ReadUnPkg: negative raster length %d", n);
            status = SL_BADRESPONSE;
            break;
          }
          size = 4 + DWORD(n);
          break;
        }
        default:
          m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::ReadUnPkg: unknown record type %d", record[0]);
          status = SL_BADRESPONSE;
      }
      if (status == SL_SUCCESS && size > left) {
        m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::ReadUnPkg: ReadUnPkg lAdjustSize (%ld) > lRemainingDtfBlock %ld",
                           size, left);
        status = SL_BADRESPONSE;
      }
      if (status != SL_SUCCESS) {
        m_bHitEOP = 1;
        break;
      }
      // Every accepted record advances m_dwRecordPos by its size, so the next pass looks at the
      // record after it.
      m_nCurrentRecord = record[0];
      m_dwCurrentRecordSize = size;
      if (record[0] == 0) {
        std::memcpy(m_StartPage, record, sizeof m_StartPage);
      } else if (record[0] == 1) {
        m_dwDataStart = m_dwRecordPos + 4;
        m_dwDataEnd = m_dwRecordPos + size;
      } else {
        std::memcpy(m_EndPage, record, sizeof m_EndPage);
        m_bHitEOP = 1;
        // An end-of-page record also checks the abort flag of the block that carried it, so a
        // cancelled stream reports SL_DEVICE_CANCEL along with the end of the page.
        if (m_BlockHeader[7] & DTF_ABORT_STREAM) status = SL_DEVICE_CANCEL;
      }
      m_dwRecordPos += size;
      continue;
    }
    // The body is used up: the page ends here or the next block follows.
    m_nCurrentRecord = -1;
    if (m_BlockHeader[7] & DTF_ABORT_STREAM) {
      status = SL_DEVICE_CANCEL;
      m_bHitEOP = 1;
      break;
    }
    if (m_BlockHeader[7] & DTF_END_PAGE_MASK) {
      m_pTraceLog->Trace(0x40, "QXVNWIA_SCL::ReadUnPkg: block flags end the page");
      m_bHitEOP = 1;
      break;
    }
    // ReadBlock replaces the body and sets m_dwRecordPos to its first record. Its failure marks
    // the page as ended, so later calls return at once.
    status = ReadBlock(status);
    if (status != SL_SUCCESS) {
      m_bHitEOP = 1;
      break;
    }
  }
  if (count) *count = delivered;
  if (endOfPage) *endOfPage = m_bHitEOP;
  return status;
}

// Reads the next block header and its body into the packet buffer.
int32_t QXVNWIA_SCL::ReadBlock(int32_t& status) {
  // An 8-byte header that comes back empty is asked for up to three more times. Any other short
  // count fails at once.
  int32_t n = RecFromScanner(m_BlockHeader, 8, -1);
  for (int retry = 1; n == 0 && retry <= 3; ++retry) {
    m_pTraceLog->Trace(0x80000000, "ReadUnpackData: Got fixed header of 0 count = %d ", retry);
    n = RecFromScanner(m_BlockHeader, 8, -1);
  }
  if (n != 8) return status = SL_SCAN_FAILED;
  // Header layout: a 32-bit total block length that includes the 8 header bytes, a 16-bit offset
  // of the first record also counted from the header start, and flags in byte 7.
  uint32_t total = Le32(m_BlockHeader);
  int16_t first = Le16(m_BlockHeader + 4);
  // A block that contradicts its own sizes is refused rather than read outside its body.
  if (total < 8 || total - 8 > kMaxBlockBody) {
    m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::ReadUnPkg: block length %lu refused", total);
    return status = SL_BADRESPONSE;
  }
  // For example, a total of 1032 with a first offset of 8 gives a 1024-byte body whose records
  // start at body offset 0.
  DWORD body = total - 8;
  if (first < 8 || DWORD(first - 8) > body) {
    m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::ReadUnPkg: first record offset %d refused", first);
    return status = SL_BADRESPONSE;
  }
  // The buffer only grows. The old one is freed by reset, and m_dwPacketSize follows the new size.
  if (body > m_dwPacketSize) {
    BYTE* grown = new (std::nothrow) BYTE[body];
    if (!grown) return status = SL_OUT_OF_MEMORY;
    m_pPacket.reset(grown);
    m_dwPacketSize = body;
  }
  // Clearing the body length before reading means that a failed or short body read leaves no stale
  // records for ReadUnPkg to parse.
  m_dwBodyLength = 0;
  m_dwDataStart = m_dwDataEnd = 0;
  if (body) {
    n = RecFromScanner(m_pPacket.get(), int32_t(body), -1);
    if (n != int32_t(body)) {
      m_pTraceLog->Trace(0x80000000,
                         "QXVNWIA_SCL::ReadUnPkg n (%d) != lDtfDataLen (%d), stat %d (cancel = 502) ,bHitEOP %d ", n,
                         body, SL_SCAN_FAILED, 1);
      return status = SL_SCAN_FAILED;
    }
  }
  m_dwBodyLength = body;
  m_dwRecordPos = DWORD(first - 8);
  return status = SL_SUCCESS;
}

// Reports whether the stream was aborted and the row counts of the last end-of-page record. It
// returns SL_NULLRESPONSE until one has been seen, because Scan fills the record with 0xFF at the
// start of a page.
int32_t QXVNWIA_SCL::GetEndPageInfo(int32_t* abortState, DWORD* rows, DWORD* rowsCMY) {
  if (!abortState || !rows || !rowsCMY) return SL_INVALIDARG;
  if (m_EndPage[0] != 2) return SL_NULLRESPONSE;
  *abortState = (Le32(m_BlockHeader) != 0 && (m_BlockHeader[7] & DTF_ABORT_STREAM)) ? 1 : 0;
  int32_t model = 0;
  int32_t status = InquireModel(&model);
  if (status != SL_SUCCESS) return status;
  // Row counts are 32-bit little-endian at offsets 4 (K) and 8 (CMY) of the end-page record.
  uint32_t k = Le32(m_EndPage + 4), cmy = Le32(m_EndPage + 8);
  // Model 67 may send the counts byte-swapped. Any value of 55001 or more is taken as swapped, so
  // 1000 rows arriving as 0xE8030000 becomes 1000 again. The test looks only at K and is applied
  // to both counts. Models below 67 report 0 rows.
  if (model >= 68) {
    *rows = k;
    *rowsCMY = cmy;
  } else if (model == 67) {
    *rows = k < 55001 ? k : Swap32(k);
    *rowsCMY = k < 55001 ? cmy : Swap32(cmy);
  } else {
    *rows = *rowsCMY = 0;
  }
  m_pTraceLog->Trace(8, "QXVNWIA_SCL::GetEndPageInfo: Model %d NumRowsK (%ld) NumRowsCMY (%ld)", model, *rows, *rowsCMY);
  return SL_SUCCESS;
}

// Reads and discards whatever is still in transit and returns the number of bytes discarded.
// During the drain the read time-out is set to the flush time-out, and the original time-outs are
// put back at the end.
DWORD QXVNWIA_SCL::FlushTheScanner() {
  std::unique_ptr<BYTE[]> scratch(new (std::nothrow) BYTE[kBufferSize]);
  if (!scratch) return 0;
  DWORD read = 0, write = 0, flush = 0;
  GetScannerTimeouts(&read, &write, &flush);
  SetScannerTimeouts(flush, write, flush);
  DWORD total = 0;
  bool plain = false;
  bool stop = false;
  // First the stream is read as packetized blocks, at most 512 headers. This stops on a read
  // error, or once the body of a block flagged for abort or end of page has been read. An empty
  // header read switches to the plain drain below.
  for (int block = 0; block < 512 && !stop && !plain; ++block) {
    int32_t n = RecFromScanner(m_BlockHeader, 8, -1);
    if (n < 0) {
      m_pTraceLog->Trace(0x80000000, "FlushTheScanner: header read failed %d", n);
      stop = true;
      break;
    }
    if (n == 0) {
      plain = true;
      break;
    }
    // A header shorter than 8 bytes is discarded and the next one is read. Its bytes are not
    // counted in the total.
    if (n < 8) continue;
    total += 8;
    bool seenEnd = (m_BlockHeader[7] & (DTF_ABORT_STREAM | DTF_END_PAGE_MASK)) != 0;
    uint32_t length = Le32(m_BlockHeader);
    DWORD left = length > 8 ? length - 8 : 0;
    bool bodyRead = false;
    // The device chooses the body length: read it in buffer-sized pieces and discard them.
    while (left > 0) {
      DWORD ask = left < kBufferSize ? left : kBufferSize;
      int32_t got = RecFromScanner(scratch.get(), int32_t(ask), -1);
      if (got < 0) {
        stop = true;
        break;
      }
      if (got == 0) {
        plain = true;
        break;
      }
      bodyRead = true;
      total += DWORD(got);
      left -= DWORD(got);
      // A short read means the device has sent everything it had for now, so the rest of that body
      // is not waited for.
      if (DWORD(got) < ask) break;
    }
    if (bodyRead && seenEnd) stop = true;
  }
  if (plain && !stop) {
    int empties = 0;
    for (int i = 0; i < 512; ++i) {
      int32_t got = RecFromScanner(scratch.get(), int32_t(kBufferSize), -1);
      if (got < 0) break;
      total += DWORD(got);
      // A 20-byte read is taken as an 8-byte block header followed by a 12-byte end-page record.
      // It is loaded into the page state so GetEndPageInfo can trace its row count, and the drain
      // ends.
      if (got == 20) {
        std::memcpy(m_BlockHeader, scratch.get(), 8);
        std::memcpy(m_EndPage, scratch.get() + 8, 12);
        int32_t abort = 0;
        DWORD rows = 0, cmy = 0;
        GetEndPageInfo(&abort, &rows, &cmy);
        m_pTraceLog->Trace(8, "Break: Got EndPage +  uiNumRowsK %d", rows);
        break;
      }
      if (got == 0) {
        // Three empty reads in a row end the plain drain, and so does any read error.
        if (++empties >= 3) break;
      } else {
        empties = 0;
      }
    }
  }
  SetScannerTimeouts(read, write, flush);
  return total;
}

// Delivers up to outSize bytes of the converted image on each call. Phase 2 asks the device for
// the geometry, builds the pipeline and starts the scan; later calls go on feeding it; phase 4
// frees everything. It returns SL_SUCCESS when the output is full or the page is finished, and
// SL_PAGE_DONE on calls after that.
int32_t QXVNWIA_SCL::Scan(int32_t phase, BYTE* out, DWORD outSize, DWORD* outCount) {
  if (outCount) *outCount = 0;
  if (phase == 4) {
    if (m_hPipeline) ipDestroy(m_hPipeline);
    m_hPipeline = nullptr;
    ReadUnPkg(4, nullptr, 0, nullptr, nullptr);
    m_pInput.reset();
    m_dwInputSize = m_dwInputValid = m_dwInputPos = 0;
    DWORD now = GetTickCount() / 1000;
    m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::Scan: Start time %ld, Stop Time %ld, Scan Elapsed time: %ld",
                       m_dwEndOfDataTime, now, now - m_dwEndOfDataTime);
    return SL_SUCCESS;
  }
  int32_t readPhase = phase;
  if (phase == 2) {
    // 0xFF in the first byte means no record has been seen for this page, so GetEndPageInfo
    // returns SL_NULLRESPONSE until an end-page record arrives.
    std::memset(m_EndPage, 0xFF, sizeof m_EndPage);
    std::memset(m_StartPage, 0xFF, sizeof m_StartPage);
    m_nRowReverseIndex = -1;
    int32_t r = InquireOldestError();
    if (r == SL_BADACCESS || r == SL_BADRESPONSE || r == SL_NULLRESPONSE) return r;
    int32_t bpp = 0, model = 0;
    if ((r = InquireNumber(SL_BITS_PER_PIXEL, 'R', &bpp)) != SL_SUCCESS) return r;
    if ((r = InquireModel(&model)) != SL_SUCCESS) return r;
    if (!m_pInput) {
      m_pInput.reset(new (std::nothrow) BYTE[kBufferSize]);
      if (!m_pInput) return SL_OUT_OF_MEMORY;
      m_dwInputSize = kBufferSize;
    }
    m_dwInputValid = m_dwInputPos = 0;
    m_bHitEOD = m_bDone = 0;
    int32_t pixels = 0, xres = 0, yres = 0, rows = 0;
    if ((r = InquireNumber(SL_PIXELS_PER_LINE, 'R', &pixels)) != SL_SUCCESS) return r;
    if ((r = InquireNumber(SL_X_RESOLUTION, 'R', &xres)) != SL_SUCCESS) return r;
    if ((r = InquireNumber(SL_Y_RESOLUTION, 'R', &yres)) != SL_SUCCESS) return r;
    if ((r = InquireNumber(SL_LINES_PER_SCAN, 'R', &rows)) != SL_SUCCESS) return r;
    // When upscaling, the device scans at its own resolution and width. An X_SCALE item added
    // further on stretches the result to the requested size.
    if (m_bUpscaling) {
      m_pTraceLog->Trace(0x40, "QXVNWIA_SCL::Scan: upscaling from %d x %d dpi", m_nMaxXRes, m_nDeviceYRes);
      pixels = m_nDevicePixelsPerLine;
      xres = m_nMaxXRes;
      yres = m_nDeviceYRes;
    }
    // Device counts size buffers and divide: refuse what is 0, negative or beyond reason.
    if (pixels < 1 || pixels > kMaxPixelsPerLine || rows < 1 || rows > kMaxRows || xres < 1 || xres > kMaxResolution ||
        yres < 1 || yres > kMaxResolution || (bpp != 1 && bpp != 8 && bpp != 24) ||
        (m_bUpscaling && (m_nUpscaledPixelsPerLine < 1 || m_nUpscaledPixelsPerLine > kMaxPixelsPerLine ||
                          m_nRequestedYRes < 1 || m_nRequestedYRes > kMaxResolution))) {
      m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::Scan: device geometry refused: %d pixels, %d rows, %d x %d dpi, %d bits",
                         pixels, rows, xres, yres, bpp);
      return SL_BADRESPONSE;
    }
    IP_IMAGE_FORMAT format{};
    format.iPixelsPerRow = pixels;
    format.iBitsPerPixel = bpp;
    format.iComponentsPerPixel = bpp < 24 ? 1 : 3;
    // The DPI fields are 16.16 fixed point, so 300 dpi becomes 19660800.
    format.lHorizDPI = xres << 16;
    format.lVertDPI = yres << 16;
    format.lNumRows = rows;
    format.iNumPages = -1;
    format.iPageNum = -1;
    // Rows are padded to whole bytes. For example, 2550 pixels at 24 bits is 7650 bytes a row, and
    // 3300 rows make 25245000 bytes expected for a raw transfer.
    m_nRawExpected = int64_t((int64_t(pixels) * bpp + 7) / 8) * rows;

    int32_t compression = 0;
    r = InquireNumber(SL_COMPRESSION, 'R', &compression);
    // A device that does not answer the compression query is told to use none, and the scan goes
    // on uncompressed.
    if (r == SL_NULLRESPONSE) {
      SendCommand(SL_COMPRESSION, 0);
      compression = 0;
    } else if (r != SL_SUCCESS) {
      m_pTraceLog->Trace(0x80000000, "Scan: Error - Inquire Compression ! OK (or no response) %d ", r);
      return r;
    }
    int32_t duplex = 0;
    r = InquireNumber(SL_DUPLEX_MODE, 'R', &duplex);
    if (r == SL_NULLRESPONSE) {
      duplex = 0;
    } else if (r != SL_SUCCESS) {
      m_pTraceLog->Trace(0x80000000, "Scan: Error - Inquire Duplex ! OK (or no response) %d ", r);
      return r;
    }
    m_nDuplexMode = duplex;

    IP_XFORM_ITEM items[4];
    WORD n = 0;
    if (compression == SL_JPEG) {
      items[n++] = Item(X_JPG_DECODE);
      items[n] = Item(X_CNV_COLOR_SPACE);
      items[n++].aXformInfo[0].dword = 2;
    } else if (compression != 0) {
      return SL_NOTVALID;
    }
    // Duplex modes 1 and 2 reverse the row order. Mode 1 flips vertically and mode 2 rotates by
    // 180 degrees. The item's index is kept so the row count can be corrected when the page ends.
    if (duplex == 1 || duplex == 2) {
      m_pTraceLog->Trace(8, duplex == 1 ? "QXVNWIA_SCL::Scan: Need VFLIP" : "QXVNWIA_SCL::Scan: Need 180 FLIP");
      items[n] = Item(X_ROW_REVERSE);
      items[n].aXformInfo[0].dword = duplex == 1 ? 0 : 1;
      items[n].aXformInfo[1].dword = 1;
      items[n].aXformInfo[2].dword = DWORD(rows);
      m_nRowReverseIndex = n++;
    } else {
      m_pTraceLog->Trace(8, "QXVNWIA_SCL::Scan: No FLIP");
    }
    if (m_bUpscaling) {
      items[n] = Item(X_SCALE);
      // Scale factors are 8.24 fixed point. Upscaling 2550 device pixels to 5100 gives 2.0 ×
      // 16777216 = 33554432.
      items[n].aXformInfo[0].dword = DWORD(double(m_nUpscaledPixelsPerLine) * 16777216.0 / double(pixels) + 0.5);
      items[n].aXformInfo[1].dword = DWORD(double(m_nRequestedYRes) * 16777216.0 / double(yres) + 0.5);
      items[n++].aXformInfo[2].dword = 1;
    }
    // The pipeline is never created empty. When nothing else is needed, a single tone-map item is
    // used. The four items cover the largest case: JPEG decode plus colour conversion, row
    // reversal and scaling.
    if (n == 0) {
      items[n] = Item(X_TONEMAP);
      items[n++].aXformInfo[0].dword = 1;
    }
    if (m_hPipeline) ipDestroy(m_hPipeline);
    m_hPipeline = nullptr;
    if (ipCreate(n, items, 0, &m_hPipeline) != IP_DONE || ipSetInputFormat(m_hPipeline, &format) != IP_DONE) {
      if (m_hPipeline) ipDestroy(m_hPipeline);
      m_hPipeline = nullptr;
      return SL_PIPELINE_FAILED;
    }
    r = InquireOldestError();
    if (r != SL_SUCCESS) return r;
    // The result of clearing errors is not checked. Only a failed start of the scan ends phase 2.
    SendCommand(SL_CLEAR_ERRORS, 0);
    if ((r = SendCommand(SL_SCAN_START, 0)) != SL_SUCCESS) return r;
  }
  if (m_bDone) return SL_PAGE_DONE;
  if (!m_hPipeline || !out || !outCount) return SL_INVALIDARG;
  DWORD produced = 0;
  int stalls = 0;
  while (true) {
    if (m_dwInputPos == m_dwInputValid) {
      if (!m_bHitEOD) {
        m_pTraceLog->Trace(0x2000000, " Scan: REFILL: iTempBufPos == iTempBufValid hitEOD %d, buf %ld", m_bHitEOD,
                           m_dwInputSize);
        DWORD request = m_dwInputSize;
        // Raw transfers never ask for more than the bytes still expected for the page, so the read
        // stops at the page's end.
        if (m_nTransferType == SL_RAW && m_nRawExpected < int64_t(request)) request = DWORD(m_nRawExpected);
        int32_t eop = 0;
        int32_t st = ReadUnPkg(readPhase, m_pInput.get(), request, &m_dwInputValid, &eop);
        // Only the first refill of a page passes phase 2, which resets ReadUnPkg's parser. Every
        // later refill continues the same page.
        readPhase = 3;
        if (st != SL_SUCCESS) {
          m_dwInputPos = 0;
          m_pTraceLog->Trace(0x40, "Scan: ReadUnPkg failed status %d", st);
          return st;
        }
        // A refill that ends exactly at the page's end delivers nothing but the end of the page.
        if (m_dwInputValid < 1 && !eop) {
          m_pTraceLog->Trace(0x80000000, "!    Scan: ReadUnpkd ReadUnpkd (buf) Failed status: %d  hitEOD %d, buf %ld",
                             st, m_bHitEOD, m_dwInputSize);
          return SL_SCAN_FAILED;
        }
        if (eop) {
          m_bHitEOD = 1;
          int32_t abort = 0;
          DWORD rows = 0, cmy = 0;
          int32_t info = GetEndPageInfo(&abort, &rows, &cmy);
          m_pTraceLog->Trace(8, " Scan: Hit EOD: AbortState %d, NumRowsK %ld, NumRowsCMY %d", abort, rows, cmy);
          // The real row count from the end-page record replaces the count given to the row
          // reversal at setup, provided it is between 1 and kMaxRows.
          if (info == SL_SUCCESS && (m_nDuplexMode == 1 || m_nDuplexMode == 2) && rows > 0 &&
              rows <= DWORD(kMaxRows) && m_nRowReverseIndex >= 0) {
            ipSetXformOption(m_nRowReverseIndex, 2, rows, m_hPipeline);
            ipApplyXformOptions(m_nRowReverseIndex, m_hPipeline);
          }
          m_dwEndOfDataTime = GetTickCount() / 1000;
        }
        m_dwInputPos = 0;
        if (m_nTransferType == SL_RAW) {
          m_nRawExpected -= m_dwInputValid;
          if (m_nRawExpected <= 0) {
            m_bHitEOD = 1;
            m_dwEndOfDataTime = GetTickCount() / 1000;
          }
        }
        // A refill that brought only the end of the page loops back. The buffer is then freed, and
        // from then on ipConvert gets no input.
        if (m_dwInputValid == 0) continue;
      } else if (m_pInput) {
        m_pTraceLog->Trace(8, "Scan: bHitEOD: Phase %d Bytesin input buffer(%ld)", phase, m_dwInputValid);
        m_pInput.reset();
        m_dwInputSize = m_dwInputValid = m_dwInputPos = 0;
      }
    }
    DWORD used = 0, nextPos = 0, made = 0, outPos = 0;
    BYTE* input = m_pInput ? m_pInput.get() + m_dwInputPos : nullptr;
    WORD result = ipConvert(m_hPipeline, m_dwInputValid - m_dwInputPos, input, &used, &nextPos, outSize - produced,
                            out + produced, &made, &outPos);
    if (result & (IP_INPUT_ERROR | IP_FATAL_ERROR)) {
      m_pTraceLog->Trace(0x80000000,
                         "Scan: ipConvert: result %d IP_INPUT_ERROR (%ld) IP_FATAL_ERROR (%ld) , hitEOD %d, stat %d ",
                         result, result & IP_INPUT_ERROR, result & IP_FATAL_ERROR, m_bHitEOD, 0);
      *outCount = produced;
      return SL_SCAN_FAILED;
    }
    // IP_DONE is kept in m_bDone, so the next call returns SL_PAGE_DONE without touching the
    // pipeline.
    if (result & IP_DONE) m_bDone = 1;
    m_dwInputPos += used;
    produced += made;
    m_pTraceLog->Trace(0x2000000, " Scan post ipConvert Bytes in output buffer(%ld), dwInUsed %ld ,dwOutUsed %ld",
                       produced, used, made);
    *outCount = produced;
    // Returns when the pipeline finishes or the caller's buffer is full. Otherwise it loops to
    // feed more input or to let the pipeline flush.
    if (m_bDone || produced >= outSize) return SL_SUCCESS;
    // A pipeline that takes nothing and gives nothing with input in hand would never end.
    if (used == 0 && made == 0) {
      if (++stalls > 2) return SL_SCAN_FAILED;
    } else {
      stalls = 0;
    }
  }
}
