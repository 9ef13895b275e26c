// Base area of the platform stand-in: last error, handles, memory, strings, conversions, time,
// versions and locale, debug output.
#pragma once

#include <cstdarg>

#include "platform/Errors.h"
#include "platform/Types.h"

// ---------------------------------------------------------------------------------------------
// Last error and handles

PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD dwErrCode);
// Closes any kernel-object handle (file, thread, event, mutex, semaphore, find handle ...).
PLATFORM_API BOOL CloseHandle(HANDLE hObject);

// ---------------------------------------------------------------------------------------------
// Versions, computer and user (answered from the machine's profile)

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003
#define VER_SUITE_SINGLEUSERTS 0x00000100

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284, "version record layout");
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156, "version record layout");

// Fills an OSVERSIONINFO(EX) record from the profile. dwOSVersionInfoSize must be the size of the
// plain or the EX record; any other size fails with ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
PLATFORM_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

#define MAX_COMPUTERNAME_LENGTH 15
// The computer name. *nSize is the buffer's size in characters (bytes for A) on entry; on success
// it becomes the length without the terminator. A short buffer fails with ERROR_BUFFER_OVERFLOW
// and *nSize set to the size needed including the terminator.
PLATFORM_API BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
PLATFORM_API BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// The current user's name. *pcbBuffer is the buffer's size in characters (bytes for A); on
// success it becomes the length copied including the terminator. A short buffer fails with
// ERROR_INSUFFICIENT_BUFFER and *pcbBuffer set to the size needed including the terminator.
PLATFORM_API BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
PLATFORM_API BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// TRUE when the current user is an administrator (and not restricted).
PLATFORM_API BOOL IsUserAnAdmin();
// *Wow64Process is TRUE when the machine is 64-bit (the system's programs are 32-bit programs).
// hProcess is the calling process's pseudo handle ((HANDLE)-1) or an open process handle.
PLATFORM_API BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process);

// ---------------------------------------------------------------------------------------------
// Languages, locales and code pages

#define LANG_INVARIANT 0x7f
#define LANG_CHINESE 0x04
#define LANG_CZECH 0x05
#define LANG_DANISH 0x06
#define LANG_GREEK 0x08
#define LANG_SPANISH 0x0a
#define LANG_FINNISH 0x0b
#define LANG_HUNGARIAN 0x0e
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define LANG_DUTCH 0x13
#define LANG_NORWEGIAN 0x14
#define LANG_POLISH 0x15
#define LANG_PORTUGUESE 0x16
#define LANG_RUSSIAN 0x19
#define LANG_SWEDISH 0x1d
#define LANG_TURKISH 0x1f
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define SUBLANG_GERMAN 0x01
#define SUBLANG_GERMAN_SWISS 0x02
#define SUBLANG_GERMAN_AUSTRIAN 0x03
#define SUBLANG_CHINESE_TRADITIONAL 0x01
#define SUBLANG_CHINESE_SIMPLIFIED 0x02
#define SUBLANG_PORTUGUESE_BRAZILIAN 0x01
#define SUBLANG_PORTUGUESE 0x02
#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007f
#define LOCALE_CUSTOM_DEFAULT 0x0c00
#define LOCALE_CUSTOM_UNSPECIFIED 0x1000
#define LOCALE_CUSTOM_UI_DEFAULT 0x1400

PLATFORM_API LANGID GetUserDefaultUILanguage();
PLATFORM_API LANGID GetSystemDefaultUILanguage();
PLATFORM_API LANGID GetUserDefaultLangID();
PLATFORM_API LANGID GetSystemDefaultLangID();
PLATFORM_API LCID GetUserDefaultLCID();
PLATFORM_API LCID GetSystemDefaultLCID();
// The machine's ANSI and OEM code pages.
PLATFORM_API UINT GetACP();
PLATFORM_API UINT GetOEMCP();

