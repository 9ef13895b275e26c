// Registry and module-loader calls of the COM area.
#include "ServerCalls.h"

#include "platform/Modules.h"
#include "platform/Registry.h"

namespace platform::com {

namespace {

constexpr DWORD kMaxValueBytes = 64 * 1024;  // far beyond any path or ProgID

}  // namespace

bool ReadClassesRootDefault(const std::u16string& subKey, std::u16string& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  bool ok = false;
  DWORD type = 0;
  DWORD bytes = 0;
  LSTATUS rc = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes);
  // Asked twice at most: the value may grow between the size query and the read.
  for (int attempt = 0; attempt < 2 && rc == ERROR_SUCCESS; ++attempt) {
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > kMaxValueBytes) break;
    std::u16string text(bytes / sizeof(char16_t) + 1, u'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(char16_t));
    rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got);
    if (rc == ERROR_MORE_DATA) {
      bytes = got;
      rc = ERROR_SUCCESS;
      continue;
    }
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) break;
    text.resize(got / sizeof(char16_t));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    // A REG_EXPAND_SZ path is taken as it stands: the stand-in has no environment expansion.
    value = text;
    ok = true;
    break;
  }
  RegCloseKey(key);
  return ok;
}

HMODULE LoadServerModule(const std::u16string& path) {
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* ServerExport(HMODULE module, const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }

void FreeServerModule(HMODULE module) { FreeLibrary(module); }

}  // namespace platform::com
