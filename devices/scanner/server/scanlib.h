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

  // IScanner
  STDMETHOD(OpenScannerSession)(LPWSTR pszDevName, unsigned long dwDevIOType, unsigned long* phSession,
                                unsigned long* pdwErrorCode) override;
  STDMETHOD(CloseScannerSession)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(LockScanner)(unsigned long hSession, unsigned short wLockType, unsigned long dwTimeout,
                         unsigned long* pdwErrorCode) override;
  STDMETHOD(UnlockScanner)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(GetLampStatus)(unsigned long hSession, unsigned char* pbLampOn, unsigned long* pdwErrorCode) override;
  STDMETHOD(LampOn)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(LampOff)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(GetScannerCapabilities)(unsigned long hSession, SCANNER_CAPABILITIES* pScannerCapabilities,
                                    unsigned long* pdwErrorCode) override;
  STDMETHOD(GetBufferInfo)(unsigned long hSession, SCANNER_PARAMETERS* pScanParam, BUFFER_INFO* pBufferInfo,
                           unsigned long* pdwdErrorCode) override;
  STDMETHOD(InitializeScanner)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(ResetScanner)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(SetScannerParameters)(unsigned long hSession, SCANNER_PARAMETERS* pScanParam,
                                  unsigned long* pdwErrorCode) override;
  STDMETHOD(SetGammaTable)(unsigned long hSession, unsigned long uSz, unsigned char* pbyRed, unsigned char* pbyGreen,
                           unsigned char* pbyBlue, unsigned long* pdwErrorCode) override;
  STDMETHOD(StartScan)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(StopScan)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(ReadScan)(unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,
                      unsigned long* pdwErrorCode) override;
  STDMETHOD(ReadScanEx)(unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,
                        unsigned long* pdwBytesRead, unsigned long* pdwErrorCode) override;

  // IADF, IADF2, IADF3
  STDMETHOD(GetADFCapabilities)(unsigned long hSession, ADF_CAPABILITIES* pADFCapabilities,
                                unsigned long* pdwErrorCode) override;
  STDMETHOD(ADFPaperFeed)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(ADFIsReady)(unsigned long hSession, unsigned char* pbIsReady, unsigned long* pdwErrorCode) override;
  STDMETHOD(GetADF2Capabilities)(unsigned long hSession, ADF2_CAPABILITIES* pADF2Capabilities,
                                 unsigned long* pdwErrorCode) override;
  STDMETHOD(SetADFOptions)(unsigned long hSession, unsigned long dwADFOptionsSelected,
                           unsigned long* pdwErrorCode) override;
  STDMETHOD(ADFEjectMedia)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(ADF2PaperFeed)(unsigned long hSession, unsigned long* pdwLength, unsigned long* pdwErrorCode) override;
  STDMETHOD(GetADF3Capabilities)(unsigned long hSession, ADF3_CAPABILITIES* pADF3Capabilities,
                                 unsigned long* pdwErrorCode) override;
  STDMETHOD(GetHWDuplexToggleState)(unsigned long hSession, unsigned char* pbyState,
                                    unsigned long* pdwErrorCode) override;
  STDMETHOD(SetHWDuplexToggleState)(unsigned long hSession, unsigned char byState,
                                    unsigned long* pdwErrorCode) override;
  STDMETHOD(ADFStartJob)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(ADFEndJob)(unsigned long hSession, unsigned long* pdwErrorCode) override;

  // ICompression
  STDMETHOD(GetCompressionCapabilities)(unsigned long hSession, COMPRESSION_CAPABILITIES* pCompressionCapabilities,
                                        unsigned long* pdwErrorCode) override;
  STDMETHOD(SetCompressionType)(unsigned long hSession, unsigned long dwType, unsigned long* pdwErrorCode) override;
  STDMETHOD(SetCompressionLongevity)(unsigned long hSession, unsigned long dwLongevity,
                                     unsigned long* pdwErrorCode) override;
  STDMETHOD(SetCompressionOption)(unsigned long hSession, unsigned long dwCompOption, unsigned long dwValue,
                                  unsigned long* pdwErrorCode) override;

  // IHWProperty
  STDMETHOD(GetHWPropString)(unsigned long hSession, LPWSTR pszTagString, LPWSTR* ppszString,
                             unsigned long* pdwErrorCode) override;
  STDMETHOD(GetHWPropValue)(unsigned long hSession, LPWSTR pszTagString, unsigned long* pdwValue,
                            unsigned long* pdwErrorCode) override;

  // IControlPanel
  STDMETHOD(GetControlPanelCapabilities)(unsigned long hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,
                                         unsigned long* pdwErrorCode) override;
  STDMETHOD(GetControlPanelValue)(unsigned long hSession, unsigned long dwVariable, unsigned long* pdwValue,
                                  unsigned long* pdwErrorCode) override;
  STDMETHOD(SetControlPanelValue)(unsigned long hSession, unsigned long dwVariable, unsigned long dwValue,
                                  unsigned long* pdwErrorCode) override;
  STDMETHOD(SetCodePage)(unsigned long hSession, unsigned long dwValue, unsigned long* pdwErrorCode) override;
  STDMETHOD(GetControlPanelString)(unsigned long hSession, unsigned long dwVariable, LPWSTR* ppszString,
                                   unsigned long* pdwBytes, unsigned long* pdwErrorCode) override;
  STDMETHOD(SetControlPanelString)(unsigned long hSession, unsigned long dwVariable, LPWSTR pszString,
                                   unsigned long dwBytes, unsigned long* pdwErrorCode) override;
  STDMETHOD(SetControlPanelDestinationString)(unsigned long hSession, unsigned long dwIndex, LPWSTR pszString,
                                              unsigned long* pdwErrorCode) override;

  // IReserve
  STDMETHOD(JobReserveHW)(unsigned long hSession, unsigned long dwTimeout, unsigned long* pdwErrorCode) override;
  STDMETHOD(JobReleaseHW)(unsigned long hSession, unsigned long* pdwErrorCode) override;
  STDMETHOD(GetUserReadyToScanState)(unsigned long hSession, URS_STATE* pbyState, unsigned long* pdwErrorCode) override;
  STDMETHOD(SetUserReadyToScanState)(unsigned long hSession, URS_STATE byState, unsigned long* pdwErrorCode) override;

  // ISPF
  STDMETHOD(GetSPFCapabilities)(unsigned long hSession, SPF_CAPABILITIES* pSPFcaps, unsigned long* pdwErrorCode) override;
  STDMETHOD(GetSPFData)(unsigned long hSession, unsigned long dwSize, unsigned char* pbySPFdata,
                        unsigned long* pdwErrorCode) override;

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