// GetLocaleInfo fields and modifiers.
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_USE_CP_ACP 0x40000000
#define LOCALE_RETURN_NUMBER 0x20000000
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SLOCALIZEDDISPLAYNAME 0x00000002
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SNATIVELANGNAME 0x00000004
#define LOCALE_SNATIVELANGUAGENAME 0x00000004
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SLOCALIZEDCOUNTRYNAME 0x00000006
#define LOCALE_SABBREVCTRYNAME 0x00000007
#define LOCALE_SNATIVECTRYNAME 0x00000008
#define LOCALE_SNATIVECOUNTRYNAME 0x00000008
#define LOCALE_IDEFAULTLANGUAGE 0x00000009
#define LOCALE_IDEFAULTCOUNTRY 0x0000000A
#define LOCALE_IDEFAULTCODEPAGE 0x0000000B
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SGROUPING 0x00000010
#define LOCALE_IDIGITS 0x00000011
#define LOCALE_ILZERO 0x00000012
#define LOCALE_SNATIVEDIGITS 0x00000013
#define LOCALE_SCURRENCY 0x00000014
#define LOCALE_SINTLSYMBOL 0x00000015
#define LOCALE_SMONDECIMALSEP 0x00000016
#define LOCALE_SMONTHOUSANDSEP 0x00000017
#define LOCALE_SMONGROUPING 0x00000018
#define LOCALE_ICURRDIGITS 0x00000019
#define LOCALE_ICURRENCY 0x0000001B
#define LOCALE_INEGCURR 0x0000001C
#define LOCALE_SDATE 0x0000001D
#define LOCALE_STIME 0x0000001E
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_SLONGDATE 0x00000020
#define LOCALE_IDATE 0x00000021
#define LOCALE_ILDATE 0x00000022
#define LOCALE_ITIME 0x00000023
#define LOCALE_S1159 0x00000028
#define LOCALE_S2359 0x00000029
#define LOCALE_SPOSITIVESIGN 0x00000050
#define LOCALE_SNEGATIVESIGN 0x00000051
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_SISO3166CTRYNAME 0x0000005A
#define LOCALE_SNAME 0x0000005C
#define LOCALE_SISO639LANGNAME2 0x00000067
#define LOCALE_SISO3166CTRYNAME2 0x00000068
#define LOCALE_IREADINGLAYOUT 0x00000070
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SENGLISHLANGUAGENAME 0x00001001
#define LOCALE_SENGCOUNTRY 0x00001002
#define LOCALE_SENGLISHCOUNTRYNAME 0x00001002
#define LOCALE_STIMEFORMAT 0x00001003
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004
#define LOCALE_IPAPERSIZE 0x0000100A
#define LOCALE_IFIRSTDAYOFWEEK 0x0000100C
#define LOCALE_INEGNUMBER 0x00001010

// A field of a locale. cchData is the buffer's size in characters (bytes for A); 0 asks for the
// size needed including the terminator. A short buffer fails with ERROR_INSUFFICIENT_BUFFER; an
// unknown locale with ERROR_INVALID_PARAMETER; an unknown field with ERROR_INVALID_FLAGS. With
// LOCALE_RETURN_NUMBER a numeric field is written as a DWORD (2 characters, 4 bytes for A).
PLATFORM_API int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
PLATFORM_API int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);

#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define DATE_USE_ALT_CALENDAR 0x00000004

// A date in the locale's short date picture (DATE_SHORTDATE or no flag) or lpFormat (pictures d, dd, M, MM, y, yy, yyyy, quoted literals; null
// lpDate is today's local date). cchDate 0 asks for the size. Pictures that need day or month
// names (and therefore DATE_LONGDATE) fail with ERROR_NOT_SUPPORTED: the stand-in's locale table
// holds no names.
PLATFORM_API int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                                LPWSTR lpDateStr, int cchDate);

typedef struct _numberfmtW {
  UINT NumDigits;
  UINT LeadingZero;
  UINT Grouping;  // 3 groups thousands; 32 groups by 3 then by 2; 0 no grouping
  LPWSTR lpDecimalSep;
  LPWSTR lpThousandSep;
  UINT NegativeOrder;  // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
} NUMBERFMTW, *LPNUMBERFMTW;

// Formats a number text ("-1234.5", digits with an optional leading '-' and one '.') for the
// locale, or with lpFormat's rules. cchNumber 0 asks for the size.
PLATFORM_API int GetNumberFormatW(LCID Locale, DWORD dwFlags, LPCWSTR lpValue, const NUMBERFMTW* lpFormat,
                                  LPWSTR lpNumberStr, int cchNumber);

