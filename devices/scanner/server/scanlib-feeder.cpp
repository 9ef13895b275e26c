// The document feeder interfaces: choices recorded for the next scan, readiness and page moves.
#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "scanlib.h"

// Sends the caller's command with a zero argument, then reads the feeder status even when the send
// failed, so the final error code reflects both steps.
HRESULT scanlib::ADFMovePaper(unsigned long hSession, int32_t command, unsigned long* pdwErrorCode) {
  CTraceScope scope("scanlib::ADFMovePaper", DWORD(hSession), pdwErrorCode, 2);
  ScannerSessionRef session;
  // When Begin fails, the result it already stored in scope is returned as it is and nothing is
  // sent to the device.
  if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
  SessionState& st = session->m_SessionState;
  int32_t status = st.m_pSCL->SendCommand(command, 0);
  // A failed send sets the code and E_FAIL but does not return, so the status read below still
  // runs.
  if (status != SL_SUCCESS) {
    m_pTraceLog->Trace(0x80000000, "ADFPaperFeed Failed: Model %ld:  lFlag %ld SCL Error Code = %d", st.m_ModelID,
                       command, status);
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    scope.SetResult(E_FAIL);
  }
  int32_t feeder = 0;
  // If the status cannot be read, the method stops here with a communication error, whatever the
  // send did.
  if (st.m_pSCL->InquireNumber(SL_ADF_STATUS, 'R', &feeder) != SL_SUCCESS) {
    *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
    return scope.SetResult(E_FAIL);
  }
  // Status 1024 is mapped to TERR_ADF_JAMMED. The values 0, 1000 and 1027 leave the code
  // untouched. Any other value, such as 5, becomes TERR_ADF_EMPTY. A mapped code replaces a
  // communication error left by a failed send.
  if (feeder == 1024)
    *pdwErrorCode = TERR_ADF_JAMMED;
  else if (feeder != 0 && feeder != 1000 && feeder != 1027)
    *pdwErrorCode = TERR_ADF_EMPTY;
  // Any nonzero code here, whether from the send or from the mapping above, is traced and forces
  // E_FAIL. For example, a failed send followed by status 0 still fails.
  if (*pdwErrorCode != 0) {
    m_pTraceLog->Trace(0x80000000, "ADFPaperFeed Failed: Model %ld:   %d", st.m_ModelID, *pdwErrorCode);
    scope.SetResult(E_FAIL);
  }
  return scope.GetResult();
}

// Only raises DelayedFeedPaperSet. No device command is sent and nothing here clears the flag, so
// the call succeeds whenever Checked lets the lambda run.
STDMETHODIMP scanlib::ADFPaperFeed(unsigned long hSession, unsigned long* pdwErrorCode) {
  return Checked("scanlib::ADFPaperFeed", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    st.DelayedFeedPaperSet = 1;
    m_pTraceLog->Trace(0x40, "ADFPaperFeed : Model %ld:  DelayedFeedPaperSet s%d", st.m_ModelID,
                       st.DelayedFeedPaperSet);
    return scope.GetResult();
  });
}

