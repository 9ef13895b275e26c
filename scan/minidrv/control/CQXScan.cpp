// The scanner session object: construction, initDriver, closeDriver, destruction and the mapping
// of toolkit codes to scan error results.
#include "CQXScan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CFirstUseDate.h"
#include "CScanAttrib.h"
#include "CQXScanTrace.h"

namespace {

// The longest device profile text the loader takes; a longer one is cut.
constexpr DWORD kMaxDeviceProfileBytes = 9999;

// Nulling the pointer after Release lets later null checks treat the interface as absent and makes
// a second release do nothing.
template <class I>
void ReleaseInterface(I*& p) {
  if (p) p->Release();
  p = nullptr;
}

// On failure the member is set to null whatever QueryInterface wrote, so callers tell absent
// features apart by null checks alone.
template <class I>
void Query(IScanner* scanner, REFIID iid, I*& member) {
  member = nullptr;
  if (FAILED(scanner->QueryInterface(iid, reinterpret_cast<void**>(&member)))) member = nullptr;
}

}  // namespace

// Nulling each slot after delete means a second pass over the same array deletes nothing twice.
CScannerToneMaps::~CScannerToneMaps() {
  for (CToneMap*& m : maps) {
    delete m;
    m = nullptr;
  }
}

// The AddRef here is matched by the Release in the destructor. The trace log is allocated with
// nothrow, so it may be null.
CQXScan::CQXScan(IScanner* scanner) {
  m_pScanIntf = scanner;
  if (m_pScanIntf) m_pScanIntf->AddRef();
  m_pTrace = new (std::nothrow) CTraceLog();
  QX_TRACE2("CQXScan::CQXScan Constructor entry");
}

// Frees the helper objects first. It then stops the reader thread and closes the session before
// giving up the scanner reference, and releases the interfaces obtained by Query last.
CQXScan::~CQXScan() {
  for (CToneMap*& m : m_toneMaps.maps) {
    delete m;
    m = nullptr;
  }
  for (auto& t : m_gammaTable.tables) t.reset();
  delete m_pFirstUseDate;
  m_pFirstUseDate = nullptr;
  delete m_pScanAttrib;
  m_pScanAttrib = nullptr;
  m_pXPATemplates.reset();
  // The reader thread may still hold the session: stop it before the session goes.
  m_ScanThreadArdel2.Stop();
  if (m_pScanIntf) {
    QX_TRACE2("CQXScan::~CQXScan releasing m_pScanIntf");
    unsigned long error = 0;
    // Errors from closing are ignored; the reference is released either way.
    m_pScanIntf->CloseScannerSession(m_hSession, &error);
    m_pScanIntf->Release();
    m_pScanIntf = nullptr;
  }
  delete m_pTrace;
  m_pTrace = nullptr;
  ReleaseInterface(m_pADF2Intf);
  ReleaseInterface(m_pXPAIntf);
  ReleaseInterface(m_pXPA2Intf);
  ReleaseInterface(m_pXPA3Intf);
  ReleaseInterface(m_pNVRAMIntf);
  ReleaseInterface(m_pCompressionIntf);
  ReleaseInterface(m_pLampTimerIntf);
  ReleaseInterface(m_pControlPanelIntf);
  ReleaseInterface(m_pHWPropertyIntf);
  ReleaseInterface(m_pADF3Intf);
  ReleaseInterface(m_pRGBMatrixIntf);
  ReleaseInterface(m_pReserveIntf);
  ReleaseInterface(m_pSPFIntf);
  ReleaseInterface(m_pResCCDIntf);
}