// ---------------------------------------------------------------------------------------------
// Message texts

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Formats a message: the system's text of an error code or HRESULT (FROM_SYSTEM; the text ends
// with "\r\n"), or a message string (FROM_STRING). Inserts %1..%99 with optional !printf-format!
// (default !s!) take their values from Arguments: a va_list*, or a DWORD_PTR array with
// ARGUMENT_ARRAY. Escapes: %0 ends the text without a line end, %n line end, %r CR, %t tab,
// %% %. %! and "% " the character. MAX_WIDTH_MASK turns line ends of the text into blanks;
// another width also breaks lines at that width. With ALLOCATE_BUFFER, lpBuffer receives a
// LocalAlloc buffer (free with LocalFree) of at least nSize characters; otherwise nSize is the
// buffer's size in characters (bytes for A) and a short buffer fails with
// ERROR_INSUFFICIENT_BUFFER. Returns the characters stored without the terminator, or 0:
// ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_RESOURCE_LANG_NOT_FOUND for a language
// other than neutral or English, ERROR_RESOURCE_TYPE_NOT_FOUND for a module (modules carry no
// message tables), ERROR_INVALID_PARAMETER when an insert has no argument.
PLATFORM_API DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                  LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
PLATFORM_API DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                  LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

// ---------------------------------------------------------------------------------------------
// Error mode and security descriptors

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

// Sets the process's error mode and returns the previous one. The machine shows no error boxes,
// so the mode is only kept and read back.
PLATFORM_API UINT SetErrorMode(UINT uMode);

typedef PVOID PSECURITY_DESCRIPTOR;
typedef ULONG* PULONG;
#define SDDL_REVISION_1 1

// Converts a security descriptor in the security descriptor definition language (owner O:,
// group G:, D: and S: lists with their flags P, AI, AR, NO_ACCESS_CONTROL, ACEs of type A, D, AU
// and AL with their inheritance flags, rights as two-letter codes or a hexadecimal mask, SIDs as
// two-letter aliases of well-known accounts or S-1-... text) into a self-relative descriptor in a
// LocalAlloc block (free with LocalFree). *SecurityDescriptorSize, when given, gets its size.
// FALSE with ERROR_INVALID_PARAMETER for malformed text, object and conditional ACEs and
// domain-relative aliases; ERROR_UNKNOWN_REVISION when StringSDRevision is not SDDL_REVISION_1.
PLATFORM_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR StringSecurityDescriptor,
                                                                       DWORD StringSDRevision,
                                                                       PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                       PULONG SecurityDescriptorSize);

// ---------------------------------------------------------------------------------------------
// Access tokens and access checks

#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008

typedef enum _SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
} SECURITY_IMPERSONATION_LEVEL;

typedef struct _GENERIC_MAPPING {
  DWORD GenericRead;
  DWORD GenericWrite;
  DWORD GenericExecute;
  DWORD GenericAll;
} GENERIC_MAPPING, *PGENERIC_MAPPING;

typedef struct _LUID_AND_ATTRIBUTES_QX {
  DWORD LowPart;
  LONG HighPart;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES_QX;

typedef struct _PRIVILEGE_SET {
  DWORD PrivilegeCount;
  DWORD Control;
  LUID_AND_ATTRIBUTES_QX Privilege[1];
} PRIVILEGE_SET, *PPRIVILEGE_SET;

// The process's primary token: the machine's user (its SID, and the built-in Administrators group
// when the profile makes the user an administrator). Close it with CloseHandle.
PLATFORM_API BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// Threads do not impersonate in the stand-in: FALSE with ERROR_NO_TOKEN.
PLATFORM_API BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle);
// An impersonation token of the same user and groups.
PLATFORM_API BOOL DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                                 PHANDLE DuplicateTokenHandle);
// Checks an impersonation token against a self-relative descriptor (as the SDDL conversion makes):
// no DACL or a null DACL grants everything; otherwise the allow and deny entries whose SID is the
// user's, Everyone, Authenticated Users, Interactive, BUILTIN\Users or, for an administrator,
// BUILTIN\Administrators decide (deny first wins per bit). Generic rights in the entries are mapped;
// generic rights still in DesiredAccess fail with ERROR_GENERIC_NOT_MAPPED.
PLATFORM_API BOOL AccessCheck(PSECURITY_DESCRIPTOR pSecurityDescriptor, HANDLE ClientToken, DWORD DesiredAccess,
                              PGENERIC_MAPPING GenericMapping, PPRIVILEGE_SET PrivilegeSet,
                              LPDWORD PrivilegeSetLength, LPDWORD GrantedAccess, LPBOOL AccessStatus);

