// Printer data: values under the printer's keys in the machine's registry, with the platform's
// size protocol and access rights.
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "Monitors.h"
#include "SpoolerHandles.h"
#include "SpoolerLock.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/internal/SpoolerDataFaults.h"
#include "platform/internal/SystemScope.h"
#include <algorithm>
#include <mutex>

using namespace platform::spooler;

namespace {

// The test hook's failing writes: printer, writes still allowed, error.
struct ArmedDataWriteFault {
  // Guards the three fields below. Take and arm calls come from any thread.
  std::mutex lock;
  // An empty printer means disarmed.
  std::u16string printer;
  // The writes of that printer that still pass before the error starts.
  unsigned allowed = 0;
  DWORD error = 0;
};

// Write and delete faults keep separate state, so arming one leaves the other as it was.
ArmedDataWriteFault& ArmedDataWriteFaultState() {
  static ArmedDataWriteFault* fault = new ArmedDataWriteFault;  // never destroyed: used at exit
  return *fault;
}

ArmedDataWriteFault& ArmedDataDeleteFaultState() {
  static ArmedDataWriteFault* fault = new ArmedDataWriteFault;  // never destroyed: used at exit
  return *fault;
}

// `from` is the 1-based number of the first failing call, and 0 disarms. For example, from = 3
// gives allowed = 2: two calls pass, then the third and every later one fail with `error`.
void ArmFault(ArmedDataWriteFault& f, std::u16string_view printer, unsigned from, DWORD error) {
  std::lock_guard<std::mutex> guard(f.lock);
  f.printer = from ? std::u16string(printer) : std::u16string();
  f.allowed = from ? from - 1 : 0;
  f.error = from ? error : 0;
}

DWORD TakeFault(ArmedDataWriteFault& f, const std::u16string& printer) {
  std::lock_guard<std::mutex> guard(f.lock);
  // An error of 0 or an empty printer means nothing is armed. The printer name is compared
  // case-insensitively.
  if (!f.error || f.printer.empty() || lstrcmpiW(f.printer.c_str(), printer.c_str()) != 0) return 0;
  if (f.allowed > 0) {
    --f.allowed;
    return 0;
  }
  // The error is not cleared, so every later call for that printer fails too, until the fault is
  // re-armed.
  return f.error;
}

// The test hook's kill point: printer, value name (empty: any) and the changes until the process ends.
struct ArmedDataKillPoint {
  std::mutex lock;
  std::u16string printer;
  std::u16string valueName;
  // Counts matching changes down. Zero means disarmed.
  unsigned remaining = 0;
};

ArmedDataKillPoint& ArmedDataKillPointState() {
  static ArmedDataKillPoint* point = new ArmedDataKillPoint;  // never destroyed: used at exit
  return *point;
}

// The test hook's action after a change, counted as the kill point counts.
struct ArmedDataAction {
  std::mutex lock;
  // Only the fields are used; they are guarded by the enclosing `lock`.
  ArmedDataKillPoint point;  // its own lock unused
  std::function<void()> action;
};

ArmedDataAction& ArmedDataActionState() {
  static ArmedDataAction* action = new ArmedDataAction;  // never destroyed: used at exit
  return *action;
}

// Counts a change of `printer`'s value `valueName` against `point` (its lock held); true when it
// was the armed one.
bool CountDataChange(ArmedDataKillPoint& point, const std::u16string& printer, LPCWSTR valueName) {
  // A null value name compares as empty, so a filter naming a value never matches a change with a
  // null name.
  if (!point.remaining || point.printer.empty() || lstrcmpiW(point.printer.c_str(), printer.c_str()) != 0) return false;
  if (!point.valueName.empty() && lstrcmpiW(point.valueName.c_str(), valueName ? valueName : u"") != 0) return false;
  // One-shot: with remaining = 2, the first match returns false (now 1) and the second returns
  // true (now 0). After that, the zero check above returns false.
  return --point.remaining == 0;
}

}  // namespace

