// Modules area of the platform stand-in: loading modules by platform path, exports, module names,
// process and thread notifications.
#pragma once

#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Types.h"

// An exported function as GetProcAddress returns it; callers cast it to the function's type. It is
// declared without a result so that such casts are accepted without a warning (GCC exempts
// void (*)(void) from -Wcast-function-type).
typedef void(WINAPI* FARPROC)(void);
typedef BOOL(WINAPI* PDLLMAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// LoadLibraryEx flags.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

// DllMain reasons.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// GetModuleHandleEx flags.
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// Loads a module by platform path or file name and returns its handle, or null with the last error
// (ERROR_MOD_NOT_FOUND when the file or one of its dependencies is missing, ERROR_DLL_INIT_FAILED
// when its DllMain refuses, ERROR_BAD_EXE_FORMAT when the file is not a module). A name without a
// folder is searched in the application's folder, the system folder, the Windows folder and the
// current folder; a file name without an extension gets ".dll". Loading a loaded module again
// adds a reference. The platform's own libraries (kernel32.dll, user32.dll ...) always load.
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
PLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// As LoadLibraryW; hFile must be null. DONT_RESOLVE_DLL_REFERENCES and LOAD_LIBRARY_AS_DATAFILE
// load only the module's resources (no dependencies, no DllMain, no exports);
// LOAD_WITH_ALTERED_SEARCH_PATH searches the module's dependencies from its own folder first.
PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
PLATFORM_API HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Drops one reference; at zero the module gets DLL_PROCESS_DETACH and is unloaded, then its
// dependencies are released.
PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);
// Handle of a loaded module by file name or platform path (null: the program), without adding a
// reference. Null with ERROR_MOD_NOT_FOUND when no such module is loaded.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
PLATFORM_API HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// GetModuleHandle with flags: FROM_ADDRESS takes an address inside the module, UNCHANGED_REFCOUNT
// adds no reference (otherwise one is added), PIN keeps the module loaded for good.
PLATFORM_API BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
PLATFORM_API BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
// The module's platform path (null: the program's). Returns the length copied; when the buffer is
// too small the path is cut to nSize - 1 characters, terminated, and nSize is returned with
// ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
PLATFORM_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// An exported function by name, or by ordinal when the high word of lpProcName is zero. Null with
// ERROR_PROC_NOT_FOUND when the module does not export it.
PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module no longer receives DLL_THREAD_ATTACH and DLL_THREAD_DETACH.
PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

namespace platform {

// The program's platform path, as GetModuleFileNameW(NULL) reports it; its folder is the
// application folder of the module search. Default: the system folder and the file name of the
// host program. A host sets it to where it stands in the machine (for example
// "C:\WINDOWS\system32\spoolsv.exe").
void SetApplicationPath(std::u16string_view platformPath);
std::u16string ApplicationPath();

}  // namespace platform