// ---------------------------------------------------------------------------------------------
// Memory

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Local and global memory are one allocator, as on the platform. A fixed block's handle is its
// address; a moveable block is reached through Lock, which counts locks. Free takes either and
// returns null on success or the handle with ERROR_INVALID_HANDLE when it is not a live block.
// A moveable block of size 0 is "discarded": Lock answers null with ERROR_DISCARDED.
PLATFORM_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
PLATFORM_API HLOCAL LocalFree(HLOCAL hMem);
// Resizes a block (ZEROINIT clears the grown part). A fixed or locked block only changes in place
// (shrinking) unless LMEM_MOVEABLE is given; LMEM_MODIFY with LMEM_MOVEABLE turns a fixed block
// into a moveable one. Null with ERROR_NOT_ENOUGH_MEMORY when the block cannot be resized.
PLATFORM_API HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
PLATFORM_API SIZE_T LocalSize(HLOCAL hMem);
PLATFORM_API LPVOID LocalLock(HLOCAL hMem);
// FALSE with NO_ERROR when the block became unlocked; FALSE with ERROR_NOT_LOCKED when it was
// not locked (a fixed block); TRUE while locks remain.
PLATFORM_API BOOL LocalUnlock(HLOCAL hMem);
PLATFORM_API HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL hMem);
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
PLATFORM_API SIZE_T GlobalSize(HGLOBAL hMem);
PLATFORM_API LPVOID GlobalLock(HGLOBAL hMem);
// As LocalUnlock, except that a fixed block answers TRUE.
PLATFORM_API BOOL GlobalUnlock(HGLOBAL hMem);
// The handle of a block from its address (a fixed block's handle is the address itself).
PLATFORM_API HGLOBAL GlobalHandle(LPCVOID pMem);

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

PLATFORM_API HANDLE GetProcessHeap();
// A private heap; dwMaximumSize other than 0 bounds the bytes allocated from it.
PLATFORM_API HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
// Frees the heap and every block still allocated from it. The process heap cannot be destroyed.
PLATFORM_API BOOL HeapDestroy(HANDLE hHeap);
PLATFORM_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
PLATFORM_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
PLATFORM_API LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
// The block's size, or (SIZE_T)-1 when it is not a block of the heap.
PLATFORM_API SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// The COM task allocator.
PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb);
PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
PLATFORM_API void CoTaskMemFree(LPVOID pv);

// ---------------------------------------------------------------------------------------------
// Interlocked operations (sequentially consistent)

PLATFORM_API LONG InterlockedIncrement(LONG volatile* Addend);
PLATFORM_API LONG InterlockedDecrement(LONG volatile* Addend);
PLATFORM_API LONG InterlockedExchange(LONG volatile* Target, LONG Value);
PLATFORM_API LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
// Returns the value before the addition.
PLATFORM_API LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
PLATFORM_API PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
PLATFORM_API PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand);

// ---------------------------------------------------------------------------------------------
// Strings