// `change` is the 1-based matching change to stop at, and 0 disarms.
void platform::spooler::SetPrinterDataKillPoint(std::u16string_view printer, unsigned change,
                                                std::u16string_view valueName) {
  ArmedDataKillPoint& k = ArmedDataKillPointState();
  std::lock_guard<std::mutex> guard(k.lock);
  k.printer = change ? std::u16string(printer) : std::u16string();
  k.valueName = change ? std::u16string(valueName) : std::u16string();
  k.remaining = change;
}

void platform::spooler::SetPrinterDataAction(std::u16string_view printer, unsigned change,
                                             std::function<void()> action, std::u16string_view valueName) {
  ArmedDataAction& a = ArmedDataActionState();
  std::lock_guard<std::mutex> guard(a.lock);
  // Arming needs both a nonzero change and an action. A missing action leaves remaining at 0,
  // which disarms the point.
  a.point.printer = change && action ? std::u16string(printer) : std::u16string();
  a.point.valueName = change && action ? std::u16string(valueName) : std::u16string();
  a.point.remaining = action ? change : 0;
  a.action = change ? std::move(action) : nullptr;
}

// Called only after a successful write or delete, so both hooks see the change already stored.
void platform::spooler::PrinterDataChanged(const std::u16string& printer, LPCWSTR valueName) {
  std::function<void()> action;
  {
    ArmedDataAction& a = ArmedDataActionState();
    std::lock_guard<std::mutex> guard(a.lock);
    // The action is moved out under the lock and run after the lock is released. It may therefore
    // arm hooks or change printer data again without blocking on a.lock.
    if (CountDataChange(a.point, printer, valueName)) action = std::move(a.action);
  }
  if (action) action();
  ArmedDataKillPoint& k = ArmedDataKillPointState();
  std::lock_guard<std::mutex> guard(k.lock);
  // SIGKILL ends the process at once, with no destructors or flushing, right after the counted
  // change has been stored.
  if (CountDataChange(k, printer, valueName)) ::kill(::getpid(), SIGKILL);
}

void platform::spooler::SetPrinterDataWriteFault(std::u16string_view printer, unsigned fromWrite, DWORD error) {
  ArmFault(ArmedDataWriteFaultState(), printer, fromWrite, error);
}

DWORD platform::spooler::TakePrinterDataWriteFault(const std::u16string& printer) {
  return TakeFault(ArmedDataWriteFaultState(), printer);
}

void platform::spooler::SetPrinterDataDeleteFault(std::u16string_view printer, unsigned fromDelete, DWORD error) {
  ArmFault(ArmedDataDeleteFaultState(), printer, fromDelete, error);
}

DWORD platform::spooler::TakePrinterDataDeleteFault(const std::u16string& printer) {
  return TakeFault(ArmedDataDeleteFaultState(), printer);
}

