// The scanner session object of the minidriver: one open scanner over the scanner device
// server's interfaces, its cached capabilities, the next scan's settings, the scanner tone map,
// the model's scanner profile and the reader thread of a page.
#pragma once

#include <cstdint>
#include <memory>

#include "CArdelLock.h"
#include "CScanThread.h"
#include "CToneMap.h"
#include "DRIVERLib.h"
#include "ScanErrors.h"
#include "SpfRecords.h"

class CScanAttrib;
class CFirstUseDate;
class CTraceLog;

// What the next scan is: one flag byte each.
struct ScanProps {
  uint8_t preview;
  uint8_t useXPA;
  uint8_t useADF;
  uint8_t negative;
  uint8_t deepPixel;
  uint8_t duplex;
};
static_assert(sizeof(ScanProps) == 6);

// The front end's image type: data type (0 colour, 1 NTSC grey, 2-4 one channel, 5 grey sensor),
// bits per channel and the dither flag.
struct ImageTypeRecord {
  DWORD dataType;
  DWORD bitDepth;
  DWORD dither;
};

// The front end's geometry record; the tail belongs to the front end and is carried unchanged.
struct ScanGeometry {
  int32_t x, y, width, height;        // pixels at the wanted resolution
  int32_t width2, height2;
  int32_t xResolution, yResolution;   // wanted
  int32_t left, top, windowWidth, windowLength;  // 1/300 inch, written by initGeom
  int32_t reserved1, reserved2;
  int32_t scanXResolution, scanYResolution;      // written by initGeom
  int32_t maxWidth, maxHeight;        // 1/300 inch, of the source
  int32_t minXResolution, maxXResolution, minYResolution, maxYResolution;
  int32_t frontEnd[16];
};

// The front end's geometry control record, 32-bit entries by position.
struct ScanGeomControl {
  int32_t entries[80];
};
enum : int { kGeomXListCount = 23, kGeomXList = 24, kGeomYListCount = 49, kGeomYList = 50, kGeomListMax = 25 };

// Owner of the three scanner tone maps.
struct CScannerToneMaps {
  virtual ~CScannerToneMaps();
  CToneMap* maps[3] = {};
  int16_t buildMode = 0;
};

// The threshold table consulted for 1-bit grey scans.
struct CScannerToneTable {
  virtual ~CScannerToneTable() = default;
  uint8_t table[64] = {};
  uint8_t valid = 0;
};

class CQXScan {
 public:
  explicit CQXScan(IScanner* scanner);
  virtual ~CQXScan();
  CQXScan(const CQXScan&) = delete;
  CQXScan& operator=(const CQXScan&) = delete;

