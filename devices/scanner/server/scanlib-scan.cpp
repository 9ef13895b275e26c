// IScanner's scan methods: start, whole-line reads, the padded byte read and the end of a scan.
#include <algorithm>
#include <ctime>

#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"
#include "scanlib.h"

namespace {
// Upper bound on the bytes handed to one scl->Scan call in ReadScanEx, so a large request is read
// in pieces: 150000 bytes go out as 64000, 64000 and 22000.
constexpr DWORD kReadChunk = 64000;
// Largest gap, in lines, between the running line total and the device's end-page row count that
// ReadScanEx trims off a read; a larger gap leaves the read as it came.
constexpr DWORD kMaxEndOfPageCorrection = 16;
// Whole wall-clock seconds, used only to log how long a scan ran between StartScan and StopScan.
int64_t NowSeconds() { return int64_t(std::time(nullptr)); }
}  // namespace

// Turns the device's oldest error into an HRESULT and an error code. SL_SUCCESS gives S_OK and
// leaves *pdwErrorCode as it was. Device errors 15 and 19 map to the jammed and empty feeder
// codes, and 502, 504 and 505 map to TERR_CANCEL_PRESSED. Any other value fails with code 0, so
// the caller sees E_FAIL without a TERR value. The session is reached through st; hSession plays
// no part.
HRESULT scanlib::CheckErrors(unsigned long /*hSession*/, SessionState& st, unsigned long* pdwErrorCode) {
  int32_t error = st.m_pSCL->InquireOldestError();
  m_pTraceLog->Trace(0x40, "CheckErrors: InquireOldestError: %d", error);
  switch (error) {
    case SL_SUCCESS: return S_OK;
    case 15:
      m_pTraceLog->Trace(0x40, "CheckErrors: ADF problem %ld", error);
      *pdwErrorCode = TERR_ADF_JAMMED;
      return E_FAIL;
    case 19:
      m_pTraceLog->Trace(0x40, "CheckErrors: ADF empty %ld", error);
      *pdwErrorCode = TERR_ADF_EMPTY;
      return E_FAIL;
    case 502:
    case 504:
    case 505:
      m_pTraceLog->Trace(0x40, "CheckErrors: Cancel from device %ld", error);
      *pdwErrorCode = TERR_CANCEL_PRESSED;
      return E_FAIL;
    default:
      m_pTraceLog->Trace(0x40, "CheckErrors: Error from device %ld", error);
      *pdwErrorCode = 0;
      return E_FAIL;
  }
}

