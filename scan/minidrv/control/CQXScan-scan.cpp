// Scan preparation, the page transfer through the reader thread, the end of a scan and the
// network reservation of the session object.
#include <algorithm>

#include "CQXScan.h"
#include "CQXScanTrace.h"
#include "CTraceScope.h"

// Refuses with E_INVALIDARG every source combination the session cannot serve: XPA without an XPA
// interface, XPA together with the feeder, duplex without the feeder, duplex without software
// duplex control, and a paper path of 1 without the feeder. Only when every check passes are the
// props stored and m_bInitialized set. setupScanParam needs that flag, so a refused call leaves
// the earlier props in force.
HRESULT CQXScan::firstScanInit(ScanProps p) {
  QX_TRACE("CQXScan::firstScanInit Entry: useADF %d useXPA %d duplex %d , wPaperPath %d", int(p.useADF),
           int(p.useXPA), int(p.duplex), int(m_scannerCaps.wPaperPath));
  bool swDuplex = false;
  getDuplexSWControlAvailable(&swDuplex);
  if (p.useXPA && !m_pXPAIntf) return E_INVALIDARG;
  if (p.useXPA && p.useADF) return E_INVALIDARG;
  if (p.duplex && !p.useADF) return E_INVALIDARG;
  if (p.duplex && !swDuplex) return E_INVALIDARG;
  if (m_scannerCaps.wPaperPath == 1 && !p.useADF) {
    QX_TRACE("CQXScan::firstScanInit wPaperPath == T_PATH_SCROLL && !pScanProps->useADF -- this shouldn't matter...");
    return E_INVALIDARG;
  }
  m_scanProps.props = p;
  m_scanProps.m_bInitialized = 1;
  return S_OK;
}

// Holds a CArdelLock for the whole call. When no reservation is held, it first asks
// getNetworkState, which may reserve the device. It then builds m_scanParams and has the toolkit
// size the buffer. The m_bufferInfo it fills is kept, and scan later passes its pixel height to
// the reader thread.
HRESULT CQXScan::secondScanInit(DWORD* pixelWidth, DWORD* pixelHeight, DWORD* bytesPerLine) {
  // All three out pointers are required; a null one returns before any lock or device call.
  if (!pixelWidth || !pixelHeight || !bytesPerLine) return E_POINTER;
  CArdelLock lock(m_pScanIntf, m_hSession, kProcessLock, kLockTimeout, &m_dwErrorCode);
  if (!lock.IsLocked()) {
    QX_TRACE("secondScanInit: ArdelLock failed m_dwErrorCode %d", int(m_dwErrorCode));
    return Mapped();
  }
  QX_TRACE("CQXScan::secondScanInit : m_bReserved %d", int(m_bReserved));
  if (!m_bReserved) {
    DWORD state = 0;
    HRESULT hr = getNetworkState(&state);
    QX_TRACE("CQXScan::secondScanInit : After getNetworkState m_bReserved %d", int(m_bReserved));
    if (FAILED(hr)) return hr;
    // RELEASED and FAILED both end here. putNetworkState gives back a reservation only if one is
    // held, so with no reservation this call changes nothing.
    if (state != NETWORK_SCAN_READY && state != NETWORK_SCAN_WAITING) {
      putNetworkState(NETWORK_SCAN_RELEASED);
      return KESTA_E_SCANNER_COMMUNICATION_FAILED;
    }
    // A user still waiting is moved on to READY; putNetworkState does this with
    // SetUserReadyToScanState(T_URS_START), but only while the reservation is held.
    if (state == NETWORK_SCAN_WAITING) {
      QX_TRACE("CQXScan::firstScanInit : NETWORK_SCAN_WAITING; switch to NETWORK_SCAN_READY m_bReserved %d",
               int(m_bReserved));
      putNetworkState(NETWORK_SCAN_READY);
    }
  }
  HRESULT hr = setupScanParam();
  if (FAILED(hr)) {
    QX_TRACE("secondScanInit: setupScanParam failed hr %d", int(hr));
    return hr;
  }
  // GetBufferInfo works from the m_scanParams that setupScanParam has just filled, so the two
  // calls must keep this order.
  if (FAILED(m_pScanIntf->GetBufferInfo(m_hSession, &m_scanParams, &m_bufferInfo, &m_dwErrorCode))) {
    QX_TRACE("secondScanInit: GetBufferInfo failed m_dwErrorCode %d", int(m_dwErrorCode));
    return MappedFailure(m_dwErrorCode);
  }
  *pixelWidth = m_bufferInfo.dwPixelWidth;
  *pixelHeight = m_bufferInfo.dwPixelHeight;
  *bytesPerLine = m_bufferInfo.dwBytesPerLine;
  return S_OK;
}