// Does the same as ADFPaperFeed and always reports a length of zero. A null pdwLength is rejected
// with E_POINTER before the session is looked up.
STDMETHODIMP scanlib::ADF2PaperFeed(unsigned long hSession, unsigned long* pdwLength, unsigned long* pdwErrorCode) {
  if (!pdwLength) return platform::GuardedHr([] { return E_POINTER; });
  return Checked("scanlib::ADF2PaperFeed", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    st.DelayedFeedPaperSet = 1;
    *pdwLength = 0;
    m_pTraceLog->Trace(0x40, "ADF2PaperFeed: Length set to %d", *pdwLength);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::ADFIsReady(unsigned long hSession, unsigned char* pbIsReady, unsigned long* pdwErrorCode) {
  // A null pbIsReady is rejected first. Otherwise it is cleared before the session check, so every
  // failing path leaves the caller with not-ready.
  if (!pbIsReady) return platform::GuardedHr([] { return E_POINTER; });
  *pbIsReady = 0;
  return Checked("scanlib::ADFIsReady", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // Only phase 4 lets the feeder be queried. In any other phase the call reports
    // TERR_CANCEL_PRESSED but keeps the current result, so the HRESULT need not show a failure.
    if (st.lScanPhase != 4) {
      m_pTraceLog->Trace(0x40, "ADFIsReady: ScanPhase %ld -- currently already scanning!!!!", st.lScanPhase);
      *pdwErrorCode = TERR_CANCEL_PRESSED;
      return scope.GetResult();
    }
    int32_t ready = 0;
    int32_t status = st.m_pSCL->InquireNumber(SL_ADF_READY, 'R', &ready);
    if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x80000000, "ERROR: ADFIsReady Failed: Model %ld:  SCL Error Code = %d", st.m_ModelID, status);
      // Device errors are cleared after a failed inquiry, and the outcome of that clear is not
      // checked.
      st.m_pSCL->SendCommand(SL_CLEAR_ERRORS, 0);
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return scope.SetResult(E_FAIL);
    }
    *pbIsReady = ready != 0 ? 1 : 0;
    // Any nonzero reply counts as ready, so 3 becomes 1. An empty feeder is reported only through
    // the error code, and the HRESULT is left as it was.
    if (!ready) *pdwErrorCode = TERR_ADF_EMPTY;
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::SetADFOptions(unsigned long hSession, unsigned long dwADFOptionsSelected,
                                    unsigned long* pdwErrorCode) {
  return Checked("scanlib::SetADFOptions", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    m_pTraceLog->Trace(0x40, "SetADFOptions: Model %ld:  dwADFOptionsSelected =  %x T_ADF_DUPLEX = %x T_ADF_MULTIPAGE_FLOW %x",
                       st.m_ModelID, dwADFOptionsSelected, T_ADF_DUPLEX, T_ADF_MULTIPAGE_FLOW);
    // Duplex is reset on every call, so options without T_ADF_DUPLEX switch it off even when the
    // call then fails.
    st.setDuplexer = 0;
    if (dwADFOptionsSelected & T_ADF_DUPLEX) {
      st.setDuplexer = 1;
      m_pTraceLog->Trace(0x40, "SetADFOptions: Model %ld: T_ADF_DUPLEX setDuplexer = %d", st.m_ModelID, st.setDuplexer);
    }
    m_pTraceLog->Trace(0x40, "SetADFOptions: Model %ld:  setDuplexer = %d", st.m_ModelID, st.setDuplexer);
    // Either bit is enough to succeed. T_ADF_MULTIPAGE_FLOW alone succeeds with setDuplexer 0,
    // while a value with neither bit fails with E_FAIL and no error code set here.
    if (dwADFOptionsSelected & (T_ADF_DUPLEX | T_ADF_MULTIPAGE_FLOW)) return scope.GetResult();
    return scope.SetResult(E_FAIL);
  });
}

STDMETHODIMP scanlib::ADFEjectMedia(unsigned long hSession, unsigned long* pdwErrorCode) {
  return Checked("ardel::ADFEjectMedia", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // As with the feed methods, the eject is only flagged in the session and no command reaches
    // the device here.
    st.DelayedEjectPaperSet = 1;
    m_pTraceLog->Trace(0x40, "ADFEjectMedia : Model %ld:  DelayedEjectPaperSet s%d", st.m_ModelID,
                       st.DelayedEjectPaperSet);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::GetHWDuplexToggleState(unsigned long hSession, unsigned char* pbyState,
                                             unsigned long* pdwErrorCode) {
  // pbyState must be non-null even though it is never written. Every call that passes the session
  // check fails with TERR_INVALID_PARAMETER.
  if (!pbyState) return platform::GuardedHr([] { return E_POINTER; });
  return Checked("ardel::GetHWDuplexToggleState", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState&) {
    m_pTraceLog->Trace(0x40, "HWDuplexToggleState: We don't have a hardware toggle");
    *pdwErrorCode = TERR_INVALID_PARAMETER;
    return scope.SetResult(E_FAIL);
  });
}

STDMETHODIMP scanlib::SetHWDuplexToggleState(unsigned long hSession, unsigned char /*byState*/,
                                             unsigned long* pdwErrorCode) {
  // byState is ignored. Past the session check this always fails with TERR_INVALID_PARAMETER, the
  // same as GetHWDuplexToggleState.
  return Checked("ardel::SetHWDuplexToggleState", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState&) {
    m_pTraceLog->Trace(0x40, "HWDuplexToggleState: We don't have a hardware toggle");
    *pdwErrorCode = TERR_INVALID_PARAMETER;
    return scope.SetResult(E_FAIL);
  });
}

STDMETHODIMP scanlib::ADFStartJob(unsigned long hSession, unsigned long* pdwErrorCode) {
  // Only the session check in Checked is done, and nothing is sent to the device.
  return Checked("ardel::ADFStartJob", hSession, pdwErrorCode,
                 [&](CTraceScope& scope, SessionState&) { return scope.GetResult(); });
}

STDMETHODIMP scanlib::ADFEndJob(unsigned long hSession, unsigned long* pdwErrorCode) {
  // As in ADFStartJob, only the session is checked and nothing is sent.
  return Checked("ardel::ADFEndJob", hSession, pdwErrorCode,
                 [&](CTraceScope& scope, SessionState&) { return scope.GetResult(); });
}
