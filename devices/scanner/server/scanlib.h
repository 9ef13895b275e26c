// The scanner COM object: nine interfaces over the process's scanner sessions.
#pragma once

#include <atomic>
#include <string>

#include "CScannerSession.h"
#include "platform/Boundary.h"
#include "DRIVERLib.h"
#include "trace/CTraceLog.h"
#include "trace/CTraceScope.h"

// The window value in 1/300 inch from a value at `resolution` (unchanged at 300 or 0).
DWORD ConvertTo300Dpi(DWORD value, DWORD resolution);
// The JPEG Q factor by resolution when the client chose no level.
DWORD DefaultJpegQFactor(const SCANNER_PARAMETERS& params);

class scanlib : public IScanner,
                public IADF3,
                public ICompression,
                public IHWProperty,
                public IControlPanel,
                public IReserve,
                public ISPF {
 public:
  // Creates an object; `outer` aggregates it (then only IID_IUnknown may be asked for).
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

  // IUnknown (delegating to the outer object when aggregated).
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  // IScanner, IADF, IADF2, IADF3, ICompression, IHWProperty, IControlPanel, IReserve, ISPF.
  QX_DRIVERLIB_METHODS(QX_OVERRIDE_METHOD)

  // Objects alive in the module (for DllCanUnloadNow).
  static LONG LiveObjects();

 protected:
  scanlib();
  virtual ~scanlib();

  // The common start of a method: the out pointer check, the session and, when asked, the lock.
  // S_OK with the session in `session`, else the failure already recorded in the scope.
  HRESULT Begin(CTraceScope& scope, unsigned long hSession, unsigned long* pdwErrorCode, bool needsLock,
                ScannerSessionRef& session);
  // A method that needs the session and its lock: the checks of Begin, then `work`(scope, state).
  template <class Work>
  HRESULT Checked(const char* name, unsigned long hSession, unsigned long* pdwErrorCode, Work work) {
    return platform::GuardedHr([&] {
      CTraceScope scope(name, DWORD(hSession), pdwErrorCode, 2);
      ScannerSessionRef session;
      if (FAILED(Begin(scope, hSession, pdwErrorCode, true, session))) return scope.GetResult();
      return work(scope, session->m_SessionState);
    });
  }

 public:
  // Fills the session's capability records once from the device (later calls return at once).
  HRESULT FillOutCapabilities(unsigned long hSession, unsigned long* pdwErrorCode);
  // Sends the window of `params` (full 0) or every setting of a scan (full 1); fills BufferInfo.
  HRESULT DownLoadScannerParameters(SessionState& st, const SCANNER_PARAMETERS& params, int full,
                                    unsigned long* pdwErrorCode);
  // Fills `bytesRemaining` bytes at `position` with white; returns that count.
  DWORD AddWhiteSpace(BYTE* position, DWORD bytesRead, DWORD bytesRemaining);
  // The device's oldest error as a toolkit code.
  HRESULT CheckErrors(unsigned long hSession, SessionState& st, unsigned long* pdwErrorCode);
  // Loads (SL_ADF_LOAD) or ejects (SL_ADF_UNLOAD) a feeder page and reads the feeder's status.
  HRESULT ADFMovePaper(unsigned long hSession, int32_t command, unsigned long* pdwErrorCode);
  // Finds the device among the imaging devices and reads its values; 1 when found with a description.
  int GetDIScannerDeviceSettings(const char* devName, char* ioName, size_t ioNameSize);
  // Writes the capability values into the device's DeviceData key; 1 when the key was opened.
  int StoreArdelCaps(SessionState& st);
  // Opens (creating it when missing) the per-user settings key of the device whose key under the
  // imaging class key is `indexKey`: HKCU Software\<Vendor>\Imagivo\Quov Settings. Returns the
  // registry's result; `key` is INVALID_HANDLE_VALUE until the key is open.
  LONG OpenSettingsKey(HKEY classKey, const char* indexKey, HKEY* key);

 protected:

 private:
  // The object's own IUnknown, which the outer object holds when aggregated.
  struct Inner : IUnknown {
    scanlib* owner = nullptr;
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
  };
  HRESULT InnerQueryInterface(REFIID riid, void** ppv);

  Inner m_inner;
  IUnknown* m_pOuter = nullptr;
  std::atomic<ULONG> m_cRef{1};

  CTraceSettings* m_pTraceSettings = nullptr;
  CTraceLog* m_pTraceLog = nullptr;
  std::string m_strDefaultDevName;
  DWORD m_dwScanLines = 0;
  char m_szDeviceIndex[5] = {};
  DWORD m_wMaskADF = 0;
  DWORD m_wScrollCap0 = 0;
  DWORD m_wDeviceBW = 0;
  DWORD m_wURS_Counter = 0;
  int64_t m_tScanStart = 0;
  int64_t m_tScanStop = 0;
};