// Turns a toolkit code into a scan result: 0 is S_OK and any unlisted code is KESTA_E_UNKNOWN.
// Codes 7 and 101 also depend on the session state: whether XPA is in use and the paper path.
HRESULT CQXScan::mapScanError(unsigned long code) {
  switch (code) {
    case 0: return S_OK;
    case 1: case 2: case 4: case 6: case 14: return KESTA_E_PROGRAMMER;
    case 3: return KESTA_E_SCANNER_NOT_FOUND;
    case 5: return KESTA_E_SCANNER_IN_USE;
    case 7: return m_scanProps.props.useXPA ? KESTA_E_TMA_CALIBRATION_FAILED : KESTA_E_FLATBED_LAMP_FAILED;
    case 8: return E_OUTOFMEMORY;
    case 10: return KESTA_E_NOT_IMPLEMENTED;
    case 11: return KESTA_E_SCANNER_HOME_FAILED;
    case 12: case 401: return KESTA_E_SCANNER_COMMUNICATION_FAILED;
    case 13: return KESTA_E_INVALID_SCANNER_TOOLKIT;
    case 16: return KESTA_E_CANCEL_PRESSED;
    case 17: return KESTA_E_FLATBED_LAMP_FAILED;
    case 18: case 400: return KESTA_E_NETWORK_SCANNER_IN_USE;
    case 100: return KESTA_E_ADF_JAMMED;
    case 101: return m_scannerCaps.wPaperPath == 1 ? KESTA_E_NEEDS_PAPER : KESTA_E_ADF_EMPTY;
    case 103: return KESTA_E_ADF_HATCH_OPEN;
    case 104: return KESTA_E_APF_JAMMED;
    case 105: return KESTA_E_APF_GENERAL_ERROR;
    case 107: return KESTA_E_ADF_DUPLEX_PAGE_TOO_LONG;
    case 108: return KESTA_E_ADF_PICK_FAILED;
    case 300: return KESTA_E_TMA_CALIBRATION_FAILED;
    default: return KESTA_E_UNKNOWN;
  }
}

// Always gives a failure: code 0, or any other code that maps to success, becomes KESTA_E_UNKNOWN.
// This serves callers whose call failed without leaving a code.
HRESULT CQXScan::MappedFailure(unsigned long code) {
  HRESULT hr = mapScanError(code);
  return SUCCEEDED(hr) ? KESTA_E_UNKNOWN : hr;
}

HRESULT CQXScan::LockDevice() {
  if (FAILED(m_pScanIntf->LockScanner(m_hSession, kProcessLock, kLockTimeout, &m_dwErrorCode))) return Mapped();
  return S_OK;
}

// Ignores the unlock result; it is used on paths whose outcome is already decided.
void CQXScan::UnlockDevice() {
  unsigned long error = 0;
  m_pScanIntf->UnlockScanner(m_hSession, &error);
}