// Fails with KESTA_E_PROGRAMMER until both the geometry record and firstScanInit's props are
// valid. It copies the window and resolutions from the geometry and picks the mode from m_dataType
// and m_bitDepth. The scan method and the option mask come from the chosen source.
HRESULT CQXScan::setupScanParam() {
  if (!m_geometry.valid || !m_scanProps.m_bInitialized) return KESTA_E_PROGRAMMER;
  const ScanGeometry& g = m_geometry.record;
  m_scanParams.dwLeft = DWORD(g.left);
  m_scanParams.dwTop = DWORD(g.top);
  m_scanParams.dwWidth = DWORD(g.windowWidth);
  m_scanParams.dwLength = DWORD(g.windowLength);
  m_scanParams.byBitsPerChannel = BYTE(m_bitDepth);
  if (m_dataType == 0) {
    m_scanParams.dwScanMode = SCAN_MODE_COLOR;
  } else {
    // Any m_dataType above 5 falls to default, which leaves wGreyChannel as an earlier call set
    // it, while the mode is still grey or black and white.
    switch (m_dataType) {
      case 1: m_scanParams.wGreyChannel = 8; break;
      case 2: m_scanParams.wGreyChannel = 1; break;
      case 3: m_scanParams.wGreyChannel = 2; break;
      case 4: m_scanParams.wGreyChannel = 4; break;
      case 5: m_scanParams.wGreyChannel = 16; break;
      default: break;
    }
    m_scanParams.dwScanMode = m_bitDepth == 1 ? SCAN_MODE_BW : SCAN_MODE_GREY;
  }
  m_scanParams.wXResolution = WORD(g.scanXResolution);
  m_scanParams.wYResolution = WORD(g.scanYResolution);
  // The option mask is rebuilt on every call, so a preview or dither bit from an earlier scan
  // never carries over.
  m_scanParams.dwScanOptions = 0;
  const ScanProps& p = m_scanProps.props;
  // The flatbed keeps the scanner's own option mask; XPA and the feeder replace it with their own
  // capability masks below.
  DWORD sourceOptions = m_scannerCaps.dwScanOptionsSupported;
  if (p.useXPA) {
    m_scanParams.wScanMethod = p.negative ? 3 : 2;
    sourceOptions = m_xpaCaps.dwScanOptionsSupported;
  } else if (p.useADF) {
    m_scanParams.wScanMethod = 1;
    sourceOptions = m_adf2Caps.dwScanOptionsSupported;
  } else {
    m_scanParams.wScanMethod = 0;
  }
  // Preview is only asked for where the chosen source supports option bit 1. For example, a
  // preview on a feeder whose mask lacks bit 1 runs as a normal scan.
  if (p.preview && (sourceOptions & 1)) m_scanParams.dwScanOptions |= 1;
  if (m_bDither && m_scanParams.dwScanMode == SCAN_MODE_BW) m_scanParams.dwScanOptions |= 8;
  return S_OK;
}

