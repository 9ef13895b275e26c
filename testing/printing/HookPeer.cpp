// Extension-hook DLL peer: exports the 20 hook names, records every call with its arguments and
// answers a scripted value. Calls are appended, one line each ("<file>:<hook>(<arguments>)"), to
// the text value Calls under HKCU Software\Corvane\TestPeers\hooks, where <file> is the name this
// copy of the module was loaded under; the answer is the DWORD value "<file>:<hook>" under that
// key's subkey Answers (0 when unset).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"

namespace {

constexpr char16_t kPeerKey[] = u"Software\\Corvane\\TestPeers\\hooks";
HMODULE g_hookPeerModule = nullptr;

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The file name this copy was loaded under.
std::u16string OwnFileName() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(g_hookPeerModule, path, MAX_PATH);
  std::u16string name = path;
  size_t slash = name.find_last_of(u"\\/");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

int RecordHookCall(const char* hook, const std::u16string& arguments) {
  std::u16string tag = OwnFileName() + u":" + Widen(hook);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPeerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 0;
  }
  std::u16string calls;
  DWORD size = 0, type = 0;
  if (RegQueryValueExW(key, u"Calls", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size >= 2) {
    calls.resize(size / 2);
    RegQueryValueExW(key, u"Calls", nullptr, &type, reinterpret_cast<LPBYTE>(calls.data()), &size);
    calls.resize(calls.find(u'\0') == std::u16string::npos ? calls.size() : calls.find(u'\0'));
  }
  calls += tag + u"(" + arguments + u")\n";
  RegSetValueExW(key, u"Calls", 0, REG_SZ, reinterpret_cast<const BYTE*>(calls.c_str()),
                 static_cast<DWORD>((calls.size() + 1) * 2));
  DWORD answer = 0;
  HKEY answers = nullptr;
  if (RegOpenKeyExW(key, u"Answers", 0, KEY_READ, &answers) == ERROR_SUCCESS) {
    size = sizeof(answer);
    if (RegQueryValueExW(answers, tag.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&answer), &size) !=
        ERROR_SUCCESS) {
      answer = 0;
    }
    RegCloseKey(answers);
  }
  RegCloseKey(key);
  return static_cast<int>(answer);
}

std::u16string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return Widen(text);
}

int PrinterHook(const char* hook, LPWSTR name, INT event, DWORD flags, LPARAM lParam) {
  return RecordHookCall(hook, std::u16string(name ? name : u"(null)") +
                                  Format(",%d,%lu,%lld", event, static_cast<unsigned long>(flags),
                                         static_cast<long long>(lParam)));
}

int DocumentHook(const char* hook, HANDLE printer, HDC hdc, INT esc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                 PVOID pvOut, PINT result) {
  return RecordHookCall(hook, Format("%p,%p,%d,%lu,%p,%lu,%p,%p", printer, static_cast<void*>(hdc), esc,
                                     static_cast<unsigned long>(cbIn), pvIn, static_cast<unsigned long>(cbOut), pvOut,
                                     static_cast<void*>(result)));
}

int SheetHook(const char* hook, PPROPSHEETUI_INFO info, LPARAM lParam) {
  return RecordHookCall(hook, Format("%p,%lld,reason %ld", static_cast<void*>(info), static_cast<long long>(lParam),
                                     info ? static_cast<long>(info->Reason) : -1L));
}

int DriverHook(const char* hook, DWORD event, DWORD level, LPBYTE info, LPARAM lParam) {
  return RecordHookCall(hook, Format("%lu,%lu,%p,%lld", static_cast<unsigned long>(event),
                                     static_cast<unsigned long>(level), static_cast<void*>(info),
                                     static_cast<long long>(lParam)));
}

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_hookPeerModule = instance;
  return TRUE;
}

#define QX_PRINTER_HOOK(name)                                                                  \
  extern "C" PLATFORM_EXPORT int WINAPI name(LPWSTR printer, INT event, DWORD flags, LPARAM lParam) { \
    return PrinterHook(#name, printer, event, flags, lParam);                                  \
  }
#define QX_DOCUMENT_HOOK(name)                                                                               \
  extern "C" PLATFORM_EXPORT int WINAPI name(HANDLE printer, HDC hdc, INT esc, ULONG cbIn, PVOID pvIn, ULONG cbOut, \
                                            PVOID pvOut, PINT result) {                                     \
    return DocumentHook(#name, printer, hdc, esc, cbIn, pvIn, cbOut, pvOut, result);                        \
  }
#define QX_SHEET_HOOK(name)                                                              \
  extern "C" PLATFORM_EXPORT int WINAPI name(PPROPSHEETUI_INFO info, LPARAM lParam) {   \
    return SheetHook(#name, info, lParam);                                               \
  }
#define QX_DRIVER_HOOK(name)                                                                           \
  extern "C" PLATFORM_EXPORT int WINAPI name(DWORD event, DWORD level, LPBYTE info, LPARAM lParam) {   \
    return DriverHook(#name, event, level, info, lParam);                                              \
  }

QX_PRINTER_HOOK(PrinterEventInitPre)
QX_PRINTER_HOOK(PrinterEventInitPost)
QX_PRINTER_HOOK(PrinterEventDelete)
QX_PRINTER_HOOK(PrinterEventConnect)
QX_PRINTER_HOOK(PrinterEventRefresh)
QX_DOCUMENT_HOOK(DocEventStartDocPre)
QX_DOCUMENT_HOOK(DocEventStartDocPost)
QX_DOCUMENT_HOOK(DocEventCreateDCPre)
QX_DOCUMENT_HOOK(DocEventCreateDCPost)
QX_DOCUMENT_HOOK(DocEventStartPage)
QX_DOCUMENT_HOOK(DocEventEndPage)
QX_DOCUMENT_HOOK(DocEventResetDCPre)
QX_DOCUMENT_HOOK(DocEventResetDCPost)
QX_SHEET_HOOK(DocPropSheetInit)
QX_SHEET_HOOK(DocPropSheetDestroy)
QX_SHEET_HOOK(DevPropSheetInit)
QX_SHEET_HOOK(DevPropSheetDestroy)
QX_DRIVER_HOOK(DriverEventInit)
QX_DRIVER_HOOK(DriverEventDelete)

extern "C" PLATFORM_EXPORT int WINAPI CommonUIProp(DWORD mode, POEMCUIPPARAM param) {
  return RecordHookCall("CommonUIProp", Format("%lu,%p", static_cast<unsigned long>(mode), static_cast<void*>(param)));
}
