// Activation contexts: made from a module's manifest resource and reference-counted; they record
// the manifest's module and isolate nothing.
#include <map>
#include <mutex>
#include <string>

#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/Resources.h"

namespace {

// One activation context: the module path it was made from, and its reference count, which starts
// at 1 for the handle CreateActCtxW returns.
struct Context {
  std::u16string source;
  LONG refs = 1;
};

// Held by every function that reads or changes g_contexts or g_next.
std::mutex g_lock;
// Maps each handle value to its context. It is allocated with new and never deleted, so it still
// exists during static destruction.
std::map<uintptr_t, Context>* g_contexts = new std::map<uintptr_t, Context>;
// Each new handle is the previous one plus 4, so the first one returned is 0xAC70004.
uintptr_t g_next = 0xAC70000;

// A manifest names an assembly: the text (8-bit, as manifests are stored) holds "<assembly".
bool IsAssemblyManifest(const BYTE* data, DWORD size) {
  static const char tag[] = "<assembly";
  const size_t n = sizeof(tag) - 1;
  // Tries every start position where the 9 tag bytes still fit. A resource shorter than the tag is
  // never taken for a manifest.
  for (DWORD i = 0; i + n <= size; ++i) {
    if (std::char_traits<char>::compare(reinterpret_cast<const char*>(data) + i, tag, n) == 0) return true;
  }
  return false;
}

}  // namespace

namespace platform {

// Returns an empty string for a handle that is not live.
std::u16string ActivationContextSource(HANDLE hActCtx) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_contexts->find(reinterpret_cast<uintptr_t>(hActCtx));
  return it == g_contexts->end() ? std::u16string() : it->second.source;
}

size_t LiveActivationContexts() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_contexts->size();
}

}  // namespace platform

PLATFORM_API HANDLE CreateActCtxW(PCACTCTXW pActCtx) {
  return platform::Guarded<HANDLE>(INVALID_HANDLE_VALUE, [&]() -> HANDLE {
    // The caller's structure must reach at least past lpResourceName before any field other than
    // cbSize is read.
    if (!pActCtx || pActCtx->cbSize < offsetof(ACTCTXW, lpResourceName) + sizeof(LPCWSTR)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    const bool byModule = (pActCtx->dwFlags & ACTCTX_FLAG_HMODULE_VALID) != 0;
    // A load by module needs the whole structure, through hModule, and a handle. Otherwise a
    // source path is required.
    if (byModule ? (pActCtx->cbSize < sizeof(ACTCTXW) || !pActCtx->hModule) : !pActCtx->lpSource) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    // Without a resource name, the manifest with resource ID 1 is looked up.
    LPCWSTR name = (pActCtx->dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) ? pActCtx->lpResourceName
                                                                          : MAKEINTRESOURCEW(1);
    // A source path is loaded as a data file only for the lookup, and freed again before the
    // result is decided.
    HMODULE module = byModule ? pActCtx->hModule
                              : LoadLibraryExW(pActCtx->lpSource, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    HRSRC found = FindResourceW(module, name, RT_MANIFEST);
    // FindResourceW's error is saved at once, before GetModuleFileNameW and FreeLibrary can
    // overwrite the last error.
    DWORD error = found ? 0 : GetLastError();
    const BYTE* data = found ? static_cast<const BYTE*>(LockResource(LoadResource(module, found))) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    bool manifest = data && IsAssemblyManifest(data, size);
    WCHAR path[MAX_PATH] = {};
    if (byModule) GetModuleFileNameW(module, path, MAX_PATH);
    std::u16string source = byModule ? std::u16string(path) : std::u16string(pActCtx->lpSource);
    if (!byModule) FreeLibrary(module);
    if (!found) {
      // A missing manifest type keeps its own error; any other failed lookup is reported as a
      // missing resource name.
      SetLastError(error == ERROR_RESOURCE_TYPE_NOT_FOUND ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // A manifest resource without "<assembly" in it fails with the side-by-side error.
    if (!manifest) {
      SetLastError(ERROR_SXS_CANT_GEN_ACTCTX);
      return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // The counter is advanced under the lock, so two callers never receive the same handle.
    g_next += 4;
    (*g_contexts)[g_next] = Context{source, 1};
    return reinterpret_cast<HANDLE>(g_next);
  });
}

PLATFORM_API BOOL AddRefActCtx(HANDLE hActCtx) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_contexts->find(reinterpret_cast<uintptr_t>(hActCtx));
  if (it == g_contexts->end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ++it->second.refs;
  return TRUE;
}

PLATFORM_API void ReleaseActCtx(HANDLE hActCtx) {
  // Null and INVALID_HANDLE_VALUE return at once, without taking the lock.
  if (!hActCtx || hActCtx == INVALID_HANDLE_VALUE) return;
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_contexts->find(reinterpret_cast<uintptr_t>(hActCtx));
  // The context leaves the map when its count reaches zero. An unknown handle is ignored and sets
  // no error.
  if (it != g_contexts->end() && --it->second.refs <= 0) g_contexts->erase(it);
}
