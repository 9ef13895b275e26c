// The scanner device server's contract (type library DRIVERLib 1.0): class and interface
// identifiers, the records that cross the interfaces and the nine scanner interfaces in slot order.
// Records are owned by the caller; strings returned through LPWSTR* are task-allocated.
#pragma once

#include <cstddef>

#include "platform/Com.h"

// Identifiers, fixed once and shared by the server, its registration and its clients.
DEFINE_GUID(LIBID_DRIVERLib, 0x7c3e5a10, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(CLSID_scanner, 0x7c3e5a11, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IScanner, 0x7c3e5a20, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IADF, 0x7c3e5a21, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IADF2, 0x7c3e5a22, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IADF3, 0x7c3e5a23, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_ICompression, 0x7c3e5a24, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IHWProperty, 0x7c3e5a25, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IControlPanel, 0x7c3e5a26, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IReserve, 0x7c3e5a27, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_ISPF, 0x7c3e5a28, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
// Further scanner-toolkit interfaces that the server does not implement.
DEFINE_GUID(IID_IXPA, 0x7c3e5a40, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IScannerClassFactory, 0x7c3e5a41, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);

inline constexpr const char16_t* kScannerProgId = u"QXAiO_scanlib.scanner.1";
inline constexpr const char16_t* kScannerVersionIndependentProgId = u"QXAiO_scanlib.scanner";

// I/O types of OpenScannerSession.
enum : unsigned long { DEVIO_USB = 1, DEVIO_DOT4 = 4, DEVIO_NETWORK = 5 };
// Lock types of LockScanner.
enum : unsigned short { PROCESS = 0, THREAD = 1 };

// Scan modes (bit set).
enum : unsigned long { SCAN_MODE_COLOR = 1, SCAN_MODE_GREY = 2, SCAN_MODE_BW = 4 };

// Feeder options.
enum : unsigned long { T_ADF_DUPLEX = 1, T_ADF_MULTIPAGE_FLOW = 4 };

typedef struct _SCANNER_CAPABILITIES {
  unsigned char byModelNumber[16];
  unsigned short wLampWarmupTime;
  unsigned short wOpticalResolution;
  unsigned short wMaximumXResolution;
  unsigned short wMaximumYResolution;
  unsigned short wMinimumResolution;
  DWORD dwMaximumWidth;
  DWORD dwMinimumWidth;
  DWORD dwMaximumHeight;
  DWORD dwMinimumHeight;
  unsigned short wRawPixelOrder;
  unsigned short wPixelPacking;
  DWORD dwScanModesSupported;
  DWORD dwScanOptionsSupported;
  unsigned short wGreyChannelsSupported;
  unsigned short wPaperPath;
  unsigned short wGammaTableSize;
  unsigned char byColorBitsPerChannel[8];
  unsigned char byGreyBitsPerChannel[8];
  DWORD dwGammaEntriesPerChannel;
  DWORD dwGammaMaxEntryValue;
  unsigned short dwGammaBytesPerEntry;
  unsigned short wMaxGreyCCDResolution;
  unsigned short wReserved[16];
} SCANNER_CAPABILITIES;

typedef struct _SCANNER_PARAMETERS {
  DWORD dwLeft;
  DWORD dwTop;
  DWORD dwWidth;
  DWORD dwLength;
  DWORD dwScanMode;
  DWORD dwScanOptions;
  unsigned char byBitsPerChannel;
  unsigned short wXResolution;
  unsigned short wYResolution;
  unsigned short wGreyChannel;
  unsigned short wScanMethod;
  DWORD dwReserved[12];
} SCANNER_PARAMETERS;

typedef struct _BUFFER_INFO {
  DWORD dwPixelWidth;
  DWORD dwPixelHeight;
  DWORD dwBytesPerLine;
  DWORD dwReserved[10];
} BUFFER_INFO;

typedef struct _ADF_CAPABILITIES {
  unsigned char byHasADF;
  unsigned char byModelNumber[16];
  unsigned short wADFType;
  unsigned short wOpticalResolution;
  unsigned short wMaximumXResolution;
  unsigned short wMaximumYResolution;
  unsigned short wMinimumResolution;
  DWORD dwMaximumWidth;
  DWORD dwMinimumWidth;
  DWORD dwMaximumHeight;
  DWORD dwMinimumHeight;
  DWORD dwScanModesSupported;
  DWORD dwScanOptionsSupported;
  unsigned short wGreyChannelsSupported;
  unsigned short wGammaTableSize;
  unsigned char byColorBitsPerChannel[8];
  unsigned char byGreyBitsPerChannel[8];
  DWORD dwGammaEntriesPerChannel;
  DWORD dwGammaMaxEntryValue;
  unsigned short dwGammaBytesPerEntry;
  unsigned short wMaxGreyCCDResolution;
  unsigned short wReserved[16];
} ADF_CAPABILITIES;

typedef struct _ADF2_CAPABILITIES {
  unsigned char byHasADF;
  unsigned char byModelNumber[16];
  unsigned short wADFType;
  unsigned char byADFCanDetectEndOfPage;
  unsigned char byADFFeedCanDetectLengthOfPage;
  DWORD dwADFOptionsSupported;
  unsigned short wOpticalResolution;
  unsigned short wMaximumXResolution;
  unsigned short wMaximumYResolution;
  unsigned short wMinimumResolution;
  DWORD dwMaximumWidth;
  DWORD dwMinimumWidth;
  DWORD dwMaximumHeight;
  DWORD dwMinimumHeight;
  DWORD dwDuplexMaximumWidth;
  DWORD dwDuplexMinimumWidth;
  DWORD dwDuplexMaximumHeight;
  DWORD dwDuplexMinimumHeight;
  DWORD dwScanModesSupported;
  DWORD dwScanOptionsSupported;
  unsigned short wGreyChannelsSupported;
  unsigned char byColorBitsPerChannel[8];
  unsigned char byGreyBitsPerChannel[8];
  DWORD dwGammaEntriesPerChannel;
  DWORD dwGammaMaxEntryValue;
  unsigned short dwGammaBytesPerEntry;
  unsigned short wMaxGreyCCDResolution;
  unsigned short wReserved[39];
} ADF2_CAPABILITIES;

typedef struct _ADF3_CAPABILITIES {
  unsigned char byHasADF;
  unsigned char byModelNumber[16];
  unsigned short wADFType;
  unsigned char byADFCanDetectEndOfPage;
  unsigned char byADFFeedCanDetectLengthOfPage;
  unsigned char byHasHWDuplexToggle;
  unsigned short wHWDuplexToggleType;
  unsigned char byADFReverseOrder;
  DWORD dwADFOptionsSupported;
  unsigned short wOpticalResolution;
  unsigned short wMaximumXResolution;
  unsigned short wMaximumYResolution;
  unsigned short wMinimumResolution;
  DWORD dwMaximumWidth;
  DWORD dwMinimumWidth;
  DWORD dwMaximumHeight;
  DWORD dwMinimumHeight;
  DWORD dwDuplexMaximumWidth;
  DWORD dwDuplexMinimumWidth;
  DWORD dwDuplexMaximumHeight;
  DWORD dwDuplexMinimumHeight;
  DWORD dwScanModesSupported;
  DWORD dwScanOptionsSupported;
  unsigned short wGreyChannelsSupported;
  unsigned char byColorBitsPerChannel[8];
  unsigned char byGreyBitsPerChannel[8];
  DWORD dwGammaEntriesPerChannel;
  DWORD dwGammaMaxEntryValue;
  unsigned short dwGammaBytesPerEntry;
  unsigned short wMaxGreyCCDResolution;
  unsigned short wMaxFeederCapacity;
  unsigned short wRotation;
  unsigned short wReserved[38];
} ADF3_CAPABILITIES;

typedef struct _COMPRESSION_CAPABILITIES {
  DWORD dwTypesOfCompression;
  DWORD dwDefaultCompressionType;
  DWORD dwCompressionLongevity;
  DWORD dwJPEGLevelMinimum;
  DWORD dwJPEGLevelMaximum;
  DWORD dwCompressionOptions;
  unsigned short wMaxHWCompressionResolution;
  DWORD dwExcludeColorCompressionTypes;
  DWORD dwExcludeGreyscaleCompressionTypes;
  DWORD dwExcludeBWCompressionTypes;
  unsigned short wReserved[13];
} COMPRESSION_CAPABILITIES;

typedef struct _CONTROL_PANEL_CAPABILITIES {
  unsigned char byHasControlPanel;
  DWORD dwSupportedValues;
  DWORD dwSupportedStrings;
  DWORD dwCurrentCodePage;
  unsigned short wMaxStringCharacters[32];
  DWORD dwSupportedCodePages[16];
  DWORD dwDestinationListEntries;
  unsigned short dwMaxDestinationListEntryLength;
  DWORD dwReserved[10];
} CONTROL_PANEL_CAPABILITIES;

typedef struct _SPF_CAPABILITIES {
  DWORD dwSPFsize;
  unsigned char byEncrypted;
  DWORD dwReserved[10];
} SPF_CAPABILITIES;

// The user-ready-to-scan state.
typedef enum _URS_STATE : int32_t {
  T_URS_DEFAULT = 1,
  T_URS_WAIT = 2,
  T_URS_START = 3,
  T_URS_CANCEL = 4,
  T_URS_DEVTIMEOUT = 5,
} URS_STATE;

static_assert(sizeof(SCANNER_CAPABILITIES) == 124 && offsetof(SCANNER_CAPABILITIES, dwMaximumWidth) == 28 &&
              offsetof(SCANNER_CAPABILITIES, dwGammaEntriesPerChannel) == 80 &&
              offsetof(SCANNER_CAPABILITIES, wReserved) == 92);
static_assert(sizeof(SCANNER_PARAMETERS) == 84 && offsetof(SCANNER_PARAMETERS, wXResolution) == 26 &&
              offsetof(SCANNER_PARAMETERS, dwReserved) == 36);
static_assert(sizeof(BUFFER_INFO) == 52);
static_assert(sizeof(ADF_CAPABILITIES) == 116 && offsetof(ADF_CAPABILITIES, wADFType) == 18 &&
              offsetof(ADF_CAPABILITIES, dwGammaEntriesPerChannel) == 72 && offsetof(ADF_CAPABILITIES, wReserved) == 84);
static_assert(sizeof(ADF2_CAPABILITIES) == 188 && offsetof(ADF2_CAPABILITIES, dwADFOptionsSupported) == 24 &&
              offsetof(ADF2_CAPABILITIES, dwGammaEntriesPerChannel) == 96 &&
              offsetof(ADF2_CAPABILITIES, wReserved) == 108);
static_assert(sizeof(ADF3_CAPABILITIES) == 192 && offsetof(ADF3_CAPABILITIES, wHWDuplexToggleType) == 24 &&
              offsetof(ADF3_CAPABILITIES, dwADFOptionsSupported) == 28 &&
              offsetof(ADF3_CAPABILITIES, dwGammaEntriesPerChannel) == 100 &&
              offsetof(ADF3_CAPABILITIES, wReserved) == 116);
static_assert(sizeof(COMPRESSION_CAPABILITIES) == 68 &&
              offsetof(COMPRESSION_CAPABILITIES, dwExcludeColorCompressionTypes) == 28);
static_assert(sizeof(CONTROL_PANEL_CAPABILITIES) == 192 &&
              offsetof(CONTROL_PANEL_CAPABILITIES, dwSupportedCodePages) == 80 &&
              offsetof(CONTROL_PANEL_CAPABILITIES, dwReserved) == 152);
static_assert(sizeof(SPF_CAPABILITIES) == 48);
static_assert(sizeof(URS_STATE) == 4);

struct IScanner : IUnknown {
  STDMETHOD(OpenScannerSession)(LPWSTR pszDevName, unsigned long dwDevIOType, unsigned long* phSession,
                                unsigned long* pdwErrorCode) PURE;
  STDMETHOD(CloseScannerSession)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(LockScanner)(unsigned long hSession, unsigned short wLockType, unsigned long dwTimeout,
                         unsigned long* pdwErrorCode) PURE;
  STDMETHOD(UnlockScanner)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetLampStatus)(unsigned long hSession, unsigned char* pbLampOn, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(LampOn)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(LampOff)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetScannerCapabilities)(unsigned long hSession, SCANNER_CAPABILITIES* pScannerCapabilities,
                                    unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetBufferInfo)(unsigned long hSession, SCANNER_PARAMETERS* pScanParam, BUFFER_INFO* pBufferInfo,
                           unsigned long* pdwdErrorCode) PURE;
  STDMETHOD(InitializeScanner)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ResetScanner)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetScannerParameters)(unsigned long hSession, SCANNER_PARAMETERS* pScanParam,
                                  unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetGammaTable)(unsigned long hSession, unsigned long uSz, unsigned char* pbyRed, unsigned char* pbyGreen,
                           unsigned char* pbyBlue, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(StartScan)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(StopScan)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ReadScan)(unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,
                      unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ReadScanEx)(unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,
                        unsigned long* pdwBytesRead, unsigned long* pdwErrorCode) PURE;
};

