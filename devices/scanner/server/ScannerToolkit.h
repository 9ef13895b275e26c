// Further interfaces of the scanner toolkit that scanlib does not answer (QueryInterface fails):
// transparency adapter, non-volatile memory, lamp timer, colour matrix and sensor resolution tables,
// with their records. Clients skip every step that needs one of them; test peers answer them.
#pragma once

#include <cstddef>

#include "DRIVERLib.h"

// These nine IIDs differ only in their first field, which runs upward by one from IID_IXPA2 to
// IID_IStringTable; a new interface needs a first field none of them uses.
DEFINE_GUID(IID_IXPA2, 0x7c3e5a42, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IXPA3, 0x7c3e5a43, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_INVRAMWrapper, 0x7c3e5a44, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_ILampTimer, 0x7c3e5a45, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IRGBMatrix, 0x7c3e5a46, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IResCCD, 0x7c3e5a47, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IButton, 0x7c3e5a48, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_ILampInstantWarmup, 0x7c3e5a49, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IStringTable, 0x7c3e5a4a, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);

// Document sources of IResCCD.
enum : unsigned short { RESCCD_FLATBED = 0, RESCCD_ADF = 1, RESCCD_XPA = 2 };
// Values of INVRAMWrapper.
enum : unsigned long { NVRAM_SCAN_COUNT = 1, NVRAM_FIRST_USE_DATE = 8 };
// Flags of NVRAM_CAPABILITIES.
enum : DWORD { NVRAM_HAS_SCAN_COUNT = 1, NVRAM_HAS_FIRST_USE_DATE = 8 };

// The transparency adapter: the layout of ADF_CAPABILITIES with the lamp warm-up time (seconds)
// in place of the feeder type and a template type in place of the grey sensor resolution.
typedef struct _XPA_CAPABILITIES {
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
  // This field is two bytes wide, which is what puts wTemplateType at byte 82 as the assertion
  // below requires.
  unsigned short dwGammaBytesPerEntry;
  unsigned short wTemplateType;
  unsigned short wReserved[16];
} XPA_CAPABILITIES;

// Only wTemplateCount, at byte 22, carries a value; the reserved blocks around it pad the record
// to 64 bytes.
typedef struct _XPA3_CAPABILITIES {
  DWORD dwReserved1[5];
  unsigned short wReserved2;
  unsigned short wTemplateCount;
  DWORD dwReserved3[10];
} XPA3_CAPABILITIES;

// Every field is a DWORD, so the record is 16 four-byte words with no padding; dwIndex repeats the
// wIndex passed to GetXPATemplate.
typedef struct _XPA_TEMPLATE {
  DWORD dwIndex;
  DWORD dwMaximumWidth;
  DWORD dwMinimumWidth;
  DWORD dwMaximumHeight;
  DWORD dwMinimumHeight;
  DWORD dwType;
  DWORD dwReserved[10];
} XPA_TEMPLATE;

// The NVRAM_HAS_* bits in dwFlags have the same values as the matching NVRAM value ids: scan count
// is 1 in both, first use date is 8 in both. A capability test can therefore mask dwFlags with the
// id it is about to read.
typedef struct _NVRAM_CAPABILITIES {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwReserved;
} NVRAM_CAPABILITIES;

// byMatrixSupported sits at byte 3, after three reserved bytes, and the DWORD block starts at byte
// 4 with no padding.
typedef struct _RGB_MATRIX_CAPABILITIES {
  unsigned char byReserved[3];
  unsigned char byMatrixSupported;
  DWORD dwReserved[10];
} RGB_MATRIX_CAPABILITIES;

// Two 2-byte fields and two 1-byte fields give 6 bytes with no padding, so 86 rows take 516 bytes.
typedef struct _RESCCD_ROW {
  unsigned short wXResolution;
  unsigned short wYResolution;
  unsigned char byKind;  // 2 and 4 name the sensor modes the minidriver tells apart
  unsigned char byReserved;
} RESCCD_ROW;

// Rows the table holds; the device's count may claim more.
inline constexpr unsigned kResCCDMaxRows = 86;

// wRows comes from the device and may exceed kResCCDMaxRows. Indexing rows at 86 or above leaves
// the array, so a count such as 90 still gives only 86 rows that can be read. The sizes add up to
// 2 + 2 + 516 + 4 = 524.
typedef struct _RESCCD_TABLE {
  unsigned short wRows;
  unsigned short wReserved;
  RESCCD_ROW rows[kResCCDMaxRows];
  unsigned char byReserved[4];
} RESCCD_TABLE;

