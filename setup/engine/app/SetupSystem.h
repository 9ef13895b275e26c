// The engine's global system functions: the OS, rights, Plug and Play, services, files and ports.
#pragma once

#include <cstddef>

#include "platform/Types.h"

// Identifiers and families that GetOSVersion answers.
enum {
  OS_WIN32S = 2, OS_WIN95 = 3, OS_WIN95_OSR2 = 4, OS_WIN98 = 6, OS_WIN98_SE = 7, OS_WINME = 9, OS_WIN9X = 10,
  OS_NT3 = 11, OS_NT4 = 12, OS_WIN2000 = 13, OS_WINXP = 14, OS_WIN2003 = 16, OS_VISTA = 18, OS_VISTA_SERVER = 19
};
enum { OS_FAMILY_WIN32S = 2, OS_FAMILY_9X = 10, OS_FAMILY_NT4 = 15, OS_FAMILY_NT5 = 17 };

// The system's identifier and family; false when the version cannot be read.
bool GetOSVersion(int* id, int* family);
// True when the thread's (else the process's) token is granted access by a descriptor that allows
// only the built-in Administrators group.
bool IsAdministrator();
// How long the engine's waits really sleep, in percent of their time (100 unless a test sets 0):
// the Plug and Play threads' 5000 ms and the service poll.
void SetSleepScale(unsigned percent);
DWORD ScaledSleepTime(DWORD milliseconds);
// Waits for pending Plug and Play installations; true when something was pending.
bool WaitForPnP(bool keepDialogInFront);
// Starts (stops) a service and waits for it: 0, 1052 when it does not reach the state, or the
// system's error. The state reached goes to `state`.
DWORD StartServiceAndWait(const char* name, DWORD* state);
DWORD StopServiceAndWait(const char* name, DWORD* state);
// The service's current state; 87 without an output.
DWORD QueryServiceState(const char* name, DWORD* state);
bool FileExists(const char* path);
// True when the spooler has a port of that name (without regard to case).
bool ComparePortName(const char* name);
// True when a local printer (byPrinter) or an installed printer driver has the name.
bool IsPrinterInstalled(const char* name, bool byPrinter);
bool DeleteFileAndFolders(const char* path, bool keepFolders);
bool RemoveFolderChain(const char* folder);
bool IsWindowsMe();
// Each byte as two upper-case hexadecimal digits into `out` (room for 2 * count + 1 characters).
void BytesToHex(const BYTE* bytes, size_t count, char* out);
DWORD PassValue(DWORD value);
// The system's text for an error code (empty when it has none), and a warning box with it.
void GetSystemErrorText(DWORD code, char* buffer, size_t size);
void ShowSystemError(DWORD code, const char* caption);
// Puts the system's installation source path back from SourcePath_ORG.
void SetSourcePath();
