// The SCL protocol session: construction, encoding, inquiries, replies and the value cache.
#include "QXVNWIA_SCL.h"

#include <climits>
#include <cstring>

#include "qxvnusb.h"

namespace {

// Guards every index into g_SclCommands and m_Cache.
bool InRange(int32_t id) { return id >= 0 && id < SCL_COMMAND_COUNT; }

// Ids whose values the cache never keeps.
bool NeverStored(int32_t id) {
  // Cache_Scl_Val_Update ignores these ids, so commands and replies for them never change their
  // cache entries. Ids at or beyond SCL_COMMAND_COUNT are included.
  return (id >= 3 && id <= 10) || (id >= 17 && id <= 20) || id == 26 || id == 27 || id == 30 || id == 31 ||
         id == 38 || id == 39 || (id >= 44 && id <= 48) || (id >= 51 && id <= 56) || (id >= 59 && id <= 63) ||
         id == 69 || (id >= 107 && id <= 114) || (id >= 128 && id <= 133) || id >= SCL_COMMAND_COUNT;
}

// Present values a reset, an error clear or a scan start make unknown.
const int32_t kGeometryIds[] = {9, 10, 11, 12, 17, 18, 19, 20, 23, 26, 27, 29, 30, 31, 37, 103, 130, 131, 132, 133};

}  // namespace

QXVNWIA_SCL::QXVNWIA_SCL() : m_pTraceLog(new CTraceLog) {
  // Both page buffers start filled with 0xFF bytes.
  std::memset(m_EndPage, 0xFF, sizeof m_EndPage);
  std::memset(m_StartPage, 0xFF, sizeof m_StartPage);
  // A freshly reset device has the window at 0.
  for (int32_t id : {SL_XPOS_PIXEL, SL_YPOS_PIXEL, SL_XEXT_PIXEL, SL_YEXT_PIXEL}) {
    // Once caching is on, SendCommand skips sending a window value of 0 for these ids until a
    // reset, error clear or scan start invalidates them.
    m_Cache[id].dwValid = 2;
    m_Cache[id].sl_nom = 0;
  }
}

QXVNWIA_SCL::~QXVNWIA_SCL() {
  // The pipeline is destroyed first; the transport is then disconnected and closed before it is
  // released. The trace log is still alive here.
  if (m_hPipeline) ipDestroy(m_hPipeline);
  if (m_pDevice) {
    m_pDevice->DisConnectFromIO();
    m_pDevice->CloseIO();
    m_pDevice.reset();
    m_pTraceLog->Trace(2, "qxvnwia_scl::Destructor ClosedIO");
  }
  m_pTraceLog->Trace(2, "qxvnwia_scl::Destructor");
}

// Widens to 64 bits so that INT32_MIN can be negated. Digits are collected lowest first and
// written back in reverse: -305 collects "503" and writes "-305". The output needs up to 12 bytes.
void QXVNWIA_SCL::FormatSclNumber(char* out, int32_t value) {
  char digits[12];
  int n = 0;
  int64_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) *out++ = '-';
  while (n) *out++ = digits[--n];
  *out = 0;
}

int32_t QXVNWIA_SCL::BuildCommand(char* out, int32_t id, int32_t value) {
  // Returns 0 when the id is out of range or has no set template; SendCommand maps that to
  // SL_NOTVALID.
  if (!InRange(id) || !g_SclCommands[id].szSet[0]) return 0;
  char* p = out;
  *p++ = 0x1B;
  // The escape is followed by the template, with each '#' replaced by the decimal value: for
  // example, a template "x#Y" with value 150 gives ESC "x150Y".
  for (const char* t = g_SclCommands[id].szSet; *t; ++t) {
    if (*t == '#') {
      FormatSclNumber(p, value);
      p += std::strlen(p);
    } else {
      *p++ = *t;
    }
  }
  *p = 0;
  return int32_t(p - out);
}

int32_t QXVNWIA_SCL::BuildInquire(char* out, int32_t id, char kind) {
  if (!InRange(id) || !g_SclCommands[id].szInquire[0]) return 0;
  char* p = out;
  *p++ = 0x1B;
  *p++ = '*';
  *p++ = 's';
  // Each 'R' in the template becomes the asked kind, so one template serves present, minimum and
  // maximum inquiries.
  for (const char* t = g_SclCommands[id].szInquire; *t; ++t) *p++ = *t == 'R' ? kind : *t;
  *p = 0;
  return int32_t(p - out);
}

