// The per-process conversion marks in the current user's registry.
#include "ProcessMarks.h"

namespace {

BOOL ProcessMarkIsTrue(LPCWSTR value) {
  WCHAR path[kProcessKeyChars];
  ProcessKeyName(path);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return FALSE;
  // Room for "TRUE" and a little more: anything longer is not the mark.
  WCHAR text[8] = {};
  DWORD type = 0, size = sizeof(text) - sizeof(WCHAR);
  BOOL marked = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) == ERROR_SUCCESS &&
                type == REG_SZ && lstrcmpW(text, u"TRUE") == 0;
  RegCloseKey(key);
  return marked;
}

}  // namespace

void ProcessKeyName(WCHAR* path) {
  wsprintfW(path, u"Software\\Corvane\\QXProcID%lu", static_cast<unsigned long>(GetCurrentProcessId()));
}

BOOL IsProcessingCalvet() { return ProcessMarkIsTrue(u"ProcessingCalvet"); }

BOOL IsProcessingConvertDevmode() { return ProcessMarkIsTrue(u"ProcessingConvertDevmode"); }