PLATFORM_API int lstrlenW(LPCWSTR lpString);
PLATFORM_API int lstrlenA(LPCSTR lpString);
PLATFORM_API LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
// Copies at most iMaxLength - 1 characters and always terminates (iMaxLength counts the
// terminator); iMaxLength 0 writes nothing.
PLATFORM_API LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
PLATFORM_API LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
PLATFORM_API LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
// Appends as much of pszSrc as fits in pszDest's buffer of cchDestBuffSize characters (the
// terminator included) and always terminates; returns pszDest.
PLATFORM_API LPWSTR StrCatBuffW(LPWSTR pszDest, LPCWSTR pszSrc, int cchDestBuffSize);
PLATFORM_API LPSTR StrCatBuffA(LPSTR pszDest, LPCSTR pszSrc, int cchDestBuffSize);
// Linguistic comparisons of the user's locale (see CompareStringW): <0, 0 or >0.
PLATFORM_API int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
PLATFORM_API int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
PLATFORM_API int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define LINGUISTIC_IGNORECASE 0x00000010
#define LINGUISTIC_IGNOREDIACRITIC 0x00000020
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define NORM_LINGUISTIC_CASING 0x08000000
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Compares two texts (counts in characters, negative for zero-terminated) as the platform's
// sort does: symbols before digits before letters, then accents, then case (lower before
// upper); hyphens and apostrophes count only when all else is equal (unless SORT_STRINGSORT).
// Returns CSTR_*, or 0 with ERROR_INVALID_PARAMETER / ERROR_INVALID_FLAGS.
PLATFORM_API int CompareStringW(LCID Locale, DWORD dwCmpFlags, PCWSTR lpString1, int cchCount1, PCWSTR lpString2,
                                int cchCount2);
PLATFORM_API int CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                                int cchCount2);

// With a pointer whose high-order word is zero, the low word is one character and the result
// is that character converted; otherwise the string is converted in place and returned.
PLATFORM_API LPWSTR CharUpperW(LPWSTR lpsz);
PLATFORM_API LPWSTR CharLowerW(LPWSTR lpsz);
// Converts cchLength characters in place; returns cchLength.
PLATFORM_API DWORD CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
PLATFORM_API BOOL IsCharAlphaW(WCHAR ch);
PLATFORM_API BOOL IsCharAlphaNumericW(WCHAR ch);
PLATFORM_API BOOL IsCharUpperW(WCHAR ch);
// The byte is classified after conversion from the ANSI code page.
PLATFORM_API BOOL IsCharUpperA(CHAR ch);

// Formats with the platform's wsprintf directives: %[-][#][0][width][.precision]type with types
// c C d i u x X s S p, size prefixes h l I64 (hs, ls, ws, hc, lc, ld, lu, lx ...) and %%. In the
// W functions %s and %c are wide and %S and %C narrow; in the A functions the reverse. No
// floating point. At most 1024 characters are written including the terminator; returns the
// characters written without it.
PLATFORM_API int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
PLATFORM_API int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
PLATFORM_API int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
PLATFORM_API int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
// The same directives into a buffer of cchDest characters: at most cchDest - 1 characters and
// the terminator are written (no 1024 limit), the text cut where it does not fit. Returns the
// characters written without the terminator; cchDest <= 0 writes nothing and returns -1.
PLATFORM_API int wnsprintfW(LPWSTR pszDest, int cchDest, LPCWSTR pszFmt, ...);
PLATFORM_API int wnsprintfA(LPSTR pszDest, int cchDest, LPCSTR pszFmt, ...);
PLATFORM_API int wvnsprintfW(LPWSTR pszDest, int cchDest, LPCWSTR pszFmt, va_list arglist);
PLATFORM_API int wvnsprintfA(LPSTR pszDest, int cchDest, LPCSTR pszFmt, va_list arglist);

