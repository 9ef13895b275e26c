// COM area of the platform stand-in: interfaces, GUIDs, apartments, class objects of in-process
// servers, BSTR, VARIANT and PROPVARIANT, streams over memory and the global interface table.
#pragma once

#include <cstring>

#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Types.h"

// ---------------------------------------------------------------------------------------------
// Declaring interfaces and their methods. An interface is a C++ class of pure virtual methods; its
// vtable holds the methods in declaration order, after those of the interface it derives from.

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0
// Exported functions of a server module (DllGetClassObject, DllRegisterServer ...).
#define STDAPI extern "C" PLATFORM_EXPORT HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" PLATFORM_EXPORT type STDAPICALLTYPE

// ---------------------------------------------------------------------------------------------
// GUIDs. DEFINE_GUID defines a named constant that every translation unit shares.

#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline BOOL IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b) != FALSE; }

DEFINE_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
typedef CLSID* LPCLSID;
typedef IID* LPIID;

#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL
DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IGlobalInterfaceTable, 0x00000146, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(CLSID_StdGlobalInterfaceTable, 0x00000323, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);

// Characters of a GUID's registry form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with the terminator.
#define CHARS_IN_GUID 39

// ---------------------------------------------------------------------------------------------
// Scalar types of automation values.

typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
typedef LONG SCODE;
typedef LONG DISPID;
typedef PVOID PSECURITY_DESCRIPTOR;

// Value types of VARIANT and PROPVARIANT.
enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_CLSID = 72,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// ---------------------------------------------------------------------------------------------
// Interfaces.

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
  STDMETHOD_(ULONG, AddRef)() PURE;
  STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
  STDMETHOD(LockServer)(BOOL fLock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;

struct ITypeInfo;  // type information is not provided; the pointer type is part of IDispatch
struct tagVARIANT;
typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;

typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDAPICALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO;

struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
  STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
typedef IDispatch* LPDISPATCH;

// Streams.
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L

typedef struct tagSTATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

struct ISequentialStream : IUnknown {
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

struct IStream : ISequentialStream {
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
  STDMETHOD(CopyTo)(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
  STDMETHOD(Clone)(IStream** ppstm) PURE;
};
typedef IStream* LPSTREAM;

struct IGlobalInterfaceTable : IUnknown {
  STDMETHOD(RegisterInterfaceInGlobal)(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) PURE;
  STDMETHOD(RevokeInterfaceFromGlobal)(DWORD dwCookie) PURE;
  STDMETHOD(GetInterfaceFromGlobal)(DWORD dwCookie, REFIID riid, void** ppv) PURE;
};

// ---------------------------------------------------------------------------------------------
// VARIANT and PROPVARIANT.

struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    PVOID byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
};
typedef VARIANT* LPVARIANT;

// Counted arrays of a PROPVARIANT vector (VT_VECTOR | element type).
typedef struct tagCAC { ULONG cElems; CHAR* pElems; } CAC;
typedef struct tagCAUB { ULONG cElems; UCHAR* pElems; } CAUB;
typedef struct tagCAI { ULONG cElems; SHORT* pElems; } CAI;
typedef struct tagCAUI { ULONG cElems; USHORT* pElems; } CAUI;
typedef struct tagCAL { ULONG cElems; LONG* pElems; } CAL;
typedef struct tagCAUL { ULONG cElems; ULONG* pElems; } CAUL;
typedef struct tagCABOOL { ULONG cElems; VARIANT_BOOL* pElems; } CABOOL;
typedef struct tagCACLSID { ULONG cElems; CLSID* pElems; } CACLSID;
typedef struct tagCABSTR { ULONG cElems; BSTR* pElems; } CABSTR;
typedef struct tagCALPSTR { ULONG cElems; LPSTR* pElems; } CALPSTR;
typedef struct tagCALPWSTR { ULONG cElems; LPWSTR* pElems; } CALPWSTR;
typedef struct tagBLOB { ULONG cbSize; BYTE* pBlobData; } BLOB;

typedef struct tagPROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    CHAR cVal;
    UCHAR bVal;
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    LARGE_INTEGER hVal;
    ULARGE_INTEGER uhVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    FILETIME filetime;
    CLSID* puuid;
    BLOB blob;
    LPSTR pszVal;
    LPWSTR pwszVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CAC cac;
    CAUB caub;
    CAI cai;
    CAUI caui;
    CAL cal;
    CAUL caul;
    CABOOL cabool;
    CACLSID cauuid;
    CABSTR cabstr;
    CALPSTR calpstr;
    CALPWSTR calpwstr;
  };
} PROPVARIANT;
typedef PROPVARIANT* LPPROPVARIANT;
typedef const PROPVARIANT* REFPROPVARIANT;

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02