  // Feeder, adapter, compression, panel (queries and controls).
  virtual HRESULT adfCanDetectEndOfPage(bool* out);
  virtual HRESULT getXPATemplateType(WORD index, DWORD* out);
  virtual HRESULT getCompressionType(DWORD* out);
  virtual HRESULT getExclusionAreas(uint32_t* count, SpfExclusionArea** entries);
  virtual HRESULT setControlPanelString(LPCWSTR text);
  virtual HRESULT setLampTimer(DWORD mode);
  virtual HRESULT getADFType(DWORD* out);
  virtual HRESULT setCompressionType(DWORD type);
  virtual HRESULT getCompressionTypesSupported(DWORD* out);
  virtual HRESULT getFBCoeffsAttrib(SpfCoefficients* out);
  virtual HRESULT getDarkValuesAttrib(SpfDarkValues* out);
  virtual HRESULT getDefaultsAttrib(SpfDefaults* out);
  virtual HRESULT getSharpSmoothAttrib(SpfSharpSmooth* out);
  virtual HRESULT getNeg6x3Attrib(SpfNegMatrix6x3* out);
  virtual HRESULT getPostAttrib(SpfMatrix3x3* out);
  virtual HRESULT getFBMatrixAttrib(SpfMatrix3x3* out);
  virtual HRESULT getADFMatrixAttrib(SpfMatrix3x3* out);
  virtual HRESULT getSlideAttrib(SpfMatrix3x3* out);
  virtual HRESULT getSlideCoeffsAttrib2(SpfCoefficients* out);
  virtual HRESULT getSlideCoeffsAttrib(SpfCoefficients* out);
  virtual HRESULT getNegCoeffsAttrib(SpfCoefficients* out);
  virtual HRESULT getGammaBytesPerEntry(DWORD* out);
  virtual HRESULT getGammaMaxEntryValue(DWORD* out);
  virtual HRESULT getGammaEntriesPerChannel(DWORD* out);
  virtual HRESULT setGammaTable(DWORD size, BYTE* red, BYTE* green, BYTE* blue);
  virtual HRESULT isGammaTableSupported(bool* out);
  virtual HRESULT maxOpticalResolution(DWORD* out);
  virtual HRESULT getMaxBitsPerChannel(bool xpa, bool adf, DWORD* out);
  virtual HRESULT getScanModeBit0(bool* out);
  virtual HRESULT ejectADFPaper();
  virtual HRESULT lampOn(bool xpa);
  virtual HRESULT isLampOn(bool* on, bool xpa);
  virtual HRESULT adfReady(bool* out);
  virtual HRESULT adfAvailable(bool* out);
  virtual HRESULT getADFCapacity(DWORD* out);
  virtual HRESULT tmaAvailable(bool* out);
  virtual HRESULT putTMASelect(bool select);
  virtual HRESULT getTMASelect(bool* out);
  virtual HRESULT getMaxWidth(bool xpa, WORD templ, bool adf, DWORD* out);
  virtual HRESULT getMinHeight(bool xpa, WORD templ, bool adf, DWORD* out);
  virtual HRESULT getMinWidth(bool xpa, WORD templ, bool adf, DWORD* out);
  virtual HRESULT getMaxHeight(bool xpa, WORD templ, bool adf, DWORD* out);
  virtual HRESULT getMinResolution(bool xpa, bool adf, DWORD* out);
  virtual HRESULT getMaxXResolution(bool xpa, bool adf, DWORD* out);
  virtual HRESULT getMaxYResolution(bool xpa, bool adf, DWORD* out);
  virtual HRESULT getNVRAMValue(DWORD* out);
  virtual HRESULT getFirstUseDate(DWORD* out);
  // Image type and geometry.
  virtual HRESULT initImtyp(ImageTypeRecord* record);
  virtual HRESULT initGeom(ScanGeometry* geometry, DWORD unused, bool* a, bool* b);
  virtual HRESULT getGeomControl(ScanGeomControl* out);
  virtual HRESULT getGeometry(ScanGeometry* out);
  // Session.
  virtual HRESULT initDriver(LPCWSTR deviceName, WORD ioType);
  virtual HRESULT closeDriver(bool close);
  // Scan.
  virtual HRESULT firstScanInit(ScanProps props);
  virtual HRESULT secondScanInit(DWORD* pixelWidth, DWORD* pixelHeight, DWORD* bytesPerLine);
  virtual HRESULT finalScanInit();
  virtual HRESULT scanTerm(bool force);
  virtual HRESULT scan(WORD phase, BYTE* destination, DWORD requested, DWORD* count, DWORD bytesPerLine);
  virtual HRESULT getCCDType(uint8_t* out);
  virtual HRESULT getFBMaxPixAttrib(SpfMatrix3x3* out);
  virtual HRESULT getADFMaxPixAttrib(SpfMatrix3x3* out);
  virtual HRESULT getSharpSmoothMaxPixAttrib(SpfSharpSmooth* out);
  virtual HRESULT getFBCoeffsMaxPixAttrib(SpfCoefficients* out);
  virtual HRESULT previewNeedsScan(bool* out);
  virtual HRESULT getDuplexToggle(bool* out);
  virtual HRESULT isScannerLocked(bool* out);
  virtual HRESULT releaseScanner();
  virtual HRESULT getScannerType(DWORD* out);
  virtual HRESULT getDarkValues2Attrib(SpfDarkValues2* out);
  virtual HRESULT getADFCoeffsAttrib(SpfCoefficients* out);
  virtual HRESULT getReserved70(DWORD unused, bool* out);
  virtual HRESULT getGrayAttrib(SpfGrayWeights* out);
  virtual HRESULT rgbMatrixAvailable(bool* out);
  virtual HRESULT setRGBMatrix(const double* matrix);
  virtual HRESULT getSlideDefaultSelectionAttrib(SpfDefaultSelection* out);
  virtual HRESULT getNegDefaultSelectionAttrib(SpfDefaultSelection* out);
  virtual HRESULT getFirmwareVersion(LPWSTR* out);
  virtual HRESULT getNetworkState(DWORD* state);
  virtual HRESULT putNetworkState(DWORD state);
  virtual HRESULT duplexAvailable(bool* out);
  virtual HRESULT getDuplexSWControlAvailable(bool* out);
  virtual HRESULT getDuplexEnabled(bool* out);
  virtual HRESULT getADFRotation(DWORD* out);
  virtual HRESULT initGeom2(ScanGeometry* geometry, DWORD c, bool* a, DWORD* kind);
  virtual HRESULT isPreviewAllowed(bool* out, bool adf);
  virtual HRESULT getSharpSmooth2Attrib(SpfSharpSmooth2* out);
  virtual HRESULT getReserved86(bool unused, DWORD* out);
  virtual HRESULT setScannerTonemap();
  virtual HRESULT getTonemapFlag(bool* out);
  virtual HRESULT getTonemapValue(DWORD* out);
  virtual HRESULT getDefaultResolution(bool xpa, bool adf, DWORD* out) = 0;
  virtual HRESULT createScannerTonemap();
  virtual HRESULT hasModelGeometry(bool* out);
  virtual HRESULT getSlideSharpSmoothAttrib(SpfSharpSmooth* out);
  virtual HRESULT getSlideSharpSmooth2Attrib(SpfSharpSmooth2* out);
  virtual HRESULT getNegSharpSmoothAttrib(SpfSharpSmooth* out);
  virtual HRESULT getNegSharpSmooth2Attrib(SpfSharpSmooth2* out);
  virtual HRESULT getSoftenCenterAttrib(SpfSoftenCenter* out);
  virtual HRESULT getFBDestreakAttrib(uint32_t* count, SpfDestreakEntry** entries);
  virtual HRESULT getSlideDestreakAttrib(uint32_t* count, SpfDestreakEntry** entries);
  virtual HRESULT getNegDestreakAttrib(uint32_t* count, SpfDestreakEntry** entries);
  virtual HRESULT getFBDustNScratchAttrib(uint32_t* count, SpfDustScratchEntry** entries);
  virtual HRESULT getSlideDustNScratchAttrib(uint32_t* count, SpfDustScratchEntry** entries);
  virtual HRESULT getNegDustNScratchAttrib(uint32_t* count, SpfDustScratchEntry** entries);
  virtual HRESULT getModelNumber(LPWSTR* out);
  virtual HRESULT getModelNumber2(LPWSTR* out);
  virtual HRESULT getLargeFormatDustNScratchAttrib(uint32_t* count, SpfDustScratchEntry** entries);
  virtual HRESULT setupScanParam();
  virtual HRESULT loadScanAttrib(const char* data, DWORD size);
  virtual HRESULT mapScanError(unsigned long code);
  virtual HRESULT setJpegQFactor();
  virtual HRESULT preScanHook1();
  virtual HRESULT preScanHook2();
  virtual HRESULT applyRGBMatrix();
  virtual HRESULT setADFOptions();

