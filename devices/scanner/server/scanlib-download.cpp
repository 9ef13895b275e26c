// The scan parameters as SCL settings, the buffer inquiry, reset and the gamma table.
#include <cstring>

#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"
#include "scanlib.h"

// Scales a coordinate given at resolution to 300 dpi. Example: 1200 at 600 dpi gives 600. A
// resolution of 0 or 300 returns the value unchanged, which also avoids dividing by zero.
DWORD ConvertTo300Dpi(DWORD value, DWORD resolution) {
  if (resolution == 300 || resolution == 0) return value;
  return DWORD(uint32_t(value) * 300u / uint32_t(resolution));
}

// Fills the rest of a read buffer with 0xFF bytes and returns the count added, so a short read
// still yields the expected length.
DWORD scanlib::AddWhiteSpace(BYTE* position, DWORD bytesRead, DWORD bytesRemaining) {
  m_pTraceLog->Trace(0x40, "AddWhiteSpace: read %ld, padding %ld", bytesRead, bytesRemaining);
  if (bytesRemaining) std::memset(position, 0xFF, bytesRemaining);
  return bytesRemaining;
}

// The JPEG Q factor of a scan when the client chose no level.
DWORD DefaultJpegQFactor(const SCANNER_PARAMETERS& p) {
  // Example: 2400 dpi gives 5, 1200 gives 3, 300 gives 2, and 75 dpi gives 1 for a preview (option
  // bit 0x1) or 0 otherwise.
  if (p.wXResolution >= 2400) return 5;
  if (p.wXResolution > 600) return 3;
  if (p.wXResolution >= 100) return 2;
  return (p.dwScanOptions & 0x1) ? 1 : 0;
}

