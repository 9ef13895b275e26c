// FindResource, LoadResource and friends, resource enumeration and string loading.
#include <algorithm>
#include <cstring>

#include "ResourceLookup.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Machine.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/internal/LoadedModules.h"

namespace platform {

namespace {

// The entry behind an HRSRC of `module`, or null with ERROR_INVALID_HANDLE.
const ResourceDirectory::Entry* EntryOf(HMODULE module, HRSRC resource, std::shared_ptr<const ResourceDirectory>& keep) {
  DWORD error = 0;
  // The shared directory is held in `keep` so the entry stays valid while the caller uses it. Any
  // failure here, including a handle that belongs to a different module, is reported as
  // ERROR_INVALID_HANDLE, and the error from ModuleResources is dropped.
  keep = ModuleResources(module, error);
  // An HRSRC is just the address of an entry in the directory, as FindResourceExW hands it out.
  // Owns then confirms that the address lies inside this module's entry array and on an entry
  // boundary.
  auto* entry = reinterpret_cast<const ResourceDirectory::Entry*>(resource);
  if (!keep || !keep->Owns(entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return entry;
}

// An argument for an enumeration callback: the caller's own pointer for integer resources and
// names as stored otherwise.
LPWSTR KeyArgument(const ResourceKey& key, std::u16string& storage) {
  // Integer keys go back in MAKEINTRESOURCEW form. Names are copied into `storage`, which is
  // null-terminated and writable, so the pointer is valid only while `storage` lives, that is, for
  // the one callback.
  if (!key.isName) return MAKEINTRESOURCEW(key.id);
  storage = key.name;
  return storage.data();
}

// String `id` of a module: the units of the entry inside its block (not terminated). False when
// the block or the entry does not exist.
bool FindString(HINSTANCE module, UINT id, const WCHAR*& text, size_t& length) {
  // Strings are grouped in blocks of 16 under integer type 6. Language 0 is passed below, so the
  // neutral search order applies and any language is accepted as a last resort.
  ResourceKey type{false, 6, {}};
  // Only the low 16 bits of the id count. For example, id 35 gives block 35/16+1 = 3, and index
  // 35&0xF = 3 within that block.
  ResourceKey block{false, static_cast<WORD>((id & 0xFFFF) / 16 + 1), {}};
  FoundResource found;
  DWORD error = 0;
  if (!FindModuleResource(module, type, block, 0, found, error)) {
    SetLastError(error);
    return false;
  }
  const BYTE* p = found.entry->data;
  const BYTE* end = p + found.entry->size;
  // A block is a run of entries, each a 16-bit unit count followed by that many UTF-16 units. The
  // loop steps over earlier entries until it reaches the wanted index.
  for (UINT i = 0;; ++i) {
    if (end - p < 2) break;
    uint16_t count;
    std::memcpy(&count, p, 2);
    if (size_t(end - p - 2) < size_t(count) * 2) break;  // a block cut short: treat as missing
    if (i == (id & 0xF)) {
      // An empty entry counts as a missing string.
      if (count == 0) break;
      text = reinterpret_cast<const WCHAR*>(p + 2);
      length = count;
      return true;
    }
    p += 2 + size_t(count) * 2;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return false;
}

}  // namespace

std::vector<WORD> ResourceLanguages(WORD language, bool& anyLanguage) {
  std::vector<WORD> languages;
  // `add` keeps only the first occurrence of a language, so later duplicates don't change the
  // order.
  auto add = [&languages](WORD l) {
    if (std::find(languages.begin(), languages.end(), l) == languages.end()) languages.push_back(l);
  };
  // For example, 0x0409 yields [0x0409, 0x0009, 0x0000], and because its primary language is not
  // neutral, the search stops there with no any-language fallback.
  add(language);
  add(MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL));
  add(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  anyLanguage = PRIMARYLANGID(language) == LANG_NEUTRAL;
  if (!anyLanguage) return languages;
  // When there is no current machine, a default-constructed profile supplies the languages.
  MachineProfile profile;
  if (auto machine = CurrentMachine()) profile = machine->Profile();
  // SUBLANG_SYS_DEFAULT skips the UI language and user locale and goes straight to the system
  // locale.
  if (SUBLANGID(language) != SUBLANG_SYS_DEFAULT) {
    add(profile.uiLanguage);
    add(MAKELANGID(PRIMARYLANGID(profile.uiLanguage), SUBLANG_NEUTRAL));
    add(LANGIDFROMLCID(profile.userLocale));
    add(MAKELANGID(PRIMARYLANGID(LANGIDFROMLCID(profile.userLocale)), SUBLANG_NEUTRAL));
  }
  add(LANGIDFROMLCID(profile.systemLocale));
  add(MAKELANGID(PRIMARYLANGID(LANGIDFROMLCID(profile.systemLocale)), SUBLANG_NEUTRAL));
  // English with the default sublanguage is always the final candidate for neutral requests.
  add(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
  return languages;
}

bool FindModuleResource(HMODULE module, const ResourceKey& type, const ResourceKey& name, WORD language,
                        FoundResource& found, DWORD& error) {
  found.directory = ModuleResources(module, error);
  if (!found.directory) {
    // A module without a resource directory is reported as having no resource data. Other errors
    // pass through unchanged.
    if (error == ERROR_INVALID_HANDLE) error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return false;
  }
  bool anyLanguage = false;
  std::vector<WORD> languages = ResourceLanguages(language, anyLanguage);
  // Find sets `error` only when it returns null. `found.directory` keeps the entry's bytes alive
  // for the caller.
  found.entry = found.directory->Find(type, name, languages, anyLanguage, error);
  return found.entry != nullptr;
}

}  // namespace platform

using platform::FoundResource;
using platform::Guarded;
using platform::ResourceKey;

PLATFORM_API HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return Guarded<HRSRC>(nullptr, [&]() -> HRSRC {
    ResourceKey type, name;
    // A null type or an empty type string fails here. So does a null or empty name on the next
    // check.
    if (!ResourceKey::FromArgument(lpType, type)) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return nullptr;
    }
    if (!ResourceKey::FromArgument(lpName, name)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    FoundResource found;
    DWORD error = 0;
    if (!platform::FindModuleResource(hModule, type, name, wLanguage, found, error)) {
      SetLastError(error);
      return nullptr;
    }
    // The handle is the entry's address. LoadResource and SizeofResource turn it back into an
    // entry through EntryOf.
    return reinterpret_cast<HRSRC>(const_cast<platform::ResourceDirectory::Entry*>(found.entry));
  });
}

PLATFORM_API HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  // The arguments are swapped into Ex's type-then-name order. The neutral language selects the
  // machine language order with the any-language fallback.
  return FindResourceExW(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

PLATFORM_API HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  return Guarded<HRSRC>(nullptr, [&]() {
    auto widen = [](LPCSTR text, std::u16string& storage) -> LPCWSTR {
      // Null and integer ids pass through unchanged. Strings are converted into `storage`, which
      // outlives the FindResourceW call below.
      if (!text || IS_INTRESOURCE(text)) return reinterpret_cast<LPCWSTR>(text);
      storage = platform::AnsiToUtf16(text);
      return storage.c_str();
    };
    std::u16string name, type;
    return FindResourceW(hModule, widen(lpName, name), widen(lpType, type));
  });
}

PLATFORM_API HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  return Guarded<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
    std::shared_ptr<const platform::ResourceDirectory> keep;
    const platform::ResourceDirectory::Entry* entry = platform::EntryOf(hModule, hResInfo, keep);
    if (!entry) return nullptr;
    // The "global handle" is the pointer to the resource bytes themselves. This is why
    // LockResource returns it unchanged and FreeResource does nothing.
    return const_cast<BYTE*>(entry->data);
  });
}

