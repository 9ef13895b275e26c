// The scanner toolkit's contract, the one declaration that the scanner device server, the
// minidriver's scanner control and the test peers share: the type library DRIVERLib 1.0 (the class
// `scanner`, its nine interfaces in slot order and the records that cross them) and the toolkit's
// further interfaces, which scanlib does not answer (QueryInterface fails; clients skip every step
// that needs one of them; test peers answer them). Records are owned by the caller; strings
// returned through LPWSTR* are task-allocated.
#pragma once

#include <cstddef>

#include "platform/Com.h"

// Identifiers, fixed once and shared by the server, its registration and its clients.
DEFINE_GUID(LIBID_DRIVERLib, 0x7c3e5a10, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
// Clients pass this class identifier to create the scanner object. All the identifiers here share
// every field except the first. Each value must stay unique and fixed, because clients built
// against it compare it by value.
DEFINE_GUID(CLSID_scanner, 0x7c3e5a11, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
// The nine type-library interface identifiers follow in the same order as the interfaces and their
// method lists below. QueryInterface on the scanner object compares the requested identifier with
// these by value.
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
// This one stands among the further interfaces, but it extends the class object rather than the
// scanner object. Its value lies between those of IXPA and IXPA2.
DEFINE_GUID(IID_IScannerClassFactory, 0x7c3e5a41, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IXPA2, 0x7c3e5a42, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IXPA3, 0x7c3e5a43, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_INVRAMWrapper, 0x7c3e5a44, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_ILampTimer, 0x7c3e5a45, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IRGBMatrix, 0x7c3e5a46, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IResCCD, 0x7c3e5a47, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IButton, 0x7c3e5a48, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_ILampInstantWarmup, 0x7c3e5a49, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IStringTable, 0x7c3e5a4a, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);

// The versioned ProgID carries a .1 suffix and the next line's ProgID drops it. By COM convention
// the version-independent ProgID resolves through the registry to the current versioned one. Both
// are UTF-16 literals for the wide-character COM calls.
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

// Document sources of IResCCD.
enum : unsigned short { RESCCD_FLATBED = 0, RESCCD_ADF = 1, RESCCD_XPA = 2 };
// Values of INVRAMWrapper.
enum : unsigned long { NVRAM_SCAN_COUNT = 1, NVRAM_FIRST_USE_DATE = 8 };
// Flags of NVRAM_CAPABILITIES.
enum : DWORD { NVRAM_HAS_SCAN_COUNT = 1, NVRAM_HAS_FIRST_USE_DATE = 8 };

// ---------------------------------------------------------------------------------------------
// Records of the type library.

typedef struct _SCANNER_CAPABILITIES {
  // The fixed 16-byte model number fills offsets 0 to 15, and the record has no byte for a
  // terminator after it.
  unsigned char byModelNumber[16];
  unsigned short wLampWarmupTime;
  unsigned short wOpticalResolution;
  unsigned short wMaximumXResolution;
  unsigned short wMaximumYResolution;
  unsigned short wMinimumResolution;
  // After the model number, the five 2-byte fields end at offset 26, so two padding bytes put
  // dwMaximumWidth at 28, which the static_assert below pins.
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
  // The colour and grey byte arrays take eight bytes each, from 62 to 77, so
  // dwGammaEntriesPerChannel is padded from 78 to 80.
  unsigned char byColorBitsPerChannel[8];
  unsigned char byGreyBitsPerChannel[8];
  DWORD dwGammaEntriesPerChannel;
  DWORD dwGammaMaxEntryValue;
  // This field is two bytes wide: it sits at 88 and wMaxGreyCCDResolution at 90. The 32 reserved
  // bytes from 92 then end the record at 124.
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
  // This single byte sits at 24, so one padding byte puts wXResolution at 26. Later, dwReserved is
  // padded from 34 to 36, and its 48 bytes end the record at 84.
  unsigned char byBitsPerChannel;
  unsigned short wXResolution;
  unsigned short wYResolution;
  unsigned short wGreyChannel;
  unsigned short wScanMethod;
  DWORD dwReserved[12];
} SCANNER_PARAMETERS;

// The record holds thirteen DWORDs with no padding, 52 bytes in all.
typedef struct _BUFFER_INFO {
  DWORD dwPixelWidth;
  DWORD dwPixelHeight;
  DWORD dwBytesPerLine;
  DWORD dwReserved[10];
} BUFFER_INFO;

typedef struct _ADF_CAPABILITIES {
  // The leading byHasADF moves the model number to bytes 1 to 16, so wADFType is padded from 17 to
  // 18. Unlike SCANNER_CAPABILITIES, the record has no raw pixel order, pixel packing or paper
  // path, and it ends at 116 bytes.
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
  // The two detection bytes sit at 20 and 21, so dwADFOptionsSupported is padded from 22 to 24.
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
  // The four duplex limits take offsets 52 to 67, after the four limits above them.
  DWORD dwDuplexMaximumWidth;
  DWORD dwDuplexMinimumWidth;
  DWORD dwDuplexMaximumHeight;
  DWORD dwDuplexMinimumHeight;
  DWORD dwScanModesSupported;
  DWORD dwScanOptionsSupported;
  unsigned short wGreyChannelsSupported;
  unsigned char byColorBitsPerChannel[8];
  unsigned char byGreyBitsPerChannel[8];
  // The colour and grey arrays end at 93, so this field is padded to 96. This record has no
  // wGammaTableSize, unlike ADF_CAPABILITIES.
  DWORD dwGammaEntriesPerChannel;
  DWORD dwGammaMaxEntryValue;
  unsigned short dwGammaBytesPerEntry;
  unsigned short wMaxGreyCCDResolution;
  // The 39 reserved shorts end the data at 186, and the record's 4-byte alignment pads it to 188.
  unsigned short wReserved[39];
} ADF2_CAPABILITIES;

typedef struct _ADF3_CAPABILITIES {
  unsigned char byHasADF;
  unsigned char byModelNumber[16];
  unsigned short wADFType;
  unsigned char byADFCanDetectEndOfPage;
  unsigned char byADFFeedCanDetectLengthOfPage;
  // byHasHWDuplexToggle at 22 leaves wHWDuplexToggleType padded from 23 to 24. byADFReverseOrder
  // at 26 then pushes dwADFOptionsSupported from 27 to 28, four bytes later than in
  // ADF2_CAPABILITIES, and every later field shifts by the same four.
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
  // wMaxFeederCapacity and wRotation take 112 to 115. The 38 reserved shorts then run from 116 to
  // exactly 192, so the record needs no tail padding.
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
  // wMaxHWCompressionResolution sits at 24, and two padding bytes put the next DWORD at 28. The 13
  // reserved shorts end at 66, and tail padding rounds the record to 68.
  unsigned short wMaxHWCompressionResolution;
  DWORD dwExcludeColorCompressionTypes;
  DWORD dwExcludeGreyscaleCompressionTypes;
  DWORD dwExcludeBWCompressionTypes;
  unsigned short wReserved[13];
} COMPRESSION_CAPABILITIES;

typedef struct _CONTROL_PANEL_CAPABILITIES {
  // Three padding bytes follow this flag, so dwSupportedValues sits at 4.
  unsigned char byHasControlPanel;
  DWORD dwSupportedValues;
  DWORD dwSupportedStrings;
  DWORD dwCurrentCodePage;
  // The 32 two-byte entries fill offsets 16 to 79, so dwSupportedCodePages starts at 80 with its
  // 16 entries.
  unsigned short wMaxStringCharacters[32];
  DWORD dwSupportedCodePages[16];
  DWORD dwDestinationListEntries;
  // This field is two bytes wide at 148. dwReserved after it is padded from 150 to 152 and ends
  // the record at 192.
  unsigned short dwMaxDestinationListEntryLength;
  DWORD dwReserved[10];
} CONTROL_PANEL_CAPABILITIES;

typedef struct _SPF_CAPABILITIES {
  DWORD dwSPFsize;
  // Three padding bytes follow byEncrypted at 4, so dwReserved starts at 8, and its 40 bytes give
  // 48 in all.
  unsigned char byEncrypted;
  DWORD dwReserved[10];
} SPF_CAPABILITIES;

// The user-ready-to-scan state.
typedef enum _URS_STATE : int32_t {
  // The values start at 1, so a zeroed URS_STATE holds none of them. The int32_t base fixes the
  // size at 4 bytes, whatever size a compiler would otherwise give the enum; the get and set
  // methods pass it by pointer and by value.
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
// ADF3_CAPABILITIES is checked at offsets 24 and 28, the two padded places where its layout first
// moves away from ADF2_CAPABILITIES.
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

// ---------------------------------------------------------------------------------------------
// Records of the further toolkit interfaces.

// The transparency adapter: the layout of ADF_CAPABILITIES with the lamp warm-up time (seconds)
// in place of the feeder type and a template type in place of the grey sensor resolution.
typedef struct _XPA_CAPABILITIES {
  // The assert below checks the offsets where this record lines up with ADF_CAPABILITIES. Both are
  // 116 bytes, wLampWarmupTime sits at wADFType's 18, and wTemplateType sits at
  // wMaxGreyCCDResolution's 82.
  unsigned char byHasXPA;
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
  DWORD dwScanModesSupported;
  DWORD dwScanOptionsSupported;
  unsigned short wGreyChannelsSupported;
  unsigned short wGammaTableSize;
  unsigned char byColorBitsPerChannel[8];
  unsigned char byGreyBitsPerChannel[8];
  DWORD dwGammaEntriesPerChannel;
  DWORD dwGammaMaxEntryValue;
  unsigned short dwGammaBytesPerEntry;
  unsigned short wTemplateType;
  unsigned short wReserved[16];
} XPA_CAPABILITIES;

typedef struct _XPA3_CAPABILITIES {
  // Five reserved DWORDs and one reserved short put wTemplateCount at 22, and the ten reserved
  // DWORDs from 24 end the record at 64.
  DWORD dwReserved1[5];
  unsigned short wReserved2;
  unsigned short wTemplateCount;
  DWORD dwReserved3[10];
} XPA3_CAPABILITIES;

typedef struct _XPA_TEMPLATE {
  // The record is sixteen DWORDs with no padding: dwIndex sits at 0, dwMaximumWidth at 4 and
  // dwType at 20.
  DWORD dwIndex;
  DWORD dwMaximumWidth;
  DWORD dwMinimumWidth;
  DWORD dwMaximumHeight;
  DWORD dwMinimumHeight;
  DWORD dwType;
  DWORD dwReserved[10];
} XPA_TEMPLATE;

typedef struct _NVRAM_CAPABILITIES {
  DWORD dwSize;
  // dwFlags combines the NVRAM_HAS_ values. A device with both the scan count and the first-use
  // date reports 1 | 8 = 9. Each flag equals the matching NVRAM_ value identifier, so a flag can
  // be tested with the identifier that would be passed to GetNVRAMValue.
  DWORD dwFlags;
  DWORD dwReserved;
} NVRAM_CAPABILITIES;

typedef struct _RGB_MATRIX_CAPABILITIES {
  unsigned char byReserved[3];
  // This byte sits at 3 after the three reserved bytes, so the DWORD array starts at 4 with no
  // padding and the record is 44 bytes.
  unsigned char byMatrixSupported;
  DWORD dwReserved[10];
} RGB_MATRIX_CAPABILITIES;

typedef struct _RESCCD_ROW {
  // Every member is 2 or 1 bytes, so a row is 6 bytes with 2-byte alignment, and the 86 rows pack
  // into 516 bytes from offset 4.
  unsigned short wXResolution;
  unsigned short wYResolution;
  unsigned char byKind;  // 2 and 4 name the sensor modes the minidriver tells apart
  unsigned char byReserved;
} RESCCD_ROW;

// Rows the table holds; the device's count may claim more.
inline constexpr unsigned kResCCDMaxRows = 86;

typedef struct _RESCCD_TABLE {
  // A reader must stop at the smaller of wRows and kResCCDMaxRows. A count of 90 still leaves only
  // 86 rows, and index 85 is the last.
  unsigned short wRows;
  unsigned short wReserved;
  RESCCD_ROW rows[kResCCDMaxRows];
  // These four bytes follow the rows at 520 and bring the record to 524.
  unsigned char byReserved[4];
} RESCCD_TABLE;

static_assert(sizeof(XPA_CAPABILITIES) == 116 && offsetof(XPA_CAPABILITIES, wLampWarmupTime) == 18 &&
              offsetof(XPA_CAPABILITIES, wMaximumXResolution) == 22 &&
              offsetof(XPA_CAPABILITIES, dwMaximumWidth) == 28 &&
              offsetof(XPA_CAPABILITIES, dwScanOptionsSupported) == 48 &&
              offsetof(XPA_CAPABILITIES, byColorBitsPerChannel) == 56 &&
              offsetof(XPA_CAPABILITIES, byGreyBitsPerChannel) == 64 &&
              offsetof(XPA_CAPABILITIES, wTemplateType) == 82);
static_assert(sizeof(XPA3_CAPABILITIES) == 64 && offsetof(XPA3_CAPABILITIES, wTemplateCount) == 22);
static_assert(sizeof(XPA_TEMPLATE) == 64 && offsetof(XPA_TEMPLATE, dwMaximumWidth) == 4 &&
              offsetof(XPA_TEMPLATE, dwType) == 20);
static_assert(sizeof(NVRAM_CAPABILITIES) == 12 && offsetof(NVRAM_CAPABILITIES, dwFlags) == 4);
static_assert(sizeof(RGB_MATRIX_CAPABILITIES) == 44 && offsetof(RGB_MATRIX_CAPABILITIES, byMatrixSupported) == 3);
static_assert(sizeof(RESCCD_ROW) == 6 && sizeof(RESCCD_TABLE) == 524 && offsetof(RESCCD_TABLE, rows) == 4);

// ---------------------------------------------------------------------------------------------
// Methods. Each interface's own methods in slot order, one row a method: X(name, (parameters)).
// The interfaces below declare them with QX_PURE_METHOD; a class that implements an interface
// declares them with QX_OVERRIDE_METHOD, so that every signature is written here only.

#define QX_PURE_METHOD(name, params) STDMETHOD(name) params PURE;
// The override keyword turns a signature that drifts from its pure declaration into a compile
// error, instead of a new virtual that no caller reaches. STDMETHOD supplies the virtual keyword,
// the HRESULT return and the calling convention.
#define QX_OVERRIDE_METHOD(name, params) STDMETHOD(name) params override;

// Row order is slot order. A client built against the type library calls by vtable position, so
// inserting, removing or swapping a row shifts every later slot. OpenScannerSession takes slot 3,
// after IUnknown's three, and ReadScanEx takes slot 19.
#define QX_ISCANNER_METHODS(X)                                                                                         \
  X(OpenScannerSession, (LPWSTR pszDevName, unsigned long dwDevIOType, unsigned long* phSession,                       \
                         unsigned long* pdwErrorCode))                                                                 \
  X(CloseScannerSession, (unsigned long hSession, unsigned long* pdwErrorCode))                                        \
  X(LockScanner, (unsigned long hSession, unsigned short wLockType, unsigned long dwTimeout,                           \
                  unsigned long* pdwErrorCode))                                                                        \
  X(UnlockScanner, (unsigned long hSession, unsigned long* pdwErrorCode))                                              \
  X(GetLampStatus, (unsigned long hSession, unsigned char* pbLampOn, unsigned long* pdwErrorCode))                     \
  X(LampOn, (unsigned long hSession, unsigned long* pdwErrorCode))                                                     \
  X(LampOff, (unsigned long hSession, unsigned long* pdwErrorCode))                                                    \
  X(GetScannerCapabilities, (unsigned long hSession, SCANNER_CAPABILITIES* pScannerCapabilities,                       \
                             unsigned long* pdwErrorCode))                                                             \
  X(GetBufferInfo, (unsigned long hSession, SCANNER_PARAMETERS* pScanParam, BUFFER_INFO* pBufferInfo,                  \
                    unsigned long* pdwdErrorCode))                                                                     \
  X(InitializeScanner, (unsigned long hSession, unsigned long* pdwErrorCode))                                          \
  X(ResetScanner, (unsigned long hSession, unsigned long* pdwErrorCode))                                               \
  X(SetScannerParameters, (unsigned long hSession, SCANNER_PARAMETERS* pScanParam, unsigned long* pdwErrorCode))       \
  X(SetGammaTable, (unsigned long hSession, unsigned long uSz, unsigned char* pbyRed, unsigned char* pbyGreen,         \
                    unsigned char* pbyBlue, unsigned long* pdwErrorCode))                                              \
  X(StartScan, (unsigned long hSession, unsigned long* pdwErrorCode))                                                  \
  X(StopScan, (unsigned long hSession, unsigned long* pdwErrorCode))                                                   \
  X(ReadScan, (unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,                                \
               unsigned long* pdwErrorCode))                                                                           \
  X(ReadScanEx, (unsigned long hSession, unsigned char* pbyBuffer, unsigned long dwBytes,                              \
                 unsigned long* pdwBytesRead, unsigned long* pdwErrorCode))

// Every row except the class factory's starts with the session handle that OpenScannerSession
// returned. Each one reports the device error through pdwErrorCode as well as through the HRESULT.
// Records passed by pointer are owned and sized by the caller.
#define QX_IADF_METHODS(X)                                                                                             \
  X(GetADFCapabilities, (unsigned long hSession, ADF_CAPABILITIES* pADFCapabilities, unsigned long* pdwErrorCode))     \
  X(ADFPaperFeed, (unsigned long hSession, unsigned long* pdwErrorCode))                                               \
  X(ADFIsReady, (unsigned long hSession, unsigned char* pbIsReady, unsigned long* pdwErrorCode))

#define QX_IADF2_METHODS(X)                                                                                            \
  X(GetADF2Capabilities, (unsigned long hSession, ADF2_CAPABILITIES* pADF2Capabilities,                                \
                          unsigned long* pdwErrorCode))                                                                \
  X(SetADFOptions, (unsigned long hSession, unsigned long dwADFOptionsSelected, unsigned long* pdwErrorCode))          \
  X(ADFEjectMedia, (unsigned long hSession, unsigned long* pdwErrorCode))                                              \
  X(ADF2PaperFeed, (unsigned long hSession, unsigned long* pdwLength, unsigned long* pdwErrorCode))

#define QX_IADF3_METHODS(X)                                                                                            \
  X(GetADF3Capabilities, (unsigned long hSession, ADF3_CAPABILITIES* pADF3Capabilities,                                \
                          unsigned long* pdwErrorCode))                                                                \
  X(GetHWDuplexToggleState, (unsigned long hSession, unsigned char* pbyState, unsigned long* pdwErrorCode))            \
  X(SetHWDuplexToggleState, (unsigned long hSession, unsigned char byState, unsigned long* pdwErrorCode))              \
  X(ADFStartJob, (unsigned long hSession, unsigned long* pdwErrorCode))                                                \
  X(ADFEndJob, (unsigned long hSession, unsigned long* pdwErrorCode))

#define QX_ICOMPRESSION_METHODS(X)                                                                                     \
  X(GetCompressionCapabilities, (unsigned long hSession, COMPRESSION_CAPABILITIES* pCompressionCapabilities,           \
                                 unsigned long* pdwErrorCode))                                                         \
  X(SetCompressionType, (unsigned long hSession, unsigned long dwType, unsigned long* pdwErrorCode))                   \
  X(SetCompressionLongevity, (unsigned long hSession, unsigned long dwLongevity, unsigned long* pdwErrorCode))         \
  X(SetCompressionOption, (unsigned long hSession, unsigned long dwCompOption, unsigned long dwValue,                  \
                           unsigned long* pdwErrorCode))

// The string returned through ppszString belongs to the caller, who frees it with CoTaskMemFree.
// The tag string goes in as a plain LPWSTR that the callee does not take over.
#define QX_IHWPROPERTY_METHODS(X)                                                                                      \
  X(GetHWPropString, (unsigned long hSession, LPWSTR pszTagString, LPWSTR* ppszString, unsigned long* pdwErrorCode))   \
  X(GetHWPropValue, (unsigned long hSession, LPWSTR pszTagString, unsigned long* pdwValue,                             \
                     unsigned long* pdwErrorCode))

// GetControlPanelString returns a string together with a length through pdwBytes.
// SetControlPanelString takes that length explicitly, while SetControlPanelDestinationString takes
// none and picks the list entry by dwIndex.
#define QX_ICONTROLPANEL_METHODS(X)                                                                                    \
  X(GetControlPanelCapabilities, (unsigned long hSession, CONTROL_PANEL_CAPABILITIES* pCapabilities,                   \
                                  unsigned long* pdwErrorCode))                                                        \
  X(GetControlPanelValue, (unsigned long hSession, unsigned long dwVariable, unsigned long* pdwValue,                  \
                           unsigned long* pdwErrorCode))                                                               \
  X(SetControlPanelValue, (unsigned long hSession, unsigned long dwVariable, unsigned long dwValue,                    \
                           unsigned long* pdwErrorCode))                                                               \
  X(SetCodePage, (unsigned long hSession, unsigned long dwValue, unsigned long* pdwErrorCode))                         \
  X(GetControlPanelString, (unsigned long hSession, unsigned long dwVariable, LPWSTR* ppszString,                      \
                            unsigned long* pdwBytes, unsigned long* pdwErrorCode))                                     \
  X(SetControlPanelString, (unsigned long hSession, unsigned long dwVariable, LPWSTR pszString,                        \
                            unsigned long dwBytes, unsigned long* pdwErrorCode))                                       \
  X(SetControlPanelDestinationString, (unsigned long hSession, unsigned long dwIndex, LPWSTR pszString,                \
                                       unsigned long* pdwErrorCode))

// JobReserveHW takes a time-out, like LockScanner. The two ready-to-scan methods pass the 4-byte
// URS_STATE across the interface, which is why its size is asserted above.
#define QX_IRESERVE_METHODS(X)                                                                                         \
  X(JobReserveHW, (unsigned long hSession, unsigned long dwTimeout, unsigned long* pdwErrorCode))                      \
  X(JobReleaseHW, (unsigned long hSession, unsigned long* pdwErrorCode))                                               \
  X(GetUserReadyToScanState, (unsigned long hSession, URS_STATE* pbyState, unsigned long* pdwErrorCode))               \
  X(SetUserReadyToScanState, (unsigned long hSession, URS_STATE byState, unsigned long* pdwErrorCode))

#define QX_ISPF_METHODS(X)                                                                                             \
  X(GetSPFCapabilities, (unsigned long hSession, SPF_CAPABILITIES* pSPFcaps, unsigned long* pdwErrorCode))             \
  X(GetSPFData, (unsigned long hSession, unsigned long dwSize, unsigned char* pbySPFdata,                              \
                 unsigned long* pdwErrorCode))

#define QX_IXPA_METHODS(X)                                                                                             \
  X(GetXPACapabilities, (unsigned long hSession, XPA_CAPABILITIES* pCaps, unsigned long* pdwErrorCode))                \
  X(XPALampOff, (unsigned long hSession, unsigned long* pdwErrorCode))                                                 \
  X(XPALampOn, (unsigned long hSession, unsigned long* pdwErrorCode))                                                  \
  X(XPAIsReady, (unsigned long hSession, unsigned char* pbReady, unsigned long* pdwErrorCode))

#define QX_IXPA2_METHODS(X)                                                                                            \
  X(GetXPALampStatus, (unsigned long hSession, unsigned char* pbLampOn, unsigned long* pdwErrorCode))

// GetXPATemplate's index is an unsigned short, the same width as XPA3_CAPABILITIES.wTemplateCount,
// so every counted template can be addressed.
#define QX_IXPA3_METHODS(X)                                                                                            \
  X(GetXPA3Capabilities, (unsigned long hSession, XPA3_CAPABILITIES* pCaps, unsigned long* pdwErrorCode))              \
  X(GetXPATemplate, (unsigned long hSession, unsigned short wIndex, XPA_TEMPLATE* pTemplate,                           \
                     unsigned long* pdwErrorCode))

// dwValueId takes one of the NVRAM_ value identifiers, which are listed with the lock and source
// types near the top.
#define QX_INVRAMWRAPPER_METHODS(X)                                                                                    \
  X(GetNVRAMCapabilities, (unsigned long hSession, NVRAM_CAPABILITIES* pCaps, unsigned long* pdwErrorCode))            \
  X(GetNVRAMValue, (unsigned long hSession, unsigned long dwValueId, unsigned long* pdwValue,                          \
                    unsigned long* pdwErrorCode))                                                                      \
  X(SetNVRAMValue, (unsigned long hSession, unsigned long dwValueId, unsigned long dwValue,                            \
                    unsigned long* pdwErrorCode))

#define QX_ILAMPTIMER_METHODS(X)                                                                                       \
  X(SetLampTimer, (unsigned long hSession, unsigned char byValue, unsigned long* pdwErrorCode))

#define QX_IRGBMATRIX_METHODS(X)                                                                                       \
  X(GetRGBMatrixCapabilities, (unsigned long hSession, RGB_MATRIX_CAPABILITIES* pCaps, unsigned long* pdwErrorCode))   \
  X(GetRGBMatrix, (unsigned long hSession, double* pMatrix, unsigned long* pdwErrorCode))                              \
  X(SetRGBMatrix, (unsigned long hSession, double* pMatrix, unsigned long* pdwErrorCode))

// wSource takes the RESCCD_ document sources, and pTable must point to a whole 524-byte
// RESCCD_TABLE.
#define QX_IRESCCD_METHODS(X)                                                                                          \
  X(GetResCCDTable, (unsigned long hSession, unsigned short wSource, RESCCD_TABLE* pTable,                             \
                     unsigned long* pdwErrorCode))

// GetButtonCount reports the count in a single byte, so at most 255 buttons can be described. The
// capability and state methods take that count with a byte buffer.
#define QX_IBUTTON_METHODS(X)                                                                                          \
  X(GetButtonCount, (unsigned long hSession, unsigned char* pbyCount, unsigned long* pdwErrorCode))                    \
  X(GetButtonCapabilities, (unsigned long hSession, unsigned char byCount, unsigned char* pbyCaps,                     \
                            unsigned long* pdwErrorCode))                                                              \
  X(GetButtonState, (unsigned long hSession, unsigned char byCount, unsigned char* pbyState,                           \
                     unsigned long* pdwErrorCode))                                                                     \
  X(SetButtonState, (unsigned long hSession, unsigned char byCount, unsigned char* pbyState,                           \
                     unsigned long* pdwErrorCode))                                                                     \
  X(ClearButtonState, (unsigned long hSession, unsigned long* pdwErrorCode))

#define QX_ILAMPINSTANTWARMUP_METHODS(X)                                                                               \
  X(GetInstantWarmup, (unsigned long hSession, unsigned char* pbyState, unsigned long* pdwErrorCode))                  \
  X(SetInstantWarmup, (unsigned long hSession, unsigned char byState, unsigned long* pdwErrorCode))

#define QX_ISTRINGTABLE_METHODS(X)                                                                                     \
  X(GetStringTableState, (unsigned long hSession, unsigned long* pdwState, unsigned long* pdwErrorCode))               \
  X(LoadStringTable, (unsigned long hSession, unsigned long* pdwErrorCode))

// This is the only row whose first parameter is not a session handle. It takes the model as a BSTR
// and returns the new object as an IUnknown, so the caller then queries for the interface it
// needs.
#define QX_ISCANNERCLASSFACTORY_METHODS(X)                                                                             \
  X(CreateScannerForModel, (BSTR bstrModel, IUnknown** ppScanner))

// Every method of the type library's nine interfaces, in the order of the interfaces above.
#define QX_DRIVERLIB_METHODS(X)                                                                                        \
  QX_ISCANNER_METHODS(X)                                                                                               \
  QX_IADF_METHODS(X)                                                                                                   \
  QX_IADF2_METHODS(X)                                                                                                  \
  QX_IADF3_METHODS(X)                                                                                                  \
  QX_ICOMPRESSION_METHODS(X)                                                                                           \
  QX_IHWPROPERTY_METHODS(X)                                                                                            \
  QX_ICONTROLPANEL_METHODS(X)                                                                                          \
  QX_IRESERVE_METHODS(X)                                                                                               \
  QX_ISPF_METHODS(X)

// ---------------------------------------------------------------------------------------------
// The type library's interfaces.

struct IScanner : IUnknown {
  // IScanner derives straight from IUnknown, so its 17 methods take slots 3 to 19.
  QX_ISCANNER_METHODS(QX_PURE_METHOD)
};

struct IADF : IUnknown {
  // IADF's three methods take slots 3 to 5.
  QX_IADF_METHODS(QX_PURE_METHOD)
};

// IADF2 derives from IADF, so an IADF2 pointer also serves the three IADF methods, and its own
// four methods take slots 6 to 9.
struct IADF2 : IADF {
  QX_IADF2_METHODS(QX_PURE_METHOD)
};

// IADF3 stacks on IADF2, so its five methods take slots 10 to 14. Reordering either base interface
// would move them.
struct IADF3 : IADF2 {
  QX_IADF3_METHODS(QX_PURE_METHOD)
};

// ICompression, IHWProperty, IControlPanel, IReserve and ISPF each derive straight from IUnknown,
// so each one's own methods start at slot 3.
struct ICompression : IUnknown {
  QX_ICOMPRESSION_METHODS(QX_PURE_METHOD)
};

struct IHWProperty : IUnknown {
  QX_IHWPROPERTY_METHODS(QX_PURE_METHOD)
};

struct IControlPanel : IUnknown {
  QX_ICONTROLPANEL_METHODS(QX_PURE_METHOD)
};

struct IReserve : IUnknown {
  QX_IRESERVE_METHODS(QX_PURE_METHOD)
};

struct ISPF : IUnknown {
  QX_ISPF_METHODS(QX_PURE_METHOD)
};

// ---------------------------------------------------------------------------------------------
// The further toolkit interfaces.

struct IXPA : IUnknown {
  // IXPA's four methods take slots 3 to 6.
  QX_IXPA_METHODS(QX_PURE_METHOD)
};

struct IXPA2 : IXPA {
  // IXPA2's single method takes slot 7, after IXPA's four.
  QX_IXPA2_METHODS(QX_PURE_METHOD)
};

struct IXPA3 : IXPA2 {
  // IXPA3's two methods take slots 8 and 9.
  QX_IXPA3_METHODS(QX_PURE_METHOD)
};

struct INVRAMWrapper : IUnknown {
  QX_INVRAMWRAPPER_METHODS(QX_PURE_METHOD)
};

struct ILampTimer : IUnknown {
  QX_ILAMPTIMER_METHODS(QX_PURE_METHOD)
};

struct IRGBMatrix : IUnknown {
  QX_IRGBMATRIX_METHODS(QX_PURE_METHOD)
};

struct IResCCD : IUnknown {
  QX_IRESCCD_METHODS(QX_PURE_METHOD)
};

// The scanner buttons: their count, their state bytes and the clearing of the pressed state.
struct IButton : IUnknown {
  QX_IBUTTON_METHODS(QX_PURE_METHOD)
};

// The lamp's instant warm-up setting.
struct ILampInstantWarmup : IUnknown {
  QX_ILAMPINSTANTWARMUP_METHODS(QX_PURE_METHOD)
};

// The device's panel string table: whether it must be loaded, and loading it.
struct IStringTable : IUnknown {
  QX_ISTRINGTABLE_METHODS(QX_PURE_METHOD)
};

// The class object's model-specific creation (one method: the model number, the new object).
struct IScannerClassFactory : IUnknown {
  QX_ISCANNERCLASSFACTORY_METHODS(QX_PURE_METHOD)
};