// Sends the scan window to the device, then reads back the pixel width and line count into
// st.BufferInfo. When full is nonzero it also sends the scan type, transfer type, compression,
// tone map and duplex flips. Each command is checked, and the first failure returns E_FAIL with a
// communication error code. With full 0 it only sizes the buffer, as GetBufferInfo uses it.
HRESULT scanlib::DownLoadScannerParameters(SessionState& st, const SCANNER_PARAMETERS& p, int full,
                                           unsigned long* pdwErrorCode) {
  CTraceScope scope("scanlib::DownLoadScannerParameters", 0, pdwErrorCode, 2);
  m_pTraceLog->DumpScannerParameters(&p, 16);
  int32_t dataType = 0;
  int32_t bpp = 0;
  switch (p.dwScanMode) {
    // Example: colour at 8 bits per channel gives 24 bits per pixel. Black and white is always 1
    // bit, and option bit 0x8 selects data type 3 instead of 0.
    case SCAN_MODE_COLOR: dataType = 5; bpp = p.byBitsPerChannel * 3; break;
    case SCAN_MODE_GREY: dataType = 4; bpp = p.byBitsPerChannel; break;
    case SCAN_MODE_BW: dataType = (p.dwScanOptions & 0x8) ? 3 : 0; bpp = 1; break;
    default:
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
  }
  QXVNWIA_SCL* scl = st.m_pSCL;
  if (!scl) {
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    return scope.SetResult(E_FAIL);
  }
  bool pixels = (p.dwScanOptions & 0x2) != 0;
  // With option bit 0x2 the coordinates are in pixels at the scan resolution and are scaled to 300
  // dpi. Otherwise the reference is 300 and the values pass through unchanged.
  DWORD xRef = pixels ? p.wXResolution : 300;
  DWORD yRef = pixels ? p.wYResolution : 300;
  // When withValue is false the format takes only the status, which is the case for every command
  // sent after the window.
  auto failed = [&](int32_t status, const char* format, long value, bool withValue = true) {
    if (withValue)
      m_pTraceLog->Trace(0x80000000, format, value, status);
    else
      m_pTraceLog->Trace(0x80000000, format, status);
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    return scope.SetResult(E_FAIL);
  };
  struct Step {
    int32_t id;
    int32_t value;
    const char* error;
  };
  const Step window[] = {
      {SL_DATA_TYPE, dataType, "ERROR: Setting Data Type (%d) Failed, SCL Error Code = %d"},
      {SL_BITS_PER_PIXEL, bpp, "ERROR: Setting Data Type bpp %d Failed, SCL Error Code = %d"},
      {SL_X_RESOLUTION, p.wXResolution, "ERROR: Setting X Resolution to %d Failed, SCL Error Code = %d"},
      {SL_Y_RESOLUTION, p.wYResolution, "ERROR:Setting Y Resolution to %d Failed, SCL Error Code = %d"},
      {SL_XPOS_PIXEL, int32_t(uint16_t(ConvertTo300Dpi(p.dwLeft, xRef))),
       "ERROR: SL_XPOS_PIXEL %d Failed, SCL Error Code = %d"},
      {SL_YPOS_PIXEL, int32_t(uint16_t(ConvertTo300Dpi(p.dwTop, yRef))),
       "ERROR: SL_YPOS_PIXEL %d Failed, SCL Error Code = %d"},
      {SL_XEXT_PIXEL, int32_t(uint16_t(ConvertTo300Dpi(p.dwWidth, xRef))),
       "ERROR: SL_XEXT_PIXEL %d Failed, SCL Error Code = %d"},
      {SL_YEXT_PIXEL, int32_t(uint16_t(ConvertTo300Dpi(p.dwLength, yRef))),
       "ERROR: SL_YEXT_PIXEL %d Failed, SCL Error Code = %d"},
  };
  // Window settings are sent in table order: type and depth, then resolutions, then position and
  // extent.
  for (const Step& step : window) {
    int32_t status = scl->SendCommand(step.id, step.value);
    if (status != SL_SUCCESS) return failed(status, step.error, step.value);
  }
  int32_t value = 0;
  int32_t status = scl->InquireNumber(SL_PIXELS_PER_LINE, 'R', &value);
  if (status != SL_SUCCESS) return failed(status, "ERROR: SL_PIXELS_PER_LINE %d Failed, SCL Error Code = %d", value);
  st.BufferInfo.dwPixelWidth = DWORD(value);
  status = scl->InquireNumber(SL_LINES_PER_SCAN, 'R', &value);
  if (status != SL_SUCCESS) return failed(status, "ERROR: SL_LINES_PER_SCAN %d Failed, SCL Error Code = %d", value);
  st.BufferInfo.dwPixelHeight = DWORD(value);
  // Bytes per line is rounded up to whole bytes. Example: 2550 pixels at 24 bits is 7650 bytes,
  // and 2551 pixels at 1 bit is 319 bytes. The device's own figure below is only traced, not
  // stored.
  st.BufferInfo.dwBytesPerLine = DWORD((uint64_t(st.BufferInfo.dwPixelWidth) * uint64_t(bpp) + 7) / 8);
  status = scl->InquireNumber(SL_BYTES_PER_LINE, 'R', &value);
  if (status != SL_SUCCESS) return failed(status, "ERROR: SL_BYTES_PER_LINE %d Failed, SCL Error Code = %d", value);
  m_pTraceLog->Trace(0x40, "Calculated bytes/line = %ld, Device bytes/line = %ld", st.BufferInfo.dwBytesPerLine,
                     value);
  if (!full) return scope.GetResult();

  bool preview = (p.dwScanOptions & 0x1) != 0;
  status = scl->SendCommand(SL_SCANTYPE, preview ? 1 : 0);
  if (status != SL_SUCCESS)
    return failed(status,
                  preview ? "ERROR: SL_SCANTYPE PREVIEW Failed, SCL Error Code = %d"
                          : "ERROR: SL_SCANTYPE FINAL Failed, SCL Error Code = %d",
                  0, false);
  status = scl->SendCommand(SL_SCAN_TRANSFER_TYPE, SL_PACKETIZED2);
  if (status != SL_SUCCESS)
    return failed(status, "SL_SCAN_TRANSFER_TYPE SL_PACKETIZED2 Failed, SCL Error Code = %d", 0, false);
  // JPEG is used only when the session enables it and the mode is colour or grey. Otherwise
  // compression is explicitly turned off.
  bool jpeg = st.m_bEnableJPEG == 1 && (p.dwScanMode == SCAN_MODE_COLOR || p.dwScanMode == SCAN_MODE_GREY);
  status = scl->SendCommand(SL_COMPRESSION, jpeg ? SL_JPEG : 0);
  if (status != SL_SUCCESS) return failed(status, "ERROR:SL_COMPRESSION SL_JPEG Failed, SCL Error Code = %d", 0, false);
  if (jpeg) {
    DWORD q = st.m_JPEGCompressionLevel;
    if (q == 0) {
      m_pTraceLog->Trace(0x40, "0 == pSessionState->m_JPEGCompressionLevel");
      q = DefaultJpegQFactor(p);
      if (p.wXResolution < 100 && preview) m_pTraceLog->Trace(0x40, "0 == m_JPEGCompLevel, preview so set to %d", q);
    }
    m_pTraceLog->Trace(0x40, " JPEG enabled, iJpegQFactor = %d", q);
    status = scl->SendCommand(SL_JPEG_COMPRESSION, int32_t(q));
    if (status != SL_SUCCESS)
      return failed(status, "SL_JPEG_COMPRESSION iJpegQFactor Failed, SCL Error Code = %d", 0, false);
  }
  if (st.bGammaTableSet) {
    // The tone map is downloaded only after SetGammaTable has stored one for this session.
    status = scl->DownloadClrMap(1, st.GammaTable);
    if (status != SL_SUCCESS) return failed(status, "ERROR:SL_TONEMAP_LOAD Failed, SCL Error Code = %d", 0, false);
    status = scl->SendCommand(SL_TONEMAP, -1);
    if (status != SL_SUCCESS) return failed(status, "ERROR:SL_TONEMAP Failed, SCL Error Code = %d", 0, false);
  }
  // Both flips are sent only when the scan method is 1 and the session wants the duplexer.
  if (p.wScanMethod == 1) {
    if (st.setDuplexer == 1) {
      status = scl->SendCommand(SL_DUPLEX_HFLIP, 1);
      if (status != SL_SUCCESS)
        return failed(status, "ERROR:DownloadScanParam SL_DUPLEX_HFLIP Failed, SCL Error Code = %d", 0, false);
      status = scl->SendCommand(SL_DUPLEX_VFLIP, 1);
      if (status != SL_SUCCESS)
        return failed(status, "ERROR:DownloadScanParam SL_DUPLEX_VFLIP Failed, SCL Error Code = %d", 0, false);
    } else {
      m_pTraceLog->Trace(0x40, "DownloadScanParam, Don't Want duplex = %d", st.setDuplexer);
    }
  }
  return scope.GetResult();
}