namespace {

// The printer of a handle (ERROR_INVALID_HANDLE otherwise).
DWORD PrinterOf(HANDLE h, PrinterHandle** out) {
  PrinterHandle* p = FindHandle(h);
  // Server handles are rejected: data calls need a printer handle.
  if (!p || p->server) return ERROR_INVALID_HANDLE;
  *out = p;
  return ERROR_SUCCESS;
}

// Key names are paths below the printer's key; they may not climb out of it.
bool KeyNameValid(std::u16string_view key) {
  // Rejects empty names, names over 255 units, a leading or trailing backslash and doubled
  // backslashes, so the path below the printer key has no empty component. For example, "Sub\\Key"
  // passes and "\\Key" fails.
  if (key.empty() || key.size() > 255 || key.front() == u'\\' || key.back() == u'\\') return false;
  return key.find(u"\\\\") == std::u16string_view::npos;
}

std::u16string DataKey(const PrinterHandle* h, std::u16string_view key) {
  return PrinterKey(h->printerName) + u"\\" + std::u16string(key);
}

DWORD GetData(HANDLE hPrinter, std::u16string_view key, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
              LPDWORD pcbNeeded) {
  PrinterHandle* h = nullptr;
  DWORD err = PrinterOf(hPrinter, &h);
  if (err != ERROR_SUCCESS) return err;
  if (!pcbNeeded || !KeyNameValid(key)) return ERROR_INVALID_PARAMETER;
  StoredValue v;
  // A null value name reads the key's default value.
  LONG r = StoreRead(DataKey(h, key), pValueName ? pValueName : u"", &v);
  // A missing key is reported like a missing value. GetPrinterDataW depends on this to fall
  // through to the port monitors.
  if (r != ERROR_SUCCESS) return r == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : static_cast<DWORD>(r);
  *pcbNeeded = static_cast<DWORD>(v.data.size());
  if (pType) *pType = v.type;
  // A null pData counts as a size query only when the value has data. An empty value succeeds with
  // a null buffer.
  if (nSize < v.data.size() || (!pData && !v.data.empty())) return ERROR_MORE_DATA;
  if (!v.data.empty()) std::memcpy(pData, v.data.data(), v.data.size());
  return ERROR_SUCCESS;
}

DWORD SetData(HANDLE hPrinter, std::u16string_view key, LPCWSTR pValueName, DWORD type, LPBYTE pData, DWORD cbData) {
  PrinterHandle* h = nullptr;
  DWORD err = PrinterOf(hPrinter, &h);
  if (err != ERROR_SUCCESS) return err;
  // A null pData is accepted only with a zero size, which stores an empty value.
  if (!KeyNameValid(key) || (!pData && cbData)) return ERROR_INVALID_PARAMETER;
  // Writes and deletes need administer access. Reads do not check access.
  if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  LONG r = ERROR_SUCCESS;
  {
    // A printer deleted meanwhile is not brought back as a key of data alone.
    SpoolerLock lock;
    // The existence check and the write happen under one SpoolerLock hold, so no other lock holder
    // can delete the printer between them.
    if (!StoreKeyExists(PrinterKey(h->printerName))) return ERROR_INVALID_PRINTER_NAME;
    // The test fault is taken only after the printer is known to exist, so writes to a deleted
    // printer do not use up the fault's count.
    if (DWORD fault = platform::spooler::TakePrinterDataWriteFault(h->printerName)) return fault;
    r = StoreWrite(DataKey(h, key), pValueName ? pValueName : u"", type, pData, cbData);
  }
  // Runs after the lock is released and only on success, so a test action runs without SpoolerLock
  // held.
  if (r == ERROR_SUCCESS) platform::spooler::PrinterDataChanged(h->printerName, pValueName);
  return static_cast<DWORD>(r);
}

DWORD DeleteData(HANDLE hPrinter, std::u16string_view key, LPCWSTR pValueName) {
  PrinterHandle* h = nullptr;
  DWORD err = PrinterOf(hPrinter, &h);
  if (err != ERROR_SUCCESS) return err;
  if (!KeyNameValid(key)) return ERROR_INVALID_PARAMETER;
  if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  // The delete fault is taken before anything is removed, so a failed call leaves the value in
  // place.
  if (DWORD fault = platform::spooler::TakePrinterDataDeleteFault(h->printerName)) return fault;
  LONG r = StoreDeleteValue(DataKey(h, key), pValueName ? pValueName : u"");
  if (r == ERROR_SUCCESS) platform::spooler::PrinterDataChanged(h->printerName, pValueName);
  // A missing key and a missing value both come back as ERROR_FILE_NOT_FOUND.
  return r == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : static_cast<DWORD>(r);
}

}  // namespace

PLATFORM_API DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                   LPDWORD pcbNeeded) {
  return platform::GuardedStatus([&]() -> LONG {
    DWORD r = GetData(hPrinter, kDefaultDataKey, pValueName, pType, pData, nSize, pcbNeeded);
    // Only a not-found result with a non-empty value name goes to the port. ERROR_MORE_DATA and
    // every other error are returned unchanged.
    if (r != ERROR_FILE_NOT_FOUND || !pValueName || !*pValueName) return static_cast<LONG>(r);
    // A value the printer does not keep may be one its port's monitors answer from the device.
    PrinterHandle* h = FindHandle(hPrinter);
    r = PrinterDataFromPort(h->printerName, pValueName, pData, nSize, pcbNeeded);
    // Port data is typed REG_BINARY on ERROR_MORE_DATA too, so a size query also learns the type.
    if ((r == ERROR_SUCCESS || r == ERROR_MORE_DATA) && pType) *pType = REG_BINARY;
    return static_cast<LONG>(r);
  });
}