// Readies a locked session for reading. It clears device errors, takes the device-side lock and
// refuses a platen scan on a scroll-fed device. It feeds a pending ADF page, after turning on
// duplex if that was asked for. Then it downloads the scan parameters and sets lScanPhase to 2, so
// the first ReadScanEx checks for device errors. Begin is called with needsLock true, so this
// fails with TERR_SCANNER_NOT_LOCKED unless the caller holds the session lock from LockScanner.
STDMETHODIMP scanlib::StartScan(unsigned long hSession, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    // Stored before any check, so the elapsed time that StopScan logs also covers a start that
    // failed.
    m_tScanStart = NowSeconds();
    CTraceScope scope("scanlib::StartScan", DWORD(hSession), pdwErrorCode, 2);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
    SessionState& st = session->m_SessionState;
    QXVNWIA_SCL* scl = st.m_pSCL;
    DWORD pid = GetCurrentProcessId(), tid = GetCurrentThreadId();
    m_pTraceLog->Trace(0x40, "StartScan: PID (%lx) (%ld), TID (%lx) (%ld) ScanPhase %ld", pid, pid, tid, tid,
                       st.lScanPhase);
    // Phase 4 is the idle value set by OpenScannerSession and StopScan. Any other phase is only
    // logged, and the start goes on.
    if (st.lScanPhase != 4)
      m_pTraceLog->Trace(0x80000000, "StartScan: ScanPhase %ld -- currently already scanning!!!!", st.lScanPhase);
    // Resets the per-page line total. ReadScanEx adds to it, and StopScan uses it to tell whether
    // any data was read.
    m_dwScanLines = 0;
    // Clears stale device errors first, so the CheckErrors calls below report only what this start
    // produces.
    scl->SendCommand(SL_CLEAR_ERRORS, 0);
    int32_t status = scl->LockScanner(0);
    if (status != SL_SUCCESS) {
      // A denied lock still gets an UnLockScanner call, whose failure is only logged. Every lock
      // failure reaches the caller as TERR_SCANNER_LOCK_FAILED.
      if (status == SL_ACCESSDENIED) {
        m_pTraceLog->Trace(0x80000000, "StartScan: Scanner resources are busy = %d ", status);
        int32_t back = scl->UnLockScanner();
        if (back != SL_SUCCESS) m_pTraceLog->Trace(0x80000000, "StartScan: UnLockScanner = %d ", back);
      } else {
        m_pTraceLog->Trace(0x80000000, "StartScan: Some scanner lock problem = %d ", status);
      }
      *pdwErrorCode = TERR_SCANNER_LOCK_FAILED;
      return scope.SetResult(E_FAIL);
    }
    // A wPaperPath of 1 is handled as scroll-fed. There wScanMethod 0 is refused with
    // TERR_ADF_EMPTY, and only the feeder method 1 goes on.
    if (st.ScanCaps.wPaperPath == 1) {
      m_pTraceLog->Trace(0x40, "StartScan: Scrollfed device ");
      if (st.ScanParam.wScanMethod == 0) {
        m_pTraceLog->Trace(0x80000000,
                           "StartScan: Some dump app is asking for a platen scan on a scrollfed device = %d ",
                           st.ScanParam.wScanMethod);
        *pdwErrorCode = TERR_ADF_EMPTY;
        return scope.SetResult(E_FAIL);
      }
      m_pTraceLog->Trace(0x40, "StartScan: GOOD: app is asking for a adf scan on a scrollfed device = %d ",
                         st.ScanParam.wScanMethod);
    }
    // Only a feeder scan with a delayed feed pending loads a page here. The pending flag is
    // cleared even when duplex or the feed fails, so a second StartScan does not feed again.
    if (st.ScanParam.wScanMethod == 1 && st.DelayedFeedPaperSet == 1) {
      m_pTraceLog->Trace(8, "StartScan: Need to feed paper = %d (preview 1, final 0)", st.ScanParam.dwScanOptions & 1);
      bool duplexFailed = false;
      if (st.setDuplexer == 1) {
        m_pTraceLog->Trace(0x40, "StartScan, Want duplex = %d", st.setDuplexer);
        status = scl->SendCommand(SL_DUPLEX, 1);
        // SL_NULLRESPONSE to the duplex command counts as accepted.
        if (status == SL_NULLRESPONSE) {
          m_pTraceLog->Trace(0x40, " StartScan Duplex requested null but OK: %ld: (5 = null response) ", status);
        } else if (status != SL_SUCCESS) {
          m_pTraceLog->Trace(0x80000000, "ERROR:StartScan Duplex Failed, SCL Error Code = %d", status);
          *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
          scope.SetResult(E_FAIL);
          duplexFailed = true;
        }
      }
      // The feed's HRESULT becomes the scope result, and the S_OK test below reads it to decide
      // whether parameters are downloaded.
      if (!duplexFailed) scope.SetResult(ADFMovePaper(hSession, SL_ADF_LOAD, pdwErrorCode));
      st.DelayedFeedPaperSet = 0;
    }
    // Parameters go down only when every earlier step left S_OK and the device reports no error.
    // The download's own result is ignored, and the second CheckErrors decides the answer. Phase 2
    // is set even when that second check fails.
    if (scope.GetResult() == S_OK) {
      HRESULT hr = CheckErrors(hSession, st, pdwErrorCode);
      if (SUCCEEDED(hr)) {
        unsigned long ignored = 0;
        DownLoadScannerParameters(st, st.ScanParam, 1, &ignored);
        st.lScanPhase = 2;
        hr = CheckErrors(hSession, st, pdwErrorCode);
        if (FAILED(hr)) m_pTraceLog->Trace(8, "StartScan: CheckErrors after download: %ld %ld", hr, *pdwErrorCode);
      }
      scope.SetResult(hr);
    }
    m_pTraceLog->Trace(0x40, "StartScan exit: ScanPhase %ld", st.lScanPhase);
    return scope.GetResult();
  });
}