// Sets m_bScanStarted before anything can fail, so scanTerm always calls StopScan and counts the
// scan after a failed start. The per-scan lock follows, then the feeder job and page, tone maps,
// the lamp warmup, scanner init, compression and the hooks. The parameters are sent last, then the
// feeder options.
HRESULT CQXScan::finalScanInit() {
  m_bScanStarted = 1;
  if (FAILED(m_pScanIntf->LockScanner(m_hSession, kProcessLock, kLockTimeout, &m_dwErrorCode))) return Mapped();
  m_bLockedForScan = 1;
  const ScanProps& p = m_scanProps.props;
  HRESULT hr;
  if (p.useADF) {
    bool ready = false;
    if (FAILED(hr = adfReady(&ready))) {
      QX_TRACE("CQXScan::firstScanInit adfReady failed %x", unsigned(hr));
      return hr;
    }
    // A page already fed by an earlier preview counts as ready even when the feeder reports empty.
    if (!ready && !m_bPaperFed) {
      QX_TRACE("CQXScan::firstScanInit ADF not ready and Paper not fed");
      // The same choice mapScanError makes for code 101.
      return m_scannerCaps.wPaperPath == 1 ? KESTA_E_NEEDS_PAPER : KESTA_E_ADF_EMPTY;
    }
    // The feeder job takes its own lock, apart from the one m_bLockedForScan tracks. A job spans
    // several pages, so this block runs only once for each job.
    if (!m_bADFJobStarted) {
      if (FAILED(m_pScanIntf->LockScanner(m_hSession, kProcessLock, kLockTimeout, &m_dwErrorCode))) {
        QX_TRACE("CQXScan::firstScanInit:LockScanner failed m_dwErrorCode %d", int(m_dwErrorCode));
        return Mapped();
      }
      bool duplex = false;
      hr = getDuplexEnabled(&duplex);
      if (FAILED(hr)) {
        QX_TRACE("CQXScan::firstScanInit:getDuplexEnabled failed m_dwErrorCode %d", int(m_dwErrorCode));
        UnlockDevice();  // no job holds the lock yet
        return hr;
      }
      // The feeder job owns this lock from here on: scanTerm, ejectADFPaper or releaseScanner give it back.
      m_bADFJobStarted = 1;
      m_duplexEnabled = duplex ? 1 : 0;
      // If ADFStartJob fails, m_bADFJobStarted is already 1, so scanTerm still ends the job and
      // returns its lock. Without an ADF3 interface the job counts as started with no device call.
      if (m_pADF3Intf && FAILED(m_pADF3Intf->ADFStartJob(m_hSession, &m_dwErrorCode))) {
        QX_TRACE("CQXScan::firstScanInit:ADFStartJob failed m_dwErrorCode %d", int(m_dwErrorCode));
        return Mapped();
      }
    }
    if (!m_bPaperFed) {
      unsigned long length = 0;
      if (!m_pADF2Intf || FAILED(m_pADF2Intf->ADF2PaperFeed(m_hSession, &length, &m_dwErrorCode))) {
        QX_TRACE("CQXScan::firstScanInit:ADF2PaperFeed failed m_dwErrorCode %d", int(m_dwErrorCode));
        return Mapped();
      }
      // Kept until a scan that is not a preview clears it together with m_bPaperFed below.
      m_adfPageLength = DWORD(length) * 30;
      m_bPaperFed = 1;
    }
  }
  if (FAILED(hr = createScannerTonemap())) {
    QX_TRACE("GetScanWidthHeight: createScannerTonemap failed hr %d", int(hr));
    return hr;
  }
  if (FAILED(hr = setScannerTonemap())) {
    QX_TRACE("GetScanWidthHeight: setScannerTonemap failed hr %d", int(hr));
    return hr;
  }
  if (FAILED(hr = lampOn(p.useXPA != 0))) return hr;
  // A nonzero m_lampOnTime means the lamp was switched on and its warmup is still owed. The warmup
  // field is multiplied by 60 to give sixtieths of a second. For example, a warmup of 30 gives
  // until = m_lampOnTime + 1800, which is about 30 one-second sleeps. After the wait the scanner
  // is initialized again.
  if (m_lampOnTime) {
    const DWORD warmup = p.useXPA ? m_xpaCaps.wLampWarmupTime : m_scannerCaps.wLampWarmupTime;
    const DWORD until = m_lampOnTime + warmup * 60;
    // In sixtieths of a second; a clock that wraps still ends the wait.
    while (LampClock() < until && LampClock() >= m_lampOnTime) Sleep(1000);
    m_lampOnTime = 0;
    m_bScannerInitialized = 0;
  }
  if (!m_bScannerInitialized) {
    if (FAILED(m_pScanIntf->InitializeScanner(m_hSession, &m_dwErrorCode))) return Mapped();
    m_bScannerInitialized = 1;
  }
  // JPEG (type 4) first sets the Q factor. A Q factor of 0 falls back to type 1, and so does a Y
  // resolution above a nonzero hardware limit; for example, limit 600 and 1200 dpi give
  // SetCompressionType(1). Otherwise the chosen type is set, and any type other than 1 also gets
  // longevity option 1.
  if (m_pCompressionIntf) {
    if (m_compressionType == 4) {
      setJpegQFactor();
      if (m_jpegQFactor && FAILED(m_pCompressionIntf->SetCompressionOption(m_hSession, 1, m_jpegQFactor, &m_dwErrorCode)))
        return Mapped();
    }
    const WORD maxHw = m_compressionCaps.wMaxHWCompressionResolution;
    if ((m_jpegQFactor == 0 && m_compressionType == 4) ||
        (maxHw != 0 && m_geometry.record.scanYResolution > int32_t(maxHw))) {
      if (FAILED(m_pCompressionIntf->SetCompressionType(m_hSession, 1, &m_dwErrorCode))) return Mapped();
    } else {
      if (FAILED(m_pCompressionIntf->SetCompressionType(m_hSession, m_compressionType, &m_dwErrorCode))) return Mapped();
      if (m_compressionType != 1 &&
          FAILED(m_pCompressionIntf->SetCompressionLongevity(m_hSession, 1, &m_dwErrorCode)))
        return Mapped();
    }
  }
  // Short-circuits, so the first failing step's result is returned and the later steps are
  // skipped.
  if (FAILED(hr = preScanHook1()) || FAILED(hr = preScanHook2()) || FAILED(hr = applyRGBMatrix())) return hr;
  if (FAILED(m_pScanIntf->SetScannerParameters(m_hSession, &m_scanParams, &m_dwErrorCode))) return Mapped();
  if (FAILED(hr = setADFOptions())) return hr;
  // A preview keeps the fed page, so the next, final scan reads the same sheet. A full scan clears
  // it, so the next scan feeds a new page.
  if (!p.preview) {
    m_bPaperFed = 0;
    m_adfPageLength = 0;
  }
  return S_OK;
}