// The reply must repeat the inquiry up to its first differing character, which must be the echo of
// the kind letter (R to p, L to k, H to g, E to d, U to t). After that come an optional minus
// sign, the digits, and then the terminator or 'N'.
int32_t QXVNWIA_SCL::ReceiveResponse(const char* inquiry, int32_t* value, char terminator) {
  // Zero-filled and read one byte short, so the reply text always ends in a nul.
  BYTE reply[1200] = {};
  int32_t n = RecFromScanner(reply, 1199, terminator);
  int32_t status = SL_SUCCESS;
  int32_t result = 0;
  const char* text = reinterpret_cast<const char*>(reply);
  if (n < 0) {
    status = SL_BADACCESS;
  } else {
    size_t i = 0;
    while (inquiry[i] && text[i] && inquiry[i] == text[i]) ++i;
    char asked = inquiry[i], echo = text[i];
    bool echoOk = (asked == 'R' && echo == 'p') || (asked == 'L' && echo == 'k') || (asked == 'H' && echo == 'g') ||
                  (asked == 'E' && echo == 'd') || (asked == 'U' && echo == 't');
    if (!echoOk) {
      status = SL_BADRESPONSE;
      m_pTraceLog->Trace(0x80000000,
                         n == 0 ? "ReceiveResponse() ERROR SL_BADRESPONSE : IString %s EString %s"
                                : "ReceiveResponse() ERROR SL_BADRESPONSE (len >0): IString %s EString %s",
                         inquiry + 1, text[0] ? text + 1 : text);
    } else {
      size_t j = i + 1;
      bool negative = text[j] == '-';
      if (negative) ++j;
      int64_t v = 0;
      // A value beyond 32 bits is not a reply this session can hold: a bad reply, not a wrapped one.
      while (text[j] >= '0' && text[j] <= '9' && status == SL_SUCCESS) {
        v = v * 10 + (text[j] - '0');
        // The limit is INT32_MAX + 1 for negatives, so -2147483648 is accepted, while 2147483648
        // is a bad reply.
        if (v > int64_t(INT32_MAX) + (negative ? 1 : 0)) status = SL_BADRESPONSE;
        ++j;
      }
      if (status == SL_SUCCESS) {
        result = int32_t(negative ? -v : v);
        if (text[j] == 'N')
          status = SL_NULLRESPONSE;
        else if (text[j] != terminator) {
          status = SL_BADRESPONSE;
          m_pTraceLog->Trace(0x80000000, "ReceiveResponse() ERROR TermChar Problem status %d IString %s EString %s *pValue %d",
                             status, inquiry + 1, text[0] ? text + 1 : text, result);
        }
      }
    }
  }
  if (status != SL_SUCCESS) {
    // Every failure, including a null response, hands 0 to the caller.
    result = 0;
    if (n <= 0)
      m_pTraceLog->Trace(0x80000000, "!ReceiveResponse ERROR: status %d IString %s *pValue %d", status, inquiry + 1,
                         result);
  }
  if (value) *value = result;
  return status;
}