struct IADF : IUnknown {
  STDMETHOD(GetADFCapabilities)(unsigned long hSession, ADF_CAPABILITIES* pADFCapabilities,
                                unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ADFPaperFeed)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ADFIsReady)(unsigned long hSession, unsigned char* pbIsReady, unsigned long* pdwErrorCode) PURE;
};

struct IADF2 : IADF {
  STDMETHOD(GetADF2Capabilities)(unsigned long hSession, ADF2_CAPABILITIES* pADF2Capabilities,
                                 unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetADFOptions)(unsigned long hSession, unsigned long dwADFOptionsSelected,
                           unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ADFEjectMedia)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ADF2PaperFeed)(unsigned long hSession, unsigned long* pdwLength, unsigned long* pdwErrorCode) PURE;
};

struct IADF3 : IADF2 {
  STDMETHOD(GetADF3Capabilities)(unsigned long hSession, ADF3_CAPABILITIES* pADF3Capabilities,
                                 unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetHWDuplexToggleState)(unsigned long hSession, unsigned char* pbyState, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetHWDuplexToggleState)(unsigned long hSession, unsigned char byState, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ADFStartJob)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ADFEndJob)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
};

struct ICompression : IUnknown {
  STDMETHOD(GetCompressionCapabilities)(unsigned long hSession, COMPRESSION_CAPABILITIES* pCompressionCapabilities,
                                        unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetCompressionType)(unsigned long hSession, unsigned long dwType, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetCompressionLongevity)(unsigned long hSession, unsigned long dwLongevity,
                                     unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetCompressionOption)(unsigned long hSession, unsigned long dwCompOption, unsigned long dwValue,
                                  unsigned long* pdwErrorCode) PURE;
};

