// File mappings (the files area): views of open files in memory. Included on its own by the
// callers, beside platform/Platform.h.
#pragma once

#include "platform/Files.h"
#include "platform/Types.h"

// ---- File mappings -------------------------------------------------------------------------------

#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

// A mapping of an open file (no page-file mappings, no names: ERROR_INVALID_HANDLE /
// ERROR_NOT_SUPPORTED). PAGE_READONLY needs a handle that can read, PAGE_READWRITE one that can
// also write (else ERROR_ACCESS_DENIED). Size 0 is the file's size (an empty file:
// ERROR_INVALID_PARAMETER); a read-only mapping larger than its file fails with ERROR_NOT_ENOUGH_MEMORY,
// a writable one grows the file to its size (zeros). Close it with CloseHandle; views keep it.
PLATFORM_API HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                       DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// A view of the mapping from an offset that is a multiple of 65536 (else ERROR_INVALID_PARAMETER),
// of the given size (0: to the mapping's end; beyond it ERROR_ACCESS_DENIED). FILE_MAP_WRITE needs
// a PAGE_READWRITE mapping. Writes reach the file; the file's own reads and writes see the view.
PLATFORM_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                  DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// Unmaps a view by its base address (ERROR_INVALID_ADDRESS for any other address).
PLATFORM_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
