// Printers: handles, opening, installing, reading, changing and listing printers.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "SpoolerHandles.h"
#include "SpoolerLock.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/SpoolerDataFaults.h"
#include "platform/internal/SystemScope.h"

namespace platform::spooler {

namespace {

// Guards the handle table: every lookup, insert, count and removal below takes it, so the map is
// never walked while another thread changes it.
std::mutex g_handlesLock;
std::map<HANDLE, std::unique_ptr<PrinterHandle>>& Handles() {
  // The table is allocated on first use and never deleted, so it stays usable while other static
  // objects are destroyed at exit.
  static auto* handles = new std::map<HANDLE, std::unique_ptr<PrinterHandle>>();
  return *handles;
}

// Maps a null wide-string pointer to an empty string, so optional fields of caller structures can
// be copied without a null check.
std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// The devmode that level 2 reports for a printer: the stored default, else none.
std::optional<std::u16string> Opt(const std::u16string& s) { return s; }

bool PrinterExists(std::u16string_view name) {
  // Existence is tested by loading the full record into a scratch PrinterRecord, which is then
  // discarded.
  PrinterRecord r;
  return LoadPrinter(name, &r);
}

// An empty driver name counts as missing without a store lookup.
bool DriverExists(std::u16string_view name) { return !name.empty() && StoreKeyExists(DriverKey(name)); }

// Declared ahead here and defined in the second anonymous namespace block below.
bool PortExists(std::u16string_view port);

}  // namespace

// Returns a non-owning pointer that stays valid only until RemoveHandle erases the entry. On a
// miss it sets ERROR_INVALID_HANDLE, so callers such as GetPrinterW and SetPrinterW can return
// FALSE without setting an error themselves.
PrinterHandle* FindHandle(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  auto it = Handles().find(h);
  if (it == Handles().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

HANDLE AddHandle(std::unique_ptr<PrinterHandle> handle) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  // The value handed to callers is the address of the PrinterHandle itself, so it is unique while
  // the object lives; the table takes ownership.
  HANDLE h = handle.get();
  Handles()[h] = std::move(handle);
  return h;
}

// Counts non-server handles whose printer name equals the given one, ignoring case. When
// withDocument is non-null it receives how many of those have a job. Example: three handles on
// "Laser", one with a job, plus a server handle gives 3 and *withDocument = 1.
size_t OpenPrinterHandleCount(std::u16string_view printer, size_t* withDocument) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  size_t count = 0, documents = 0;
  for (const auto& [h, handle] : Handles()) {
    if (handle->server || lstrcmpiW(handle->printerName.c_str(), std::u16string(printer).c_str()) != 0) continue;
    ++count;
    if (handle->job) ++documents;
  }
  if (withDocument) *withDocument = documents;
  return count;
}

bool RemoveHandle(HANDLE h) {
  // The entry is moved out under the lock and destroyed after the lock is released, so AbandonJob
  // and the PrinterHandle destructor run without holding g_handlesLock.
  std::unique_ptr<PrinterHandle> gone;
  {
    std::lock_guard<std::mutex> lock(g_handlesLock);
    auto it = Handles().find(h);
    if (it == Handles().end()) return false;
    gone = std::move(it->second);
    Handles().erase(it);
  }
  if (gone->job) AbandonJob(*gone->job);
  return true;
}

bool IsMachineAdministrator() {
  auto machine = CurrentMachine();
  if (!machine) return false;
  MachineProfile p = machine->Profile();
  // Both conditions must hold: an administrator profile that is also restricted is treated as a
  // non-administrator, and no current machine also yields false.
  return p.isAdministrator && !p.isRestricted;
}

std::u16string CurrentUserName() {
  auto machine = CurrentMachine();
  // Empty when there is no current machine; MayAdminister then compares the administrators list
  // against an empty name.
  return machine ? machine->Profile().userName : std::u16string();
}

bool MayAdminister(const PrinterRecord& printer) {
  // Machine administrators pass outright; otherwise the current user must appear in the printer's
  // administrators list, compared ignoring case.
  if (IsMachineAdministrator()) return true;
  std::u16string user = CurrentUserName();
  return std::any_of(printer.administrators.begin(), printer.administrators.end(),
                     [&](const std::u16string& a) { return platform::CompareNoCase(a, user) == 0; });
}

namespace {

bool PortExists(std::u16string_view port) {
  DWORD needed = 0, count = 0;
  // This is a two-call pattern: the first call, with no buffer, only reports the needed size in
  // bytes, and the second fills a buffer of that size plus a small margin. If the second call
  // fails, the port counts as missing.
  EnumPortsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed + 16);
  if (!EnumPortsW(nullptr, 1, buf.data(), static_cast<DWORD>(buf.size()), &needed, &count)) return false;
  auto* ports = reinterpret_cast<PORT_INFO_1W*>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    if (platform::CompareNoCase(ports[i].pName, port) == 0) return true;
  }
  return false;
}

