// The plug-in object's administrator-configuration import: the configuration library found among
// the driver's dependent files, loaded and bound for one session, its two trees walked into the
// driver-data and lock stores of the printer's data; and the installation of an export-only
// configuration file.
#include <cstring>

#include "CConfigImportWalk.h"
#include "CUIPlugin.h"
#include "DependentFileScan.h"
#include "DmcEntryPoints.h"
#include "DmcStoreNames.h"

namespace {

constexpr WCHAR kConfigLibraryName[] = u"cfgbroker.DLL";
// Prefix of the machine's per-printer registry key; InstallConfigFile appends the printer name to
// it.
constexpr WCHAR kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// Reads the running system's major version; ImportDriverConfiguration rebuilds the default devmode
// only when this is below 6.
DWORD ConfigMajorVersion() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  GetVersionExW(&v);
  return v.dwMajorVersion;
}

// Writes the text as REG_SZ with its terminator counted in the size; a null handle fails without a
// call.
BOOL SetPrinterText(HANDLE hPrinter, LPCWSTR name, LPCWSTR text) {
  if (!hPrinter) return FALSE;
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), REG_SZ,
                         reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(text)),
                         static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// The import runs while the printer's data holds no Stale or holds "False": a configuration never
// read, or one an export wrote since the last import.
bool ImportGateOpen(HANDLE hPrinter) {
  WCHAR stale[100] = {};
  DWORD type = 0, needed = 0;
  // Reading one WCHAR less than the buffer keeps its last element zero, so the compared text is
  // terminated even when the value fills the read; a missing value or a failed read leaves the
  // gate open.
  if (!hPrinter || GetPrinterDataW(hPrinter, const_cast<LPWSTR>(kDmcStaleValue), &type, reinterpret_cast<LPBYTE>(stale),
                                   sizeof(stale) - sizeof(WCHAR), &needed) != ERROR_SUCCESS) {
    return true;
  }
  return lstrcmpiW(stale, u"False") == 0;
}

// The import's store: the printer's data through the plug-in's writers.
class CPrinterImportStore final : public IConfigImportStore {
 public:
  // Holds the handle without owning it; ImportDriverConfiguration closes it after the walk.
  explicit CPrinterImportStore(HANDLE hPrinter) : m_hPrinter(hPrinter) {}
  BOOL StoreValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value) override {
    return CUIPlugin::StoreImportedValue(tree, item, value, m_hPrinter);
  }
  BOOL StoreLock(LPCWSTR tree, LPCWSTR item) override { return CUIPlugin::StoreImportedLock(tree, item, m_hPrinter); }

 private:
  HANDLE m_hPrinter;
};

}  // namespace

BOOL CUIPlugin::SetPrinterDword(LPCWSTR name, DWORD value, HANDLE hPrinter) {
  // Names of 255 characters or more are refused before any call.
  if (!hPrinter || !name || lstrlenW(name) >= 255) return FALSE;
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                         sizeof(value)) == ERROR_SUCCESS;
}

BOOL CUIPlugin::StoreImportedValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value, HANDLE hPrinter) {
  if (!hPrinter || !tree || !item || !value) return FALSE;
  LPCWSTR key = nullptr;
  // Tree names compare case-sensitively. Printing items split between the devmode and option
  // stores by item name, and any other tree is refused.
  if (lstrcmpW(tree, u"Physical") == 0) {
    key = kDmcPhysicalItemsKey;
  } else if (lstrcmpW(tree, u"Printing") == 0) {
    key = IsDmcDevModeItemName(item) ? kDmcDevModeItemsKey : kDmcOptItemsKey;
  } else {
    return FALSE;
  }
  return SetPrinterDataExW(hPrinter, key, item, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(value)),
                           static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

BOOL CUIPlugin::StoreImportedLock(LPCWSTR tree, LPCWSTR item, HANDLE hPrinter) {
  if (!hPrinter || !tree || !item) return FALSE;
  LPCWSTR key = lstrcmpW(tree, u"Physical") == 0   ? kDmcPhysicalLocksKey
                : lstrcmpW(tree, u"Printing") == 0 ? kDmcPrintingLocksKey
                                                    : nullptr;
  if (!key) return FALSE;
  // Every lock stores the same kDmcLockText, so the item's presence under the lock key is what
  // marks it.
  return SetPrinterDataExW(hPrinter, key, item, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(kDmcLockText)),
                           sizeof(kDmcLockText)) == ERROR_SUCCESS;
}