// Queries the optional interfaces, opens the session, then reads each present feature's
// capabilities under a lock. The first failure clears ok and skips the later reads and
// ResetScanner. The profile and the tone maps are still set up, and m_bInitialized is set only
// when hr stays successful.
HRESULT CQXScan::initDriver(LPCWSTR deviceName, WORD ioType) {
  if (!m_pScanIntf) return E_POINTER;
  Query(m_pScanIntf, IID_IADF2, m_pADF2Intf);
  Query(m_pScanIntf, IID_IXPA, m_pXPAIntf);
  Query(m_pScanIntf, IID_INVRAMWrapper, m_pNVRAMIntf);
  Query(m_pScanIntf, IID_ICompression, m_pCompressionIntf);
  Query(m_pScanIntf, IID_ILampTimer, m_pLampTimerIntf);
  Query(m_pScanIntf, IID_IControlPanel, m_pControlPanelIntf);
  Query(m_pScanIntf, IID_IHWProperty, m_pHWPropertyIntf);
  Query(m_pScanIntf, IID_IADF3, m_pADF3Intf);
  Query(m_pScanIntf, IID_IRGBMatrix, m_pRGBMatrixIntf);
  Query(m_pScanIntf, IID_IReserve, m_pReserveIntf);
  Query(m_pScanIntf, IID_IXPA2, m_pXPA2Intf);
  Query(m_pScanIntf, IID_IXPA3, m_pXPA3Intf);
  Query(m_pScanIntf, IID_ISPF, m_pSPFIntf);
  Query(m_pScanIntf, IID_IResCCD, m_pResCCDIntf);

  QX_TRACE("initDriver: entry wIOType %d (1 USB, 5 IP) ", int(ioType));
  // A null device name opens the session with an empty name.
  std::u16string name = deviceName ? std::u16string(deviceName) : std::u16string();
  if (FAILED(m_pScanIntf->OpenScannerSession(name.data(), ioType, &m_hSession, &m_dwErrorCode)))
    return MappedFailure(m_dwErrorCode);
  // Stored only after the session opens; scanTerm and closeDriver use it to treat network
  // reservations differently.
  m_ioType = ioType;
  QX_TRACE("initDriver: After OpenScannerSession m_ioType %d (1 USB, 5 IP) ", int(m_ioType));

  CArdelLock lock(m_pScanIntf, m_hSession, kProcessLock, kLockTimeout, &m_dwErrorCode);
  if (!lock.IsLocked()) return MappedFailure(m_dwErrorCode);

  HRESULT hr = S_OK;
  bool ok = SUCCEEDED(m_pScanIntf->GetScannerCapabilities(m_hSession, &m_scannerCaps, &m_dwErrorCode));

  // If the first isLampOn query (false) finds the lamp on, the source is 1. Otherwise, if the
  // second query (true) finds it on, the source is 2. If neither is on, the source is 1 and the
  // lamp is switched on through lampOn(false).
  if (ok) {
    bool on = false;
    ok = SUCCEEDED(isLampOn(&on, false));
    if (ok && on) {
      m_lampSource = 1;
    } else if (ok) {
      ok = SUCCEEDED(isLampOn(&on, true));
      if (ok && on) {
        m_lampSource = 2;
      } else if (ok) {
        m_lampSource = 1;
        ok = SUCCEEDED(lampOn(false));
      }
    }
  }
  if (ok && m_pADF2Intf) {
    HRESULT r = m_pADF2Intf->GetADF2Capabilities(m_hSession, &m_adf2Caps, &m_dwErrorCode);
    if (FAILED(r)) {
      QX_TRACE("initDriver: GetADF2Capabilities failed %x", unsigned(r));
      ok = false;
    }
    QX_TRACE("initDriver:GetADF2Caps HasADF %d", int(m_adf2Caps.byHasADF));
    // A feeder that reports none is dropped, so every later m_pADF2Intf check treats it as absent.
    // The flag is read even when the capability call failed.
    if (!m_adf2Caps.byHasADF) ReleaseInterface(m_pADF2Intf);
  }
  if (ok && m_pADF3Intf) {
    HRESULT r = m_pADF3Intf->GetADF3Capabilities(m_hSession, &m_adf3Caps, &m_dwErrorCode);
    if (FAILED(r)) {
      QX_TRACE("initDriver: GetADF3Capabilities failed %x", unsigned(r));
      ok = false;
    }
    QX_TRACE("initDriver:GetADF3Caps HasADF %d", int(m_adf3Caps.byHasADF));
    if (!m_adf3Caps.byHasADF) ReleaseInterface(m_pADF3Intf);
  }
  if (ok && m_pXPAIntf) {
    HRESULT r = m_pXPAIntf->GetXPACapabilities(m_hSession, &m_xpaCaps, &m_dwErrorCode);
    if (FAILED(r)) {
      QX_TRACE("initDriver: GetXPACapabilities failed %x", unsigned(r));
      ok = false;
    }
  }
  if (ok && m_pXPAIntf && m_pXPA3Intf && m_xpaCaps.byHasXPA == 0) ReleaseInterface(m_pXPA3Intf);
  if (ok && m_pXPA3Intf) {
    ok = SUCCEEDED(m_pXPA3Intf->GetXPA3Capabilities(m_hSession, &m_xpa3Caps, &m_dwErrorCode));
    WORD n = m_xpa3Caps.wTemplateCount;
    if (ok && n > 0) {
      // The templates are value-initialized and read from the last index down; for example, n = 3
      // reads 2, 1, 0. The first failure stops the loop. A failed allocation leaves ok true with
      // no templates.
      m_pXPATemplates.reset(new (std::nothrow) XPA_TEMPLATE[n]());
      if (m_pXPATemplates)
        for (int i = n - 1; i >= 0 && ok; --i)
          ok = SUCCEEDED(m_pXPA3Intf->GetXPATemplate(m_hSession, WORD(i), &m_pXPATemplates[i], &m_dwErrorCode));
    }
  }
  if (ok && m_pControlPanelIntf)
    ok = SUCCEEDED(m_pControlPanelIntf->GetControlPanelCapabilities(m_hSession, &m_controlPanelCaps, &m_dwErrorCode));
  if (ok && m_pRGBMatrixIntf)
    ok = SUCCEEDED(m_pRGBMatrixIntf->GetRGBMatrixCapabilities(m_hSession, &m_rgbMatrixCaps, &m_dwErrorCode));
  if (ok && m_pNVRAMIntf) {
    ok = SUCCEEDED(m_pNVRAMIntf->GetNVRAMCapabilities(m_hSession, &m_nvramCaps, &m_dwErrorCode));
    if (ok && (m_nvramCaps.dwFlags & NVRAM_HAS_FIRST_USE_DATE)) {
      // The 16 model bytes go into a zeroed 17-byte buffer, so the text always ends in a
      // terminator.
      char model[17] = {};
      std::memcpy(model, m_scannerCaps.byModelNumber, 16);
      m_pFirstUseDate = new (std::nothrow) CFirstUseDate(model, m_pNVRAMIntf, m_hSession);
      if (m_pFirstUseDate) m_pFirstUseDate->Synchronize();
    }
    if (ok && (m_nvramCaps.dwFlags & NVRAM_HAS_SCAN_COUNT)) {
      unsigned long count = 0;
      ok = SUCCEEDED(m_pNVRAMIntf->GetNVRAMValue(m_hSession, NVRAM_SCAN_COUNT, &count, &m_dwErrorCode));
      // A failed read or a stored 0xFFFFFFFF gives a count of 0.
      m_scanCount = ok && DWORD(count) != 0xFFFFFFFF ? DWORD(count) : 0;
    }
  }
  if (ok && m_pCompressionIntf) {
    ok = SUCCEEDED(m_pCompressionIntf->GetCompressionCapabilities(m_hSession, &m_compressionCaps, &m_dwErrorCode));
    if (ok) m_compressionType = m_compressionCaps.dwDefaultCompressionType;
  }
  if (ok && m_pResCCDIntf) {
    // Slot 0 holds the flatbed table, 1 the feeder table and 2 the XPA table. Only the last call
    // made sets ok; for example, a failed flatbed read followed by a good feeder read leaves ok
    // true.
    HRESULT r = m_pResCCDIntf->GetResCCDTable(m_hSession, RESCCD_FLATBED, &m_resCCD[0], &m_dwErrorCode);
    if (m_pXPAIntf || m_pXPA3Intf)
      r = m_pResCCDIntf->GetResCCDTable(m_hSession, RESCCD_XPA, &m_resCCD[2], &m_dwErrorCode);
    if (m_pADF2Intf || m_pADF3Intf)
      r = m_pResCCDIntf->GetResCCDTable(m_hSession, RESCCD_ADF, &m_resCCD[1], &m_dwErrorCode);
    ok = SUCCEEDED(r);
  }

  // The profile: the device's text when it has one, else the model's by name. Its calls do not
  // count as failures of the session.
  unsigned long savedError = m_dwErrorCode;
  bool loaded = false;
  if (ok && m_pSPFIntf &&
      SUCCEEDED(m_pSPFIntf->GetSPFCapabilities(m_hSession, &m_spfCaps, &m_dwErrorCode)) && m_spfCaps.dwSPFsize > 0) {
    // Capped at kMaxDeviceProfileBytes, with one extra byte for the terminator; for example, a
    // dwSPFsize of 12000 reads 9999 bytes.
    DWORD size = std::min<DWORD>(m_spfCaps.dwSPFsize, kMaxDeviceProfileBytes);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (text && SUCCEEDED(m_pSPFIntf->GetSPFData(m_hSession, size, reinterpret_cast<BYTE*>(text.get()),
                                                  &m_dwErrorCode))) {
      text[size] = 0;
      loadScanAttrib(text.get(), size);
      loaded = true;
    }
  }
  m_dwErrorCode = savedError;
  if (!loaded) loadScanAttrib(nullptr, 0);
  // A missing attribute object gives E_OUTOFMEMORY but does not clear ok, so ResetScanner still
  // runs; a later failure replaces this result.
  if (!m_pScanAttrib) hr = E_OUTOFMEMORY;

  if (ok) ok = SUCCEEDED(m_pScanIntf->ResetScanner(m_hSession, &m_dwErrorCode));
  if (!ok) hr = MappedFailure(m_dwErrorCode);
  if (SUCCEEDED(hr)) m_bInitialized = 1;

  // Runs even when initialization failed. Slots that already hold a map keep it, and the
  // createScannerTonemap result is ignored.
  for (CToneMap*& m : m_toneMaps.maps)
    if (!m) m = new (std::nothrow) CToneMap(65536, 1);
  m_toneMaps.buildMode = 1;
  m_toneTable.valid = 0;
  createScannerTonemap();
  return hr;
}