PLATFORM_API DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                     LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  return platform::GuardedStatus([&]() -> LONG {
    // The Ex forms take the key from the caller and require one. The plain forms use
    // kDefaultDataKey.
    if (!pKeyName) return ERROR_INVALID_PARAMETER;
    return GetData(hPrinter, pKeyName, pValueName, pType, pData, nSize, pcbNeeded);
  });
}

PLATFORM_API DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return platform::GuardedStatus(
      [&]() -> LONG { return SetData(hPrinter, kDefaultDataKey, pValueName, Type, pData, cbData); });
}

PLATFORM_API DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                     LPBYTE pData, DWORD cbData) {
  return platform::GuardedStatus([&]() -> LONG {
    if (!pKeyName) return ERROR_INVALID_PARAMETER;
    return SetData(hPrinter, pKeyName, pValueName, Type, pData, cbData);
  });
}

PLATFORM_API DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return platform::GuardedStatus([&]() -> LONG { return DeleteData(hPrinter, kDefaultDataKey, pValueName); });
}

PLATFORM_API DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  return platform::GuardedStatus([&]() -> LONG {
    if (!pKeyName) return ERROR_INVALID_PARAMETER;
    return DeleteData(hPrinter, pKeyName, pValueName);
  });
}

PLATFORM_API DWORD DeletePrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName) {
  return platform::GuardedStatus([&]() -> LONG {
    PrinterHandle* h = nullptr;
    DWORD err = PrinterOf(hPrinter, &h);
    if (err != ERROR_SUCCESS) return err;
    // An empty name is invalid, so the printer's own key can never be deleted through this call.
    if (!pKeyName || !KeyNameValid(pKeyName)) return ERROR_INVALID_PARAMETER;
    if (!(h->access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
    std::u16string key = DataKey(h, pKeyName);
    // Checking first makes a missing key report ERROR_FILE_NOT_FOUND. Key deletion does not go
    // through the fault or change hooks.
    if (!StoreKeyExists(key)) return ERROR_FILE_NOT_FOUND;
    return StoreDeleteTree(key);
  });
}

PLATFORM_API DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                    LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                    LPDWORD pcbData) {
  return platform::GuardedStatus([&]() -> LONG {
    PrinterHandle* h = nullptr;
    DWORD err = PrinterOf(hPrinter, &h);
    if (err != ERROR_SUCCESS) return err;
    if (!pcbValueName || !pcbData) return ERROR_INVALID_PARAMETER;
    std::vector<StoredValue> values;
    LONG r = StoreValues(DataKey(h, kDefaultDataKey), &values);
    // A printer with no default data key has no values, so enumeration just ends.
    if (r != ERROR_SUCCESS) return r == ERROR_FILE_NOT_FOUND ? LONG(ERROR_NO_MORE_ITEMS) : r;
    // Both sizes 0 asks for the largest name and data sizes over all values. Past the last index
    // it still returns ERROR_NO_MORE_ITEMS. For example, names "A" and "Port" give 4 and 10 bytes,
    // so maxName is 10.
    if (cbValueName == 0 && cbData == 0) {
      // The sizes that fit every value of the key.
      DWORD maxName = 0, maxData = 0;
      for (const auto& v : values) {
        // Name sizes count the terminator, at two bytes per UTF-16 unit.
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>((v.name.size() + 1) * 2));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
      }
      if (values.size() <= dwIndex) return ERROR_NO_MORE_ITEMS;
      *pcbValueName = maxName;
      *pcbData = maxData;
      return ERROR_SUCCESS;
    }
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    const StoredValue& v = values[dwIndex];
    DWORD nameBytes = static_cast<DWORD>((v.name.size() + 1) * 2);
    *pcbValueName = nameBytes;
    *pcbData = static_cast<DWORD>(v.data.size());
    // Both sizes are already reported. Unless the name and the data both fit, nothing is copied.
    if (cbValueName < nameBytes || cbData < v.data.size() || !pValueName || (!pData && !v.data.empty())) {
      return ERROR_MORE_DATA;
    }
    // Copies the terminator too, since nameBytes includes it.
    std::memcpy(pValueName, v.name.c_str(), nameBytes);
    if (!v.data.empty()) std::memcpy(pData, v.data.data(), v.data.size());
    if (pType) *pType = v.type;
    return ERROR_SUCCESS;
  });
}