// A request above a known maximum is clamped and turns upscaling on. For example, with a maximum X
// of 600, a request for 1200 sends 600, keeps 1200 as requested, sets m_bUpscaling and caches 600.
int32_t QXVNWIA_SCL::SendCommand(int32_t id, int32_t value) {
  // A maximum of 0 is unknown (its inquiry failed): then nothing is clamped and nothing upscaled.
  if (id == SL_X_RESOLUTION) {
    m_nRequestedXRes = value;
    if (m_nMaxXRes > 0 && value > m_nMaxXRes) {
      m_pTraceLog->Trace(0x40, "SendCommand: UPSCALING !!!!!  Value > gDevMaxXRes Value %d gDevMaxXRes %d", value,
                         m_nMaxXRes);
      value = m_nMaxXRes;
      m_bUpscaling = 1;
    }
  } else if (id == SL_Y_RESOLUTION) {
    // m_nDeviceYRes follows the value actually sent; InquireNumber uses it to scale line counts.
    m_nRequestedYRes = m_nDeviceYRes = value;
    if (m_nMaxYRes > 0 && value > m_nMaxYRes) {
      m_pTraceLog->Trace(0x40, "SendCommand: UPSCALING !!!!! Value > gDevMaxYRes Value %d gDevMaxYRes %d", value,
                         m_nMaxYRes);
      m_nDeviceYRes = m_nMaxYRes;
      value = m_nMaxYRes;
      m_bUpscaling = 1;
    }
  } else if (id == SL_BITS_PER_PIXEL) {
    m_nBitsPerPixel = value;
  } else if (id == SL_SCAN_TRANSFER_TYPE) {
    m_nTransferType = value;
  }
  int32_t cached = 0;
  // The comparison uses the clamped value, so repeating the 1200 request after a clamp to 600 is
  // skipped. A skipped send returns before the error count is invalidated.
  if (InRange(id) && CacheLookup(id, 'R', &cached) && cached == value) {
    m_pTraceLog->Trace(0x4000000, "SendCommand: SL_NOM (cached == Value) Command %d cached %d", id, cached);
    return SL_SUCCESS;
  }
  char command[24];
  int32_t length = BuildCommand(command, id, value);
  int32_t status = SL_SUCCESS;
  if (length == 0) {
    status = SL_NOTVALID;
  } else if (SendToScanner(reinterpret_cast<BYTE*>(command), length) != length) {
    status = SL_BADACCESS;
  } else {
    // Cached only after the whole command was written.
    Cache_Scl_Val_Update(id, 'R', value);
  }
  // Any command may have put an error on the device's stack.
  m_Cache[SL_ERROR_COUNT].dwValid &= ~2u;
  return status;
}

