// Printer drivers: installing them with their files in the driver directory and reading them back.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/SpoolerDrivers.h"
#include "SpoolerHandles.h"
#include "platform/PrintOemUI.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Machine.h"
#include "platform/internal/Paths.h"

using namespace platform::spooler;

namespace {

// Keeps what follows the last backslash or forward slash; a path with neither comes back whole,
// and one ending in a separator gives an empty name, which PlaceFile refuses.
std::u16string BareName(const std::u16string& path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

void CreateFolders(const std::u16string& path) {
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  }
}

// Brings one of the driver's files into the driver directory; returns its bare name, or an empty
// name with *error set.
std::u16string PlaceFile(LPCWSTR given, DWORD* error) {
  // A missing or empty file counts as optional: an empty name comes back and *error is left as it
  // was.
  if (!given || !*given) return {};
  std::u16string path = given;
  std::u16string name = BareName(path);
  if (name.empty() || name == u"." || name == u"..") {
    *error = ERROR_INVALID_PARAMETER;
    return {};
  }
  // The file's place is always the driver version directory under its bare name, whatever folder
  // it was given in.
  std::u16string target = DriverVersionDirectory() + u"\\" + name;
  // A name with a folder in it is a source to copy; a bare name must already be in the driver
  // directory.
  if (name != path) {
    CreateFolders(DriverVersionDirectory());
    // Written beside and renamed over the old file, so that a loaded copy stays intact.
    std::u16string fresh = target + u".new";
    // A source that already is the target, compared without case, is taken as it is; otherwise it
    // is copied to <name>.new and moved over the target, and if either step fails the platform's
    // error is reported.
    if (platform::CompareNoCase(path, target) != 0 &&
        (!CopyFileW(path.c_str(), fresh.c_str(), FALSE) ||
         !MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))) {
      *error = GetLastError();
      return {};
    }
  } else if (GetFileAttributesW(target.c_str()) == 0xFFFFFFFFu) {
    *error = ERROR_FILE_NOT_FOUND;
    return {};
  }
  // The bare name is what AddPrinterDriverW stores; FullPath puts the directory back in front when
  // the driver is read.
  return name;
}

std::u16string FullPath(const std::u16string& name) {
  // An empty name stays empty, so a file the driver does not have comes back as an empty string
  // rather than as the bare directory.
  return name.empty() ? name : DriverVersionDirectory() + u"\\" + name;
}

size_t DriverLevelSize(DWORD level) {
  // Indexed directly by level; both callers check that level is 1 to 3 first, and entry 0 only
  // fills the slot.
  static const size_t sizes[] = {0, sizeof(DRIVER_INFO_1W), sizeof(DRIVER_INFO_2W), sizeof(DRIVER_INFO_3W)};
  return sizes[level];
}

// Fills structure `index` of a DRIVER_INFO_1W/2W/3W record (level 1 to 3) from the driver's key.
void FillDriver(RecordBuilder& b, size_t index, DWORD level, const std::u16string& name) {
  std::u16string key = DriverKey(name);
  if (level == 1) {
    b.SetString(index, offsetof(DRIVER_INFO_1W, pName), name);
    return;
  }
  // Levels 2 and 3 are both written through DRIVER_INFO_3W offsets: DRIVER_INFO_2W's fields are
  // the leading fields of DRIVER_INFO_3W, so the offsets agree up to pConfigFile.
  b.SetDword(index, offsetof(DRIVER_INFO_3W, cVersion), StoreDword(key, u"Version", 3));
  b.SetString(index, offsetof(DRIVER_INFO_3W, pName), name);
  b.SetString(index, offsetof(DRIVER_INFO_3W, pEnvironment), MachineEnvironment());
  b.SetString(index, offsetof(DRIVER_INFO_3W, pDriverPath), FullPath(StoreString(key, u"Driver")));
  b.SetString(index, offsetof(DRIVER_INFO_3W, pDataFile), FullPath(StoreString(key, u"Data File")));
  b.SetString(index, offsetof(DRIVER_INFO_3W, pConfigFile), FullPath(StoreString(key, u"Configuration File")));
  if (level == 3) {
    b.SetString(index, offsetof(DRIVER_INFO_3W, pHelpFile), FullPath(StoreString(key, u"Help File")));
    std::vector<std::u16string> files;
    for (const auto& f : StoreMultiString(key, u"Dependent Files")) files.push_back(FullPath(f));
    b.SetMultiString(index, offsetof(DRIVER_INFO_3W, pDependentFiles), files);
    b.SetString(index, offsetof(DRIVER_INFO_3W, pMonitorName), StoreString(key, u"Monitor"));
    b.SetString(index, offsetof(DRIVER_INFO_3W, pDefaultDataType), StoreString(key, u"Datatype"));
  }
}