// Fills destination with up to requested bytes in passes through the reader thread. On entry
// *count must be nonzero, or the loop never runs and 0 is reported. Each pass stores its byte
// count in *count, and a pass that returns 0 ends the loop. The total is written back at the end.
HRESULT CQXScan::scan(WORD phase, BYTE* destination, DWORD requested, DWORD* count, DWORD bytesPerLine) {
  CTraceScope scope("CQXScan::scan", DWORD(m_hSession), nullptr, 2);
  if (!destination || !count) return scope.SetResult(E_POINTER);
  DWORD total = 0, chunk = requested, left = requested;
  while (total < requested && *count != 0) {
    WORD status = 0;
    // The page height comes from the m_bufferInfo that secondScanInit stored. A false return from
    // the thread maps to KESTA_E_UNKNOWN.
    if (!m_ScanThreadArdel2.Scan(phase, destination + total, chunk, count, &status, bytesPerLine,
                                 m_bufferInfo.dwPixelHeight, m_pScanIntf, m_hSession))
      return scope.SetResult(KESTA_E_UNKNOWN);
    // End of page is a normal status: it ends the loop after its bytes are counted.
    if (status != 0 && status != kTerrScannerEndOfPage) {
      QX_TRACE("CQXScan::scan m_ScanThreadArdel2.Scan PROBLEM status %d", int(status));
      return scope.SetResult(MappedFailure(status));
    }
    if (status == kTerrScannerEndOfPage)
      QX_TRACE("CQXScan::scan m_ScanThreadArdel2.Scan TERR_SCANNER_END_OF_PAGE status %d", int(status));
    // Only the first pass carries the caller's phase; every later pass continues with phase 0.
    phase = 0;
    total += *count;
    left -= *count;
    // The chunk shrinks to what is left; for example, requested 1000 and a first pass of 600 give
    // left 400 and a chunk of 400.
    chunk = std::min(chunk, left);
    if (status == kTerrScannerEndOfPage) break;
  }
  *count = total;
  return scope.SetResult(S_OK);
}

