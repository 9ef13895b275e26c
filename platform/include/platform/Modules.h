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

// ---- Activation contexts ----
// A context is made from a module's manifest resource (RT_MANIFEST); nothing is isolated by it:
// the handle records which manifest a caller asked for.
typedef struct tagACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;  // the module's path
  USHORT wProcessorArchitecture;
  LANGID wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;  // with ACTCTX_FLAG_RESOURCE_NAME_VALID; else resource 1
  LPCWSTR lpApplicationName;
  HMODULE hModule;  // with ACTCTX_FLAG_HMODULE_VALID, in place of lpSource
} ACTCTXW, *PACTCTXW;
typedef const ACTCTXW* PCACTCTXW;
#define ACTCTX_FLAG_PROCESSOR_ARCHITECTURE_VALID 0x001
#define ACTCTX_FLAG_LANGID_VALID 0x002
#define ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID 0x004
#define ACTCTX_FLAG_RESOURCE_NAME_VALID 0x008
#define ACTCTX_FLAG_SET_PROCESS_DEFAULT 0x010
#define ACTCTX_FLAG_APPLICATION_NAME_VALID 0x020
#define ACTCTX_FLAG_HMODULE_VALID 0x080
// A context for the manifest resource of the module (by path, or by handle with
// ACTCTX_FLAG_HMODULE_VALID). INVALID_HANDLE_VALUE with ERROR_INVALID_PARAMETER for a bad
// record, ERROR_FILE_NOT_FOUND when the module cannot be read, ERROR_RESOURCE_TYPE_NOT_FOUND or
// ERROR_RESOURCE_NAME_NOT_FOUND when it has no such manifest, ERROR_SXS_CANT_GEN_ACTCTX when the
// manifest is not an assembly manifest.
PLATFORM_API HANDLE CreateActCtxW(PCACTCTXW pActCtx);
// Drops one reference of a context made by CreateActCtxW (null and INVALID_HANDLE_VALUE: nothing).
PLATFORM_API void ReleaseActCtx(HANDLE hActCtx);
// Takes one more reference of a context; FALSE with ERROR_INVALID_HANDLE for an unknown handle.
PLATFORM_API BOOL AddRefActCtx(HANDLE hActCtx);

namespace platform {

// The program's platform path, as GetModuleFileNameW(NULL) reports it; its folder is the
// application folder of the module search. Default: the system folder and the file name of the
// host program. A host sets it to where it stands in the machine (for example
// "C:\WINDOWS\system32\spoolsv.exe").
void SetApplicationPath(std::u16string_view platformPath);
std::u16string ApplicationPath();

// The path of the module whose manifest made the context (empty for an unknown or released
// handle), and the number of contexts alive in the process.
std::u16string ActivationContextSource(HANDLE hActCtx);
size_t LiveActivationContexts();

}  // namespace platform
