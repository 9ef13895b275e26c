// IScanner: opening and closing sessions, the device lock, the lamp, initialisation and parameters.
#include <cstring>

#include "ScannerErrors.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "scanlib.h"

// Maps a device name to a shared session and returns its handle. A null or empty name uses
// m_strDefaultDevName. A reference count of 1 means this call created the session, and only then
// is the protocol object made and its I/O set up; later opens of the same name share it. Every
// failure after the session is acquired gives back the reference and sets *phSession to 0.
STDMETHODIMP scanlib::OpenScannerSession(LPWSTR pszDevName, unsigned long dwDevIOType, unsigned long* phSession,
                                         unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::OpenScannerSession", 0, pdwErrorCode, 2);
    if (!phSession || !pdwErrorCode) return scope.SetResult(E_POINTER);
    *pdwErrorCode = TERR_NONE;
    std::string name = m_strDefaultDevName;
    bool named = pszDevName && pszDevName[0];
    if (named) {
      // The first call measures the converted length, terminator included, and the second fills it
      // in. A zero size or a length mismatch is reported as TERR_OUT_OF_MEMORY.
      int size = WideCharToMultiByte(CP_ACP, 0, pszDevName, -1, nullptr, 0, nullptr, nullptr);
      std::string converted(size_t(size > 0 ? size : 1), '\0');
      if (size <= 0 ||
          WideCharToMultiByte(CP_ACP, 0, pszDevName, -1, converted.data(), size, nullptr, nullptr) != size) {
        *pdwErrorCode = TERR_OUT_OF_MEMORY;
        return scope.SetResult(E_FAIL);
      }
      // Assigning through c_str drops the terminator the conversion wrote, so name holds only the
      // characters.
      name = converted.c_str();
    }
    *phSession = 0;
    LONG count = 0;
    ScannerSessionRef session = AcquireScannerSession(name.c_str(), &count);
    *phSession = session->GetHandle();
    m_pTraceLog->Trace(8, "Session ID is 0x%lx nSessionReferenceCount %d", *phSession, count);
    auto fail = [&](unsigned long error) {
      // Gives back the reference taken above, as CloseScannerSession would.
      LONG left = 0;
      session->Release(&left);
      *phSession = 0;
      *pdwErrorCode = error;
      return scope.SetResult(E_FAIL);
    };
    if (*phSession == 0) return fail(TERR_INVALID_PARAMETER);
    // The I/O type is checked after the session is acquired, so a bad type still goes through fail
    // and gives back the reference.
    if (dwDevIOType != DEVIO_USB && dwDevIOType != DEVIO_DOT4 && dwDevIOType != DEVIO_NETWORK) {
      m_pTraceLog->Trace(0x80000000, "Invalid IO type %d specified", dwDevIOType);
      return fail(TERR_INVALID_PARAMETER);
    }
    if (count == 1) {
      SessionState& state = session->m_SessionState;
      // path starts as the given name, cut to 271 characters so it stays terminated, or as empty
      // for the default name. GetDIScannerDeviceSettings receives it with its size, and whatever
      // path then holds goes to InitIO, whether the lookup succeeded or not.
      char path[272] = {};
      if (named) std::strncpy(path, name.c_str(), sizeof path - 1);
      if (GetDIScannerDeviceSettings(named ? name.c_str() : nullptr, path, sizeof path) == 1)
        m_pTraceLog->Trace(8, "GetDIScannerDeviceSettings suceeded I/O DevName is %s ", path);
      else
        m_pTraceLog->Trace(0x40, "GetDIScannerDeviceSettings failed I/O DevName is %s ", path);
      // Made only for the first reference; the session deletes it when the last reference goes.
      state.m_pSCL = new QXVNWIA_SCL;
      m_pTraceLog->Trace(0x40, "I/O DevName is %s, DeviceType is %d", path, dwDevIOType);
      if (state.m_pSCL->InitIO(path, DWORD(dwDevIOType)) != SL_SUCCESS) return fail(TERR_SCANNER_NOT_FOUND);
      state.lScanPhase = 4;
      m_pTraceLog->Trace(0x40, "OpenScannerSession: lScanPhase %d", state.lScanPhase);
      // Phase 4 is the idle value StartScan expects. The gamma flag and the delayed feed and eject
      // flags start cleared.
      state.bGammaTableSet = state.DelayedFeedPaperSet = state.DelayedEjectPaperSet = 0;
      state.m_dwDevIOType = DWORD(dwDevIOType);
    }
    return scope.GetResult();
  });
}

// Gives back one reference to the session and does not require the caller to hold the lock. Only
// when the count reaches 0 is the session, with its protocol object, deleted.
STDMETHODIMP scanlib::CloseScannerSession(unsigned long hSession, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::CloseScannerSession", DWORD(hSession), pdwErrorCode, 2);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, false, session))) return scope.GetResult();
    LONG count = 0;
    BOOL valid = session->Release(&count);
    m_pTraceLog->Trace(0x40, "CloseScannerSession: I/O nSessionReferenceCount is %d, bReturn is %d", count, valid);
    if (count != 0) {
      m_pTraceLog->Trace(0x40, "CloseScannerSession: I/O NOT shut nSessionReferenceCount is %d, bReturn is %d", count,
                         valid);
      return scope.GetResult();
    }
    // The protocol object is disconnected and deleted with the session, once the last call that
    // still uses it has returned.
    session->DeleteIfUnused();
    return scope.GetResult();
  });
}