// Runs every cleanup step even after a failure, keeping only the first error code, and stops the
// reader thread before anything else. The feeder job is ended only when no fed page is waiting and
// either the feeder is empty or force is set. S_FALSE tells the caller that the job ended.
HRESULT CQXScan::scanTerm(bool force) {
  unsigned long pending = 0;
  // Only the first failure is kept. A failure that reported code 0 is kept as ~0, which the return
  // turns into KESTA_E_UNKNOWN.
  auto note = [&pending](unsigned long code) {
    if (pending == 0) pending = code ? code : ~0ul;
  };
  m_ScanThreadArdel2.Stop();
  unsigned long error = 0;
  // m_scanCount grows whether StopScan succeeds or not.
  if (m_bScanStarted) {
    if (FAILED(m_pScanIntf->StopScan(m_hSession, &error))) note(error);
    ++m_scanCount;
    m_bScanStarted = 0;
  }
  if (m_bLockedForScan) {
    if (FAILED(m_pScanIntf->UnlockScanner(m_hSession, &error))) note(error);
    m_bLockedForScan = 0;
  }
  bool jobEnded = false;
  if (m_scanProps.props.useADF && m_bADFJobStarted && !m_bPaperFed) {
    bool ready = false;
    HRESULT hr = adfReady(&ready);
    // ready starts false, so an adfReady failure that leaves it untouched ends the job.
    if (FAILED(hr)) note(m_dwErrorCode);
    if (!ready || force) {
      if (m_pADF3Intf && FAILED(m_pADF3Intf->ADFEndJob(m_hSession, &error))) note(error);
      if (m_pADF2Intf && FAILED(m_pADF2Intf->ADFEjectMedia(m_hSession, &error))) note(error);
      if (FAILED(m_pScanIntf->UnlockScanner(m_hSession, &error))) note(error);
      m_bADFJobStarted = 0;
      jobEnded = true;
    }
  }
  // Non-network sessions give back the reservation and its lock once no feeder job is open.
  // Network reservations stay across scans until closeDriver.
  if (m_bReserved && !m_bADFJobStarted && m_ioType != DEVIO_NETWORK) {
    if (m_pReserveIntf) {
      if (FAILED(m_pReserveIntf->JobReleaseHW(m_hSession, &error))) note(error);
      QX_TRACE("CQXScan::scanTerm called JobReleaseHW: return code (0 is fine) %d", int(error));
      if (FAILED(m_pScanIntf->UnlockScanner(m_hSession, &error))) note(error);
    }
    m_bReserved = 0;
  }
  if (pending) return pending == ~0ul ? KESTA_E_UNKNOWN : mapScanError(pending);
  return jobEnded ? S_FALSE : S_OK;
}

