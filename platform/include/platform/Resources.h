// Resources area of the platform stand-in: finding and loading a module's resources (strings,
// dialog templates, menus, bitmaps, icons, cursors, version information, data of any type).
#pragma once

#include "platform/Errors.h"
#include "platform/Types.h"

#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// Resource types.
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_PLUGPLAY MAKEINTRESOURCEW(19)
#define RT_VXD MAKEINTRESOURCEW(20)
#define RT_ANICURSOR MAKEINTRESOURCEW(21)
#define RT_ANIICON MAKEINTRESOURCEW(22)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

// The platform's own icons and cursors (LoadIconW / LoadCursorW with a null instance).
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

typedef BOOL(CALLBACK* ENUMRESTYPEPROCW)(HMODULE hModule, LPWSTR lpType, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESNAMEPROCW)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
typedef BOOL(CALLBACK* ENUMRESLANGPROCW)(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage,
                                         LONG_PTR lParam);

// Finds a resource by type, name and language. Types and names are integer resources
// (MAKEINTRESOURCE), "#123" or names (compared without regard to case). A language other than
// neutral is looked for as given, then with a neutral sublanguage, then neutral (0); the neutral
// languages (0, LANG_USER_DEFAULT, LANG_SYSTEM_DEFAULT) go on with the UI language, the user's
// and the system's locale languages (each also with a neutral sublanguage), English (United
// States) and finally the first language the resource has. Null with ERROR_RESOURCE_DATA_NOT_FOUND,
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND.
PLATFORM_API HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// FindResourceExW with the neutral language (note the order of name and type).
PLATFORM_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
PLATFORM_API HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
// The resource's bytes inside the module (valid while the module is loaded); LockResource gives
// their address, SizeofResource their size. FreeResource does nothing and returns FALSE.
PLATFORM_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
PLATFORM_API LPVOID LockResource(HGLOBAL hResData);
PLATFORM_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
PLATFORM_API BOOL FreeResource(HGLOBAL hResData);
// Enumeration in the module's directory order: named types and names first (by upper-case name),
// then ids ascending; languages ascending. A callback returning FALSE stops the enumeration, which
// then returns FALSE with ERROR_RESOURCE_ENUM_USER_STOP.
PLATFORM_API BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam);
PLATFORM_API BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam);
PLATFORM_API BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                                         LONG_PTR lParam);

// String uID of the module: entry uID % 16 of string block uID / 16 + 1, neutral language.
// Copies at most cchBufferMax - 1 characters and a terminator and returns the number copied;
// with cchBufferMax 0, stores a read-only pointer to the string in the resource (not terminated)
// at lpBuffer and returns its length. 0 when the string does not exist.
PLATFORM_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// The same in the ANSI code page; cchBufferMax counts bytes and must not be 0.
PLATFORM_API int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// A bitmap resource as a bitmap object (its size and pixels are kept).
PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// An icon or cursor group resource; the image closest to the standard size (32 x 32) is chosen.
// With a null instance the platform's standard icons and cursors (IDI_*, IDC_*). The handle is
// shared: loading the same resource again gives the same handle.
PLATFORM_API HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
PLATFORM_API HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// A menu resource (MENU or MENUEX template) as a menu object with its items and submenus.
PLATFORM_API HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);

// ---- Version information ----

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "fixed file information layout");

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_VERSION_INFO 1

// Size of the version resource of a module file, given by platform path; 0 with
// ERROR_FILE_NOT_FOUND (no such file), ERROR_RESOURCE_DATA_NOT_FOUND (not a module or no
// resources) or ERROR_RESOURCE_TYPE_NOT_FOUND (no version resource). *lpdwHandle is set to 0.
PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies the version resource (at most dwLen bytes) into lpData.
PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// A value of a version resource: "\" gives the VS_FIXEDFILEINFO, "\VarFileInfo\Translation" the
// language and code-page pairs, "\StringFileInfo\<lang><codepage>\<name>" a string (length in
// characters, terminator included). Keys compare without regard to case. FALSE when absent.
PLATFORM_API BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