// Takes the session lock with the given type and timeout. Only the call that brings the lock count
// to 1 connects the device I/O. If that connection fails, the lock is given back, so a failed call
// leaves nothing held. A busy device is reported as TERR_DEVICE_BUSY, and any other connection
// failure as TERR_SCANNER_LOCK_FAILED.
STDMETHODIMP scanlib::LockScanner(unsigned long hSession, unsigned short wLockType, unsigned long dwTimeout,
                                  unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::LockScanner", DWORD(hSession), pdwErrorCode, 6);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, false, session))) return scope.GetResult();
    if (!session->Lock(LONG(wLockType), DWORD(dwTimeout))) {
      *pdwErrorCode = TERR_SCANNER_LOCK_FAILED;
      return scope.SetResult(E_FAIL);
    }
    m_pTraceLog->Trace(4, "LockScanner returned ");
    LONG count = session->GetLockCount();
    m_pTraceLog->Trace(0x40, "LockScanner: LockCount %d ", count);
    if (count == 1) {
      QXVNWIA_SCL* scl = session->m_SessionState.m_pSCL;
      // A session without a protocol object is treated as SL_NOACCESS and fails as a lock failure.
      int32_t status = scl ? scl->ConnectIO() : SL_NOACCESS;
      if (status != SL_SUCCESS) {
        session->Unlock();
        if (status == SL_ACCESSDENIED) {
          m_pTraceLog->Trace(0x80000000, "Lock scanner failed device busy ");
          *pdwErrorCode = TERR_DEVICE_BUSY;
        } else {
          m_pTraceLog->Trace(0x80000000, "Lock scanner failed to connecttoIO ");
          *pdwErrorCode = TERR_SCANNER_LOCK_FAILED;
        }
        return scope.SetResult(E_FAIL);
      }
      m_pTraceLog->Trace(8, "Established IO ");
    }
    return scope.GetResult();
  });
}

// Releases the session lock. When the caller holds the last lock level, the device-side lock is
// given back and I/O disconnected first. A failed Unlock reports TERR_SCANNER_NOT_LOCKED.
STDMETHODIMP scanlib::UnlockScanner(unsigned long hSession, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::UnlockScanner", DWORD(hSession), pdwErrorCode, 6);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, false, session))) return scope.GetResult();
    LONG count = session->GetLockCount();
    m_pTraceLog->Trace(0x40, "UnLockScanner: LockCount %d ", count);
    // Only the lock's holder gives back the device: another thread's call fails below.
    if (count == 1 && session->IsLockedByCaller()) {
      m_pTraceLog->Trace(8, "Disconnect from IO ");
      if (QXVNWIA_SCL* scl = session->m_SessionState.m_pSCL) {
        scl->UnLockScanner();
        scl->DisconnectIO();
      }
    }
    if (!session->Unlock()) {
      *pdwErrorCode = TERR_SCANNER_NOT_LOCKED;
      return scope.SetResult(E_FAIL);
    }
    return scope.GetResult();
  });
}

// For a valid session the caller has locked, always reports the lamp as on; nothing is asked of
// the device.
STDMETHODIMP scanlib::GetLampStatus(unsigned long hSession, unsigned char* pbLampOn, unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::GetLampStatus", DWORD(hSession), pdwErrorCode, 2);
    if (!pbLampOn) return scope.SetResult(E_POINTER);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
    *pbLampOn = 1;
    return scope.GetResult();
  });
}

// The lambda does no device work and returns the scope's current result, so the outcome is that of
// the common checks alone.
STDMETHODIMP scanlib::LampOn(unsigned long hSession, unsigned long* pdwErrorCode) {
  return Checked("scanlib::LampOn", hSession, pdwErrorCode,
                 [](CTraceScope& scope, SessionState&) { return scope.GetResult(); });
}

// Does no device work, like LampOn.
STDMETHODIMP scanlib::LampOff(unsigned long hSession, unsigned long* pdwErrorCode) {
  return Checked("scanlib::LampOff", hSession, pdwErrorCode,
                 [](CTraceScope& scope, SessionState&) { return scope.GetResult(); });
}

// Does no device work either; the device is set up in OpenScannerSession and LockScanner.
STDMETHODIMP scanlib::InitializeScanner(unsigned long hSession, unsigned long* pdwErrorCode) {
  return Checked("scanlib::InitializeScanner", hSession, pdwErrorCode,
                 [](CTraceScope& scope, SessionState&) { return scope.GetResult(); });
}

// Copies the caller's parameters into the session byte for byte. StartScan downloads them to the
// device.
STDMETHODIMP scanlib::SetScannerParameters(unsigned long hSession, SCANNER_PARAMETERS* pScanParam,
                                           unsigned long* pdwErrorCode) {
  return platform::GuardedHr([&] {
    CTraceScope scope("scanlib::SetScannerParameters", DWORD(hSession), pdwErrorCode, 2);
    if (!pScanParam) return scope.SetResult(E_POINTER);
    ScannerSessionRef session;
    if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
    m_pTraceLog->DumpScannerParameters(pScanParam, 16);
    std::memcpy(&session->m_SessionState.ScanParam, pScanParam, sizeof *pScanParam);
    return scope.GetResult();
  });
}
