// Basic platform types, limits and helper macros shared by every area of the stand-in and by components.
#pragma once

#include <cstddef>
#include <cstdint>

// Calling conventions and export decoration. On this build every platform function is a plain C
// symbol with default visibility so that GetProcAddress on the platform's own libraries finds it.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
// Default visibility keeps the symbol in the dynamic symbol table even when the library is built
// with hidden visibility as its default, which lookup by name needs.
#define PLATFORM_EXPORT __attribute__((visibility("default")))
// extern "C" turns off C++ name mangling, so the exported symbol is the bare function name. The
// macro only compiles as C++, which the reference typedefs further down also need.
#define PLATFORM_API extern "C" PLATFORM_EXPORT

// The integer names have fixed widths from <cstdint>, so LONG and ULONG stay 32 bits even where
// the C type long is 64 bits. A value that must hold a pointer needs one of the _PTR types
// instead.
typedef uint8_t BYTE;
typedef uint8_t UCHAR;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef int32_t INT;
// BOOL is a 32-bit int and any nonzero value counts as true, so test results against FALSE rather
// than comparing with TRUE. BOOLEAN above is a separate one-byte type.
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef int64_t LONG64;
typedef int64_t INT64;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef uint64_t UINT64;
typedef uint64_t ULONG64;
typedef uint64_t QWORD;
// These follow the pointer width, so a pointer or handle can travel through an integer parameter
// without losing bits.
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef float FLOAT;
typedef double DOUBLE;

typedef char CHAR;
// Text is UTF-16 in char16_t, not wchar_t, whose width differs between compilers. Literals passed
// to these functions are written with the u"" prefix.
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef const BYTE* LPCBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef WORD* LPWORD;

// HRESULT is signed, so codes with the top bit set come out negative.
typedef int32_t HRESULT;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD LCTYPE;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;
// WPARAM and LPARAM are pointer-sized so a message parameter can carry a pointer. WPARAM is
// unsigned while LPARAM and LRESULT are signed.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Handles are opaque pointers. Distinct structure tags keep the kinds apart at compile time.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Each use declares its own structure tag and a pointer type to it, so passing an HWND where an
// HKEY is expected fails to compile. The int member only gives the structure a body.
#define DECLARE_PLATFORM_HANDLE(name) \
  struct name##__ {                   \
    int unused;                       \
  };                                  \
  typedef struct name##__* name
DECLARE_PLATFORM_HANDLE(HKEY);
DECLARE_PLATFORM_HANDLE(HINSTANCE);
DECLARE_PLATFORM_HANDLE(HWND);
DECLARE_PLATFORM_HANDLE(HHOOK);
DECLARE_PLATFORM_HANDLE(HRSRC);
DECLARE_PLATFORM_HANDLE(HBITMAP);
DECLARE_PLATFORM_HANDLE(HICON);
DECLARE_PLATFORM_HANDLE(HMENU);
typedef HKEY* PHKEY;
// These are plain aliases, not new tags. HMODULE and HINSTANCE convert freely, as do HCURSOR and
// HICON, and HGLOBAL, HLOCAL and HRSRC_DATA get no checking beyond HANDLE.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HRSRC_DATA;

#ifndef TRUE
// The guards keep a definition that another header made earlier.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260
// All bits are set, sign-extended to pointer width through LONG_PTR, so this value differs from a
// null handle.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFu

// The argument is first widened to DWORD_PTR, so pointers and negative values are accepted. For
// 0x12345678, LOWORD gives 0x5678 and HIWORD gives 0x1234; bits above 31 of a 64-bit value are
// dropped.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The first argument becomes the low part: MAKEWORD(0x34, 0x12) is 0x1234 and MAKELONG(0x5678,
// 0x1234) is 0x12345678. MAKELONG yields a signed LONG, so a high word of 0x8000 or more gives a
// negative result.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))

// A language id keeps the primary language in the low 10 bits and the sublanguage in the top 6.
// For example, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT) is (1 << 10) | 0x09 = 0x0409, which
// PRIMARYLANGID and SUBLANGID split back into 0x09 and 1.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
// A locale id puts the sort id in the high word and the language id in the low word, which
// LANGIDFROMLCID reads back.
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define SORT_DEFAULT 0x0
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
#define LANG_ARABIC 0x01
#define LANG_HEBREW 0x0d
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
// With the neutral primary language these come to 0x0400 and 0x0800. The LOCALE_ forms have the
// same values because SORT_DEFAULT adds nothing to the high word.
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)
#define LANG_SYSTEM_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)
#define LOCALE_USER_DEFAULT MAKELCID(LANG_USER_DEFAULT, SORT_DEFAULT)
#define LOCALE_SYSTEM_DEFAULT MAKELCID(LANG_SYSTEM_DEFAULT, SORT_DEFAULT)

// The 64-bit value is split into two 32-bit halves with only 4-byte alignment. For arithmetic,
// copy the halves into ULARGE_INTEGER's u.LowPart and u.HighPart rather than casting the address
// to a 64-bit pointer.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// u overlays QuadPart with the low half first, which matches the integer's bytes on a
// little-endian host. HighPart is signed here and unsigned in ULARGE_INTEGER.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// The fields take 4 + 2 + 2 + 8 bytes with no padding, which the check at the end enforces. IID
// and CLSID are the same type, and the REF forms are C++ references.
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, IID, CLSID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Geometry and colour records shared by drawing, windows and the components' settings.
typedef DWORD COLORREF;
// Red goes in the low byte, green in bits 8 to 15 and blue in bits 16 to 23, so RGB(0x12, 0x34,
// 0x56) is 0x00563412.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;
typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

// The build stops if a compiler makes WCHAR wider than two bytes or pads any of these records,
// which would change their byte layouts.
static_assert(sizeof(WCHAR) == 2, "text is UTF-16");
static_assert(sizeof(GUID) == 16, "GUID layout");
static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16, "time record layouts");
