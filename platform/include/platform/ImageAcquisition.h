// Image acquisition: the still-image driver interfaces (IStiUSD, IStiDeviceControl), the
// minidriver interfaces of the image-acquisition service (IWiaMiniDrv, IWiaDrvItem,
// IWiaMiniDrvCallBack) and the service's driver helpers (wias*) over its item tree and property
// store. See docs/platform.md, "Image acquisition".
#pragma once

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Types.h"

// ---------------------------------------------------------------------------------------------
// Property specifications and the property attributes of the service.

typedef ULONG PROPID;
enum : ULONG { PRSPEC_LPWSTR = 0, PRSPEC_PROPID = 1 };
typedef struct tagPROPSPEC {
  ULONG ulKind;
  union {
    PROPID propid;
    LPOLESTR lpwstr;
  };
} PROPSPEC;

// Access flags of WIA_PROPERTY_INFO: access and the kind of valid values.
enum : ULONG {
  WIA_PROP_READ = 0x01,
  WIA_PROP_WRITE = 0x02,
  WIA_PROP_RW = WIA_PROP_READ | WIA_PROP_WRITE,
  WIA_PROP_SYNC_REQUIRED = 0x04,
  WIA_PROP_NONE = 0x08,
  WIA_PROP_RANGE = 0x10,
  WIA_PROP_LIST = 0x20,
  WIA_PROP_FLAG = 0x40,
  WIA_PROP_CACHEABLE = 0x10000,
};

typedef struct _WIA_PROPERTY_INFO {
  ULONG lAccessFlags;
  VARTYPE vt;
  union {
    struct { LONG Min, Nom, Max, Inc; } Range;
    struct { LONG cNumList; LONG Nom; BYTE* pList; } List;
    struct { LONG cNumList; GUID Nom; GUID* pList; } ListGuid;
    struct { LONG Nom; LONG ValidBits; } Flag;
    struct { LONG Dummy; } None;
  } ValidVal;
} WIA_PROPERTY_INFO, *PWIA_PROPERTY_INFO;

// Item types (flags of IWiaDrvItem::GetItemFlags and wiasCreateDrvItem).
enum : LONG {
  WiaItemTypeFree = 0x0,
  WiaItemTypeImage = 0x1,
  WiaItemTypeFile = 0x2,
  WiaItemTypeFolder = 0x4,
  WiaItemTypeRoot = 0x8,
  WiaItemTypeAnalyze = 0x10,
  WiaItemTypeAudio = 0x20,
  WiaItemTypeDevice = 0x40,
  WiaItemTypeDeleted = 0x80,
  WiaItemTypeDisconnected = 0x100,
};

// Capability records and format information that a minidriver hands the service.
typedef struct _WIA_DEV_CAP_DRV {
  GUID* guid;
  ULONG ulFlags;
  LPOLESTR wszName;
  LPOLESTR wszDescription;
  LPOLESTR wszIcon;
} WIA_DEV_CAP_DRV;
enum : ULONG { WIA_NOTIFICATION_EVENT = 0x1, WIA_ACTION_EVENT = 0x2 };
enum : LONG { WIA_DEVICE_COMMANDS = 0x1, WIA_DEVICE_EVENTS = 0x2 };

typedef struct _WIA_FORMAT_INFO {
  GUID guidFormatID;
  LONG lTymed;
} WIA_FORMAT_INFO;
enum : LONG { TYMED_FILE = 2, TYMED_CALLBACK = 128 };

struct IWiaMiniDrvCallBack;

// One transfer's record. It holds pointers, so its layout is not that of the 32-bit record (the
// size only happens to match): lSize is the record's own size (sizeof), which the service sets and
// a driver checks against sizeof.
typedef struct _MINIDRV_TRANSFER_CONTEXT {
  LONG lSize;
  LONG lWidth;
  LONG lLines;
  LONG lDepth;
  LONG lXRes;
  LONG lYRes;
  LONG lCompression;
  GUID guidFormatID;
  LONG tymed;
  LONG_PTR hFile;
  LONG cbOffset;
  LONG lBufferSize;
  LONG lActiveBuffer;
  LONG lNumBuffers;
  BYTE* pBaseBuffer;
  BYTE* pTransferBuffer;
  BOOL bTransferDataCB;
  BOOL bClassDrvAllocBuf;
  LONG_PTR lClientAddress;
  IWiaMiniDrvCallBack* pIWiaMiniDrvCallBack;
  LONG lImageSize;
  LONG lHeaderSize;
  LONG lItemSize;
  LONG cbWidthInBytes;
  LONG lPage;
  LONG lCurIfdOffset;
  LONG lPrevIfdOffset;
} MINIDRV_TRANSFER_CONTEXT, *PMINIDRV_TRANSFER_CONTEXT;