BOOL CUIPlugin::ScanDriverFiles(HANDLE hPrinter, LPCWSTR fileName, DependentFileScan* scan) {
  *scan = DependentFileScan{};
  DRIVER_INFO_3W* info = nullptr;
  // The scan is reset before any check, so every FALSE return leaves it empty; the driver record
  // is freed here once scanned.
  if (!hPrinter || !m_localHelper.GetDriverInfo3(hPrinter, &info) || !info) return FALSE;
  // The list lies inside the record's block: bound the walk by the block's end.
  const auto* block = reinterpret_cast<const BYTE*>(info);
  const auto* list = reinterpret_cast<const BYTE*>(info->pDependentFiles);
  // LocalSize gives the record block's size in bytes; the bytes from the list start to the block
  // end, divided by the WCHAR size, bound the scan. A list outside the block is not scanned, yet
  // TRUE is still returned with an empty scan.
  const size_t blockSize = LocalSize(info);
  if (list && list >= block && list < block + blockSize) {
    ScanDependentFiles(info->pDependentFiles, static_cast<size_t>(block + blockSize - list) / sizeof(WCHAR), fileName,
                       scan);
  }
  LocalFree(info);
  return TRUE;
}

BOOL CUIPlugin::FindConfigLibrary(HANDLE hPrinter, WCHAR* path, LPCWSTR fileName, DWORD* exportOnly) {
  *exportOnly = 0;
  if (path) path[0] = 0;
  DependentFileScan scan;
  if (!ScanDriverFiles(hPrinter, fileName, &scan)) return FALSE;
  // The path is copied whenever the library is listed, up to 256 characters, so a non-null path
  // must hold 256 WCHARs.
  if (scan.found && path) lstrcpynW(path, scan.path, 256);
  // TRUE only for a configuration file. An export-only file gives FALSE with *exportOnly set,
  // which ExportTree still accepts.
  if (scan.found && scan.configFile) return TRUE;
  if (scan.found && scan.exportFile) *exportOnly = 1;
  return FALSE;
}