// Fills the caller's buffer with whole lines by calling scl->Scan in chunks until the request is
// met or Scan returns a non-success status. A cancel or any other error fails. End of page
// succeeds with TERR_SCANNER_END_OF_PAGE and a possibly short *pdwBytesRead. Every read sets
// lScanPhase to 3. A read that ends the page can be cut back to the device's row count.
STDMETHODIMP scanlib::ReadScanEx(unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,
                                 unsigned long* pdwBytesRead, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::ReadScanEx", DWORD(hSession), pdwErrorCode, 2);
    if (!pbyBuffer || !pdwBytesRead) return scope.SetResult(E_POINTER);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
    SessionState& st = session->m_SessionState;
    DWORD bpl = st.BufferInfo.dwBytesPerLine;
    // No parameters downloaded yet (or a device that reported no pixels): no line size to read by.
    if (bpl == 0) {
      m_pTraceLog->Trace(0x80000000, "ERROR: ReadScanEx without bytes per line (no parameter download)");
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
    }
    // With 2400 bytes per line, dwBytes 28800 gives 12 lines and passes the check below. dwBytes
    // 30000 also gives 12 lines, but 12×2400 is not 30000, so it is refused with
    // TERR_INVALID_PARAMETER.
    DWORD lines = DWORD(dwBytes) / bpl;
    // Only the first read after StartScan, in phase 2, asks the device for errors; later reads
    // rely on Scan's status.
    if (st.lScanPhase == 2) {
      m_pTraceLog->Trace(0x40, " dwScanLines (%ld)= dwBytes (%ld)/ dwBytesPerLine  (%ld)", lines, dwBytes, bpl);
      HRESULT hr = CheckErrors(hSession, st, pdwErrorCode);
      if (FAILED(hr)) {
        m_pTraceLog->Trace(0x40, "ReadScanEx: CheckErrors: %d %d", hr, *pdwErrorCode);
        return scope.SetResult(hr);
      }
    }
    if (uint64_t(lines) * bpl != uint64_t(dwBytes)) {
      m_pTraceLog->Trace(0x80000000, "ERROR: dwScanLines (%ld) * dwBytesPerLine  (%ld)!= dwBytes (%ld)", lines, bpl,
                         dwBytes);
      *pdwErrorCode = TERR_INVALID_PARAMETER;
      return scope.SetResult(E_FAIL);
    }
    m_pTraceLog->Trace(8, "ReadScanEx Want: dwScanLines (%ld) eg( dwBytes (%ld) / BytesPerLine(%ld)) ", lines, dwBytes,
                       bpl);
    QXVNWIA_SCL* scl = st.m_pSCL;
    DWORD remaining = DWORD(dwBytes), total = 0;
    int32_t status = SL_SUCCESS;
    DWORD rowsK = 0;
    bool gotEndPage = false;
    // Any non-success status ends the loop, end of page included, and the bytes written by that
    // last call are still counted.
    while (remaining > 0 && status == SL_SUCCESS) {
      DWORD chunk = std::min(remaining, kReadChunk);
      DWORD written = 0;
      status = scl->Scan(int32_t(st.lScanPhase), pbyBuffer + total, chunk, &written);
      // Only 502 and 505 count as a cancel here. Any other failing status except SL_PAGE_DONE is
      // reported as a communication failure.
      if (status == 502 || status == 505) {
        m_pTraceLog->Trace(0x40, "SCANNER_CANCEL_EVENT  cbRemaining %ld  cbWritten %ld, ", remaining, written);
        *pdwErrorCode = TERR_CANCEL_PRESSED;
        scope.SetResult(E_FAIL);
      } else if (status == SL_PAGE_DONE) {
        m_pTraceLog->Trace(0x40, "SCANNER_END_OF_PAGE  cbRemaining %ld  cbWritten %ld, ", remaining, written);
        *pdwErrorCode = TERR_SCANNER_END_OF_PAGE;
        int32_t abort = 0;
        DWORD cmy = 0;
        // rowsK is used later only when GetEndPageInfo succeeds. If it fails, gotEndPage stays
        // false and the read is not trimmed.
        if (scl->GetEndPageInfo(&abort, &rowsK, &cmy) == SL_SUCCESS) gotEndPage = true;
        m_pTraceLog->Trace(0x40, "ReadScanEx: TERR_SCANNER_END_OF_PAGE : GetEndPageInfo: uiNumRowsK %d", rowsK);
        scope.SetResult(S_OK);
      } else if (status != SL_SUCCESS) {
        m_pTraceLog->Trace(0x80000000, "ReadScanEx: ERROR:Scan() Failed");
        *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
        scope.SetResult(E_FAIL);
      }
      // Set after every Scan call, whatever its status, so later reads skip the first-read error
      // check.
      st.lScanPhase = 3;
      // Clamps the device's count to the chunk, so total never passes dwBytes and remaining cannot
      // wrap below zero.
      written = std::min(written, chunk);
      total += written;
      remaining -= written;
    }
    // Only whole lines are added to the running total. The bytes of a partial last line stay in
    // total and are returned.
    DWORD got = total / bpl;
    m_dwScanLines += got;
    m_pTraceLog->Trace(0x40, "ReadScanEx Got: ScanLines %ld eg( lItemSz %ld / BPL %ld  totLine %ld ", got, total, bpl,
                       m_dwScanLines);
    // Trims lines past the device's row count when the running total exceeds it by 1 to 16. With
    // m_dwScanLines 1005, rowsK 1000 and 20 lines in this read, the excess is 5 and actual is 15.
    // total becomes 15×bpl, and the running total is set back to 1000. If this read got only 3
    // lines, actual is -2 and nothing changes.
    if (gotEndPage && rowsK != 0) {
      m_pTraceLog->Trace(8, "ReadScanEx Got: ScanLines %ld eg( lItemSz %ld / BPL %ld  totLine %ld uiNumRowsK %ld", got,
                         total, bpl, m_dwScanLines, rowsK);
      if (rowsK >= m_dwScanLines || m_dwScanLines - rowsK > kMaxEndOfPageCorrection) {
        m_pTraceLog->Trace(0x40, "ReadScanEx: TERR_SCANNER_END_OF_PAGE uiNumRowsK %d >= m_dwScanLines %d (no adjust needed)",
                           rowsK, m_dwScanLines);
      } else {
        DWORD excess = m_dwScanLines - rowsK;
        long actual = long(got) - long(excess);
        m_pTraceLog->Trace(0x40,
                           "ReadScanEx Got: dwScanLines %ld m_dwScanLines %ld uiNumRowsK %ld m_dwScanLines-uiNumRowsK "
                           "(excess) %ld iActual %ld",
                           got, m_dwScanLines, rowsK, excess, actual);
        if (actual > 0)
          m_pTraceLog->Trace(8, "ReadScanEx Got: iActual %d > 0", actual);
        else
          m_pTraceLog->Trace(0x40, "ReadScanEx Got: iActual %d <= 0", actual);
        if (actual < 0) {
          m_pTraceLog->Trace(0x40,
                             "ReadScanEx: TERR_SCANNER_END_OF_PAGE (no adjust needed): ((dwScanLines - (m_dwScanLines "
                             "- uiNumRowsK)) !>= 0) %ld",
                             actual);
        } else {
          got = DWORD(actual);
          m_dwScanLines = rowsK;
          // Recomputed from whole lines, so any partial-line bytes are dropped along with the
          // excess lines.
          total = got * bpl;
          m_pTraceLog->Trace(0x40, "ReadScanEx: TERR_SCANNER_END_OF_PAGE uiNumRowsK %d adjusted: dwScanLines %d lItemSize %d ",
                             rowsK, got, total);
        }
      }
    }
    *pdwBytesRead = total;
    return scope.GetResult();
  });
}