// Access asked for in PRINTER_DEFAULTS, reduced to what the spooler tells apart.
ACCESS_MASK WantedAccess(const PRINTER_DEFAULTSW* defaults) {
  // A null defaults pointer asks for nothing beyond use.
  ACCESS_MASK want = defaults ? defaults->DesiredAccess : 0;
  // Use access is always in the result; administer is added when the request names
  // PRINTER_ACCESS_ADMINISTER, GENERIC_ALL or GENERIC_WRITE. Example: DesiredAccess =
  // GENERIC_WRITE gives PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER.
  ACCESS_MASK out = PRINTER_ACCESS_USE;
  if (want & (PRINTER_ACCESS_ADMINISTER | 0x10000000u /*GENERIC_ALL*/ | 0x40000000u /*GENERIC_WRITE*/)) {
    out |= PRINTER_ACCESS_ADMINISTER;
  }
  return out;
}

// Writes one PRINTER_INFO_2W into slot i of the builder, setting strings, the devmode blob and
// numbers by field offset.
void FillPrinter2(RecordBuilder& b, size_t i, const PrinterRecord& r, const std::vector<BYTE>& devmode) {
  // The server name is left unset when the record has none, as local printers do.
  if (!r.serverName.empty()) b.SetString(i, offsetof(PRINTER_INFO_2W, pServerName), Opt(r.serverName));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pPrinterName), Opt(r.name));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pShareName), Opt(r.shareName));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pPortName), Opt(r.portName));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pDriverName), Opt(r.driverName));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pComment), Opt(r.comment));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pLocation), Opt(r.location));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pSepFile), Opt(r.sepFile));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pPrintProcessor), Opt(r.printProcessor));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pDatatype), Opt(r.datatype));
  b.SetString(i, offsetof(PRINTER_INFO_2W, pParameters), Opt(r.parameters));
  b.SetBlob(i, offsetof(PRINTER_INFO_2W, pDevMode), devmode.data(), devmode.size());
  // The default flag is computed at read time from IsDefaultPrinter; SetPrinterW strips it before
  // saving, so it is never taken from storage.
  b.SetDword(i, offsetof(PRINTER_INFO_2W, Attributes),
             IsDefaultPrinter(r.name) ? r.attributes | PRINTER_ATTRIBUTE_DEFAULT : r.attributes);
  b.SetDword(i, offsetof(PRINTER_INFO_2W, Priority), r.priority);
  b.SetDword(i, offsetof(PRINTER_INFO_2W, DefaultPriority), r.defaultPriority);
  b.SetDword(i, offsetof(PRINTER_INFO_2W, StartTime), r.startTime);
  b.SetDword(i, offsetof(PRINTER_INFO_2W, UntilTime), r.untilTime);
  b.SetDword(i, offsetof(PRINTER_INFO_2W, Status), r.status);
  // The job count is read live on each call, not kept in the record.
  b.SetDword(i, offsetof(PRINTER_INFO_2W, cJobs), JobCount(r.name));
}