// The scanner buttons: their count, their state bytes and the clearing of the pressed state.
struct IButton : IUnknown {
  STDMETHOD(GetButtonCount)(unsigned long hSession, unsigned char* pbyCount, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetButtonCapabilities)(unsigned long hSession, unsigned char byCount, unsigned char* pbyCaps,
                                   unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetButtonState)(unsigned long hSession, unsigned char byCount, unsigned char* pbyState,
                            unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetButtonState)(unsigned long hSession, unsigned char byCount, unsigned char* pbyState,
                            unsigned long* pdwErrorCode) PURE;
  STDMETHOD(ClearButtonState)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
};

// The lamp's instant warm-up setting.
struct ILampInstantWarmup : IUnknown {
  STDMETHOD(GetInstantWarmup)(unsigned long hSession, unsigned char* pbyState, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetInstantWarmup)(unsigned long hSession, unsigned char byState, unsigned long* pdwErrorCode) PURE;
};

// The device's panel string table: whether it must be loaded, and loading it.
struct IStringTable : IUnknown {
  STDMETHOD(GetStringTableState)(unsigned long hSession, unsigned long* pdwState, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(LoadStringTable)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
};

// The class object's model-specific creation (one method: the model number, the new object).
struct IScannerClassFactory : IUnknown {
  // The model arrives as a BSTR and the new object comes back as IUnknown, so the caller must
  // query it for the interface it wants.
  STDMETHOD(CreateScannerForModel)(BSTR bstrModel, IUnknown** ppScanner) PURE;
};

// These assertions fix the byte layouts the records must keep across the interfaces. For example,
// wTemplateType lands at 82 because bytes 80 and 81 hold the 2-byte gamma field, and 84 to 115
// hold 16 reserved words, giving a total of 116.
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

// As in the other toolkit interfaces, hSession is the handle from OpenScannerSession, and each
// call reports a TERR code through pdwErrorCode alongside its HRESULT.
struct IXPA : IUnknown {
  STDMETHOD(GetXPACapabilities)(unsigned long hSession, XPA_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(XPALampOff)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(XPALampOn)(unsigned long hSession, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(XPAIsReady)(unsigned long hSession, unsigned char* pbReady, unsigned long* pdwErrorCode) PURE;
};

// The interface inherits singly from IXPA, so the IXPA methods keep their vtable slots and
// GetXPALampStatus comes after them.
struct IXPA2 : IXPA {
  STDMETHOD(GetXPALampStatus)(unsigned long hSession, unsigned char* pbLampOn, unsigned long* pdwErrorCode) PURE;
};

// An IXPA3 pointer can also be used as IXPA2 or IXPA, because every earlier method stays first and
// in order.
struct IXPA3 : IXPA2 {
  STDMETHOD(GetXPA3Capabilities)(unsigned long hSession, XPA3_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetXPATemplate)(unsigned long hSession, unsigned short wIndex, XPA_TEMPLATE* pTemplate,
                            unsigned long* pdwErrorCode) PURE;
};

struct INVRAMWrapper : IUnknown {
  STDMETHOD(GetNVRAMCapabilities)(unsigned long hSession, NVRAM_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) PURE;
  // dwValueId takes NVRAM_SCAN_COUNT or NVRAM_FIRST_USE_DATE, the same numbers as the capability
  // flags.
  STDMETHOD(GetNVRAMValue)(unsigned long hSession, unsigned long dwValueId, unsigned long* pdwValue,
                           unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetNVRAMValue)(unsigned long hSession, unsigned long dwValueId, unsigned long dwValue,
                           unsigned long* pdwErrorCode) PURE;
};

struct ILampTimer : IUnknown {
  STDMETHOD(SetLampTimer)(unsigned long hSession, unsigned char byValue, unsigned long* pdwErrorCode) PURE;
};

struct IRGBMatrix : IUnknown {
  STDMETHOD(GetRGBMatrixCapabilities)(unsigned long hSession, RGB_MATRIX_CAPABILITIES* pCaps,
                                      unsigned long* pdwErrorCode) PURE;
  STDMETHOD(GetRGBMatrix)(unsigned long hSession, double* pMatrix, unsigned long* pdwErrorCode) PURE;
  STDMETHOD(SetRGBMatrix)(unsigned long hSession, double* pMatrix, unsigned long* pdwErrorCode) PURE;
};

struct IResCCD : IUnknown {
  // wSource takes RESCCD_FLATBED, RESCCD_ADF or RESCCD_XPA; the caller supplies the whole 524-byte
  // table.
  STDMETHOD(GetResCCDTable)(unsigned long hSession, unsigned short wSource, RESCCD_TABLE* pTable,
                            unsigned long* pdwErrorCode) PURE;
};