// Wraps ReadScanEx for callers that need the whole buffer. On a short end-of-page read it pads the
// rest with AddWhiteSpace and succeeds. A short read after a cancel fails with
// TERR_CANCEL_PRESSED. Any other short read fails as a communication error, whatever ReadScanEx
// returned.
STDMETHODIMP scanlib::ReadScan(unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,
                               unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::ReadScan", DWORD(hSession), pdwErrorCode, 2);
    if (!pdwErrorCode) return scope.SetResult(E_POINTER);
    unsigned long read = 0;
    // A read refused before it began (a null buffer) leaves the code alone: it must not carry
    // the caller's old code into the decision below.
    *pdwErrorCode = TERR_NONE;
    HRESULT hr = ReadScanEx(hSession, pbyBuffer, dwBytes, &read, pdwErrorCode);
    scope.SetResult(hr);
    m_pTraceLog->Trace(2, "ReadScan : pBuf (%p)  pbyBuffer (%p)  dwBytesRead %ld pBuf + dwBytesRead %p",
                       static_cast<void*>(pbyBuffer), static_cast<void*>(pbyBuffer), read,
                       static_cast<void*>(pbyBuffer ? pbyBuffer + read : nullptr));
    // When ReadScanEx filled the whole request, its own result and error code pass through
    // unchanged.
    if (read < dwBytes) {
      if (*pdwErrorCode == TERR_SCANNER_END_OF_PAGE) {
        // Fills the dwBytes - read bytes after the data that arrived, so the caller always gets
        // dwBytes of output on end of page.
        AddWhiteSpace(pbyBuffer + read, read, DWORD(dwBytes - read));
        scope.SetResult(S_OK);
      } else if (*pdwErrorCode == TERR_CANCEL_PRESSED) {
        m_pTraceLog->Trace(8, "SCANNER_CANCEL_EVENT  bytes wanted %ld cbRemaining %ld  dwBytesRead %ld, ", dwBytes,
                           dwBytes - read, read);
        scope.SetResult(E_FAIL);
      } else {
        m_pTraceLog->Trace(0x80000000, "ReadScan() Failed");
        *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
        scope.SetResult(E_FAIL);
      }
    }
    return scope.GetResult();
  });
}