// ---------------------------------------------------------------------------------------------
// Apartments, security and class contexts.

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define RPC_C_AUTHN_LEVEL_DEFAULT 0
#define RPC_C_AUTHN_LEVEL_NONE 1
#define RPC_C_AUTHN_LEVEL_CONNECT 2
#define RPC_C_AUTHN_LEVEL_CALL 3
#define RPC_C_AUTHN_LEVEL_PKT 4
#define RPC_C_AUTHN_LEVEL_PKT_INTEGRITY 5
#define RPC_C_AUTHN_LEVEL_PKT_PRIVACY 6
#define RPC_C_IMP_LEVEL_DEFAULT 0
#define RPC_C_IMP_LEVEL_ANONYMOUS 1
#define RPC_C_IMP_LEVEL_IDENTIFY 2
#define RPC_C_IMP_LEVEL_IMPERSONATE 3
#define RPC_C_IMP_LEVEL_DELEGATE 4
#define EOAC_NONE 0x0

typedef struct tagSOLE_AUTHENTICATION_SERVICE {
  DWORD dwAuthnSvc;
  DWORD dwAuthzSvc;
  OLECHAR* pPrincipalName;
  HRESULT hr;
} SOLE_AUTHENTICATION_SERVICE;

// Entry points of an in-process server module.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)();

// Enters the calling thread into a single-threaded apartment; the same as CoInitializeEx with
// COINIT_APARTMENTTHREADED. pvReserved must be null.
PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved);
// Initialises COM on the calling thread. The first call of a thread gives S_OK, each further call
// in the same apartment model S_FALSE (both counted: one CoUninitialize each), and a call with the
// other model RPC_E_CHANGED_MODE (not counted). E_INVALIDARG for unknown flags or pvReserved.
PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Undoes one successful CoInitialize(Ex) of the thread; does nothing on an uninitialised thread.
// When the last initialised thread of the process leaves, the global interface table is emptied
// and every loaded server whose DllCanUnloadNow answers S_OK is unloaded.
PLATFORM_API void CoUninitialize();
// Sets the process's security defaults once: S_OK the first time, RPC_E_TOO_LATE afterwards,
// CO_E_NOTINITIALIZED on a thread without COM. The values are kept; nothing crosses a process.
PLATFORM_API HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc,
                                          SOLE_AUTHENTICATION_SERVICE* asAuthSvc, void* pReserved1,
                                          DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList,
                                          DWORD dwCapabilities, void* pReserved3);

// Gets the class object of a class: the platform's own classes, else the in-process server named
// by HKCR\CLSID\{clsid}\InprocServer32 (loaded with LoadLibraryExW, asked through its
// DllGetClassObject). REGDB_E_CLASSNOTREG when the class has no in-process server (or the context
// excludes one), CO_E_DLLNOTFOUND when the module does not load, CO_E_ERRORINDLL when it has no
// DllGetClassObject, CO_E_NOTINITIALIZED on a thread without COM; else the module's own result.
PLATFORM_API HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                                      LPVOID* ppv);
// Creates an object through the class object's IClassFactory::CreateInstance (results as
// CoGetClassObject, then the factory's). *ppv is null on failure.
PLATFORM_API HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      LPVOID* ppv);
// Unloads every loaded server module whose DllCanUnloadNow answers S_OK.
PLATFORM_API void CoFreeUnusedLibraries();

// The class of a ProgID (HKCR\<ProgID>\CLSID). CO_E_CLASSSTRING when the ProgID is not registered.
PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// The ProgID of a class (HKCR\CLSID\{clsid}\ProgID) in task memory; REGDB_E_CLASSNOTREG when none.
PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

