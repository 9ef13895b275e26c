// Files area of the platform stand-in: paths, files, folders, find, attributes, machine folders and
// private-profile (INI) files.
#pragma once

#include "platform/Errors.h"
#include "platform/Types.h"

// ---- Paths -------------------------------------------------------------------------------------

// Full path of a file name (relative names against the current directory); the file need not
// exist. Returns the length written, or the size needed including the terminator.
PLATFORM_API DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
PLATFORM_API DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
// The process's current directory (C:\ at start); same size protocol as GetFullPathName.
PLATFORM_API DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
PLATFORM_API DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
PLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR lpPathName);
PLATFORM_API BOOL SetCurrentDirectoryA(LPCSTR lpPathName);
// The long form of an existing path (the machine has no short names: the path as given).
PLATFORM_API DWORD GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer);