// The environments the platform names drivers for.
bool KnownEnvironment(LPCWSTR environment) {
  for (const char16_t* known : {u"Windows 4.0", u"Windows NT x86", u"Windows IA64", u"Windows x64", u"Windows ARM64"}) {
    if (platform::CompareNoCase(environment, known) == 0) return true;
  }
  return false;
}

}  // namespace

PLATFORM_API BOOL AddPrinterDriverW(LPWSTR /*pName*/, DWORD Level, LPBYTE pDriverInfo) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Level 1 carries no files, so only levels 2 and 3 can install a driver.
    if (Level != 2 && Level != 3) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    // Read as DRIVER_INFO_3W for both levels; at level 2 only the fields DRIVER_INFO_2W shares
    // with it are touched.
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(pDriverInfo);
    if (!info || !info->pName || !*info->pName || !info->pDriverPath || !info->pConfigFile) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::u16string name = info->pName;
    // Names with a backslash are refused here, just as DeleteDriver treats them as unknown, so no
    // driver can be installed that could not then be deleted.
    if (name.size() > 220 || name.find(u'\\') != std::u16string::npos) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!IsMachineAdministrator()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // An empty or missing environment means the machine's own; any other, even a known one, is
    // refused because only the machine's environment is kept.
    if (info->pEnvironment && *info->pEnvironment && platform::CompareNoCase(info->pEnvironment, MachineEnvironment()) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Every file is placed before anything is stored; error keeps the code of the last file that
    // failed, and nothing is stored if any file did.
    DWORD error = ERROR_SUCCESS;
    std::u16string driver = PlaceFile(info->pDriverPath, &error);
    std::u16string data = PlaceFile(info->pDataFile, &error);
    std::u16string config = PlaceFile(info->pConfigFile, &error);
    std::u16string help, monitor, datatype;
    std::vector<std::u16string> dependent;
    if (Level == 3) {
      help = PlaceFile(info->pHelpFile, &error);
      // Each dependent file is placed the same way as the single files, and its bare name is kept
      // in the same order.
      for (const auto& f : SplitMultiString(info->pDependentFiles, 32768)) dependent.push_back(PlaceFile(f.c_str(), &error));
      if (info->pMonitorName) monitor = info->pMonitorName;
      if (info->pDefaultDataType) datatype = info->pDefaultDataType;
    }
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return FALSE;
    }
    std::u16string key = DriverKey(name);
    // A driver that replaces one of that name: the printers that use it are upgraded afterwards.
    const bool replacing = StoreKeyExists(key);
    // Values are written in order, and the first failing write skips the rest and fails the call.
    // At level 2, help, monitor, datatype and the dependent list are written empty, which clears
    // what an earlier level 3 install left.
    LONG err = StoreWriteDword(key, u"Version", 3);
    if (err == ERROR_SUCCESS) err = StoreWriteString(key, u"Driver", driver);
    if (err == ERROR_SUCCESS) err = StoreWriteString(key, u"Data File", data);
    if (err == ERROR_SUCCESS) err = StoreWriteString(key, u"Configuration File", config);
    if (err == ERROR_SUCCESS) err = StoreWriteString(key, u"Help File", help);
    if (err == ERROR_SUCCESS) {
      std::u16string list = JoinMultiString(dependent);
      // REG_MULTI_SZ is written with a byte count: two bytes for each char16_t of the joined list.
      err = StoreWrite(key, u"Dependent Files", REG_MULTI_SZ, list.data(), list.size() * 2);
    }
    if (err == ERROR_SUCCESS) err = StoreWriteString(key, u"Monitor", monitor);
    if (err == ERROR_SUCCESS) err = StoreWriteString(key, u"Datatype", datatype);
    if (err != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(err));
      return FALSE;
    }
    if (Level == 3) DriverEventFor(DRIVER_EVENT_INITIALIZE, name);
    // replacing was read before the writes above, so a first install never gets here; each printer
    // whose driver name matches without case is told the driver changed.
    if (replacing) {
      for (const std::u16string& printer : PrinterNames()) {
        PrinterRecord r;
        if (LoadPrinter(printer, &r) && platform::CompareNoCase(r.driverName, name) == 0) {
          DriverReplaced(printer, name, DriverVersionDirectory());
        }
      }
    }
    return TRUE;
  });
}

