// The per-process conversion marks in the current user's registry and their owner.
#include "ProcessMarks.h"

#include "platform/ProcessTimes.h"

namespace {

constexpr WCHAR kOwnerValue[] = u"ProcessOwner";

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

// The owner text of process `pid` opened as `process`; FALSE when its times cannot be read.
BOOL OwnerTextOf(DWORD pid, HANDLE process, WCHAR* owner) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return FALSE;
  wnsprintfW(owner, kProcessOwnerChars, u"%lu:%08lX%08lX", static_cast<unsigned long>(pid),
             static_cast<unsigned long>(created.dwHighDateTime),
             static_cast<unsigned long>(created.dwLowDateTime));
  return TRUE;
}

// A text value of at most kProcessOwnerChars - 1 characters; empty when missing or longer.
void ReadOwnerValue(HKEY key, LPCWSTR name, WCHAR* owner) {
  DWORD type = 0, size = (kProcessOwnerChars - 1) * sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(owner), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    size = 0;
  }
  owner[size / sizeof(WCHAR)] = 0;
}

}  // namespace

void ProcessOwnerText(WCHAR* owner) {
  if (!OwnerTextOf(GetCurrentProcessId(), GetCurrentProcess(), owner)) {
    wnsprintfW(owner, kProcessOwnerChars, u"%lu:", static_cast<unsigned long>(GetCurrentProcessId()));
  }
}

BOOL IsProcessOwnerAlive(LPCWSTR owner) {
  if (!owner) return FALSE;
  unsigned long pid = 0;
  int digits = 0;
  const WCHAR* c = owner;
  for (; *c >= u'0' && *c <= u'9' && digits < 10; ++c, ++digits) pid = pid * 10 + static_cast<unsigned long>(*c - u'0');
  if (digits == 0 || *c != u':' || pid == 0) return FALSE;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return FALSE;
  WCHAR now[kProcessOwnerChars];
  BOOL same = OwnerTextOf(static_cast<DWORD>(pid), process, now) && lstrcmpW(now, owner) == 0;
  DWORD code = 0;
  BOOL running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return same && running;
}

BOOL StampProcessOwner(HKEY key) {
  WCHAR owner[kProcessOwnerChars];
  ProcessOwnerText(owner);
  return RegSetValueExW(key, kOwnerValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(owner),
                        static_cast<DWORD>((lstrlenW(owner) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

void ProcessKeyName(WCHAR* path) {
  wnsprintfW(path, kProcessKeyChars, u"Software\\Corvane\\QXProcID%lu",
             static_cast<unsigned long>(GetCurrentProcessId()));
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  WCHAR owner[kProcessOwnerChars], mine[kProcessOwnerChars];
  ReadOwnerValue(key, kOwnerValue, owner);
  RegCloseKey(key);
  ProcessOwnerText(mine);
  // A key without an owner is this process's (or an older writer's): only a named other goes.
  if (owner[0] && lstrcmpW(owner, mine) != 0) RegDeleteTreeW(HKEY_CURRENT_USER, path);
}

BOOL ReadExportTicketOwner(HANDLE printer, WCHAR* owner) {
  DWORD type = 0, needed = 0;
  const DWORD r = printer ? GetPrinterDataW(printer, const_cast<LPWSTR>(u"ExportTicketOwner"), &type,
                                            reinterpret_cast<LPBYTE>(owner), (kProcessOwnerChars - 1) * sizeof(WCHAR),
                                            &needed)
                          : ERROR_INVALID_HANDLE;
  owner[r == ERROR_SUCCESS && type == REG_SZ ? needed / sizeof(WCHAR) : 0] = 0;
  return r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
}

BOOL PrinterDataExists(HANDLE printer, LPCWSTR name) {
  DWORD type = 0, needed = 0;
  const DWORD r = printer ? GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed)
                          : ERROR_INVALID_HANDLE;
  return r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
}

BOOL RemoveStaleExportMarksLocked(HANDLE printer) {
  if (!printer) return FALSE;
  WCHAR owner[kProcessOwnerChars];
  if (!ReadExportTicketOwner(printer, owner)) {
    // No owner: AlwaysExport is an administrator's and stays; a location, or the note that a
    // conversion found an AlwaysExport, is what a conversion left.
    BOOL removed = FALSE;
    for (const WCHAR* name : {u"ExportTicketLocation", kAlwaysExportFound}) {
      if (DeletePrinterDataW(printer, const_cast<LPWSTR>(name)) == ERROR_SUCCESS) removed = TRUE;
    }
    return removed;
  }
  if (IsProcessOwnerAlive(owner)) return FALSE;
  // The dead conversion's AlwaysExport goes; one it found in place stays. The owner goes after the
  // marks it owns, and the note last, so that a removal cut short leaves nothing that counts.
  if (!PrinterDataExists(printer, kAlwaysExportFound)) DeletePrinterDataW(printer, const_cast<LPWSTR>(u"AlwaysExport"));
  for (const WCHAR* name : {u"ExportTicketLocation", u"ExportTicketOwner", kAlwaysExportFound}) {
    DeletePrinterDataW(printer, const_cast<LPWSTR>(name));
  }
  return TRUE;
}

BOOL RemoveStaleExportMarks(HANDLE printer, LPCWSTR printerName) {
  if (!printer) return FALSE;
  ExportMarksLock lock(printerName);
  return lock.Held() && RemoveStaleExportMarksLocked(printer);
}

BOOL ExportMarksAreSound(HANDLE printer, LPCWSTR printerName) {
  if (!printer) return FALSE;
  ExportMarksLock lock(printerName);
  if (lock.Held()) RemoveStaleExportMarksLocked(printer);
  WCHAR owner[kProcessOwnerChars];
  if (ReadExportTicketOwner(printer, owner)) return IsProcessOwnerAlive(owner);
  return !PrinterDataExists(printer, u"ExportTicketLocation");
}

BOOL ExportMarksOfThisProcess(HANDLE printer) {
  WCHAR owner[kProcessOwnerChars], mine[kProcessOwnerChars];
  if (!ReadExportTicketOwner(printer, owner)) return FALSE;
  ProcessOwnerText(mine);
  return lstrcmpW(owner, mine) == 0;
}

BOOL IsProcessingCalvet() { return ProcessMarkIsTrue(u"ProcessingCalvet"); }

BOOL IsProcessingConvertDevmode() { return ProcessMarkIsTrue(u"ProcessingConvertDevmode"); }