void FillPrinter(RecordBuilder& b, size_t i, DWORD level, const PrinterRecord& r, const std::vector<BYTE>& devmode) {
  // Levels other than 1, 2 and 4 write nothing here; GetPrinterW fills the level 8 and 9 devmodes
  // itself.
  switch (level) {
    case 1:
      b.SetDword(i, offsetof(PRINTER_INFO_1W, Flags), 0x00800000 /*PRINTER_ENUM_ICON8*/);
      // The name, driver and location are joined by commas, e.g. "Laser", "PCL6" and "Hall" give
      // "Laser,PCL6,Hall".
      b.SetString(i, offsetof(PRINTER_INFO_1W, pDescription), r.name + u"," + r.driverName + u"," + r.location);
      b.SetString(i, offsetof(PRINTER_INFO_1W, pName), Opt(r.name));
      b.SetString(i, offsetof(PRINTER_INFO_1W, pComment), Opt(r.comment));
      break;
    case 2:
      FillPrinter2(b, i, r, devmode);
      break;
    case 4:
      b.SetString(i, offsetof(PRINTER_INFO_4W, pPrinterName), Opt(r.name));
      if (!r.serverName.empty()) b.SetString(i, offsetof(PRINTER_INFO_4W, pServerName), Opt(r.serverName));
      b.SetDword(i, offsetof(PRINTER_INFO_4W, Attributes),
                 IsDefaultPrinter(r.name) ? r.attributes | PRINTER_ATTRIBUTE_DEFAULT : r.attributes);
      break;
  }
}

size_t PrinterLevelSize(DWORD level) {
  // Returns the fixed part of one entry per level; 0 marks an unsupported level, which callers
  // turn into ERROR_INVALID_LEVEL. Levels 8 and 9 share a size because both structures hold only a
  // devmode pointer.
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 8:
    case 9: return sizeof(PRINTER_INFO_8W);
  }
  return 0;
}

// Per-user devmodes live under this key in HKEY_CURRENT_USER, one value per printer name.
std::u16string PerUserDevmodeKey() { return u"Printers\\DevModePerUser"; }

// The printer's default devmode for the handle's user: the per-user one, else the global one,
// else the core driver's default.
std::vector<BYTE> GlobalDevmode(const PrinterRecord& r) {
  // The record's stored devmode wins; otherwise the driver hook supplies one, which is empty when
  // no hook is set.
  if (!r.devmode.empty()) return r.devmode;
  return DefaultDevmodeOfDriver(r.name);
}

std::vector<BYTE> UserDevmode(const PrinterRecord& r) {
  StoredValue v;
  // Only a stored value whose sizes DevmodeSizesValid accepts is returned; a missing or malformed
  // value yields empty so callers fall back.
  if (StoreRead(PerUserDevmodeKey(), r.name, &v, HKEY_CURRENT_USER) == ERROR_SUCCESS &&
      DevmodeSizesValid(v.data.data(), v.data.size())) {
    return v.data;
  }
  return {};
}

}  // namespace

// Tries, in order, the devmode given when the handle was opened, then the user's stored one, then
// the record's global one. Unknown or server handles and printers that fail to load yield empty.
// Unlike PrinterDefaultDevmode, it never asks the driver.
std::vector<BYTE> StoredDevmodeFor(HANDLE h) {
  PrinterHandle* handle = FindHandle(h);
  if (!handle || handle->server) return {};
  if (!handle->devmode.empty()) return handle->devmode;
  PrinterRecord r;
  if (!LoadPrinter(handle->printerName, &r)) return {};
  auto dm = UserDevmode(r);
  return dm.empty() ? r.devmode : dm;
}

std::vector<BYTE> PrinterDefaultDevmode(const PrinterRecord& r, bool perUser) {
  // With perUser false, the user's stored devmode is skipped and only the global chain applies.
  if (perUser) {
    auto dm = UserDevmode(r);
    if (!dm.empty()) return dm;
  }
  return GlobalDevmode(r);
}

}  // namespace platform::spooler

using namespace platform::spooler;
using platform::Guarded;