namespace {

// The bare names of the files a driver's key lists.
std::vector<std::u16string> DriverFileNames(const std::u16string& key) {
  std::vector<std::u16string> files;
  for (const char16_t* value : {u"Driver", u"Data File", u"Configuration File", u"Help File"}) {
    std::u16string name = StoreString(key, value);
    if (!name.empty()) files.push_back(name);
  }
  for (const auto& name : StoreMultiString(key, u"Dependent Files")) {
    if (!name.empty()) files.push_back(name);
  }
  return files;
}

// DeletePrinterDriverW and DeletePrinterDriverExW: the driver's key, and with DPD_DELETE_UNUSED_FILES
// or DPD_DELETE_ALL_FILES its files in the driver directory (those another driver lists stay; with
// DPD_DELETE_ALL_FILES such a file fails the call before anything is removed).
BOOL DeleteDriver(LPWSTR pEnvironment, LPWSTR pDriverName, DWORD deleteFlags) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Any bit outside the three DPD_ flags makes the call fail before any other check.
    if (!pDriverName || !*pDriverName ||
        (deleteFlags & ~(DPD_DELETE_UNUSED_FILES | DPD_DELETE_SPECIFIC_VERSION | DPD_DELETE_ALL_FILES)) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A different environment fails as ERROR_INVALID_ENVIRONMENT, where AddPrinterDriverW gives
    // ERROR_INVALID_PARAMETER.
    if (pEnvironment && *pEnvironment && platform::CompareNoCase(pEnvironment, MachineEnvironment()) != 0) {
      SetLastError(ERROR_INVALID_ENVIRONMENT);
      return FALSE;
    }
    if (!IsMachineAdministrator()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    std::u16string name = pDriverName;
    std::u16string key = DriverKey(name);
    if (name.find(u'\\') != std::u16string::npos || !StoreKeyExists(key)) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return FALSE;
    }
    // A driver that any printer still names, compared without case, cannot be deleted; this check
    // comes before any file is chosen or removed.
    for (const std::u16string& printer : PrinterNames()) {
      PrinterRecord r;
      if (LoadPrinter(printer, &r) && platform::CompareNoCase(r.driverName, name) == 0) {
        SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
        return FALSE;
      }
    }
    // The files to remove: the driver's own, less those another driver still lists.
    std::vector<std::u16string> remove;
    if (deleteFlags & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES)) {
      std::vector<std::u16string> others, shared;
      // DriverKey of an empty name is the drivers' key with a separator at the end; once that
      // separator is dropped, the key's subkeys are every installed driver, this one included.
      std::u16string drivers = DriverKey(u"");
      drivers.pop_back();  // the trailing separator
      StoreSubkeys(drivers, &others);
      for (const std::u16string& file : DriverFileNames(key)) {
        bool used = false;
        for (const std::u16string& other : others) {
          // The driver being deleted is passed over, so only other drivers can keep a file; each
          // of its files is compared, without case, with every file of every other driver.
          if (platform::CompareNoCase(other, name) == 0) continue;
          for (const std::u16string& its : DriverFileNames(DriverKey(other))) used = used || platform::CompareNoCase(its, file) == 0;
        }
        (used ? shared : remove).push_back(file);
      }
      if ((deleteFlags & DPD_DELETE_ALL_FILES) && !shared.empty()) {
        SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
        return FALSE;
      }
    }
    // The driver hears of it while its files and key still exist.
    DriverEventFor(DRIVER_EVENT_DELETE, name);
    // The key goes before the files, so when the key cannot be removed the files stay in place as
    // well.
    LONG err = StoreDeleteTree(key);
    if (err != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(err));
      return FALSE;
    }
    // Files are deleted by their full path in the driver version directory; a file that cannot be
    // deleted does not fail the call.
    for (const std::u16string& file : remove) DeleteFileW(FullPath(file).c_str());
    return TRUE;
  });
}

}  // namespace

PLATFORM_API BOOL DeletePrinterDriverW(LPWSTR /*pName*/, LPWSTR pEnvironment, LPWSTR pDriverName) {
  // With no flags only the driver's key is removed, and its files stay.
  return DeleteDriver(pEnvironment, pDriverName, 0);
}

PLATFORM_API BOOL DeletePrinterDriverExW(LPWSTR /*pName*/, LPWSTR pEnvironment, LPWSTR pDriverName,
                                         DWORD dwDeleteFlag, DWORD /*dwVersionFlag*/) {
  return DeleteDriver(pEnvironment, pDriverName, dwDeleteFlag);
}

PLATFORM_API BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                    DWORD cbBuf, LPDWORD pcbNeeded) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (h->server || !pcbNeeded) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (Level < 1 || Level > 3) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    PrinterRecord r;
    if (!LoadPrinter(h->printerName, &r)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    std::u16string env = MachineEnvironment();
    // The driver comes from the printer's record; a record that names a driver whose key has gone
    // fails as ERROR_UNKNOWN_PRINTER_DRIVER.
    std::u16string key = DriverKey(r.driverName);
    if ((pEnvironment && *pEnvironment && platform::CompareNoCase(pEnvironment, env) != 0) || !StoreKeyExists(key)) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return FALSE;
    }
    RecordBuilder b(DriverLevelSize(Level));
    FillDriver(b, 0, Level, r.driverName);
    return b.Deliver(pDriverInfo, cbBuf, pcbNeeded);
  });
}

