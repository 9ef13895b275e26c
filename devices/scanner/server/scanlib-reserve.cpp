// Reservation of a network scanner, the user-ready-to-scan state and the profile stored in the device.
#include <cstring>

#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "scanlib.h"

namespace {
// Only DEVIO_NETWORK counts as networked. For every other IO type, the ready-to-scan state lives
// only in m_URS_SW_semaphore and no device lock is taken.
bool Networked(const SessionState& st) { return st.m_dwDevIOType == DEVIO_NETWORK; }
}  // namespace

STDMETHODIMP scanlib::JobReserveHW(unsigned long hSession, unsigned long /*dwTimeout*/, unsigned long* pdwErrorCode) {
  return Checked("scanlib::JobReserveHW", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // Without a network connection nothing is locked, and the software state simply moves to
    // T_URS_START.
    if (!Networked(st)) {
      st.m_URS_SW_semaphore = T_URS_START;
      m_pTraceLog->Trace(0x40, "JobReserveHW: non-network, no-op lock parser, m_URS_SW_semaphore %d ",
                         st.m_URS_SW_semaphore);
      return scope.GetResult();
    }
    QXVNWIA_SCL* scl = st.m_pSCL;
    int32_t status = scl->LockScanner(0);
    // A busy scanner is reported as TERR_RESERVE_BUSY, and an unlock is still attempted. A failed
    // unlock is only traced.
    if (status == SL_ACCESSDENIED) {
      m_pTraceLog->Trace(0x40, "JobReserveHW: Scanner resources are busy = %d ", status);
      *pdwErrorCode = TERR_RESERVE_BUSY;
      int32_t back = scl->UnLockScanner();
      if (back != SL_SUCCESS) m_pTraceLog->Trace(0x40, "StartScan: UnLockScanner = %d ", back);
      return scope.SetResult(E_FAIL);
    }
    // Any other lock failure returns without an unlock attempt.
    if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, "StartScan: Some scanner lock problem = %d ", status);
      *pdwErrorCode = TERR_RESERVE_FAILED;
      return scope.SetResult(E_FAIL);
    }
    int32_t state = 0;
    status = scl->InquireNumber(SL_URS_STATE, 'R', &state);
    // Codes from the nested SetUserReadyToScanState calls land here rather than in the caller's
    // slot.
    unsigned long code = 0;
    // A device without the ready-to-scan state is moved to T_URS_START in software through the
    // public setter, whose result becomes this call's result.
    if (status == SL_NULLRESPONSE) {
      scope.SetResult(SetUserReadyToScanState(hSession, T_URS_START, &code));
      m_pTraceLog->Trace(0x40, " GetUserReadyToScanState: device doesn't support usr, sw set urs to %d",
                         st.m_URS_SW_semaphore);
    } else if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, " GetUserReadyToScanState: Comm error %d  ", status);
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return scope.SetResult(E_FAIL);
    } else {
      // The device value is first mirrored into the session.
      st.m_URS_SW_semaphore = DWORD(state);
      m_pTraceLog->Trace(0x40, " GetUserReadyToScanState: (networked) device supports urs is %d", state);
      // From the default state the device is set to T_URS_WAIT with a timeout of 600. When
      // m_URS_Variable is 0 it is then moved to T_URS_START, and that setter clears the timeout
      // back to 0 because the state is not T_URS_WAIT. The result of the last setter call wins.
      if (state == T_URS_DEFAULT) {
        scope.SetResult(SetUserReadyToScanState(hSession, T_URS_WAIT, &code));
        scl->SetDeviceTimeout(600);
        if (st.m_URS_Variable == 0) scope.SetResult(SetUserReadyToScanState(hSession, T_URS_START, &code));
      }
    }
    // A nested failure code is copied out only when it is nonzero, so this method writes no code
    // on success.
    if (code) *pdwErrorCode = code;
    // The lock flag is only traced and does not change the result.
    m_pTraceLog->Trace(0x40, "JobReserveHW: Main parser and scan engine locked = %d ", scl->DeviceLockHeld() ? 1 : 0);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::JobReleaseHW(unsigned long hSession, unsigned long* pdwErrorCode) {
  return Checked("scanlib::JobReleaseHW", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // A non-networked release just returns the software state to T_URS_DEFAULT.
    if (!Networked(st)) {
      st.m_URS_SW_semaphore = T_URS_DEFAULT;
      m_pTraceLog->Trace(0x40, "JobReleaseHW: non-network, no-op release parser, m_URS_SW_semaphore %d",
                         st.m_URS_SW_semaphore);
      return scope.GetResult();
    }
    // Unlock failures are traced and ignored, so a release succeeds whenever the session check
    // passes.
    int32_t status = st.m_pSCL->UnLockScanner();
    if (status != SL_SUCCESS)
      m_pTraceLog->Trace(0x40, "JobReleaseHW: Problem - (but ignore) UnLockScanner = %d ", status);
    m_pTraceLog->Trace(0x40, "JobReleaseHW: UnLockScanner = %d ", status);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::GetUserReadyToScanState(unsigned long hSession, URS_STATE* pbyState,
                                              unsigned long* pdwErrorCode) {
  if (!pbyState) return platform::GuardedHr([] { return E_POINTER; });
  return Checked("scanlib::GetUserReadyToScanState", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // A null pbyState is rejected first. Non-networked sessions then answer from the software copy
    // without touching the device.
    if (!Networked(st)) {
      *pbyState = URS_STATE(st.m_URS_SW_semaphore);
      m_pTraceLog->Trace(0x40, "GetUserReadyToScanState: non-network,*pbyState %d ", *pbyState);
      return scope.GetResult();
    }
    int32_t state = 0;
    int32_t status = st.m_pSCL->InquireNumber(SL_URS_STATE, 'R', &state);
    // A device without the ready-to-scan state is treated as ready: T_URS_START is stored and the
    // device timeout is cleared.
    if (status == SL_NULLRESPONSE) {
      st.m_URS_SW_semaphore = T_URS_START;
      st.m_pSCL->SetDeviceTimeout(0);
      m_pTraceLog->Trace(0x40, " GetUserReadyToScanState: device doesn't support usr, sw set urs to %d",
                         st.m_URS_SW_semaphore);
    } else if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, " GetUserReadyToScanState: Comm error %d  ", status);
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return scope.SetResult(E_FAIL);
    } else {
      // Whatever the device reports is stored without a range check and returned to the caller.
      st.m_URS_SW_semaphore = DWORD(state);
      m_pTraceLog->Trace(0x40, " GetUserReadyToScanState: device urs is %d", state);
      m_pTraceLog->Trace(0x40, " GetUserReadyToScanState: network device urs is %d", state);
    }
    *pbyState = URS_STATE(st.m_URS_SW_semaphore);
    m_pTraceLog->Trace(0x40, "GetUserReadyToScanState: urs state %d", *pbyState);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::SetUserReadyToScanState(unsigned long hSession, URS_STATE byState,
                                              unsigned long* pdwErrorCode) {
  return Checked("scanlib::SetUserReadyToScanState", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // States below T_URS_DEFAULT or above T_URS_CANCEL fail with E_FAIL, and no error code is set.
    if (byState < T_URS_DEFAULT || byState > T_URS_CANCEL) {
      m_pTraceLog->Trace(0x40, "SetUserReadyToScanState: invalid URS set state  byState %d", byState);
      return scope.SetResult(E_FAIL);
    }
    if (!Networked(st)) {
      st.m_URS_SW_semaphore = DWORD(byState);
      m_pTraceLog->Trace(0x40, "SetUserReadyToScanState: non-network, byState %d", byState);
      return scope.GetResult();
    }
    // The session copy is updated only after the device accepts the state, so a failed send keeps
    // the old value.
    int32_t status = st.m_pSCL->SendCommand(SL_URS_STATE, byState);
    if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, " SetUserReadyToScanState: Comm error %d (desired state was byState %d ", status,
                         byState);
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return scope.SetResult(E_FAIL);
    }
    st.m_URS_SW_semaphore = DWORD(byState);
    m_pTraceLog->Trace(0x40, "SetUserReadyToScanState: device urs state %d pSessionState->m_URS_SW_semaphore %d",
                       byState, st.m_URS_SW_semaphore);
    // Any state except T_URS_WAIT clears the device timeout. A wait keeps whatever timeout is set,
    // such as the 600 that JobReserveHW sets right after asking for T_URS_WAIT.
    if (byState != T_URS_WAIT) st.m_pSCL->SetDeviceTimeout(0);
    m_pTraceLog->Trace(0x40, "SetUserReadyToScanState: urs state %d pSessionState->m_URS_SW_semaphore %d", byState,
                       st.m_URS_SW_semaphore);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::GetSPFCapabilities(unsigned long hSession, SPF_CAPABILITIES* pSPFcaps,
                                         unsigned long* pdwErrorCode) {
  if (!pSPFcaps) return platform::GuardedHr([] { return E_POINTER; });
  return Checked("scanlib::GetSPFCapabilities", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    // Both the session copy and the caller's structure are zeroed first, so every failure leaves
    // dwSPFsize at 0.
    std::memset(&st.SPFCaps, 0, sizeof st.SPFCaps);
    std::memset(pSPFcaps, 0, sizeof *pSPFcaps);
    // Models 64 to 69 are refused without asking the device. Models 64 to 66 and 67 to 69 differ
    // only in the trace text.
    if (st.m_ModelID >= 64 && st.m_ModelID <= 69) {
      m_pTraceLog->Trace(0x40,
                         st.m_ModelID <= 66
                             ? " GetSPFCapabilities: dot4 parellel device doesn't support spf, spf.size set to %d"
                             : " GetSPFCapabilities: dot4 device doesn't support spf, spf.size set to %d",
                         0);
      *pdwErrorCode = TERR_SPF_NOT_SUPPORTED;
      return scope.SetResult(E_FAIL);
    }
    int32_t size = 0;
    int32_t status = st.m_pSCL->InquireNumber(SL_SPF_SIZE, 'R', &size);
    // No answer from the device is reported as not supported, not as a communication error.
    if (status == SL_NULLRESPONSE) {
      m_pTraceLog->Trace(0x40, " GetSPFCapabilities: device doesn't support spf, spf.size set to %d", 0);
      *pdwErrorCode = TERR_SPF_NOT_SUPPORTED;
      return scope.SetResult(E_FAIL);
    }
    if (status != SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, " GetSPFCapabilities: Comm error %d  ", status);
      *pdwErrorCode = TERR_SCANNER_COMMUNICATION_FAILED;
      return scope.SetResult(E_FAIL);
    }
    // The same size goes into both the session copy and the caller's structure.
    st.SPFCaps.dwSPFsize = DWORD(size);
    pSPFcaps->dwSPFsize = DWORD(size);
    m_pTraceLog->Trace(0x40, " GetSPFCapabilities: device  SPF file Size %d, encrypted %d", size, 0);
    m_pTraceLog->Trace(0x40, "GetSPFCapabilities: SPF file Size %d, encrypted %d", size, 0);
    return scope.GetResult();
  });
}