DWORD CUIPlugin::ImportDriverConfiguration(LPCWSTR printerName, DWORD mode, DWORD rebuild) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) printer = nullptr;
  BOOL result = FALSE;
  HMODULE library = nullptr;
  WCHAR* shortName = nullptr;
  WCHAR path[256] = {};
  DWORD exportOnly = 0;
  DmcEntryPoints dmc{};
  // The status value records the first step that failed: 0 when no library is listed, 1 when
  // loading fails, 2 when the start call refuses. With a null printer handle these writes do
  // nothing.
  if (!FindConfigLibrary(printer, path, kConfigLibraryName, &exportOnly)) {
    SetPrinterDword(kDmcStatusValue, 0, printer);
  } else if (!(library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))) {
    SetPrinterDword(kDmcStatusValue, 1, printer);
  } else if (BindConfigLibrary(&dmc, library)) {
    // Binding alone makes the result TRUE, so a closed gate still returns 1.
    result = TRUE;
    if (ImportGateOpen(printer)) {
      if (!printerName || !m_localHelper.GetPrinterShortName(printerName, &shortName)) result = FALSE;
      // The library is unregistered, then registered; a register result other than S_OK skips the
      // session.
      dmc.pDllUnregisterServer();
      if (dmc.pDllRegisterServer() == S_OK) {
        // The start call's buffer: non-zero bytes, terminated; the library's to use.
        WCHAR buffer[256];
        std::memset(buffer, 1, sizeof(buffer));
        buffer[255] = 0;
        WCHAR noName[1] = {0};
        if (!dmc.pDMCStartConfig(shortName ? shortName : noName, static_cast<int>(mode), buffer, 0)) {
          SetPrinterDword(kDmcStatusValue, 2, printer);
        } else {
          // Stale becomes True before the walk, which closes the gate for later imports until an
          // export writes False.
          if (!SetPrinterText(printer, kDmcStaleValue, u"True")) result = FALSE;
          CPrinterImportStore store(printer);
          CConfigImportWalk walk(dmc, store);
          walk.Run();
          // Any stored value restores a TRUE result, even after the short-name lookup or the Stale
          // write failed.
          if (walk.m_stored) result = TRUE;
          if (walk.m_bothEmpty) SetPrinterDword(kDmcStatusValue, 1, printer);
          if (result) SetPrinterText(printer, kDmcExistValue, u"True");
          // EndConfig runs only after a successful start.
          dmc.pDMCEndConfig();
        }
      }
    }
  }
  // Cleanup runs on every path in this order: the short name, the optional rebuild, the printer
  // handle, and lastly the library.
  LocalFree(shortName);
  if (rebuild && ConfigMajorVersion() < 6) RebuildDefaultDevmode(printerName);
  if (printer) ClosePrinter(printer);
  if (library) FreeLibrary(library);
  return result ? 1 : 0;
}

BOOL CUIPlugin::InstallConfigFile(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return FALSE;
  BOOL installed = FALSE;
  DependentFileScan scan;
  // Only the export file's path is needed here; the library itself is not loaded.
  if (ScanDriverFiles(printer, kConfigLibraryName, &scan) && scan.found && scan.exportPath[0]) {
    // The copy goes beside the ".exp" file under the export name with ".cfg"; a path that does not
    // fit is refused, never cut.
    WCHAR exportName[64] = {};
    CTabData::MakeExportName(exportName);
    WCHAR target[260];
    lstrcpynW(target, scan.exportPath, 260);
    WCHAR* slash = nullptr;
    for (WCHAR* c = target; *c; ++c) {
      if (*c == u'\\') slash = c;
    }
    const int folderLength = slash ? static_cast<int>(slash - target) : 0;
    CHAR ansi[260];
    int ansiLength = 0;
    // The check leaves room for the folder, the slash, the name, ".cfg" and the terminator: a
    // 40-character folder with an 8-character name needs 53 of the 260.
    if (slash && folderLength + 1 + lstrlenW(exportName) + 4 < 260) {
      wnsprintfW(slash + 1, static_cast<int>(target + std::size(target) - (slash + 1)), u"%s.cfg", exportName);
      // ansiLength counts the terminator, so zero means the conversion failed.
      ansiLength = WideCharToMultiByte(CP_ACP, 0, target, -1, ansi, sizeof(ansi), nullptr, nullptr);
    }
    WCHAR key[512];
    // CopyFileW with FALSE overwrites an existing target. The registry value and the flag are
    // written only after the copy succeeds.
    if (ansiLength > 0 && lstrlenW(kPrintersKey) + lstrlenW(printerName) < 512 &&
        CopyFileW(scan.exportPath, target, FALSE)) {
      // ConfigFile belongs to the printer: the machine's record of that printer holds it.
      wnsprintfW(key, std::size(key), u"%s%s", kPrintersKey, printerName);
      // The stored binary leaves out the terminator, hence ansiLength - 1.
      CTabData::WriteRegistryValue(HKEY_LOCAL_MACHINE, key, u"ConfigFile", REG_BINARY,
                                   reinterpret_cast<const BYTE*>(ansi), static_cast<DWORD>(ansiLength - 1));
      SetPrinterText(printer, kDmcExportOnlyValue, u"True");
      installed = TRUE;
    }
  }
  ClosePrinter(printer);
  return installed;
}
