// The scanner minidriver object that the image-acquisition service loads for one scanner device:
// IStiUSD (device initialisation, status and events) and IWiaMiniDrv (item tree, properties,
// acquisition), over the scanner session object, the image engine and the image stream.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "CImageEngine.h"
#include "CImageStream.h"
#include "CQXScan.h"
#include "CWiaCapabilityList.h"
#include "CWiaPropertySet.h"
#include "DRIVERLib.h"
#include "IImageCallback.h"
#include "platform/Drawing.h"
#include "platform/ImageAcquisition.h"
#include "platform/Threads.h"

class CTraceLog;
class CTraceSettings;

// The minidriver class, its own interface and its type library.
DEFINE_GUID(CLSID_MiniDrv, 0x5d3a61c0, 0x8e2f, 0x4b17, 0xa4, 0x0c, 0x3e, 0x91, 0x62, 0xd7, 0x05, 0xb8);
DEFINE_GUID(IID_IMiniDrv, 0x5d3a61c1, 0x8e2f, 0x4b17, 0xa4, 0x0c, 0x3e, 0x91, 0x62, 0xd7, 0x05, 0xb8);
DEFINE_GUID(LIBID_QXCWSCANLib, 0x5d3a61c2, 0x8e2f, 0x4b17, 0xa4, 0x0c, 0x3e, 0x91, 0x62, 0xd7, 0x05, 0xb8);

// The minidriver's own interface: nothing beyond IUnknown.
struct IMiniDrv : IUnknown {};

// IO types of the device.
// Trace levels of the driver's log lines: calls and their results, and failures.
namespace wiatrace {
constexpr DWORD kTraceLevel = 0x40;
constexpr DWORD kErrorLevel = 0x80000000u;
}  // namespace wiatrace

enum : DWORD { kIoUsb = 1, kIoLpt = 2, kIoScsi = 3, kIoPar = 4, kIoNetwork = 5 };

