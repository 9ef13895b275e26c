// The platform's module functions: LoadLibrary, FreeLibrary, GetModuleHandle, GetModuleFileName,
// GetProcAddress, DisableThreadLibraryCalls and the program's path.
#include <algorithm>
#include <mutex>

#include "ModuleLoader.h"
#include "ModulePaths.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Machine.h"
#include "platform/Modules.h"
#include "platform/Text.h"
#include "platform/internal/LoadedModules.h"
#include "platform/internal/Paths.h"

namespace platform {

namespace {

// Every flag LoadLibraryExW accepts. Any other bit fails with ERROR_INVALID_PARAMETER before the
// loader is called.
constexpr DWORD kKnownLoadFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE |
                                  LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_IGNORE_CODE_AUTHZ_LEVEL |
                                  LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;

// The program's path comes from the loader's application path. A system library is placed in the
// machine's system folder, or C:\WINDOWS\system32 when there is no current machine. Every other
// kind keeps the platform path recorded at load.
std::u16string ModulePath(const Module& module) {
  switch (module.kind) {
    case ModuleKind::Program: return ModuleLoader::Instance().ApplicationPath();
    case ModuleKind::System: {
      auto machine = CurrentMachine();
      std::u16string folder = machine ? machine->SystemDirectory() : std::u16string(u"C:\\WINDOWS\\system32");
      return folder + u"\\" + module.fileName;
    }
    default: return module.platformPath;
  }
}

// GetModuleFileName's protocol: the length on success; a cut, terminated copy and nSize with
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
template <class Char>
DWORD CopyModulePath(const std::basic_string<Char>& path, Char* buffer, DWORD size) {
  // The path fits only if a terminator still has room. With size 10, a 9-character path is copied
  // and 9 returned. A 10-character path gets 9 characters and a terminator, and returns 10 with
  // ERROR_INSUFFICIENT_BUFFER.
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  // With size 0 nothing is written; the result is 0, with the insufficient-buffer error.
  if (size > 0) {
    std::copy(path.begin(), path.begin() + (size - 1), buffer);
    buffer[size - 1] = 0;
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// GetModuleFileNameW/A: the path of a loaded module (null: the program) in the caller's characters.
template <class Char, class Convert>
DWORD GetModuleFileNameAs(HMODULE handle, Char* buffer, DWORD size, Convert convert) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    // A null buffer is accepted only with size 0, which then reports the insufficient-buffer
    // error.
    if (!buffer && size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Find(nullptr) yields the program module, so a null handle gives the program's path.
    auto module = ModuleLoader::Instance().Find(handle);
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    // The conversion runs before the length is measured, so the A form counts and cuts in ANSI
    // characters.
    return CopyModulePath(convert(ModulePath(*module)), buffer, size);
  });
}

// A zero-terminated ANSI argument in UTF-16 (null stays null).
class AnsiArgument {
 public:
  // A null pointer is kept apart from empty text because the W functions treat them differently:
  // GetModuleHandleW(nullptr) means the program, and an empty name fails LoadLibraryExW.
  explicit AnsiArgument(LPCSTR text) : m_null(!text) {
    if (text) m_text = AnsiToUtf16(text);
  }
  LPCWSTR get() const { return m_null ? nullptr : m_text.c_str(); }

 private:
  bool m_null;
  std::u16string m_text;
};

}  // namespace

// An unknown handle reports ERROR_INVALID_HANDLE. A module without resources reports
// ERROR_RESOURCE_DATA_NOT_FOUND.
std::shared_ptr<const ResourceDirectory> ModuleResources(HMODULE handle, DWORD& error) {
  auto module = ModuleLoader::Instance().Find(handle);
  if (!module) {
    error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (!module->resources) {
    error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return nullptr;
  }
  // Shares the module's ownership: a resource-only module's bytes live in the module.
  return std::shared_ptr<const ResourceDirectory>(module, module->resources.get());
}

void SetApplicationPath(std::u16string_view platformPath) { ModuleLoader::Instance().SetApplicationPath(platformPath); }

std::u16string ApplicationPath() { return ModuleLoader::Instance().ApplicationPath(); }

}  // namespace platform

using platform::Guarded;
using platform::ModuleLoader;

PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return Guarded<HMODULE>(nullptr, [&]() -> HMODULE {
    // Null or empty names, any hFile and unknown flags fail here, so the loader never sees them.
    if (!lpLibFileName || !*lpLibFileName || hFile || (dwFlags & ~platform::kKnownLoadFlags)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    DWORD error = 0;
    // The loader reports its error through the out parameter; the last error is set only when the
    // load fails.
    HMODULE module = ModuleLoader::Instance().Load(lpLibFileName, dwFlags, error);
    if (!module) SetLastError(error);
    return module;
  });
}

PLATFORM_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

PLATFORM_API HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  return Guarded<HMODULE>(nullptr, [&]() {
    // A null ANSI name stays null, so LoadLibraryExW rejects it with ERROR_INVALID_PARAMETER.
    platform::AnsiArgument name(lpLibFileName);
    return LoadLibraryExW(name.get(), hFile, dwFlags);
  });
}