PLATFORM_API BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!phPrinter) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *phPrinter = nullptr;
    auto handle = std::make_unique<PrinterHandle>();
    // A null or empty name opens the local server itself, and only machine administrators get
    // server administer rights on it.
    if (!pPrinterName || !*pPrinterName) {
      handle->server = true;
      handle->access = IsMachineAdministrator() ? SERVER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE : PRINTER_ACCESS_USE;
      *phPrinter = AddHandle(std::move(handle));
      return TRUE;
    }
    bool special = false;
    // OpenSpecialPrinter may recognise names absent from the local store, setting special and
    // filling the handle. A false return fails the open with whatever error it set.
    if (!OpenSpecialPrinter(pPrinterName, WantedAccess(pDefault), handle.get(), &special)) return FALSE;
    // A special name without a connection name needs no local record and no devmode, so it is
    // registered at once.
    if (special && handle->connectionName.empty()) {
      *phPrinter = AddHandle(std::move(handle));
      return TRUE;
    }
    if (!special) {
      PrinterRecord r;
      if (!LoadPrinter(pPrinterName, &r)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
      }
      ACCESS_MASK access = WantedAccess(pDefault);
      // Asking for administer access without the right fails the open rather than falling back to
      // use access.
      if ((access & PRINTER_ACCESS_ADMINISTER) && !MayAdminister(r)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      // The handle keeps the record's spelling of the name, not the caller's.
      handle->printerName = r.name;
      handle->access = access;
    }
    if (pDefault && pDefault->pDevMode) {
      // The caller's devmode is used only when its sizes add up.
      const DEVMODEW* dm = pDefault->pDevMode;
      // The size must cover at least the fields before dmFormName and not exceed DEVMODEW. The
      // number of bytes copied comes from DevmodeTotalSize rather than dmSize alone.
      if (dm->dmSize >= offsetof(DEVMODEW, dmFormName) && dm->dmSize <= sizeof(DEVMODEW)) {
        const BYTE* p = reinterpret_cast<const BYTE*>(dm);
        handle->devmode.assign(p, p + DevmodeTotalSize(dm));
      }
    }
    *phPrinter = AddHandle(std::move(handle));
    return TRUE;
  });
}

PLATFORM_API BOOL ClosePrinter(HANDLE hPrinter) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Removing the handle also abandons any job still open on it.
    if (!RemoveHandle(hPrinter)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  });
}