// Without a reserve interface, the answer is always READY. Otherwise the device is reserved if it
// is not already, and the user's ready state is read. T_URS_DEFAULT gives back the reservation and
// its lock, reporting RELEASED. WAIT and START map to WAITING and READY, and any other state maps
// to FAILED with S_OK. A failed toolkit call reports FAILED with a mapped error.
HRESULT CQXScan::getNetworkState(DWORD* state) {
  if (!state) return E_POINTER;
  *state = NETWORK_SCAN_READY;
  if (!m_pReserveIntf) {
    QX_TRACE2("CQXScan::getNetworkState m_pReserveIntf");
    return S_OK;
  }
  *state = NETWORK_SCAN_WAITING;
  bool failed = false;
  if (!m_bReserved) {
    // The reservation takes a lock that stays held while m_bReserved is set. scanTerm, closeDriver
    // or the RELEASED paths give it back.
    if (FAILED(m_pScanIntf->LockScanner(m_hSession, kProcessLock, kLockTimeout, &m_dwErrorCode))) {
      failed = true;
    } else if (SUCCEEDED(m_pReserveIntf->JobReserveHW(m_hSession, 0, &m_dwErrorCode))) {
      m_bReserved = 1;  // the lock stays held for the reservation
    } else {
      failed = true;
      UnlockDevice();
    }
    QX_TRACE2("CQXScan::getNetworkState Called JobReserveHW m_bReserved &d", int(m_bReserved));
  } else {
    QX_TRACE2("CQXScan::getNetworkState did not Call JobReserveHW m_bReserved &d", int(m_bReserved));
  }
  if (!failed) {
    URS_STATE urs = T_URS_DEFAULT;
    if (FAILED(m_pReserveIntf->GetUserReadyToScanState(m_hSession, &urs, &m_dwErrorCode))) {
      failed = true;
    } else if (urs == T_URS_DEFAULT) {
      *state = NETWORK_SCAN_RELEASED;
      unsigned long error = 0;
      // The release result is ignored: the state is RELEASED either way, and the flag is cleared
      // below.
      m_pReserveIntf->JobReleaseHW(m_hSession, &error);
      UnlockDevice();
      m_bReserved = 0;
    } else if (urs == T_URS_WAIT) {
      *state = NETWORK_SCAN_WAITING;
    } else if (urs == T_URS_START) {
      *state = NETWORK_SCAN_READY;
    } else {
      *state = NETWORK_SCAN_FAILED;
    }
  }
  if (failed) {
    *state = NETWORK_SCAN_FAILED;
    return MappedFailure(m_dwErrorCode);
  }
  return S_OK;
}

// Does nothing unless a reservation is held through a reserve interface. RELEASED resets the user
// state, gives back the reservation and unlocks, clearing m_bReserved even when those calls fail.
// READY only sets T_URS_START, and any other state is ignored. The first failing call's code is
// mapped.
HRESULT CQXScan::putNetworkState(DWORD state) {
  if (!m_pReserveIntf || !m_bReserved) return S_OK;
  unsigned long first = 0;
  bool failed = false;
  auto call = [&](HRESULT hr, unsigned long code) {
    if (FAILED(hr) && !failed) {
      failed = true;
      first = code;
    }
  };
  unsigned long error = 0;
  if (state == NETWORK_SCAN_RELEASED) {
    call(m_pReserveIntf->SetUserReadyToScanState(m_hSession, T_URS_DEFAULT, &error), error);
    call(m_pReserveIntf->JobReleaseHW(m_hSession, &error), error);
    call(m_pScanIntf->UnlockScanner(m_hSession, &error), error);
    m_bReserved = 0;
  } else if (state == NETWORK_SCAN_READY) {
    QX_TRACE("putNetworkState: SetUserReadyToScanState T_URS_START");
    call(m_pReserveIntf->SetUserReadyToScanState(m_hSession, T_URS_START, &error), error);
  }
  return failed ? mapScanError(first) : S_OK;
}