// C run-time helpers over WCHAR. The names with a "16" suffix stand in for the run-time's wide
// functions (wcslen, wcstol ...) whose own names belong to the host's wchar_t library.
PLATFORM_API int _wtoi(const WCHAR* str);
PLATFORM_API LONG _wtol(const WCHAR* str);
// Converts a number; base 0 reads a 0x prefix as hexadecimal and a leading 0 as octal. Values out
// of range give LONG_MIN/LONG_MAX (ULONG_MAX). *endptr points after the digits read.
PLATFORM_API LONG wcstol16(const WCHAR* str, WCHAR** endptr, int base);
PLATFORM_API ULONG wcstoul16(const WCHAR* str, WCHAR** endptr, int base);
PLATFORM_API double wcstod16(const WCHAR* str, WCHAR** endptr);
// Writes value in radix 2..36 (digits 0-9, a-z); negative values have a '-' only in radix 10.
PLATFORM_API WCHAR* _ltow(LONG value, WCHAR* buffer, int radix);
// Splits a text at any of the delimiter characters, skipping empty fields. With context null the
// position is kept per thread (the run-time's two-argument form).
PLATFORM_API WCHAR* wcstok16(WCHAR* str, const WCHAR* delimiters, WCHAR** context);
// Case-insensitive comparisons folding A-Z only (the run-time's "C" locale).
PLATFORM_API int _wcsicmp(const WCHAR* string1, const WCHAR* string2);
PLATFORM_API int _wcsnicmp(const WCHAR* string1, const WCHAR* string2, size_t count);
PLATFORM_API size_t wcslen16(const WCHAR* str);
PLATFORM_API WCHAR* wcscpy16(WCHAR* dest, const WCHAR* src);
PLATFORM_API WCHAR* wcsncpy16(WCHAR* dest, const WCHAR* src, size_t count);
PLATFORM_API WCHAR* wcscat16(WCHAR* dest, const WCHAR* src);
PLATFORM_API int wcscmp16(const WCHAR* string1, const WCHAR* string2);
PLATFORM_API int wcsncmp16(const WCHAR* string1, const WCHAR* string2, size_t count);
PLATFORM_API WCHAR* wcschr16(const WCHAR* str, WCHAR c);
PLATFORM_API WCHAR* wcsrchr16(const WCHAR* str, WCHAR c);
PLATFORM_API WCHAR* wcsstr16(const WCHAR* str, const WCHAR* strSearch);

// ---------------------------------------------------------------------------------------------
// Code page conversions

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Code pages: CP_ACP/CP_THREAD_ACP (the profile's ANSI page), CP_OEMCP, CP_UTF8, and the
// single-byte pages 1250-1257, 437 and 850. cbMultiByte/cchWideChar -1 converts up to and
// including the terminator. An output size of 0 asks for the size needed. A short output
// fails with ERROR_INSUFFICIENT_BUFFER. MB_ERR_INVALID_CHARS makes an invalid UTF-8 sequence or
// an undefined byte fail with ERROR_NO_UNICODE_TRANSLATION (otherwise U+FFFD).
PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                     LPWSTR lpWideCharStr, int cchWideChar);
// Characters a single-byte page cannot hold become lpDefaultChar's byte ('?' when null) and set
// *lpUsedDefaultChar; there is no best-fit mapping. For CP_UTF8 both pointers must be null;
// WC_ERR_INVALID_CHARS makes an unpaired surrogate fail with ERROR_NO_UNICODE_TRANSLATION
// (otherwise it becomes U+FFFD).
PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                     LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                     LPBOOL lpUsedDefaultChar);

// ---------------------------------------------------------------------------------------------
// Time

typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes; UTC = local time + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2

// Milliseconds since an arbitrary start (the host's monotonic clock), wrapping at 2^32.
PLATFORM_API DWORD GetTickCount();
PLATFORM_API ULONGLONG GetTickCount64();
// A monotonic counter of 10 MHz.
PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
// The machine's clock (the profile's time source: the host's clock or a fixed instant) in UTC
// and in local time (UTC minus the profile's bias).
PLATFORM_API void GetSystemTime(LPSYSTEMTIME lpSystemTime);
PLATFORM_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);
PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// FILETIME counts 100 ns units since 1601-01-01. Invalid fields fail with ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// -1, 0 or 1.
PLATFORM_API LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
// The machine's time zone: the profile's bias, no daylight saving time (TIME_ZONE_ID_UNKNOWN).
PLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
// Converts UTC to the local time of a zone (null: the machine's), applying its daylight rules.
PLATFORM_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                                  const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime);

#define WAIT_IO_COMPLETION 0x000000C0
PLATFORM_API void Sleep(DWORD dwMilliseconds);
// Sleeps as Sleep does and returns 0 (no asynchronous procedure calls are queued to threads).
PLATFORM_API DWORD SleepEx(DWORD dwMilliseconds, BOOL bAlertable);

// ---------------------------------------------------------------------------------------------
// Debug output

// Sends a text to the debugger: the stand-in keeps it in the process's debug sink (read by
// tests through platform::testing::DebugOutput) and appends it to <machine>/.machine/debug.log.
PLATFORM_API void OutputDebugStringW(LPCWSTR lpOutputString);
PLATFORM_API void OutputDebugStringA(LPCSTR lpOutputString);
