// The resources of an open dialog, string loading in the process-wide string language, and the
// Help buttons' compiled-help popups.
#include "CDlgResources.h"

#include <atomic>
#include <cstring>

#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Shell.h"

HMODULE g_hJobPromptsModule = nullptr;

namespace {

// The language of every string lookup; each dialog's initialisation resets it.
std::atomic<LANGID> g_stringLanguage{0x0409};

// The low 10 bits of a LANGID are the primary language; for example, 0x0409 and 0x0809 both give
// 0x09.
constexpr WORD PrimaryLanguage(LANGID language) { return language & 0x3FF; }

// The first resource language with the wanted primary language becomes the string language and
// stops the enumeration (FALSE). Each mismatch resets the language to 0x0409 and continues, so
// when nothing matches, lookups use 0x0409.
BOOL CALLBACK PickStringLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR wanted) {
  if (PrimaryLanguage(language) == PrimaryLanguage(static_cast<LANGID>(wanted))) {
    g_stringLanguage = language;
    return FALSE;
  }
  g_stringLanguage = 0x0409;
  return TRUE;
}

// The HTML Help function, bound once per process; the flag stops every later attempt.
typedef HWND(WINAPI* PFN_HtmlHelpW)(HWND, LPCWSTR, UINT, DWORD_PTR);
std::atomic<PFN_HtmlHelpW> g_htmlHelp{nullptr};
std::atomic<bool> g_helpUnavailable{false};

// Prefers the library registered under this class key and falls back to hhctrl.ocx by name; the
// function is taken by ordinal 15. The library is never freed, so the bound pointer stays valid
// for the process. A failure sets the flag, and ShowControlHelp then never tries again.
PFN_HtmlHelpW BindHtmlHelp() {
  if (PFN_HtmlHelpW bound = g_htmlHelp.load()) return bound;
  HMODULE library = nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32", 0, KEY_READ,
                    &key) == ERROR_SUCCESS) {
    char path[MAX_PATH] = {};
    // The size leaves one byte spare and the next write forces a terminator, since a registry
    // string need not end in a zero.
    DWORD size = sizeof(path) - 1, type = 0;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(path), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      path[sizeof(path) - 1] = 0;
      library = LoadLibraryA(path);
    }
    RegCloseKey(key);
  }
  if (!library) library = LoadLibraryA("hhctrl.ocx");
  if (!library) {
    g_helpUnavailable = true;
    return nullptr;
  }
  auto function = reinterpret_cast<PFN_HtmlHelpW>(GetProcAddress(library, reinterpret_cast<LPCSTR>(15)));
  if (!function) {
    g_helpUnavailable = true;
    return nullptr;
  }
  g_htmlHelp = function;
  return function;
}

}  // namespace

// For example, a field holding "ab" then a zero gives 2, and a 256-unit field with no zero gives
// 256, so reads never pass the field.
size_t FieldLength(const WCHAR* field, size_t units) {
  size_t n = 0;
  while (n < units && field[n]) ++n;
  return n;
}

// Primary languages 1 and 13 turn on right-to-left layout. The process-wide string language is
// overwritten here, so the most recent Init decides the language for every dialog.
void CDlgResources::Init() {
  LANGID language = GetUserDefaultUILanguage();
  WORD primary = PrimaryLanguage(language);
  fRightToLeft = primary == 1 || primary == 13;  // Arabic, Hebrew
  g_stringLanguage = language;
}

// An already set module returns true without loading again. DONT_RESOLVE_DLL_REFERENCES loads the
// file only for its resources, without resolving imports or calling its entry point.
bool CDlgResources::LoadAsData(HMODULE* module, const WCHAR* path, size_t fieldUnits) {
  if (*module) return true;
  // The path must end inside its field.
  if (FieldLength(path, fieldUnits) >= fieldUnits || !path[0]) return false;
  *module = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  return *module != nullptr;
}

// Handles are cleared afterwards, so a second call frees nothing.
void CDlgResources::Release() {
  if (hTextModule) FreeLibrary(hTextModule);
  if (hUiModule && fOwnsUiModule) FreeLibrary(hUiModule);
  hTextModule = nullptr;
  hUiModule = nullptr;
  fOwnsUiModule = FALSE;
}

int LoadResString(HMODULE module, UINT id, WCHAR* buffer) {
  if (!module || !buffer) return 0;
  // String tables hold 16 entries per block: block id/16+1, entry id%16. For example, id 37 reads
  // block 3 and skips five (length, characters) pairs to reach entry 5.
  LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  HRSRC found = FindResourceExW(module, RT_STRING, block, g_stringLanguage);
  // Only a missing language triggers the fallback enumeration; a missing block returns 0 right
  // away.
  if (!found && GetLastError() == ERROR_RESOURCE_LANG_NOT_FOUND) {
    EnumResourceLanguagesW(module, RT_STRING, block, PickStringLanguage, g_stringLanguage.load());
    found = FindResourceExW(module, RT_STRING, block, g_stringLanguage);
  }
  if (!found) return 0;
  HGLOBAL loaded = LoadResource(module, found);
  const BYTE* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  DWORD size = SizeofResource(module, found);
  if (!bytes) return 0;
  // Walk the block's (length, characters) pairs within its bytes.
  size_t units = size / 2, at = 0;
  auto unit = [&](size_t i) {
    WCHAR c;
    std::memcpy(&c, bytes + i * 2, 2);
    return c;
  };
  for (UINT entry = 0; entry < id % 16; ++entry) {
    if (at >= units) return 0;
    at += 1 + unit(at);
  }
  if (at >= units) return 0;
  size_t length = unit(at);
  // A zero length, or an entry that would run past the resource's bytes, gives 0 and leaves the
  // buffer untouched.
  if (length == 0 || at + 1 + length > units) return 0;
  // At most 255 units are copied, but the full length is returned: a 300-unit entry fills 255
  // units and returns 300.
  size_t copy = length < 255 ? length : 255;
  for (size_t i = 0; i < copy; ++i) buffer[i] = unit(at + 1 + i);
  buffer[copy] = 0;
  return static_cast<int>(length);
}

void SetDlgText(const CDlgResources& resources, UINT id, HWND window, const WCHAR* fallback) {
  WCHAR text[256] = {};
  // The fallback is used only when LoadResString returned 0; a loaded string is never replaced.
  if (LoadResString(resources.hTextModule, id, text) == 0 && fallback) {
    size_t n = 0;
    for (; n < 255 && fallback[n]; ++n) text[n] = fallback[n];
    text[n] = 0;
  }
  SetWindowTextW(window, text);
}

void ShowControlHelp(HWND button, int buttonId, DWORD contextId, const WCHAR* helpFile) {
  if (g_helpUnavailable) return;
  PFN_HtmlHelpW htmlHelp = BindHtmlHelp();
  if (!htmlHelp) return;
  // The help map is {control id, context id} pairs, and the zero pair ends the list.
  DWORD ids[4] = {static_cast<DWORD>(buttonId), contextId, 0, 0};
  // The path comes from a request record: read within its 256-unit field.
  WCHAR path[257] = {};
  // Copying into a zeroed 257-unit buffer means the path always has a terminator, even when the
  // field has none.
  if (helpFile) std::memcpy(path, helpFile, FieldLength(helpFile, 256) * sizeof(WCHAR));
  htmlHelp(button, path, 17 /*HH_TP_HELP_WM_HELP*/, reinterpret_cast<DWORD_PTR>(ids));
}