PLATFORM_API DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                      LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
  return platform::GuardedStatus([&]() -> LONG {
    PrinterHandle* h = nullptr;
    DWORD err = PrinterOf(hPrinter, &h);
    if (err != ERROR_SUCCESS) return err;
    // The key must be named and valid, so the printer key itself cannot be enumerated here.
    if (!pKeyName || !KeyNameValid(pKeyName) || !pcbEnumValues || !pnEnumValues) return ERROR_INVALID_PARAMETER;
    *pnEnumValues = 0;
    std::vector<StoredValue> values;
    LONG r = StoreValues(DataKey(h, pKeyName), &values);
    // Unlike EnumPrinterDataW, a missing key returns the store's error unchanged.
    if (r != ERROR_SUCCESS) return r;
    RecordBuilder b(sizeof(PRINTER_ENUM_VALUESW), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      b.SetString(i, offsetof(PRINTER_ENUM_VALUESW, pValueName), values[i].name);
      b.SetDword(i, offsetof(PRINTER_ENUM_VALUESW, cbValueName), static_cast<DWORD>((values[i].name.size() + 1) * 2));
      b.SetDword(i, offsetof(PRINTER_ENUM_VALUESW, dwType), values[i].type);
      b.SetBlob(i, offsetof(PRINTER_ENUM_VALUESW, pData), values[i].data.data(), values[i].data.size());
      b.SetDword(i, offsetof(PRINTER_ENUM_VALUESW, cbData), static_cast<DWORD>(values[i].data.size()));
    }
    DWORD status = b.DeliverStatus(pEnumValues, cbEnumValues, pcbEnumValues);
    // The count is set only on success, so a short buffer leaves it at 0.
    if (status == ERROR_SUCCESS) *pnEnumValues = static_cast<DWORD>(values.size());
    return status;
  });
}

PLATFORM_API DWORD EnumPrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName, LPWSTR pSubkey, DWORD cbSubkey,
                                   LPDWORD pcbSubkey) {
  return platform::GuardedStatus([&]() -> LONG {
    PrinterHandle* h = nullptr;
    DWORD err = PrinterOf(hPrinter, &h);
    if (err != ERROR_SUCCESS) return err;
    if (!pKeyName || !pcbSubkey) return ERROR_INVALID_PARAMETER;
    // An empty key name lists the subkeys of the printer key itself. A non-empty one is validated
    // before the key is used.
    std::u16string key = *pKeyName ? DataKey(h, pKeyName) : PrinterKey(h->printerName);
    if (*pKeyName && !KeyNameValid(pKeyName)) return ERROR_INVALID_PARAMETER;
    std::vector<std::u16string> names;
    LONG r = StoreSubkeys(key, &names);
    if (r != ERROR_SUCCESS) return r;
    std::u16string list = JoinMultiString(names);
    // With no subkeys the list is two NULs, an empty multi-string, so 4 bytes are needed.
    if (names.empty()) list = std::u16string(2, u'\0');
    DWORD bytes = static_cast<DWORD>(list.size() * 2);
    *pcbSubkey = bytes;
    // The size is reported before the check, so a short buffer or null pointer still returns the
    // needed byte count.
    if (cbSubkey < bytes || !pSubkey) return ERROR_MORE_DATA;
    std::memcpy(pSubkey, list.data(), bytes);
    return ERROR_SUCCESS;
  });
}