int32_t QXVNWIA_SCL::InquireNumber(int32_t id, char kind, int32_t* pValue) {
  // A cache hit replaces this value; any failure ends with 0.
  int32_t value = pValue ? *pValue : 0;
  int32_t status = SL_SUCCESS;
  int32_t cached = 0;
  if (InRange(id) && CacheLookup(id, kind, &cached)) {
    value = cached;
  } else {
    char inquiry[16];
    // Ids 67 to 94 get length 0, so they are refused here with SL_NOTVALID.
    int32_t length = (id >= 67 && id <= 94) ? 0 : BuildInquire(inquiry, id, kind);  // 67 to 94 are strings
    if (length == 0 || SendToScanner(reinterpret_cast<BYTE*>(inquiry), length) != length) {
      if (pValue) *pValue = 0;
      return length == 0 ? SL_NOTVALID : SL_BADACCESS;
    }
    // A null response is not cached and ends as value 0 with status SL_NULLRESPONSE.
    status = ReceiveResponse(inquiry, &value, 'V');
    if (status == SL_NULLRESPONSE)
      m_pTraceLog->Trace(0x82000000, " InqNumber ReceiveResponse null but OK: %ld: (5 = null response) ", status);
    else if (status != SL_SUCCESS)
      m_pTraceLog->Trace(0x82000000, " InqNumber ReceiveResponse problem: %ld: (2 = bad access) ", status);
    if (status == SL_SUCCESS) {
      if (id == SL_YEXT_PIXEL) {
        int32_t model = 0;
        // For the base model, a successful Y-extent inquiry of any kind reports and caches 3508,
        // whatever the device answered.
        if (InquireModel(&model) == SL_SUCCESS && model == SL_MODEL_CODE_BASE) value = 3508;
      }
      Cache_Scl_Val_Update(id, kind, value);
    } else if (status != SL_NULLRESPONSE) {
      m_pTraceLog->Trace(0x80000000, "InquireNumber scan problem: status %d Inquire %d Kind %d", status, id, kind);
    }
  }
  // Maximum readings set the resolution limits: the flat values always overwrite them, while the
  // ADF or plain values fill them only while they are still 0.
  if (kind == 'H') {
    if (id == SL_X_RESOLUTION_FLAT) {
      m_nMaxXRes = value;
      m_pTraceLog->Trace(0x40, "InquireNumber SL_X_RESOLUTION_FLAT HI gDevMaxXRes %ld *pValue %ld ", m_nMaxXRes, value);
    } else if (id == SL_Y_RESOLUTION_FLAT) {
      m_nMaxYRes = value;
      m_pTraceLog->Trace(0x40, "InquireNumber SL_Y_RESOLUTION_FLAT HI gDevMaxYRes %ld *pValue %ld ", m_nMaxYRes, value);
    } else if ((id == SL_X_RESOLUTION_ADF || id == SL_X_RESOLUTION) && m_nMaxXRes == 0) {
      m_nMaxXRes = value;
      m_pTraceLog->Trace(0x40, "InquireNumber SL_X_RESOLUTION HI gDevMaxXRes %ld *pValue %ld ", m_nMaxXRes, value);
    } else if ((id == SL_Y_RESOLUTION_ADF || id == SL_Y_RESOLUTION) && m_nMaxYRes == 0) {
      m_nMaxYRes = value;
      m_pTraceLog->Trace(0x40, "InquireNumber SL_Y_RESOLUTION HI gDevMaxYRes %ld *pValue %ld ", m_nMaxYRes, value);
    }
  }
  if (m_bUpscaling && kind == 'R') {
    // Undoes the clamp: the device reports 600, so the caller sees the requested 1200.
    if (id == SL_X_RESOLUTION && value == m_nMaxXRes) value = m_nRequestedXRes;
    if (id == SL_Y_RESOLUTION && value == m_nMaxYRes) value = m_nRequestedYRes;
  }
  // The corrections divide by device values: a value of 0 leaves the reading as the device gave it.
  if (m_bUpscaling && id == SL_LINES_PER_SCAN && m_nDeviceYRes > 0)
    value = int32_t(int64_t(value) * m_nRequestedYRes / m_nDeviceYRes - 1);
  // For example, requested 1200 and maximum 600 turn 2550 device pixels into 5100, which is kept
  // for the bytes-per-line correction.
  if (m_bUpscaling && id == SL_PIXELS_PER_LINE && m_nMaxXRes > 0) {
    m_nDevicePixelsPerLine = value;
    value = int32_t(double(m_nRequestedXRes) / double(m_nMaxXRes) * double(value) + 0.5);
    m_nUpscaledPixelsPerLine = value;
  }
  // Set for any kind, so a minimum or maximum reading replaces it as well.
  if (id == SL_BITS_PER_PIXEL) m_nBitsPerPixel = value;
  if (m_bUpscaling && id == SL_BYTES_PER_LINE)
    value = int32_t((int64_t(m_nUpscaledPixelsPerLine) * m_nBitsPerPixel + 7) / 8);
  if (status != SL_SUCCESS) value = 0;
  if (pValue) *pValue = value;
  return status;
}

// Only ids 67 to 94 and the lock id are strings. A 'W'-terminated reply announces the length; up
// to size bytes are then read raw and nul-terminated at buffer[take].
int32_t QXVNWIA_SCL::InquireString(int32_t id, char* buffer, int32_t size, int32_t* pLength) {
  m_pTraceLog->Trace(8, "InquireString Inquire %d Length %d", id, size);
  int32_t length = -1;
  int32_t status = SL_SUCCESS;
  char inquiry[16];
  int32_t count = 0;
  if (!buffer || size < 0) {
    status = SL_INVALIDARG;
  } else if (!((id >= 67 && id <= 94) || id == SL_DEVLOCK_ID) || (count = BuildInquire(inquiry, id, 'R')) == 0) {
    m_pTraceLog->Trace(0x40, "InquireString: BuildInquire not valid string: Inquire %d count %d", id, count);
    status = SL_NOTVALID;
  } else if (SendToScanner(reinterpret_cast<BYTE*>(inquiry), count) != count) {
    m_pTraceLog->Trace(0x80000000, "InquireString: SendToScanner Failed: Inquire %d count %d", id, count);
    status = SL_BADACCESS;
  } else {
    int32_t announced = 0;
    status = ReceiveResponse(inquiry, &announced, 'W');
    if (status == SL_SUCCESS) {
      length = announced;
      // For example, an announced 300 with size 255 reads 255 bytes, drains 45 and reports a
      // length of 300.
      int32_t take = announced < size ? announced : size;
      // A negative length reads as -1 bytes: -1 is an empty text, any other a read that fell short.
      if (RecFromScanner(reinterpret_cast<BYTE*>(buffer), take, -1) != take)
        status = SL_BADACCESS;
      else
        buffer[take > 0 ? take : 0] = 0;
      // The part of a longer text that does not fit is read and dropped (within the flush time),
      // so that the next reply starts where the device starts it.
      if (status == SL_SUCCESS && announced > take) {
        DWORD read = 0, write = 0, flush = 0;
        GetScannerTimeouts(&read, &write, &flush);
        // The read timeout is set to the flush timeout while draining and restored afterwards.
        SetScannerTimeouts(flush, write, flush);
        BYTE scrap[256];
        for (int32_t left = announced - take; left > 0;) {
          int32_t n = left < int32_t(sizeof scrap) ? left : int32_t(sizeof scrap);
          int32_t got = RecFromScanner(scrap, n, -1);
          // A timeout or error ends the drain and leaves the rest unread.
          if (got <= 0) break;
          left -= got;
        }
        SetScannerTimeouts(read, write, flush);
      }
    }
  }
  if (status != SL_SUCCESS) {
    if (buffer) buffer[0] = 0;
    // Any failure leaves an empty buffer and a length of -1.
    length = -1;
  }
  if (pLength) *pLength = length;
  return status;
}