PLATFORM_API HANDLE AddPrinterW(LPWSTR /*pName*/, DWORD Level, LPBYTE pPrinter) {
  return Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    // Only level 2 is accepted; the server name argument is ignored, so printers are always added
    // locally.
    if (Level != 2) {
      SetLastError(ERROR_INVALID_LEVEL);
      return nullptr;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
    if (!info || !info->pPrinterName || !*info->pPrinterName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (!IsMachineAdministrator()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    std::u16string name = info->pPrinterName;
    // Names longer than 220 characters, or containing a backslash, comma or exclamation mark, are
    // rejected before the lock is taken.
    if (name.size() > 220 || name.find_first_of(u"\\,!") != std::u16string::npos) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return nullptr;
    }
    // The check and the change are one step for every process of the machine.
    std::optional<SpoolerLock> lock(std::in_place);
    if (PrinterExists(name)) {
      SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
      return nullptr;
    }
    if (!DriverExists(Text(info->pDriverName))) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return nullptr;
    }
    if (!PortExists(Text(info->pPortName))) {
      SetLastError(ERROR_UNKNOWN_PORT);
      return nullptr;
    }
    PrinterRecord r;
    r.name = name;
    r.shareName = Text(info->pShareName);
    r.portName = Text(info->pPortName);
    r.driverName = Text(info->pDriverName);
    r.comment = Text(info->pComment);
    r.location = Text(info->pLocation);
    r.sepFile = Text(info->pSepFile);
    // A null or empty print processor or datatype becomes WinPrint or RAW, a zero priority becomes
    // 1, and the local attribute is always added.
    r.printProcessor = info->pPrintProcessor && *info->pPrintProcessor ? info->pPrintProcessor : u"WinPrint";
    r.datatype = info->pDatatype && *info->pDatatype ? info->pDatatype : u"RAW";
    r.parameters = Text(info->pParameters);
    r.attributes = info->Attributes | PRINTER_ATTRIBUTE_LOCAL;
    r.priority = info->Priority ? info->Priority : 1;
    r.defaultPriority = info->DefaultPriority;
    r.startTime = info->StartTime;
    r.untilTime = info->UntilTime;
    // A devmode whose size fails the bounds check is dropped silently rather than failing the add.
    if (info->pDevMode && info->pDevMode->dmSize >= offsetof(DEVMODEW, dmFormName) &&
        info->pDevMode->dmSize <= sizeof(DEVMODEW)) {
      const BYTE* p = reinterpret_cast<const BYTE*>(info->pDevMode);
      r.devmode.assign(p, p + DevmodeTotalSize(info->pDevMode));
    }
    DWORD err = static_cast<DWORD>(ChangePrinter(PrinterChange::Save, r));
    if (err != ERROR_SUCCESS) {
      SetLastError(err);
      return nullptr;
    }
    // The driver name is also written to the printer's DsSpooler subkey, under system scope.
    RecordPrinterDriverName(r.name, r.driverName);
    lock.reset();  // the driver runs as the user, outside the spooler's lock
    auto handle = std::make_unique<PrinterHandle>();
    handle->printerName = r.name;
    // The returned handle gets use and administer access whatever the caller asked, since an
    // administrator created it.
    handle->access = PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER;
    HANDLE h = AddHandle(std::move(handle));
    // The printer keeps the driver's default devmode from the start, as its stored default.
    if (r.devmode.empty()) {
      // The driver default is fetched outside the lock. The record is then reloaded under a fresh
      // lock and saved only if it still exists and still has no devmode, so a devmode set by
      // another process in the gap is kept. The result of this save is ignored because the printer
      // already exists.
      std::vector<BYTE> devmode = DefaultDevmodeOfDriver(r.name);
      SpoolerLock again;
      PrinterRecord now;
      if (!devmode.empty() && LoadPrinter(r.name, &now) && now.devmode.empty()) {
        now.devmode = std::move(devmode);
        ChangePrinter(PrinterChange::Save, now);
      }
    }
    // The install hook gets the same handle that is returned and left open for the caller.
    PrinterInstalled(h, r.name);
    return h;
  });
}

PLATFORM_API BOOL DeletePrinter(HANDLE hPrinter) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    // Server handles cannot delete; a missing handle gives the same error, already set by
    // FindHandle.
    if (!h || h->server) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!(h->access & PRINTER_ACCESS_ADMINISTER)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // The driver hears of it first, while the printer and its data still exist (outside the lock:
    // the driver runs as the user).
    if (PrinterExists(h->printerName)) PrinterDeleting(hPrinter);
    PrinterRecord r;
    {
      SpoolerLock lock;
      // A printer removed between the hook and this point fails here with
      // ERROR_INVALID_PRINTER_NAME.
      if (!LoadPrinter(h->printerName, &r)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
      }
      LONG err = ChangePrinter(PrinterChange::Delete, r);
      if (err != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(err));
        return FALSE;
      }
    }
    // A default that named it names no printer now (the windows hear of it outside the lock).
    ForgetDefaultPrinter(r.name);
    // The handle stays in the table, so the caller still closes it with ClosePrinter.
    return TRUE;
  });
}