  // Read-only views for tests and the front end's diagnostics.
  const SCANNER_CAPABILITIES& ScannerCaps() const { return m_scannerCaps; }
  const SCANNER_PARAMETERS& ScanParams() const { return m_scanParams; }
  DWORD JpegQFactor() const { return m_jpegQFactor; }
  unsigned long Session() const { return m_hSession; }
  DWORD GammaTableSize() const { return m_gammaTable.size; }
  const BYTE* GammaTable(int channel) const { return m_gammaTable.tables[channel].get(); }
  const CScanThread& ScanThread() const { return m_ScanThreadArdel2; }
  CScanAttrib* ScanAttrib() const { return m_pScanAttrib; }
  DWORD ResCCDRows(int source) const { return m_resCCD[source].wRows; }

 protected:
  // The source selected by the scan properties: 2 adapter, 1 feeder, 0 flatbed.
  int SelectedSource() const;
  // Lock and unlock of the device around one operation's calls; both record the toolkit code.
  HRESULT LockDevice();
  void UnlockDevice();
  // A failed device call's result: mapScanError of m_dwErrorCode.
  HRESULT Mapped() { return mapScanError(m_dwErrorCode); }
  // The mapping for failures that must not pass as success: toolkit code 0 gives KESTA_E_UNKNOWN.
  HRESULT MappedFailure(unsigned long code);
  // A record of the source for the limit getters: E_INVALIDARG for xpa with adf.
  HRESULT SizeLimit(bool xpa, WORD templ, bool adf, int which, DWORD* out);
  HRESULT ResolutionLimit(bool xpa, bool adf, int which, DWORD* out);
  // Rows of the sensor table of the selected source, at most what the table holds.
  unsigned ResCCDRowCount(int source) const;
  // The lamp clock in sixtieths of a second.
  static DWORD LampClock();
  template <class Record>
  HRESULT ProfileRecord(void (CScanAttrib::*getter)(Record*), Record* out);
  template <class Entry>
  HRESULT ProfileList(void (CScanAttrib::*getter)(uint32_t*, Entry**), uint32_t* count, Entry** entries);