// ---------------------------------------------------------------------------------------------
// Still-image device records.

typedef struct _STI_USD_CAPS {
  DWORD dwVersion;
  DWORD dwGenericCaps;
} STI_USD_CAPS, *PSTI_USD_CAPS;
enum : DWORD { STI_GENCAP_NOTIFICATIONS = 0x1, STI_GENCAP_POLLING_NEEDED = 0x2 };

typedef struct _STI_DEVICE_STATUS {
  DWORD dwSize;
  DWORD StatusMask;
  DWORD dwOnlineState;
  DWORD dwHardwareStatusCode;
  DWORD dwEventHandlingState;
  DWORD dwPollingInterval;
} STI_DEVICE_STATUS, *PSTI_DEVICE_STATUS;

typedef struct _STI_ERROR_INFO {
  DWORD dwSize;
  DWORD dwGenericError;
  DWORD dwVendorError;
  WCHAR szExtendedErrorText[255];
} STI_ERROR_INFO, *PSTI_ERROR_INFO;

typedef struct _STI_DIAG {
  DWORD dwSize;
  DWORD dwBasicDiagCode;
  DWORD dwVendorDiagCode;
  DWORD dwStatusMask;
  STI_ERROR_INFO sErrorInfo;
} STI_DIAG, *LPSTI_DIAG;

typedef struct _STINOTIFY {
  DWORD dwSize;
  GUID guidNotificationCode;
  BYTE abNotificationData[64];
} STINOTIFY, *LPSTINOTIFY;

typedef DWORD STI_RAW_CONTROL_CODE;

// ---------------------------------------------------------------------------------------------
// Interfaces, in the platform's slot order.