struct IHWProperty : IUnknown {
  STDMETHOD(GetHWPropString)(unsigned long hSession, LPWSTR pszTagString, LPWSTR* ppszString,
                             unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetHWPropValue)(unsigned long hSession, LPWSTR pszTagString, unsigned long* pdwValue,
                            unsigned long* pdwErrorCode) PURE;
};

struct IControlPanel : IUnknown {
  STDMETHOD(GetControlPanelCapabilities)(unsigned long hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,
                                         unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetControlPanelValue)(unsigned long hSession, unsigned long dwVariable, unsigned long* pdwValue,
                                  unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetControlPanelValue)(unsigned long hSession, unsigned long dwVariable, unsigned long dwValue,
                                  unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetCodePage)(unsigned long hSession, unsigned long dwValue, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetControlPanelString)(unsigned long hSession, unsigned long dwVariable, LPWSTR* ppszString,
                                   unsigned long* pdwBytes, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetControlPanelString)(unsigned long hSession, unsigned long dwVariable, LPWSTR pszString,
                                   unsigned long dwBytes, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetControlPanelDestinationString)(unsigned long hSession, unsigned long dwIndex, LPWSTR pszString,
                                              unsigned long* pdwErrorCode) PURE;
};

struct IReserve : IUnknown {
  STDMETHOD(JobReserveHW)(unsigned long hSession, unsigned long dwTimeout, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(JobReleaseHW)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetUserReadyToScanState)(unsigned long hSession, URS_STATE* pbyState, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetUserReadyToScanState)(unsigned long hSession, URS_STATE byState, unsigned long* pdwErrorCode) PURE;
};

struct ISPF : IUnknown {
  STDMETHOD(GetSPFCapabilities)(unsigned long hSession, SPF_CAPABILITIES* pSPFcaps, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetSPFData)(unsigned long hSession, unsigned long dwSize, unsigned char* pbySPFdata,
                        unsigned long* pdwErrorCode) PURE;
};