PLATFORM_API BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    // Local server handles have no printer to report; remote handles, server or not, report the
    // record received from the other computer.
    if (!pcbNeeded || (h->server && !h->remote)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The level is checked before any load, and remote handles narrow it further to 1, 2 and 4.
    size_t size = PrinterLevelSize(Level);
    if (!size) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    PrinterRecord r;
    if (h->remote) {
      // What the other computer reports; it keeps no devmode here.
      if (Level != 1 && Level != 2 && Level != 4) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
      }
      RecordBuilder b(size);
      FillPrinter(b, 0, Level, h->remoteRecord, {});
      return b.Deliver(pPrinter, cbBuf, pcbNeeded);
    }
    if (!LoadPrinter(h->printerName, &r)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    RecordBuilder b(size);
    if (Level == 8 || Level == 9) {
      // Level 8 reports the global default (stored, else the driver's); level 9 reports only the
      // user's stored devmode, which may be empty.
      std::vector<BYTE> dm = Level == 8 ? GlobalDevmode(r) : UserDevmode(r);
      b.SetBlob(0, offsetof(PRINTER_INFO_8W, pDevMode), dm.data(), dm.size());
    } else {
      std::vector<BYTE> dm;
      // For level 2 the devmode is the one given at open, else the user's stored one, else the
      // global one. Other levels pass an empty devmode, which FillPrinter ignores.
      if (Level == 2) dm = h->devmode.empty() ? PrinterDefaultDevmode(r, true) : h->devmode;
      // A connection's handle shows the printer as the server's.
      if (!h->connectionName.empty()) r = ConnectionView(std::move(r), h->connectionName);
      FillPrinter(b, 0, Level, r, dm);
    }
    return b.Deliver(pPrinter, cbBuf, pcbNeeded);
  });
}