DEFINE_GUID(IID_IStiDeviceControl, 0x128A9860, 0x52DC, 0x11D0, 0x9E, 0xDF, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
DEFINE_GUID(IID_IStiUSD, 0x0C9BB460, 0x51AC, 0x11D0, 0x90, 0xEA, 0x00, 0xAA, 0x00, 0x60, 0xF8, 0x6C);
DEFINE_GUID(IID_IWiaMiniDrv, 0xD8CDEE14, 0x3C6C, 0x11D2, 0x9A, 0x35, 0x00, 0xC0, 0x4F, 0xA3, 0x61, 0x45);
DEFINE_GUID(IID_IWiaDrvItem, 0x1F02B5C5, 0xB00C, 0x11D2, 0xA0, 0x94, 0x00, 0xC0, 0x4F, 0x72, 0xDC, 0x3C);
DEFINE_GUID(IID_IWiaMiniDrvCallBack, 0x33A57D5A, 0x3DE8, 0x11D2, 0x9A, 0x36, 0x00, 0xC0, 0x4F, 0xA3, 0x61, 0x45);

// Commands and events of the service.
DEFINE_GUID(WIA_CMD_SYNCHRONIZE, 0x9B26B7B2, 0xACAD, 0x11D2, 0xA0, 0x93, 0x00, 0xC0, 0x4F, 0x72, 0xDC, 0x3C);
DEFINE_GUID(WIA_CMD_BUILD_DEVICE_TREE, 0x9CBA5CE0, 0xDBEA, 0x11D2, 0x84, 0x16, 0x00, 0xC0, 0x4F, 0xA3, 0x61, 0x45);
DEFINE_GUID(WIA_EVENT_DEVICE_CONNECTED, 0xA28BBADE, 0x64B6, 0x11D2, 0xA2, 0x31, 0x00, 0xC0, 0x4F, 0xA3, 0x18, 0x09);
// Image formats.
DEFINE_GUID(WiaImgFmt_MEMORYBMP, 0xB96B3CAA, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
DEFINE_GUID(WiaImgFmt_BMP, 0xB96B3CAB, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);
DEFINE_GUID(WIA_EVENT_DEVICE_DISCONNECTED, 0x143E4E83, 0x6497, 0x11D2, 0xA2, 0x31, 0x00, 0xC0, 0x4F, 0xA3, 0x18, 0x09);

struct IStiDeviceControl : IUnknown {
  STDMETHOD(Initialize)(DWORD dwDeviceType, DWORD dwMode, LPCWSTR pwszPortName, DWORD dwFlags) PURE;
  STDMETHOD(RawReadData)(LPVOID lpBuffer, LPDWORD lpdwNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(RawWriteData)(LPVOID lpBuffer, DWORD nNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(RawReadCommand)(LPVOID lpBuffer, LPDWORD lpdwNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(RawWriteCommand)(LPVOID lpBuffer, DWORD nNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(RawDeviceControl)(DWORD EscapeFunction, LPVOID lpInData, DWORD cbInDataSize, LPVOID pOutData,
                              DWORD dwOutDataSize, LPDWORD pdwActualData) PURE;
  STDMETHOD(GetLastError)(LPDWORD lpdwLastError) PURE;
  STDMETHOD(GetMyDevicePortName)(LPWSTR lpszDevicePath, DWORD cwDevicePathSize) PURE;
  STDMETHOD(GetMyDeviceHandle)(LPHANDLE lph) PURE;
  STDMETHOD(GetMyDeviceOpenMode)(LPDWORD pdwOpenMode) PURE;
  STDMETHOD(WriteToErrorLog)(DWORD dwMessageType, LPCWSTR pszMessage, DWORD dwErrorCode) PURE;
};
typedef IStiDeviceControl* PSTIDEVICECONTROL;

struct IStiUSD : IUnknown {
  STDMETHOD(Initialize)(PSTIDEVICECONTROL pHelDcb, DWORD dwStiVersion, HKEY hParametersKey) PURE;
  STDMETHOD(GetCapabilities)(PSTI_USD_CAPS pDevCaps) PURE;
  STDMETHOD(GetStatus)(PSTI_DEVICE_STATUS pDevStatus) PURE;
  STDMETHOD(DeviceReset)() PURE;
  STDMETHOD(Diagnostic)(LPSTI_DIAG pBuffer) PURE;
  STDMETHOD(Escape)(STI_RAW_CONTROL_CODE EscapeFunction, LPVOID lpInData, DWORD cbInDataSize, LPVOID pOutData,
                    DWORD dwOutDataSize, LPDWORD pdwActualData) PURE;
  STDMETHOD(GetLastError)(LPDWORD pdwLastDeviceError) PURE;
  STDMETHOD(LockDevice)() PURE;
  STDMETHOD(UnLockDevice)() PURE;
  STDMETHOD(RawReadData)(LPVOID lpBuffer, LPDWORD lpdwNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(RawWriteData)(LPVOID lpBuffer, DWORD nNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(RawReadCommand)(LPVOID lpBuffer, LPDWORD lpdwNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(RawWriteCommand)(LPVOID lpBuffer, DWORD nNumberOfBytes, LPOVERLAPPED lpOverlapped) PURE;
  STDMETHOD(SetNotificationHandle)(HANDLE hEvent) PURE;
  STDMETHOD(GetNotificationData)(LPSTINOTIFY lpNotify) PURE;
  STDMETHOD(GetLastErrorInfo)(STI_ERROR_INFO* pLastErrorInfo) PURE;
};

struct IWiaDrvItem : IUnknown {
  STDMETHOD(GetItemFlags)(LONG* plFlags) PURE;
  STDMETHOD(GetDeviceSpecContext)(BYTE** ppSpecContext) PURE;
  STDMETHOD(GetFullItemName)(BSTR* pbstrFullItemName) PURE;
  STDMETHOD(GetItemName)(BSTR* pbstrItemName) PURE;
  STDMETHOD(AddItemToFolder)(IWiaDrvItem* pIFolder) PURE;
  STDMETHOD(UnlinkItemTree)(LONG lReason) PURE;
  STDMETHOD(RemoveItemFromFolder)(LONG lReason) PURE;
  STDMETHOD(FindItemByName)(LONG lFlags, BSTR bstrFullItemName, IWiaDrvItem** ppItem) PURE;
  STDMETHOD(FindChildItemByName)(BSTR bstrChildName, IWiaDrvItem** ppIChild) PURE;
  STDMETHOD(GetParentItem)(IWiaDrvItem** ppIParent) PURE;
  STDMETHOD(GetFirstChildItem)(IWiaDrvItem** ppIFirstChild) PURE;
  STDMETHOD(GetNextSiblingItem)(IWiaDrvItem** ppSiblingItem) PURE;
  STDMETHOD(DumpItemData)(BSTR* bstrDrvItemData) PURE;
};

struct IWiaMiniDrvCallBack : IUnknown {
  STDMETHOD(MiniDrvCallback)(LONG lReason, LONG lStatus, LONG lPercentComplete, LONG lOffset, LONG lLength,
                             PMINIDRV_TRANSFER_CONTEXT pTranCtx, LONG lReserved) PURE;
};

struct IWiaMiniDrv : IUnknown {
  STDMETHOD(drvInitializeWia)(BYTE* pWiasContext, LONG lFlags, BSTR bstrDeviceID, BSTR bstrRootFullItemName,
                              IUnknown* pStiDevice, IUnknown* pIUnknownOuter, IWiaDrvItem** ppIDrvItemRoot,
                              IUnknown** ppIUnknownInner, LONG* plDevErrVal) PURE;
  STDMETHOD(drvAcquireItemData)(BYTE* pWiasContext, LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc,
                                LONG* plDevErrVal) PURE;
  STDMETHOD(drvInitItemProperties)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) PURE;
  STDMETHOD(drvValidateItemProperties)(BYTE* pWiasContext, LONG lFlags, ULONG nPropSpec, const PROPSPEC* pPropSpec,
                                       LONG* plDevErrVal) PURE;
  STDMETHOD(drvWriteItemProperties)(BYTE* pWiasContext, LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc,
                                    LONG* plDevErrVal) PURE;
  STDMETHOD(drvReadItemProperties)(BYTE* pWiasContext, LONG lFlags, ULONG nPropSpec, const PROPSPEC* pPropSpec,
                                   LONG* plDevErrVal) PURE;
  STDMETHOD(drvLockWiaDevice)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) PURE;
  STDMETHOD(drvUnLockWiaDevice)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) PURE;
  STDMETHOD(drvAnalyzeItem)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) PURE;
  STDMETHOD(drvGetDeviceErrorStr)(LONG lFlags, LONG lDevErrVal, LPOLESTR* ppszDevErrStr, LONG* plDevErr) PURE;
  STDMETHOD(drvDeviceCommand)(BYTE* pWiasContext, LONG lFlags, const GUID* pCommand, IWiaDrvItem** ppWiaDrvItem,
                              LONG* plDevErrVal) PURE;
  STDMETHOD(drvGetCapabilities)(BYTE* pWiasContext, LONG ulFlags, LONG* pcelt, WIA_DEV_CAP_DRV** ppCapabilities,
                                LONG* plDevErrVal) PURE;
  STDMETHOD(drvDeleteItem)(BYTE* pWiasContext, LONG lFlags, LONG* plDevErrVal) PURE;
  STDMETHOD(drvFreeDrvItemContext)(LONG lFlags, BYTE* pSpecContext, LONG* plDevErrVal) PURE;
  STDMETHOD(drvGetWiaFormatInfo)(BYTE* pWiasContext, LONG lFlags, LONG* pcelt, WIA_FORMAT_INFO** ppwfi,
                                 LONG* plDevErrVal) PURE;
  STDMETHOD(drvNotifyPnPEvent)(const GUID* pEventGUID, BSTR bstrDeviceID, ULONG ulReserved) PURE;
  STDMETHOD(drvUnInitializeWia)(BYTE* pWiasContext) PURE;
};

// ---------------------------------------------------------------------------------------------
// Driver helpers. An item context (BYTE*) is the service's handle of one item of a device's tree;
// the service hands it to the minidriver and the minidriver hands it back to these functions.

// A new driver item (reference count 1, in no folder) with its own empty property store.
PLATFORM_API HRESULT wiasCreateDrvItem(LONG lObjectFlags, BSTR bstrItemName, BSTR bstrFullItemName,
                                       IWiaMiniDrv* pIMiniDrv, LONG cbDevSpecContext, BYTE** ppDevSpecContext,
                                       IWiaDrvItem** ppIWiaDrvItem);
// The driver item of an item context (no reference added, as on the platform).
PLATFORM_API HRESULT wiasGetDrvItem(BYTE* pWiasContext, IWiaDrvItem** ppIWiaDrvItem);
// The item context of a driver item (the service's handle, valid while the item lives).
PLATFORM_API HRESULT wiasGetContextFromName(BYTE* pWiasContext, LONG lFlags, BSTR bstrName, BYTE** ppWiasContext);
PLATFORM_API HRESULT wiasGetRootItem(BYTE* pWiasContext, BYTE** ppWiasContext);
PLATFORM_API HRESULT wiasGetItemType(BYTE* pWiasContext, LONG* plType);

// Property store of an item.
PLATFORM_API HRESULT wiasSetItemPropNames(BYTE* pWiasContext, LONG cItemProps, PROPID* ppId, LPOLESTR* ppszNames);
PLATFORM_API HRESULT wiasSetItemPropAttribs(BYTE* pWiasContext, LONG cPropSpec, PROPSPEC* pPropSpec,
                                            PWIA_PROPERTY_INFO pwpi);
PLATFORM_API HRESULT wiasWriteMultiple(BYTE* pWiasContext, ULONG ulCount, PROPSPEC* ps, PROPVARIANT* pvs);
PLATFORM_API HRESULT wiasReadMultiple(BYTE* pWiasContext, ULONG ulCount, const PROPSPEC* ps, PROPVARIANT* pv,
                                      PROPVARIANT* pvOld);
PLATFORM_API HRESULT wiasReadPropLong(BYTE* pWiasContext, PROPID propid, LONG* plVal, LONG* plOldVal,
                                      BOOL bMustExist);
PLATFORM_API HRESULT wiasReadPropStr(BYTE* pWiasContext, PROPID propid, BSTR* pbstr, BSTR* pbstrOld,
                                     BOOL bMustExist);
PLATFORM_API HRESULT wiasReadPropGuid(BYTE* pWiasContext, PROPID propid, GUID* pguidVal, GUID* pguidOldVal,
                                      BOOL bMustExist);
PLATFORM_API HRESULT wiasReadPropBin(BYTE* pWiasContext, PROPID propid, BYTE** ppbVal, BYTE** ppbOldVal,
                                     BOOL bMustExist);
PLATFORM_API HRESULT wiasWritePropLong(BYTE* pWiasContext, PROPID propid, LONG lVal);
PLATFORM_API HRESULT wiasWritePropStr(BYTE* pWiasContext, PROPID propid, BSTR bstr);
PLATFORM_API HRESULT wiasWritePropGuid(BYTE* pWiasContext, PROPID propid, GUID guidVal);
PLATFORM_API HRESULT wiasWritePropBin(BYTE* pWiasContext, PROPID propid, LONG cbVal, BYTE* pbVal);
// The transfer record of an item from its properties (WIAS_INIT_CONTEXT): width (4112), lines (4114),
// depth (4104), resolutions (6147, 6148), compression (4107), format (4106) and media type (4108);
// then bytes per line (BMP lines, 32-bit aligned), the header size (a BMP file header for
// WiaImgFmt_BMP, the palette for depths up to 8), image size and item size. E_INVALIDARG for an
// unknown context, a missing record, lSize other than sizeof the record or another flag.
enum : LONG { WIAS_INIT_CONTEXT = 1 };
PLATFORM_API HRESULT wiasGetImageInformation(BYTE* pWiasContext, LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc);
// Writes the record's lItemSize bytes from pTransferBuffer to its file (hFile, a file handle) at the
// file's position; E_INVALIDARG for a missing record, buffer or file or a negative size, the write's
// error as an HRESULT when it fails. lFlags is 0.
PLATFORM_API HRESULT wiasWriteBufToFile(LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc);
// Tells the application that a page ended: IT_MSG_NEW_PAGE with the page count through the record's
// callback (a callback transfer); the callback's answer, or E_INVALIDARG without record or callback.
PLATFORM_API HRESULT wiasSendEndOfPage(BYTE* pWiasContext, LONG lPageCount, PMINIDRV_TRANSFER_CONTEXT pmdtc);
// Reasons and status values of IWiaMiniDrvCallBack::MiniDrvCallback.
enum : LONG { IT_MSG_DATA_HEADER = 1, IT_MSG_DATA = 2, IT_MSG_STATUS = 3, IT_MSG_TERMINATION = 4, IT_MSG_NEW_PAGE = 5 };
enum : LONG { IT_STATUS_TRANSFER_FROM_DEVICE = 1, IT_STATUS_PROCESSING_DATA = 2, IT_STATUS_TRANSFER_TO_CLIENT = 4 };
// Feeder results of an acquisition.
#define WIA_STATUS_END_OF_MEDIA ((HRESULT)0x00210001L)
#define WIA_ERROR_PAPER_EMPTY ((HRESULT)0x80210003L)
// The properties of one validation: ids and whether each changed (the application's write, or
// marked by the driver with wiasSetPropChanged).
typedef struct _WIA_PROPERTY_CONTEXT {
  ULONG cProps;
  PROPID* pProps;
  BOOL* pChanged;
} WIA_PROPERTY_CONTEXT;

// One property of a validation: changed, its type, the old and the current value.
typedef struct _WIAS_CHANGED_VALUE_INFO {
  BOOL bChanged;
  LONG vt;
  union {
    LONG lVal;
    FLOAT fltVal;
    BSTR bstrVal;
    GUID guidVal;
  } Old;
  union {
    LONG lVal;
    FLOAT fltVal;
    BSTR bstrVal;
    GUID guidVal;
  } Current;
} WIAS_CHANGED_VALUE_INFO, *PWIAS_CHANGED_VALUE_INFO;

// A context over the written properties (changed), `cProps` further ids and the standard
// properties that follow others (intent, resolutions, positions, extents, data type, depth, bits
// and channels, format, media type, compression; not changed); freed with wiasFreePropContext.
PLATFORM_API HRESULT wiasCreatePropContext(ULONG cPropSpec, PROPSPEC* pPropSpec, ULONG cProps, PROPID* pProps,
                                           WIA_PROPERTY_CONTEXT* pContext);
PLATFORM_API HRESULT wiasFreePropContext(WIA_PROPERTY_CONTEXT* pContext);
// Whether a property of the context changed; E_INVALIDARG when it is not in the context.
PLATFORM_API HRESULT wiasIsPropChanged(PROPID propid, WIA_PROPERTY_CONTEXT* pContext, BOOL* pbChanged);
PLATFORM_API HRESULT wiasSetPropChanged(PROPID propid, WIA_PROPERTY_CONTEXT* pContext, BOOL bChanged);
// Old and current value of a VT_I4 property and whether it changed; with bNoValidation FALSE a
// changed current value outside its valid values is E_INVALIDARG. A property outside the context
// counts as unchanged.
PLATFORM_API HRESULT wiasGetChangedValueLong(BYTE* pWiasContext, WIA_PROPERTY_CONTEXT* pContext, BOOL bNoValidation,
                                             PROPID propID, WIAS_CHANGED_VALUE_INFO* pInfo);
// Sets a property's valid range (it becomes a range property).
PLATFORM_API HRESULT wiasSetValidRangeLong(BYTE* pWiasContext, PROPID propid, LONG lMin, LONG lNom, LONG lMax,
                                           LONG lStep);
// After a change of the media type (WIA_IPA_TYMED), the valid formats (WIA_IPA_FORMAT) become those
// the driver's drvGetWiaFormatInfo gives for it, and a current format outside them the first one.
PLATFORM_API HRESULT wiasUpdateValidFormat(BYTE* pWiasContext, WIA_PROPERTY_CONTEXT* pContext,
                                           IWiaMiniDrv* pIMiniDrv);
// Checks the named properties' current values against their valid values (range with step, list,
// flag bits; GUID lists). E_INVALIDARG for the first value outside them.
PLATFORM_API HRESULT wiasValidateItemProperties(BYTE* pWiasContext, ULONG nPropSpec, const PROPSPEC* pPropSpec);