STDMETHODIMP scanlib::GetSPFData(unsigned long hSession, unsigned long dwSize, unsigned char* pbySPFdata,
                                 unsigned long* pdwErrorCode) {
  if (!pbySPFdata) return platform::GuardedHr([] { return E_POINTER; });
  // dwSize is passed on as an int32_t, so it must be at most 0x7FFFFFFF; 0x80000000 would turn
  // negative. A size of 0 leaves no room for the profile and is rejected too.
  return Checked("vessaro::GetSPFData", hSession, pdwErrorCode, [&](CTraceScope& scope, SessionState& st) {
    m_pTraceLog->Trace(0x40, "GetSPFData: SPF file Size %d", dwSize);
    // The client's buffer holds dwSize bytes of profile and the terminator after them.
    if (dwSize == 0 || dwSize > 0x7FFFFFFF) {
      m_pTraceLog->Trace(0x40, "GetSPFData: SPF file TERR_SPF_NOT_SUPPORTED dwSize %d", dwSize);
      *pdwErrorCode = TERR_SPF_NOT_SUPPORTED;
      return scope.SetResult(E_FAIL);
    }
    int32_t length = 0;
    // dwSize is given to InquireString as the buffer capacity. The count it reports in length is
    // only traced.
    if (st.m_pSCL->InquireString(SL_SPF_DATA, reinterpret_cast<char*>(pbySPFdata), int32_t(dwSize), &length) !=
        SL_SUCCESS) {
      m_pTraceLog->Trace(0x40, "GetSPFData: SPF file TERR_SPF_NOT_SUPPORTED dwSize %d", dwSize);
      *pdwErrorCode = TERR_SPF_NOT_SUPPORTED;
      return scope.SetResult(E_FAIL);
    }
    m_pTraceLog->Trace(0x40, "GetSPFData:  obtained SPF:  count %d dwSize%d", length, dwSize);
    // The profile is also traced as text, but only at trace level 0x1000000.
    m_pTraceLog->Trace(0x1000000, "GetSPFData:  SPF: %s ", reinterpret_cast<const char*>(pbySPFdata));
    return scope.GetResult();
  });
}
