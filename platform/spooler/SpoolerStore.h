// The spooler's store: printers, drivers, forms and jobs kept in the machine's registry and files.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Spooler.h"

namespace platform::spooler {

// Registry paths under HKEY_LOCAL_MACHINE.
extern const char16_t kPrintKey[];     // SYSTEM\CurrentControlSet\Control\Print
extern const char16_t kPrintersKey[];  // ...\Printers
extern const char16_t kFormsKey[];     // ...\Forms
extern const char16_t kMonitorsKey[];  // ...\Monitors
// The key a printer's default printer data lives in.
extern const char16_t kDefaultDataKey[];  // PrinterDriverData

// One registry value as stored.
struct StoredValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Registry work done as the spooler (the system), whatever the calling user may do. Paths are
// below HKEY_LOCAL_MACHINE unless `root` says otherwise. Results are Win32 error codes.
LONG StoreRead(std::u16string_view path, std::u16string_view name, StoredValue* value, HKEY root = HKEY_LOCAL_MACHINE);
LONG StoreWrite(std::u16string_view path, std::u16string_view name, DWORD type, const void* data, size_t size,
                HKEY root = HKEY_LOCAL_MACHINE);
LONG StoreDeleteValue(std::u16string_view path, std::u16string_view name, HKEY root = HKEY_LOCAL_MACHINE);
LONG StoreDeleteTree(std::u16string_view path, HKEY root = HKEY_LOCAL_MACHINE);
LONG StoreValues(std::u16string_view path, std::vector<StoredValue>* values, HKEY root = HKEY_LOCAL_MACHINE);
LONG StoreSubkeys(std::u16string_view path, std::vector<std::u16string>* names, HKEY root = HKEY_LOCAL_MACHINE);
bool StoreKeyExists(std::u16string_view path, HKEY root = HKEY_LOCAL_MACHINE);

// Typed helpers over StoreRead/StoreWrite.
std::u16string StoreString(std::u16string_view path, std::u16string_view name);
DWORD StoreDword(std::u16string_view path, std::u16string_view name, DWORD fallback = 0);
LONG StoreWriteString(std::u16string_view path, std::u16string_view name, std::u16string_view text, DWORD type = REG_SZ);
LONG StoreWriteDword(std::u16string_view path, std::u16string_view name, DWORD value);
// A REG_MULTI_SZ list (and its encoding).
std::vector<std::u16string> StoreMultiString(std::u16string_view path, std::u16string_view name);
std::u16string JoinMultiString(const std::vector<std::u16string>& items);
std::vector<std::u16string> SplitMultiString(const WCHAR* text, size_t maxChars);

// The machine's printer environment ("Windows NT x86" or "Windows x64") and its folder names.
std::u16string MachineEnvironment();
// C:\WINDOWS\system32\spool\drivers\<w32x86|x64>
std::u16string DriverDirectory();
// <DriverDirectory>\3: where version-3 drivers' files lie.
std::u16string DriverVersionDirectory();
// C:\WINDOWS\system32\spool\PRINTERS
std::u16string SpoolDirectory();
// HKLM path of a driver's key in the machine's environment.
std::u16string DriverKey(std::u16string_view driverName);

// A printer as stored under Printers\<name>.
struct PrinterRecord {
  std::u16string name;  // as stored (the key's spelling)
  std::u16string shareName, portName, driverName, comment, location, sepFile, printProcessor, datatype,
      parameters;
  DWORD attributes = 0, priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
  std::vector<BYTE> devmode;  // the global default devmode (may be empty)
  std::vector<std::u16string> administrators;  // users who may administer besides the machine's
  std::u16string previousName;  // a rename: the name whose key moves to `name` (else empty)
  // Reported, never stored: the server (\\host) of a printer reached under \\host\name, as
  // PRINTER_INFO_2 and PRINTER_INFO_4 give it (empty for a printer of this machine by its own name).
  std::u16string serverName;
};

std::u16string PrinterKey(std::u16string_view name);
// Finds a printer by name without regard to case; false when there is none. It reads under the
// spooler lock, so it never sees a change half made.
bool LoadPrinter(std::u16string_view name, PrinterRecord* record);
std::vector<std::u16string> PrinterNames();

// A change of one printer: stored whole, deleted with its keys and jobs, or stored whole under a
// new name, its key with its printer data moved from `previousName`.
enum class PrinterChange { Save, Delete, Rename };
// Makes the change as one unit, with the spooler lock held (SpoolerLock.h): the whole change is
// first written to the store's journal (one registry transaction), then applied, then the journal
// is cleared. A process killed in between leaves a journal that the next holder of the lock
// applies, so other processes see all of the change or none of it.
LONG ChangePrinter(PrinterChange change, const PrinterRecord& record);
// Applies a change a killed process left in the journal (the spooler lock calls it).
void FinishPendingPrinterChange();

// A stored devmode is used only when its sizes add up.
bool DevmodeSizesValid(const void* devmode, size_t available);
size_t DevmodeTotalSize(const DEVMODEW* devmode);

// Builds a record of the platform's layout: fixed structures first, then the texts and blobs they
// point to. Pointers are written as offsets and fixed up when the record is handed out.
class RecordBuilder {
 public:
  explicit RecordBuilder(size_t structSize, size_t count = 1);
  // The structure at `index`, as bytes.
  BYTE* At(size_t index) { return m_bytes.data() + index * m_structSize; }
  void SetDword(size_t index, size_t offset, DWORD value);
  // Points the pointer field at `offset` of structure `index` to a copy of the text (or leaves it
  // null when `text` is absent).
  void SetString(size_t index, size_t offset, const std::optional<std::u16string>& text);
  void SetMultiString(size_t index, size_t offset, const std::vector<std::u16string>& items);
  void SetBlob(size_t index, size_t offset, const void* data, size_t size);
  size_t Size() const { return m_bytes.size(); }
  // Copies the record into the caller's buffer and fixes its pointers; a short buffer fails with
  // ERROR_INSUFFICIENT_BUFFER and the size needed.
  BOOL Deliver(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded);
  // The same for functions that answer an error code (ERROR_MORE_DATA for a short buffer).
  DWORD DeliverStatus(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded);

 private:
  size_t Append(const void* data, size_t size, size_t align);
  size_t m_structSize;
  std::vector<BYTE> m_bytes;
  std::vector<std::pair<size_t, size_t>> m_fixups;  // pointer field position, data position
};

}  // namespace platform::spooler