PLATFORM_API BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    // Server handles have no printer record to change.
    if (h->server) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Read, changed and written back as one step: a printer deleted meanwhile stays deleted.
    SpoolerLock lock;
    bool driverChanged = false;
    PrinterRecord r;
    if (!LoadPrinter(h->printerName, &r)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    // Level 9 writes only the calling user's own devmode, so it needs no administer access. Every
    // other level does, including level 0 commands.
    if (Level != 9 && !(h->access & PRINTER_ACCESS_ADMINISTER)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (Level == 0) {
      // Pause and resume flip the paused bit in the stored status. Purge deletes the printer's
      // jobs and then saves the record unchanged.
      switch (Command) {
        case PRINTER_CONTROL_PAUSE: r.status |= PRINTER_STATUS_PAUSED; break;
        case PRINTER_CONTROL_RESUME: r.status &= ~DWORD(PRINTER_STATUS_PAUSED); break;
        case PRINTER_CONTROL_PURGE: DeleteJobsOf(r.name); break;
        default:
          SetLastError(ERROR_INVALID_PRINTER_COMMAND);
          return FALSE;
      }
      LONG err = ChangePrinter(PrinterChange::Save, r);
      if (err != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(err));
        return FALSE;
      }
      return TRUE;
    }
    // Levels other than 0 require a structure and a zero Command.
    if (!pPrinter || Command != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A null devmode clears the target (for level 9 that deletes the user's stored value). An
    // out-of-bounds devmode fails the whole call here, whereas OpenPrinterW and AddPrinterW drop
    // it.
    auto takeDevmode = [](const DEVMODEW* dm, std::vector<BYTE>* out) -> bool {
      if (!dm) {
        out->clear();
        return true;
      }
      if (dm->dmSize < offsetof(DEVMODEW, dmFormName) || dm->dmSize > sizeof(DEVMODEW)) return false;
      const BYTE* p = reinterpret_cast<const BYTE*>(dm);
      out->assign(p, p + DevmodeTotalSize(dm));
      return true;
    };
    switch (Level) {
      case 2: {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
        // The driver and port change only when named and different ignoring case, and the new one
        // must exist. A case-only difference keeps the stored spelling.
        if (info->pDriverName && platform::CompareNoCase(info->pDriverName, r.driverName) != 0) {
          if (!DriverExists(info->pDriverName)) {
            SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
            return FALSE;
          }
          r.driverName = info->pDriverName;
          driverChanged = true;
        }
        if (info->pPortName && platform::CompareNoCase(info->pPortName, r.portName) != 0) {
          if (!PortExists(info->pPortName)) {
            SetLastError(ERROR_UNKNOWN_PORT);
            return FALSE;
          }
          r.portName = info->pPortName;
        }
        // Renaming compares exactly, so a case-only change is still a rename. The collision check
        // is skipped for it, since the only match would be this printer. Example: "laser" to
        // "Laser" saves with previousName "laser".
        if (info->pPrinterName && *info->pPrinterName && std::u16string_view(info->pPrinterName) != r.name) {
          std::u16string_view wanted = info->pPrinterName;
          if (wanted.size() > 220 || wanted.find_first_of(u"\\,!") != std::u16string_view::npos) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
          }
          PrinterRecord other;
          if (platform::CompareNoCase(wanted, r.name) != 0 && LoadPrinter(wanted, &other)) {
            SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
            return FALSE;
          }
          r.previousName = r.name;
          r.name = std::u16string(wanted);
        }
        // Null string pointers leave their fields unchanged. The numeric fields are always
        // overwritten, so Priority 0 is stored as 0, unlike in AddPrinterW.
        if (info->pShareName) r.shareName = info->pShareName;
        if (info->pComment) r.comment = info->pComment;
        if (info->pLocation) r.location = info->pLocation;
        if (info->pSepFile) r.sepFile = info->pSepFile;
        if (info->pPrintProcessor) r.printProcessor = info->pPrintProcessor;
        if (info->pDatatype) r.datatype = info->pDatatype;
        if (info->pParameters) r.parameters = info->pParameters;
        r.attributes = info->Attributes | PRINTER_ATTRIBUTE_LOCAL;
        r.priority = info->Priority;
        r.defaultPriority = info->DefaultPriority;
        r.startTime = info->StartTime;
        r.untilTime = info->UntilTime;
        // A null pDevMode at level 2 keeps the stored devmode; only level 8 clears it with a null
        // pointer.
        if (info->pDevMode && !takeDevmode(info->pDevMode, &r.devmode)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        break;
      }
      case 4:
        // Level 4 changes only the attributes; the default bit is handled after the switch.
        r.attributes = reinterpret_cast<PRINTER_INFO_4W*>(pPrinter)->Attributes | PRINTER_ATTRIBUTE_LOCAL;
        break;
      case 8:
        if (!takeDevmode(reinterpret_cast<PRINTER_INFO_8W*>(pPrinter)->pDevMode, &r.devmode)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        break;
      case 9: {
        std::vector<BYTE> dm;
        if (!takeDevmode(reinterpret_cast<PRINTER_INFO_9W*>(pPrinter)->pDevMode, &dm)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        // Level 9 writes straight to HKEY_CURRENT_USER and returns without ChangePrinter. Deleting
        // a value that was never stored counts as success.
        LONG err = dm.empty() ? StoreDeleteValue(PerUserDevmodeKey(), r.name, HKEY_CURRENT_USER)
                              : StoreWrite(PerUserDevmodeKey(), r.name, REG_BINARY, dm.data(), dm.size(),
                                           HKEY_CURRENT_USER);
        if (err != ERROR_SUCCESS && !(dm.empty() && err == ERROR_FILE_NOT_FOUND)) {
          SetLastError(static_cast<DWORD>(err));
          return FALSE;
        }
        return TRUE;
      }
      default:
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The default attribute is not stored: it makes the printer the default one.
    bool makeDefault = (r.attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
    // Example: DEFAULT | SHARED is stored as SHARED | LOCAL, and the printer is then made the
    // default.
    r.attributes &= ~DWORD(PRINTER_ATTRIBUTE_DEFAULT);
    // A non-empty previousName selects Rename instead of Save.
    LONG err = ChangePrinter(r.previousName.empty() ? PrinterChange::Save : PrinterChange::Rename, r);
    if (err != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(err));
      return FALSE;
    }
    // This runs only after the save succeeded and while the spooler lock is still held.
    if (driverChanged) RecordPrinterDriverName(r.name, r.driverName);
    // Leaving the default bit clear never unsets the current default; only setting it has an
    // effect.
    if (makeDefault && !IsDefaultPrinter(r.name)) MakeDefaultPrinter(r.name);
    // A default printer renamed stays the default.
    if (!r.previousName.empty() && IsDefaultPrinter(r.previousName)) MakeDefaultPrinter(r.name);
    // The handle follows its printer to the new name.
    if (!r.previousName.empty()) h->printerName = r.name;
    return TRUE;
  });
}

PLATFORM_API BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pcbNeeded || !pcReturned) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *pcReturned = 0;
    if (Level != 1 && Level != 2 && Level != 4) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    std::vector<PrinterRecord> printers;
    // Local printers are listed when LOCAL, NAME or DEFAULT is set, unless a non-empty Name comes
    // without PRINTER_ENUM_NAME. Example: LOCAL with Name "x" lists no local printers; NAME with
    // Name "x" lists all of them, since Name is not matched against them.
    if ((Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME | PRINTER_ENUM_DEFAULT)) &&
        !(Name && *Name && (Flags & PRINTER_ENUM_NAME) == 0)) {
      SpoolerLock lock;  // one consistent list
      for (const auto& n : PrinterNames()) {
        PrinterRecord r;
        // A name whose record fails to load between listing and reading is skipped.
        if (LoadPrinter(n, &r)) printers.push_back(std::move(r));
      }
    }
    // devmodes is kept parallel to printers, index for index, and is read after the lock is
    // released.
    std::vector<std::vector<BYTE>> devmodes;
    for (const PrinterRecord& r : printers) {
      devmodes.push_back(Level == 2 ? PrinterDefaultDevmode(r, true) : std::vector<BYTE>());
    }
    // The user's connections follow the machine's own printers, as the server reports them.
    if (Flags & PRINTER_ENUM_CONNECTIONS) {
      // Connection records already carry their devmode when asked for at level 2.
      for (PrinterRecord& r : ConnectionPrinters(Level == 2)) {
        devmodes.push_back(r.devmode);
        printers.push_back(std::move(r));
      }
    }
    RecordBuilder b(PrinterLevelSize(Level), printers.size());
    for (size_t i = 0; i < printers.size(); ++i) FillPrinter(b, i, Level, printers[i], devmodes[i]);
    if (!b.Deliver(pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(printers.size());
    return TRUE;
  });
}