PLATFORM_API BOOL EnumPrinterDriversW(LPWSTR /*pName*/, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pcbNeeded || !pcReturned) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *pcReturned = 0;
    // *pcReturned is already 0 here, so every failure below reports no records.
    if (Level < 1 || Level > 3) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    // The store keeps drivers of the machine's own environment only; another known one has none,
    // a name the platform does not know is refused.
    bool own = !pEnvironment || !*pEnvironment || platform::CompareNoCase(pEnvironment, u"all") == 0 ||
               platform::CompareNoCase(pEnvironment, MachineEnvironment()) == 0;
    // "all", compared without case, is read as the machine's own environment.
    if (!own && !KnownEnvironment(pEnvironment)) {
      SetLastError(ERROR_INVALID_ENVIRONMENT);
      return FALSE;
    }
    std::vector<std::u16string> names;
    if (own) {
      // The subkey names under the drivers' key are the driver names, one record each, in the
      // order StoreSubkeys gives them.
      std::u16string key = DriverKey(u"");
      key.pop_back();  // the trailing separator
      StoreSubkeys(key, &names);
    }
    RecordBuilder b(DriverLevelSize(Level), names.size());
    for (size_t i = 0; i < names.size(); ++i) FillDriver(b, i, Level, names[i]);
    // *pcReturned is set only after delivery succeeds, so a buffer that is too small leaves it at
    // 0.
    if (!b.Deliver(pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(names.size());
    return TRUE;
  });
}

namespace {

// A folder's path with its terminator into the caller's buffer (size protocol in bytes).
BOOL DeliverDirectory(const std::u16string& dir, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  // The byte count includes the terminator, at two bytes a character: C:\X has 4 characters and
  // needs 10 bytes.
  DWORD bytes = static_cast<DWORD>((dir.size() + 1) * 2);
  *pcbNeeded = bytes;
  // *pcbNeeded is set before the check, so a caller whose buffer is null or short learns the size
  // to retry with.
  if (!buffer || cbBuf < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, dir.c_str(), bytes);
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL GetPrinterDriverDirectoryW(LPWSTR /*pName*/, LPWSTR pEnvironment, DWORD Level,
                                             LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (Level != 1) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    if (!pcbNeeded) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A foreign environment fails here as ERROR_INVALID_PARAMETER, not as
    // ERROR_INVALID_ENVIRONMENT.
    if (pEnvironment && *pEnvironment && platform::CompareNoCase(pEnvironment, MachineEnvironment()) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    return DeliverDirectory(DriverDirectory(), pDriverDirectory, cbBuf, pcbNeeded);
  });
}

namespace {

// C:\WINDOWS\system32\spool\prtprocs\<w32x86|x64>, with the file of the built-in print
// processor WinPrint in it, as every machine's spooler has it.
std::u16string PrintProcessorDirectory() {
  // Without a current machine no profile is read, and the 32-bit folder w32x86 is chosen.
  auto machine = platform::CurrentMachine();
  bool x64 = machine && machine->Profile().is64Bit;
  std::u16string dir = u"C:\\WINDOWS\\system32\\spool\\prtprocs\\" + std::u16string(x64 ? u"x64" : u"w32x86");
  std::filesystem::path host;
  // The folder and an empty winprint.dll are made on the host only when the platform path maps to
  // one; any failure is passed over, and the platform path is returned all the same.
  if (platform::HostPathFromPlatform(dir, host, nullptr)) {
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
    std::filesystem::path winprint = host / "winprint.dll";
    if (!ec && !std::filesystem::exists(winprint, ec)) std::ofstream(winprint, std::ios::binary).flush();
  }
  return dir;
}

}  // namespace

PLATFORM_API BOOL GetPrintProcessorDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                              DWORD cbBuf, LPDWORD pcbNeeded) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (Level != 1) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    if (!pcbNeeded) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // This machine only: no name, or its own server name.
    if (pName && *pName) {
      WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
      DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
      GetComputerNameW(computer, &length);
      if (platform::CompareNoCase(pName, u"\\\\" + std::u16string(computer)) != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
      }
    }
    // Unlike EnumPrinterDriversW there is no empty answer for another environment: a known one
    // fails as ERROR_INVALID_PARAMETER, an unknown one as ERROR_INVALID_ENVIRONMENT.
    bool own = !pEnvironment || !*pEnvironment || platform::CompareNoCase(pEnvironment, MachineEnvironment()) == 0;
    if (!own) {
      SetLastError(KnownEnvironment(pEnvironment) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ENVIRONMENT);
      return FALSE;
    }
    return DeliverDirectory(PrintProcessorDirectory(), pPrintProcessorInfo, cbBuf, pcbNeeded);
  });
}