STDMETHODIMP scanlib::GetBufferInfo(unsigned long hSession, SCANNER_PARAMETERS* pScanParam, BUFFER_INFO* pBufferInfo,
                                    unsigned long* pdwdErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::GetBufferInfo", DWORD(hSession), pdwdErrorCode, 2);
    if (!pScanParam || !pBufferInfo) return scope.SetResult(E_POINTER);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwdErrorCode, true, session))) return scope.GetResult();
    SessionState& st = session->m_SessionState;
    // Sizing is refused unless the scan phase is 4. The cancel code is reported while the scope
    // result is left as it is.
    if (st.lScanPhase != 4) {
      m_pTraceLog->Trace(0x80000000, "GetBufferInfo: ScanPhase %ld -- currently already scanning!!!!", st.lScanPhase);
      *pdwdErrorCode = TERR_CANCEL_PRESSED;
      return scope.GetResult();
    }
    m_pTraceLog->Trace(0x40, "GetBufferInfo: Entry ScanPhase %ld", st.lScanPhase);
    URS_STATE urs = T_URS_DEFAULT;
    unsigned long code = 0;
    // The user-ready state is forced to start before sizing. Its result is recorded, but the
    // download result below replaces it.
    if (SUCCEEDED(GetUserReadyToScanState(hSession, &urs, &code)) && urs != T_URS_START) {
      HRESULT hr = SetUserReadyToScanState(hSession, T_URS_START, &code);
      m_pTraceLog->Trace(0x80000000, "GetBufferInfo: Force urs to start !!!!");
      scope.SetResult(hr);
    }
    scope.SetResult(DownLoadScannerParameters(st, *pScanParam, 0, pdwdErrorCode));
    // The buffer info is copied whatever the download returned, so on failure it holds the values
    // left in the session.
    std::memcpy(pBufferInfo, &st.BufferInfo, sizeof *pBufferInfo);
    m_pTraceLog->DumpBufferInfo(pBufferInfo, 16);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::ResetScanner(unsigned long hSession, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::ResetScanner", DWORD(hSession), pdwErrorCode, 2);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
    DWORD pid = GetCurrentProcessId(), tid = GetCurrentThreadId();
    m_pTraceLog->Trace(0x40, "ResetScanner: PID (%lx) (%ld), TID (%lx) (%ld)", pid, pid, tid, tid);
    QXVNWIA_SCL* scl = session->m_SessionState.m_pSCL;
    // The status of the clear-errors command is ignored. Only a failed reset is reported.
    scl->SendCommand(SL_CLEAR_ERRORS, 0);
    if (scl->Reset() != SL_SUCCESS) {
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return scope.SetResult(E_FAIL);
    }
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::SetGammaTable(unsigned long hSession, unsigned long uSz, unsigned char* pbyRed,
                                    unsigned char* pbyGreen, unsigned char* pbyBlue, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::SetGammaTable", DWORD(hSession), pdwErrorCode, 2);
    if (!pbyRed || !pbyGreen || !pbyBlue) return scope.SetResult(E_POINTER);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
    SessionState& st = session->m_SessionState;
    // The table is copied whole: a size that matches capabilities not yet read (0) is refused too.
    if (uSz != st.ScanCaps.dwGammaEntriesPerChannel || uSz < sizeof st.GammaTable) {
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
    }
    std::memcpy(st.GammaTable, pbyRed, sizeof st.GammaTable);
    // Marks the table for download as the tone map on the next full DownLoadScannerParameters call
    // for this session.
    st.bGammaTableSet = 1;
    m_pTraceLog->Trace(0x40, "SetGammaTable");
    return scope.GetResult();
  });
}