PLATFORM_API LPVOID LockResource(HGLOBAL hResData) { return hResData; }

PLATFORM_API BOOL FreeResource(HGLOBAL) { return FALSE; }

PLATFORM_API DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    std::shared_ptr<const platform::ResourceDirectory> keep;
    const platform::ResourceDirectory::Entry* entry = platform::EntryOf(hModule, hResInfo, keep);
    // An unknown handle gives 0, with ERROR_INVALID_HANDLE set by EntryOf.
    return entry ? entry->size : 0;
  });
}

PLATFORM_API BOOL EnumResourceTypesW(HMODULE hModule, ENUMRESTYPEPROCW lpEnumFunc, LONG_PTR lParam) {
  return Guarded<BOOL>(FALSE, [&]() {
    DWORD error = 0;
    auto directory = platform::ModuleResources(hModule, error);
    if (!directory || !lpEnumFunc) {
      // A missing callback takes precedence over a missing directory when choosing the error.
      SetLastError(!lpEnumFunc ? ERROR_INVALID_PARAMETER
                               : (error == ERROR_INVALID_HANDLE ? ERROR_RESOURCE_DATA_NOT_FOUND : error));
      return FALSE;
    }
    // Types yields each distinct type once, in directory order: names first, then ids ascending.
    for (const ResourceKey* type : directory->Types()) {
      std::u16string storage;
      // A callback returning FALSE ends the enumeration with FALSE and
      // ERROR_RESOURCE_ENUM_USER_STOP.
      if (!lpEnumFunc(hModule, platform::KeyArgument(*type, storage), lParam)) {
        SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
        return FALSE;
      }
    }
    return TRUE;
  });
}