// ---------------------------------------------------------------------------------------------
// GUID text and creation.

// Writes the registry form of a GUID with its terminator. Returns the characters written
// including the terminator (39), or 0 when cchMax is below 39.
PLATFORM_API int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The registry form of a class or interface identifier in task memory (free with CoTaskMemFree).
PLATFORM_API HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
PLATFORM_API HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hexadecimal digits in either case); any other
// text is looked up as a ProgID. A null string gives CLSID_NULL. CO_E_CLASSSTRING (and CLSID_NULL)
// when neither works.
PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
// Parses the registry form of an interface identifier: E_INVALIDARG when the length is not 38,
// CO_E_IIDSTRING when the text is malformed. A null string gives IID_NULL.
PLATFORM_API HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// A new random (version 4) GUID.
PLATFORM_API HRESULT CoCreateGuid(GUID* pguid);

// ---------------------------------------------------------------------------------------------
// BSTR: characters preceded by their byte length (4 bytes) and followed by a zero character.
// Every function accepts a null BSTR as the empty string.

PLATFORM_API BSTR SysAllocString(const OLECHAR* psz);
// A BSTR of ui characters copied from strIn, or left zero when strIn is null.
PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// A BSTR of len bytes copied from psz, or left zero when psz is null.
PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replaces *pbstr with a copy of psz (which may point into *pbstr). FALSE when out of memory or
// pbstr is null; *pbstr is then unchanged.
PLATFORM_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
PLATFORM_API void SysFreeString(BSTR bstrString);
// Length in characters (the byte length divided by two) and in bytes.
PLATFORM_API UINT SysStringLen(BSTR pbstr);
PLATFORM_API UINT SysStringByteLen(BSTR bstr);

// ---------------------------------------------------------------------------------------------
// VARIANT. Supported types: VT_EMPTY, VT_NULL, VT_I1 ... VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8,
// VT_BOOL, VT_ERROR, VT_BSTR, VT_UNKNOWN, VT_DISPATCH, and VT_BYREF forms of them and of VT_VARIANT.

PLATFORM_API void VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, interface reference) and makes it VT_EMPTY.
// DISP_E_BADVARTYPE for an unsupported type (the variant is left as it is).
PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg);
// Clears the destination and copies the source into it (new BSTR, added interface reference).
PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Converts between VT_EMPTY, the integer types, VT_BOOL and VT_BSTR (decimal text; booleans are
// -1 and 0, or "True" and "False" with VARIANT_ALPHABOOL), and from VT_UNKNOWN or VT_DISPATCH to
// either (QueryInterface). DISP_E_OVERFLOW when the value does not fit the type, DISP_E_TYPEMISMATCH
// for text that is no number and for any other pair (VT_R4 and VT_R8 included). pvargDest may be
// pvarSrc; on failure the destination is left as it was.
PLATFORM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                       VARTYPE vt);

// ---------------------------------------------------------------------------------------------
// PROPVARIANT. Supported: the scalar types, VT_BSTR, VT_LPSTR, VT_LPWSTR, VT_CLSID, VT_FILETIME,
// VT_BLOB, VT_UNKNOWN, VT_DISPATCH, and VT_VECTOR of VT_I1 ... VT_UI4, VT_BOOL, VT_CLSID, VT_BSTR,
// VT_LPSTR and VT_LPWSTR. Owned memory other than BSTRs is task memory (CoTaskMemAlloc).

PLATFORM_API void PropVariantInit(PROPVARIANT* pvar);
// Frees what the value owns and makes it VT_EMPTY. STG_E_INVALIDPARAMETER for an unsupported type.
PLATFORM_API HRESULT PropVariantClear(PROPVARIANT* pvar);
// Deep copy into an uninitialised destination (not cleared first).
PLATFORM_API HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc);
PLATFORM_API HRESULT FreePropVariantArray(ULONG cVariants, PROPVARIANT* rgvars);

// ---------------------------------------------------------------------------------------------
// Streams over movable global memory.

// A stream over hGlobal (a new movable block when null); its size starts as the block's size. With
// fDeleteOnRelease the block is freed when the last stream on it (clones included) is released.
PLATFORM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
PLATFORM_API HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