  CScannerToneMaps m_toneMaps;
  CScannerToneTable m_toneTable;
  IScanner* m_pScanIntf = nullptr;
  IADF2* m_pADF2Intf = nullptr;
  IXPA* m_pXPAIntf = nullptr;
  IXPA2* m_pXPA2Intf = nullptr;
  IXPA3* m_pXPA3Intf = nullptr;
  INVRAMWrapper* m_pNVRAMIntf = nullptr;
  ICompression* m_pCompressionIntf = nullptr;
  ILampTimer* m_pLampTimerIntf = nullptr;
  IControlPanel* m_pControlPanelIntf = nullptr;
  IHWProperty* m_pHWPropertyIntf = nullptr;
  IADF3* m_pADF3Intf = nullptr;
  IRGBMatrix* m_pRGBMatrixIntf = nullptr;
  IReserve* m_pReserveIntf = nullptr;
  ISPF* m_pSPFIntf = nullptr;
  IResCCD* m_pResCCDIntf = nullptr;
  SCANNER_CAPABILITIES m_scannerCaps{};
  ADF2_CAPABILITIES m_adf2Caps{};
  XPA_CAPABILITIES m_xpaCaps{};
  XPA3_CAPABILITIES m_xpa3Caps{};
  std::unique_ptr<XPA_TEMPLATE[]> m_pXPATemplates;
  NVRAM_CAPABILITIES m_nvramCaps{};
  COMPRESSION_CAPABILITIES m_compressionCaps{};
  CONTROL_PANEL_CAPABILITIES m_controlPanelCaps{};
  SCANNER_PARAMETERS m_scanParams{};
  BUFFER_INFO m_bufferInfo{};
  ADF3_CAPABILITIES m_adf3Caps{};
  RGB_MATRIX_CAPABILITIES m_rgbMatrixCaps{};
  SPF_CAPABILITIES m_spfCaps{};
  DWORD m_ioType = 0;
  struct {
    DWORD size = 0;
    std::unique_ptr<BYTE[]> tables[3];
  } m_gammaTable;
  RESCCD_TABLE m_resCCD[3]{};  // flatbed, feeder, adapter
  unsigned long m_hSession = 0;
  unsigned long m_dwErrorCode = 0;
  uint8_t m_bInitialized = 0;
  uint8_t m_bScanStarted = 0;
  uint8_t m_bLockedForScan = 0;
  uint8_t m_bADFJobStarted = 0;
  uint8_t m_bScannerInitialized = 0;
  uint8_t m_bPaperFed = 0;
  uint8_t m_bReserved = 0;
  uint8_t m_bRGBMatrixSet = 0;
  struct {
    uint8_t m_bInitialized = 0;
    ScanProps props{};
  } m_scanProps;
  struct {
    uint8_t valid = 0;
    ScanGeometry record{};
  } m_geometry;
  DWORD m_dataType = 0;
  DWORD m_bitDepth = 8;
  DWORD m_bDither = 0;
  DWORD m_compressionType = 1;
  DWORD m_jpegQFactor = 0;
  DWORD m_adfPageLength = 0;
  double m_rgbMatrix[9] = {};
  uint8_t m_duplexEnabled = 0;
  uint8_t m_bTonemapFlag = 0;
  DWORD m_tonemapValue = 0;
  CFirstUseDate* m_pFirstUseDate = nullptr;
  DWORD m_scanCount = 0;
  DWORD m_lampOnTime = 0;
  DWORD m_lampSource = 0;
  CScanThread m_ScanThreadArdel2;
  CScanAttrib* m_pScanAttrib = nullptr;
  CTraceLog* m_pTrace = nullptr;
};

// Lock type and time-out of every device operation.
inline constexpr unsigned short kProcessLock = PROCESS;
inline constexpr unsigned long kLockTimeout = 30000;