PLATFORM_API HMODULE LoadLibraryA(LPCSTR lpLibFileName) { return LoadLibraryExA(lpLibFileName, nullptr, 0); }

PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule) {
  return Guarded<BOOL>(FALSE, [&]() {
    DWORD error = 0;
    // The loader fails with ERROR_MOD_NOT_FOUND for a null or unknown handle. System and program
    // modules succeed without change.
    if (!ModuleLoader::Instance().Free(hLibModule, error)) {
      SetLastError(error);
      return FALSE;
    }
    return TRUE;
  });
}

PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  return Guarded<HMODULE>(nullptr, [&]() -> HMODULE {
    ModuleLoader& loader = ModuleLoader::Instance();
    // A null name gives the program module. FindByName never returns a LOAD_LIBRARY_AS_DATAFILE
    // load, and this form takes no reference.
    auto module = lpModuleName ? loader.FindByName(lpModuleName) : loader.Find(nullptr);
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    return module->handle;
  });
}

PLATFORM_API HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  return Guarded<HMODULE>(nullptr, [&]() {
    platform::AnsiArgument name(lpModuleName);
    return GetModuleHandleW(name.get());
  });
}

PLATFORM_API BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  return Guarded<BOOL>(FALSE, [&]() {
    constexpr DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    bool pin = dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN;
    bool unchanged = dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    // Invalid calls: no output pointer, unknown flags, PIN together with UNCHANGED_REFCOUNT, or
    // FROM_ADDRESS without an address. The output is cleared whenever it exists.
    if (!phModule || (dwFlags & ~known) || (pin && unchanged) ||
        ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) && !lpModuleName)) {
      if (phModule) *phModule = nullptr;
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ModuleLoader& loader = ModuleLoader::Instance();
    std::shared_ptr<platform::Module> module;
    // With FROM_ADDRESS, lpModuleName is an address inside the module, not text.
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) module = loader.FindByAddress(lpModuleName);
    else module = lpModuleName ? loader.FindByName(lpModuleName) : loader.Find(nullptr);
    if (!module) {
      *phModule = nullptr;
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // Takes a reference as LoadLibrary does, or pins the module with PIN. The loader ignores both
    // for system and program modules.
    if (!unchanged) loader.AddReference(module, pin);
    *phModule = module->handle;
    return TRUE;
  });
}

PLATFORM_API BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
  return Guarded<BOOL>(FALSE, [&]() {
    // Under FROM_ADDRESS the pointer is an address, passed on as it is rather than converted as
    // text.
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
      return GetModuleHandleExW(dwFlags, reinterpret_cast<LPCWSTR>(lpModuleName), phModule);
    platform::AnsiArgument name(lpModuleName);
    return GetModuleHandleExW(dwFlags, name.get(), phModule);
  });
}

PLATFORM_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  return platform::GetModuleFileNameAs(hModule, lpFilename, nSize, [](std::u16string path) { return path; });
}

PLATFORM_API DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  return platform::GetModuleFileNameAs(hModule, lpFilename, nSize,
                                       [](const std::u16string& path) { return platform::Utf16ToAnsi(path); });
}

PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  return Guarded<FARPROC>(nullptr, [&]() -> FARPROC {
    DWORD error = 0;
    // A name whose value has no bits above the low 16 is taken as an ordinal, not a string.
    FARPROC proc = ModuleLoader::Instance().ProcAddress(hModule, lpProcName, error);
    if (!proc) SetLastError(error);
    return proc;
  });
}

PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
  return Guarded<BOOL>(FALSE, [&]() {
    DWORD error = 0;
    // The loader fails with ERROR_INVALID_HANDLE for a null or unknown handle. Otherwise the
    // module gets no DLL_THREAD_ATTACH or DLL_THREAD_DETACH calls from then on.
    if (!ModuleLoader::Instance().DisableThreadCalls(hLibModule, error)) {
      SetLastError(error);
      return FALSE;
    }
    return TRUE;
  });
}