namespace platform::spooler {

namespace {
// Each wrapper below checks its member before calling it, so a missing hook is a no-op or yields
// an empty devmode.
DriverHostHooks g_hooks;
}

// Replaces the whole set of hooks at once, by copy.
void SetDriverHostHooks(const DriverHostHooks& hooks) { g_hooks = hooks; }

std::vector<BYTE> DefaultDevmodeOfDriver(const std::u16string& printerName) {
  return g_hooks.defaultDevmode ? g_hooks.defaultDevmode(printerName) : std::vector<BYTE>();
}

void PrinterInstalled(HANDLE printer, const std::u16string& printerName) {
  if (g_hooks.printerInstalled) g_hooks.printerInstalled(printer, printerName);
}

void PrinterDeleting(HANDLE printer) {
  if (g_hooks.printerDeleting) g_hooks.printerDeleting(printer);
}

void DriverEventFor(DWORD event, const std::u16string& driverName) {
  if (g_hooks.driverEvent) g_hooks.driverEvent(event, driverName);
}

void DriverReplaced(const std::u16string& printerName, const std::u16string& driverName,
                    const std::u16string& oldDirectory) {
  if (g_hooks.driverReplaced) g_hooks.driverReplaced(printerName, driverName, oldDirectory);
}

void ConnectionEvent(int event, const std::u16string& connectionName) {
  if (g_hooks.connectionEvent) g_hooks.connectionEvent(event, connectionName);
}

void RecordPrinterDriverName(const std::u16string& printerName, const std::u16string& driverName) {
  // The SystemScope object lasts until the function returns, so the store write below runs under
  // system scope.
  SystemScope system;
  StoreWriteString(PrinterKey(printerName) + u"\\DsSpooler", u"driverName", driverName);
}

}  // namespace platform::spooler
