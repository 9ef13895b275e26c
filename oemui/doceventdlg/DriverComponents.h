// jobprompts' lookups in the printer's driver: the driver record, the driver INI and its
// ComponentFiles names, paths in the driver folder and the printer's name.
#pragma once

#include "platform/Platform.h"

// Characters of a ComponentFiles name with its terminator.
inline constexpr int kComponentNameChars = 30;

// DRIVER_INFO_3W of the printer's driver (default environment) in a LocalAlloc block; null when
// it cannot be read.
DRIVER_INFO_3W* GetDriverInfo3(HANDLE hPrinter);

// The first dependent file of the printer's driver whose upper-cased name (at most 259
// characters) contains ".INI", upper-cased, into `path` (MAX_PATH units); FALSE when there is none.
BOOL FindDriverIni(HANDLE hPrinter, WCHAR* path);

// Key `key` of section ComponentFiles of the INI at `iniPath` (null or empty: none) into `out`
// (kComponentNameChars units); a value of 29 characters or more, or no INI, gives `defaultName`.
void ReadComponentName(const WCHAR* iniPath, LPCWSTR key, LPCWSTR defaultName, WCHAR* out);

// The ComponentFiles name of the printer's driver, read as ReadComponentName does.
void ReadPrinterComponentName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName, WCHAR* out);

// True for a plain file name: not empty, no folder, drive or stream separator, no character a
// file name cannot hold and none that XML text must escape.
bool IsPlainFileName(const WCHAR* name);

// The driver folder of the printer (its driver path cut before the last backslash), a backslash
// and `name`, in a LocalAlloc block of exactly that length; null on failure.
WCHAR* BuildDriverDirPath(HANDLE hPrinter, const WCHAR* name);

// The printer's name (GetPrinterW level 4) in a LocalAlloc block; null when the size query
// answers 0 or the name cannot be read.
WCHAR* GetPrinterNameLevel4(HANDLE hPrinter);