PLATFORM_API BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
  return Guarded<BOOL>(FALSE, [&]() {
    DWORD error = 0;
    auto directory = platform::ModuleResources(hModule, error);
    ResourceKey type;
    if (!directory || !lpEnumFunc) {
      SetLastError(!lpEnumFunc ? ERROR_INVALID_PARAMETER
                               : (error == ERROR_INVALID_HANDLE ? ERROR_RESOURCE_DATA_NOT_FOUND : error));
      return FALSE;
    }
    std::vector<const ResourceKey*> names;
    // An unparseable type and a type with no entries both produce the same type-not-found error.
    if (ResourceKey::FromArgument(lpType, type)) names = directory->Names(type);
    if (names.empty()) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    for (const ResourceKey* name : names) {
      std::u16string storage;
      // The callback receives the caller's `lpType` pointer, not the stored form of the type.
      if (!lpEnumFunc(hModule, lpType, platform::KeyArgument(*name, storage), lParam)) {
        SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
        return FALSE;
      }
    }
    return TRUE;
  });
}

PLATFORM_API BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                                         LONG_PTR lParam) {
  return Guarded<BOOL>(FALSE, [&]() {
    DWORD error = 0;
    auto directory = platform::ModuleResources(hModule, error);
    if (!directory || !lpEnumFunc) {
      SetLastError(!lpEnumFunc ? ERROR_INVALID_PARAMETER
                               : (error == ERROR_INVALID_HANDLE ? ERROR_RESOURCE_DATA_NOT_FOUND : error));
      return FALSE;
    }
    ResourceKey type, name;
    // The type is checked before the name, so a missing type and a missing name give different
    // errors.
    if (!ResourceKey::FromArgument(lpType, type) || directory->Names(type).empty()) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    std::vector<WORD> languages;
    if (ResourceKey::FromArgument(lpName, name)) languages = directory->Languages(type, name);
    if (languages.empty()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return FALSE;
    }
    // Languages arrive in ascending order without duplicates, because Parse enforces that order.
    for (WORD language : languages) {
      if (!lpEnumFunc(hModule, lpType, lpName, language, lParam)) {
        SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
        return FALSE;
      }
    }
    return TRUE;
  });
}

PLATFORM_API int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  return Guarded<int>(0, [&]() -> int {
    if (!lpBuffer || cchBufferMax < 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const WCHAR* text = nullptr;
    size_t length = 0;
    bool found = platform::FindString(hInstance, uID, text, length);
    // With a zero size, the buffer receives a read-only pointer to the units inside the resource
    // instead of a copy, and the return value is the unit count. The text is not null-terminated.
    if (cchBufferMax == 0) {
      if (!found) return 0;
      // The length-only form: a read-only pointer to the units inside the resource.
      *reinterpret_cast<const WCHAR**>(lpBuffer) = text;
      return static_cast<int>(length);
    }
    // On failure, the last error has already been set by FindString.
    if (!found) return 0;
    // The copy is truncated to leave room for the terminator. For example, a 10-unit string with
    // cchBufferMax 4 copies 3 units, writes 0 at index 3 and returns 3. A size of 1 yields an
    // empty string.
    size_t copied = std::min(length, size_t(cchBufferMax) - 1);
    std::copy(text, text + copied, lpBuffer);
    lpBuffer[copied] = 0;
    return static_cast<int>(copied);
  });
}

PLATFORM_API int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  return Guarded<int>(0, [&]() -> int {
    // The ANSI form has no pointer-only mode, so zero is rejected.
    if (!lpBuffer || cchBufferMax <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Emptying the buffer first means that a missing string leaves "" behind.
    lpBuffer[0] = 0;
    const WCHAR* text = nullptr;
    size_t length = 0;
    if (!platform::FindString(hInstance, uID, text, length)) return 0;
    // Cut at whole characters so that a multi-byte character is never split.
    std::string converted;
    for (size_t i = 0; i < length; ++i) {
      // A high surrogate is converted together with the unit after it. At the very end of the
      // string, it is converted alone.
      size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < length) ? 2 : 1;
      std::string next = platform::Utf16ToAnsi(std::u16string_view(text + i, units));
      // Copying stops at the first character whose bytes would not fit alongside the terminator.
      // For example, with cchBufferMax 4 and two-byte characters, one character fits (2 bytes),
      // while a second would make 4 > 3.
      if (converted.size() + next.size() > size_t(cchBufferMax) - 1) break;
      converted += next;
      // Skips the second unit of a pair that was converted together.
      i += units - 1;
    }
    std::memcpy(lpBuffer, converted.data(), converted.size());
    lpBuffer[converted.size()] = 0;
    return static_cast<int>(converted.size());
  });
}