int32_t QXVNWIA_SCL::CacheLookup(int32_t id, char kind, int32_t* value) {
  // A hit needs caching on and the valid bit of the kind asked; kinds other than H, L and R never
  // hit.
  if (!m_nCacheEnable) return 0;
  if (id == SL_ERROR_COUNT) {
    // The error count answers every kind from its present value. SendCommand clears that bit after
    // each command it sends, so the count only holds between commands.
    if (!(m_Cache[id].dwValid & 2)) return 0;
    *value = m_Cache[id].sl_nom;
    return 1;
  }
  if (!InRange(id)) return 0;
  const SCL_CACHE& e = m_Cache[id];
  switch (kind) {
    case 'H':
      if (!(e.dwValid & 4)) return 0;
      *value = e.sl_max;
      return 1;
    case 'L':
      if (!(e.dwValid & 1)) return 0;
      *value = e.sl_min;
      return 1;
    case 'R':
      if (!(e.dwValid & 2)) return 0;
      *value = e.sl_nom;
      return 1;
    default: return 0;
  }
}

void QXVNWIA_SCL::Cache_Scl_Val_Update(int32_t id, char kind, int32_t value) {
  // A reset restores the upscaling defaults even with caching off: 150 for every requested and
  // device resolution, and raw transfer.
  if (id == SL_RESET) {
    m_bUpscaling = 0;
    m_nTransferType = SL_RAW;
    m_nDevicePixelsPerLine = 0;
    m_nUpscaledPixelsPerLine = 0;
    m_nRequestedXRes = m_nRequestedYRes = m_nDeviceYRes = 150;
  }
  // EnableCache only sets a flag, so entries stored before caching was turned off are still used
  // once it is turned back on.
  if (!m_nCacheEnable) return;
  if (id == SL_RESET || id == SL_CLEAR_ERRORS || id == SL_SCAN_START) {
    // Only the present values are forgotten; known minima and maxima stay.
    for (int32_t g : kGeometryIds) m_Cache[g].dwValid &= ~2u;
    return;
  }
  if (!InRange(id) || NeverStored(id)) return;
  SCL_CACHE& e = m_Cache[id];
  if (kind == 'L') {
    e.sl_min = value;
    e.dwValid |= 1;
  } else if (kind == 'R') {
    m_pTraceLog->Trace(0x4000000, "Cache_Scl_Val_Update SL_NOM:Inquire %d Kind %ld current %d SCL_CACHE[Inquire].sl_nom %d",
                       id, kind, value, e.sl_nom);
    e.sl_nom = value;
    e.dwValid |= 2;
  } else if (kind == 'H') {
    e.sl_max = value;
    e.dwValid |= 4;
  } else {
    // Other kinds, such as 'E' or 'U', store nothing.
    return;
  }
  m_pTraceLog->Trace(0x4000000, "Cache_Scl_Val_Update:Inquire %d Kind %ld cached %d *pValue %d", id, kind, value, value);
}