// Gives back a network reservation here, because scanTerm keeps it for network sessions. The
// session is closed only when close is set, and m_bInitialized is cleared in every case. A later
// failure overwrites pending, so the code returned belongs to the last failing call.
HRESULT CQXScan::closeDriver(bool close) {
  QX_TRACE("CQXScan::closeDriver entry: m_bReserved %d ioType %d (1=usb, 5=IP)", int(m_bReserved), int(m_ioType));
  unsigned long pending = 0;
  if (!m_pScanIntf) {
    QX_TRACE2("closeDriver: no  m_pScanIntf");
  } else {
    unsigned long error = 0;
    if (m_bReserved && m_ioType == DEVIO_NETWORK) {
      // If this lock fails, JobReleaseHW is skipped, but the flag is still cleared and the
      // reservation's unlock still runs.
      bool locked = SUCCEEDED(m_pScanIntf->LockScanner(m_hSession, kProcessLock, kLockTimeout, &error));
      if (!locked) pending = error;
      if (m_pReserveIntf && pending == 0) {
        if (FAILED(m_pReserveIntf->JobReleaseHW(m_hSession, &error))) pending = error;
        QX_TRACE("CQXScan::closeDriver JobReleaseHW: return code (0 is fine) %d", int(pending));
      }
      m_bReserved = 0;
      // Gives back the reservation's lock, and the one just taken when it was.
      if (FAILED(m_pScanIntf->UnlockScanner(m_hSession, &error))) pending = error;
      if (locked && FAILED(m_pScanIntf->UnlockScanner(m_hSession, &error))) pending = error;
    }
    if (close && FAILED(m_pScanIntf->CloseScannerSession(m_hSession, &error))) pending = error;
  }
  m_bInitialized = 0;
  QX_TRACE2("closeDriver: Exiting m_ioType %d ardelError %d ", int(m_ioType), int(pending));
  return pending == 0 ? S_OK : mapScanError(pending);
}

// Both hooks do nothing and succeed; finalScanInit calls them before the RGB matrix is applied.
HRESULT CQXScan::preScanHook1() { return S_OK; }
HRESULT CQXScan::preScanHook2() { return S_OK; }