class CQXwiaMiniDrv : public IMiniDrv, public IImageCallback, public IStiUSD, public IWiaMiniDrv {
 public:
  // Makes an object (aggregated when `outer` is given; then only IUnknown may be asked for, and
  // *ppv is the object's own inner IUnknown).
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);
  // Live objects of the module (for DllCanUnloadNow).
  static LONG ObjectCount();

  // IUnknown (delegates to the outer object when aggregated).
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  // IImageCallback
  int32_t ImageCallback(uint32_t message, uint32_t reserved, uint32_t percent, uint32_t length, uint8_t* data) override;

  // IStiUSD
  STDMETHOD(Initialize)(PSTIDEVICECONTROL pHelDcb, DWORD dwStiVersion, HKEY hParametersKey) override;
  STDMETHOD(GetCapabilities)(PSTI_USD_CAPS pDevCaps) override;
  STDMETHOD(GetStatus)(PSTI_DEVICE_STATUS pDevStatus) override;
  STDMETHOD(DeviceReset)() override;
  STDMETHOD(Diagnostic)(LPSTI_DIAG pBuffer) override;
  STDMETHOD(Escape)(STI_RAW_CONTROL_CODE EscapeFunction, LPVOID lpInData, DWORD cbInDataSize, LPVOID pOutData,
                    DWORD dwOutDataSize, LPDWORD pdwActualData) override;
  STDMETHOD(GetLastError)(LPDWORD pdwLastDeviceError) override;
  STDMETHOD(LockDevice)() override;
  STDMETHOD(UnLockDevice)() override;
  STDMETHOD(RawReadData)(LPVOID lpBuffer, LPDWORD lpdwNumberOfBytes, LPOVERLAPPED lpOverlapped) override;
  STDMETHOD(RawWriteData)(LPVOID lpBuffer, DWORD nNumberOfBytes, LPOVERLAPPED lpOverlapped) override;
  STDMETHOD(RawReadCommand)(LPVOID lpBuffer, LPDWORD lpdwNumberOfBytes, LPOVERLAPPED lpOverlapped) override;
  STDMETHOD(RawWriteCommand)(LPVOID lpBuffer, DWORD nNumberOfBytes, LPOVERLAPPED lpOverlapped) override;
  STDMETHOD(SetNotificationHandle)(HANDLE hEvent) override;
  STDMETHOD(GetNotificationData)(LPSTINOTIFY lpNotify) override;
  STDMETHOD(GetLastErrorInfo)(STI_ERROR_INFO* pLastErrorInfo) override;

  // IWiaMiniDrv
  STDMETHOD(drvInitializeWia)(BYTE* pWiasContext, LONG lFlags, BSTR bstrDeviceID, BSTR bstrRootFullItemName,
                              IUnknown* pStiDevice, IUnknown* pIUnknownOuter, IWiaDrvItem** ppIDrvItemRoot,
                              IUnknown** ppIUnknownInner, LONG* plDevErrVal) override;
  STDMETHOD(drvAcquireItemData)(BYTE* pWiasContext, LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc,
                                LONG* plDevErrVal) override;
  STDMETHOD(drvInitItemProperties)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) override;
  STDMETHOD(drvValidateItemProperties)(BYTE* pWiasContext, LONG lFlags, ULONG nPropSpec, const PROPSPEC* pPropSpec,
                                       LONG* plDevErrVal) override;
  STDMETHOD(drvWriteItemProperties)(BYTE* pWiasContext, LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc,
                                    LONG* plDevErrVal) override;
  STDMETHOD(drvReadItemProperties)(BYTE* pWiasContext, LONG lFlags, ULONG nPropSpec, const PROPSPEC* pPropSpec,
                                   LONG* plDevErrVal) override;
  STDMETHOD(drvLockWiaDevice)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) override;
  STDMETHOD(drvUnLockWiaDevice)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) override;
  STDMETHOD(drvAnalyzeItem)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) override;
  STDMETHOD(drvGetDeviceErrorStr)(LONG lFlags, LONG lDevErrVal, LPOLESTR* ppszDevErrStr, LONG* plDevErr) override;
  STDMETHOD(drvDeviceCommand)(BYTE* pWiasContext, LONG lFlags, const GUID* pCommand, IWiaDrvItem** ppWiaDrvItem,
                              LONG* plDevErrVal) override;
  STDMETHOD(drvGetCapabilities)(BYTE* pWiasContext, LONG ulFlags, LONG* pcelt, WIA_DEV_CAP_DRV** ppCapabilities,
                                LONG* plDevErrVal) override;
  STDMETHOD(drvDeleteItem)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) override;
  STDMETHOD(drvFreeDrvItemContext)(LONG lFlags, BYTE* pSpecContext, LONG* plDevErrVal) override;
  STDMETHOD(drvGetWiaFormatInfo)(BYTE* pWiasContext, LONG lFlags, LONG* pcelt, WIA_FORMAT_INFO** ppwfi,
                                 LONG* plDevErrVal) override;
  STDMETHOD(drvNotifyPnPEvent)(const GUID* pEventGUID, BSTR bstrDeviceID, ULONG ulReserved) override;
  STDMETHOD(drvUnInitializeWia)(BYTE* pWiasContext) override;

  // Error texts and names. The HRESULT form stores a failure in *deviceError (when given) and
  // returns it; anything else stores 0 and gives S_OK. The text form hands out the code's user text
  // in task memory (null for a code without one); for S_OK *text is left as it was.
  HRESULT MapErrorStr(HRESULT hr, LONG* deviceError);
  void MapErrorStr(HRESULT hr, LPOLESTR* text);
  void TraceErrorName(HRESULT hr);
  // The published name of a standard property id; "UNDEFINED DEFAULT:" for any other.
  static const char* WiaPropertyName(PROPID id);
  void TracePropSpec(const PROPSPEC& spec, const PROPVARIANT& value, int index);
  // Reads the properties and traces one line each, when the trace log is enabled.
  void TracePropSpecs(BYTE* item, ULONG count, const PROPSPEC* specs);

  // Device side of initialisation (also used by tests over a peer).
  HRESULT CreateScannerInterface(IUnknown** scanner);
  int StoreScannerCaps(HKEY deviceKey);
  int InitInstantLampWarmup(HKEY deviceKey, int flag);
  void LoadButtonMappings(HKEY deviceKey);

  // Item tree and capabilities.
  HRESULT BuildItemTree();
  HRESULT DeleteItemTree();
  HRESULT BuildCapabilities();

  // Scan extents in pixels at given resolutions.
  struct ScanExtents {
    int32_t minX, minY, maxX, maxY;
  };
  // The resolution rule and the extents rule of the top item.
  HRESULT GetResolutions(bool useTMA, bool useADF, LONG* defaultRes, LONG* quality, std::vector<LONG>* xList,
                         std::vector<LONG>* yList);
  HRESULT GetExtents(bool useTMA, bool useADF, LONG xRes, LONG yRes, ScanExtents* out);
  // The user's source as the root item holds it (false, or one page, on any failure).
  bool IsFeederSelected(BYTE* item);
  bool IsDuplexSelected(BYTE* item);
  bool IsTMASelected(BYTE* item);
  bool IsNegativeFilm(BYTE* item);
  LONG GetPagesToScan(BYTE* item);
  // Validation steps, public for the acquisition and for tests.
  HRESULT ValidateIntent(BYTE* item, WIA_PROPERTY_CONTEXT* context);
  HRESULT ValidateDataType(BYTE* item, WIA_PROPERTY_CONTEXT* context);
  HRESULT UpdateScanRect(BYTE* item, WIA_PROPERTY_CONTEXT* context);
  HRESULT UpdatePreviewControl(BYTE* root, WIA_PROPERTY_CONTEXT* context);
  HRESULT ValidateTMA(BYTE* root, WIA_PROPERTY_CONTEXT* context);
  HRESULT UpdateTopItemProperties(BYTE* item, WIA_PROPERTY_CONTEXT* context);
  // The image type and the geometry of one page for the scanner session object; the device's
  // pixels and bytes per line come back from secondScanInit.
  HRESULT SetImageType(BYTE* item);
  HRESULT GetScanWidthHeight(BYTE* item, ScanGeometry* geometry, DWORD* width, DWORD* height, DWORD* bytesPerLine);
  DWORD FeederCapacity() const { return m_dwFeederCapacity; }
  bool FeederShorter() const { return m_bFeederShorter != 0; }

  // Makes the scanner server object in place of COM, for tests over a scanner peer (null: COM).
  using ScannerFactoryHook = HRESULT (*)(REFCLSID clsid, IUnknown** scanner);
  static void SetScannerFactoryHook(ScannerFactoryHook hook);
  // Makes the scanner session object in place of QXScanClassFactory, for benchmarks that serve the
  // page's lines from memory (null: QXScanClassFactory).
  using ScanSessionHook = CQXScan* (*)(IScanner* scanner);
  static void SetScanSessionHook(ScanSessionHook hook);

  // The page's BMP header and palette (top-down, `depth` bits a pixel) into `destination`, which
  // holds `capacity` bytes; `*length` gets the bytes written. E_INVALIDARG for a missing pointer, a
  // depth that is not positive or above 32, or a header that does not fit.
  static HRESULT InitBMPHeader(const MINIDRV_TRANSFER_CONTEXT* context, LONG depth, BYTE* destination,
                               LONG capacity, LONG* length);
  // The service's transfer record: its own size, and for a file transfer no buffer of the
  // service, for a callback transfer a buffer when the service allocates it. S_OK or E_INVALIDARG.
  HRESULT ValidateDataTransferContext(const MINIDRV_TRANSFER_CONTEXT* context);
  // Exchanges the first and third byte of every three.
  static void SwapRedBlue(BYTE* buffer, LONG length);
  // Lines of `inputLine` bytes made `outputLine` bytes, in place (widened with 0xFF or cut); the
  // new length, 0 for a line size that is not positive. A wider output needs the room for it.
  static LONG FitLineWidth(BYTE* buffer, LONG length, LONG outputLine, LONG inputLine);

  // Rescales 8- or 24-bit lines (source width × height pixels, line bytes) bilinearly into the
  // destination; E_NOTIMPL for any other depth, which leaves the destination untouched.
  static HRESULT BilinearInterp(const BYTE* source, BYTE* destination, LONG sourceLine, LONG destinationLine,
                                LONG sourceWidth, LONG sourceHeight, LONG destinationWidth, LONG destinationHeight,
                                LONG depth);
  // Gives a BMP file the height `lines` (headers rewritten, bottom-up) and cuts it after the last
  // line; 0 or the Win32 error of the failing step.
  static DWORD TruncateFile(HANDLE file, LONG lines);
  // Reverses the order of a BMP file's rows in place, using `buffer` (`size` bytes) for the rows
  // it moves at a time (one pair at a time when it holds less); E_INVALIDARG without file or
  // buffer, E_FAIL when a header, read, write or seek fails, E_OUTOFMEMORY without room.
  static HRESULT FlipBitmap(HANDLE file, BYTE* buffer, LONG size);
  // One page of an acquisition: S_FALSE when cancelled.
  HRESULT ScanItem(BYTE* item, PMINIDRV_TRANSFER_CONTEXT context, LONG* deviceError);
  // The field dumps of the trace log.
  void TraceTransferContext(const MINIDRV_TRANSFER_CONTEXT* context);
  void TraceBitmapHeader(const BITMAPINFOHEADER* header);

  // The notification thread's body and its steps (one packet a call; see the event methods).
  void NotificationThreadProc();
  int RunNotifications(int* retries, bool* found);
  int ReadInterruptPacket(HANDLE pipe, HANDLE* handles, DWORD* packetSize, OVERLAPPED* overlapped, bool* stopped);
  int WaitInterruptPacket(HANDLE pipe, HANDLE* handles, DWORD packetSize, OVERLAPPED* overlapped, BYTE* buffer,
                          DWORD size, DWORD* received, bool* stopped);
  // Relays the text of an LCD packet (`received` bytes) to the panel reader's pipe; always 1.
  int ReadLCD(const BYTE* packet, DWORD received);
  const GUID& PendingEvent() const { return m_pendingEvent; }
  // Whether a notification thread was started and has ended.
  bool NotificationThreadEnded() const {
    return m_hNotifyThread && WaitForSingleObject(m_hNotifyThread, 0) == WAIT_OBJECT_0;
  }

  // Holds `scanner` with its open `session` as Initialize would (tests over a scanner peer).
  void AttachScanner(IScanner* scanner, unsigned long session);

  // Read-only views for tests.
  DWORD IoType() const { return m_dwIOType; }
  const std::u16string& PortName() const { return m_portName; }
  const char* ModelString() const { return m_szModel; }
  IScanner* HeldScanner() const { return m_pScanner; }
  unsigned long Session() const { return m_hSession; }
  CQXScan* Scan() const { return m_pQXScan; }
  CImageEngine* Engine() const { return m_pImageEngine; }
  CImageStream* Stream() const { return m_pImageStream; }
  DWORD ButtonMode() const { return m_dwButtonMode; }
  bool KeepSession() const { return m_bKeepSession != 0; }
  DWORD LoadSettingsOnce() const { return m_dwLoadSettingsOnce; }
  DWORD LampAtButton() const { return m_bLampAtButton; }
  const std::string& InstallRegPath() const { return m_installRegPath; }
  struct ButtonEvent {
    GUID guid;
    char name[260];
  };
  const std::vector<ButtonEvent>& ButtonEvents() const { return m_buttonEvents; }
  const std::vector<DWORD>& ButtonMasks() const { return m_buttonMasks; }
  DWORD LcdMaskFlag() const { return m_bLcdMask; }
  DWORD LcdMask() const { return m_dwLcdMask; }
  DWORD InterruptBlockSize() const { return m_dwInterruptBlockSize; }
  IWiaDrvItem* RootItem() const { return m_pRootItem; }
  int InitializationCount() const { return m_initCount; }

  // Process-wide names that the scanner profile uses.
  static std::string VendorName();
  static std::string CommonDataFolder();

 private:
  explicit CQXwiaMiniDrv(IUnknown* outer);
  ~CQXwiaMiniDrv();
  CQXwiaMiniDrv(const CQXwiaMiniDrv&) = delete;
  CQXwiaMiniDrv& operator=(const CQXwiaMiniDrv&) = delete;

  // The object's own IUnknown, which never delegates (the inner unknown of an aggregate).
  struct Inner : IUnknown {
    CQXwiaMiniDrv* self;
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
  };
  IUnknown* Controlling() { return m_outer ? m_outer : static_cast<IUnknown*>(&m_inner); }

  HRESULT InitializeDevice(PSTIDEVICECONTROL control, HKEY deviceKey);
  HRESULT InitializeWia(BSTR deviceId, BSTR rootName, IUnknown* stiDevice, IWiaDrvItem** root, IUnknown** inner,
                        LONG* deviceError);
  int GetInstallPath(HKEY deviceKey);
  void GatherDeviceData(HKEY deviceKey);
  int RegisterScannerDriver();
  int InitStringTable();
  HRESULT CapabilitiesFor(LONG flags, LONG* count, WIA_DEV_CAP_DRV** caps);
  HRESULT BuildRootItemProperties(BYTE* root);
  HRESULT BuildTopItemProperties(BYTE* top);
  HRESULT InitializePrivateProperties(BYTE* top);
  HRESULT SetScannerSPFParameters();
  HRESULT SetItemSize(BYTE* item);
  HRESULT ValidateItemProperties(BYTE* item, ULONG count, const PROPSPEC* specs);
  void TraceScanRect(BYTE* item);
  HRESULT UpdateDocumentHandlingStatus(BYTE* item);
  void Trace(DWORD level, const char* format, ...);
  void ReleaseScanner();
  static CQXScan* MakeScanSession(IScanner* scanner);
  // Stops a running notification thread and waits for its end; false when none ran.
  bool StopNotificationThread();
  // Reads the buttons through IButton under the scanner's thread lock; a pressed one becomes the
  // pending event.
  HRESULT PollButtons(bool* pressed);
  static std::string Narrow(const std::u16string& text);

  Inner m_inner;
  IUnknown* m_outer;
  std::atomic<ULONG> m_refs{0};

  HANDLE m_hNotifyThread = nullptr;
  HANDLE m_hNotifyEvent = INVALID_HANDLE_VALUE;
  unsigned long m_hSession = 0;
  CLSID m_scannerClass = GUID_NULL;
  IScanner* m_pScanner = nullptr;
  IStiDeviceControl* m_pDeviceControl = nullptr;
  DWORD m_dwLastDeviceError = 0;
  std::u16string m_portName;
  DWORD m_dwButtonMode = 1;
  HANDLE m_hStopEvent = nullptr;
  GUID m_pendingEvent = GUID_NULL;
  std::vector<ButtonEvent> m_buttonEvents;
  std::vector<DWORD> m_buttonMasks;
  DWORD m_bKeepSession = 1;
  DWORD m_dwIOType = 1;
  char m_szModel[16] = {};
  char m_szScannerServerFile[260] = {};
  DWORD m_bLampAtButton = 0;
  char m_szNetworkDeviceId[260] = {};
  char m_szInstallClass[260] = {};
  std::string m_installRegPath;
  DWORD m_bLcdMask = 0;
  DWORD m_dwLcdMask = 0;
  DWORD m_dwInterruptBlockSize = 0;
  BSTR m_bstrDeviceID = nullptr;
  BSTR m_bstrRootItemName = nullptr;
  IUnknown* m_pStiDevice = nullptr;
  CWiaCapabilityList m_capabilities;
  CWiaPropertySet m_wiaProp;
  CQXScan* m_pQXScan = nullptr;
  DWORD m_dwFeederCapacity = 0;
  DWORD m_bRootBuilt = 0;
  DWORD m_bFeederShorter = 0;
  BYTE m_bCancel = 0;
  uint32_t m_callbackCookie = 0;
  CTraceSettings* m_pTraceSettings = nullptr;
  CTraceLog* m_pTrace = nullptr;
  HANDLE m_hRawDumpFile = nullptr;
  DWORD m_dwLoadSettingsOnce = 0;
  WIA_FORMAT_INFO* m_pFormatInfo = nullptr;
  int m_initCount = 0;
  IWiaDrvItem* m_pRootItem = nullptr;
  PMINIDRV_TRANSFER_CONTEXT m_pTransferContext = nullptr;
  CImageStream* m_pImageStream = nullptr;
  CImageEngine* m_pImageEngine = nullptr;
};