// Ends a page and sets lScanPhase back to 4. If no lines were read, it only clears and resets a
// device whose lock is held, ejects from the feeder and unlocks. Otherwise it ends the device scan
// and reads the end-page record. A missing record is handled as a host-side cancel: flush, reset,
// eject and unlock. An abort with error 0 or a cancel error reports TERR_CANCEL_PRESSED. A normal
// end unlocks, except on a feeder that still has paper, where the device lock is kept for the next
// page.
STDMETHODIMP scanlib::StopScan(unsigned long hSession, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    // Stored before Begin, so the elapsed time is logged even for a call that then fails.
    m_tScanStop = NowSeconds();
    CTraceScope scope("scanlib::StopScan", DWORD(hSession), pdwErrorCode, 2);
    m_pTraceLog->Trace(0x80000000, "StopScan entry: Start time %ld, Stop Time %ld, Scan Elapsed time: %ld",
                       long(m_tScanStart), long(m_tScanStop), long(m_tScanStop - m_tScanStart));
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
    SessionState& st = session->m_SessionState;
    QXVNWIA_SCL* scl = st.m_pSCL;
    bool feeder = st.ScanParam.wScanMethod == 1;
    int held = scl->DeviceLockHeld() ? 1 : 0;
    m_pTraceLog->Trace(0x40, "StopScan entry: ScanPhase %ld", st.lScanPhase);
    m_pTraceLog->Trace(0x40, "StopScan: Total ScanLines %ld lock state %d ", m_dwScanLines, held);
    // StartScan resets this total, so 0 means no whole line was read since the last start.
    if (m_dwScanLines == 0) {
      st.lScanPhase = 4;
      if (!held) {
        m_pTraceLog->Trace(0x40, "StopScan: Didn't Lock, much less start a scan: Total ScanLines %ld lock state %d ",
                           m_dwScanLines, held);
      } else {
        m_pTraceLog->Trace(0x40, "StopScan: Locked, but didn't start a scan: Total ScanLines %ld lock state %d ",
                           m_dwScanLines, held);
        // A failed clearing or reset is the method's answer, but the page still leaves the feeder
        // and the device-side lock is still given back, as after a page that was read.
        const bool cleared = scl->SendCommand(SL_CLEAR_ERRORS, 0) == SL_SUCCESS;
        const bool reset = scl->Reset() == SL_SUCCESS;
        if (!cleared || !reset) {
          *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
          scope.SetResult(E_FAIL);
        }
        if (feeder) {
          m_pTraceLog->Trace(0x40, "StopScan: kick paper ");
          unsigned long ignored = 0;
          ADFMovePaper(hSession, SL_ADF_UNLOAD, &ignored);
        }
        scl->UnLockScanner();
      }
      m_pTraceLog->Trace(0x40, "StopScan exit: ScanPhase %ld", st.lScanPhase);
      return scope.GetResult();
    }
    m_pTraceLog->Trace(0x40, "StopScan: Total ScanLines %ld lock state %d ", m_dwScanLines, held);
    st.lScanPhase = 4;
    // Scan with phase 4 and no buffer ends the device scan before the end-page record is asked
    // for; its status is ignored.
    scl->Scan(4, nullptr, 0, nullptr);
    int32_t abort = 0;
    DWORD rowsK = 0, cmy = 0;
    int32_t status = scl->GetEndPageInfo(&abort, &rowsK, &cmy);
    if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x80000000, "ERROR: StopScan: No End Page record: ASSUME PC user cancel, status = %d", status);
      scl->SendCommand(SL_CLEAR_ERRORS, 0);
      DWORD flushed = scl->FlushTheScanner();
      m_pTraceLog->Trace(0x80000000, "StopScan:FlushTheScanner() flushed %d bytes from device", flushed);
      // A failed reset is the method's answer, but the page still leaves the feeder and the
      // device-side lock is still given back: the device must not stay held by a dead scan.
      bool resetFailed = scl->Reset() != SL_SUCCESS;
      if (resetFailed) {
        *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
        scope.SetResult(E_FAIL);
      }
      if (feeder) {
        m_pTraceLog->Trace(8, "StopScan:No End Page record available -- kick paper ");
        unsigned long code = 0;
        HRESULT hr = ADFMovePaper(hSession, SL_ADF_UNLOAD, &code);
        // The eject's result and code are reported only when the reset succeeded, so they never
        // overwrite a reset failure.
        if (!resetFailed) {
          scope.SetResult(hr);
          *pdwErrorCode = code;
        }
      }
      scl->UnLockScanner();
    } else if (abort) {
      int32_t error = scl->InquireOldestError();
      // Any other device error with an abort record leaves the page, the device lock and the
      // result as they were.
      if (error == 0 || error == 502 || error == 504 || error == 505) {
        m_pTraceLog->Trace(0x40, "ERROR: StopScan: Got EndPage + abort, no device error");
        *pdwErrorCode = TERR_CANCEL_PRESSED;
        if (feeder) {
          m_pTraceLog->Trace(0x40, "StopScan: Got EndPage + abort, adf scan -- kick paper ");
          // The cancel is what the caller needs to hear; a failed feed-out shows in the result.
          unsigned long code = 0;
          scope.SetResult(ADFMovePaper(hSession, SL_ADF_UNLOAD, &code));
        }
        m_pTraceLog->Trace(0x40, "StopScan: ADF, last page done so unlock ");
        scl->UnLockScanner();
      }
    } else {
      m_pTraceLog->Trace(8, "StopScan: Normal EndPage, no abort uiNumRowsK %d", rowsK);
      if (feeder) {
        m_pTraceLog->Trace(0x40, "StopScan: Normal EndPage --  ");
        unsigned char ready = 0;
        HRESULT hr = ADFIsReady(hSession, &ready, pdwErrorCode);
        if (FAILED(hr)) {
          m_pTraceLog->Trace(0x40, "StopScan: ADF is Ready Failed Communication failed ");
          scope.SetResult(hr);
        } else if (ready) {
          m_pTraceLog->Trace(0x40, "StopScan: ADF has paper -- don't kick page ");
          *pdwErrorCode = 0;
        } else {
          m_pTraceLog->Trace(0x40, "StopScan: ADF has no paper -- kick last page ");
          *pdwErrorCode = 0;
          scope.SetResult(ADFMovePaper(hSession, SL_ADF_UNLOAD, pdwErrorCode));
          m_pTraceLog->Trace(0x40, "StopScan: ADF, last page done so unlock ");
          scl->UnLockScanner();
        }
      } else {
        m_pTraceLog->Trace(0x40, "StopScan: flatbed, scan done so unlock ");
        scl->UnLockScanner();
      }
    }
    m_pTraceLog->Trace(0x40, "StopScan exit: ScanPhase %ld", st.lScanPhase);
    return scope.GetResult();
  });
}
