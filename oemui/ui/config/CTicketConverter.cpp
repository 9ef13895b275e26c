// The conversion between a ticket manager's ticket and the printer's DEVMODE: per-process marks,
// the ticket's import, the sheets that close themselves, and the cleanup.
#include "CTicketConverter.h"

#include <cstring>

#include "CConfigImportWalk.h"
#include "CDriverHelper.h"
#include "CUIPlugin.h"
#include "DmcEntryPoints.h"
#include "DmcStoreNames.h"
#include "ProcessMarks.h"

namespace {

constexpr WCHAR kTicketCaption[] = u"ConvertDevmode";

// A zero-filled copy of `text` (its length plus one character); null when there is none to copy.
WCHAR* CopyTicketText(LPCWSTR text) {
  if (!text) return nullptr;
  const int length = lstrlenW(text);
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, (static_cast<SIZE_T>(length) + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, static_cast<size_t>(length) * sizeof(WCHAR));
  return copy;
}

HANDLE OpenTicketPrinter(LPWSTR name, bool allAccess) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name, &printer, allAccess ? &defaults : nullptr)) return nullptr;
  return printer;
}

// The ticket import's store: the per-process key of the converter.
class CTicketImportStore final : public IConfigImportStore {
 public:
  explicit CTicketImportStore(CTicketConverter& converter) : m_converter(converter) {}
  BOOL StoreValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value) override {
    return m_converter.StoreTicketValue(tree, item, value);
  }
  BOOL StoreLock(LPCWSTR, LPCWSTR) override { return FALSE; }

 private:
  CTicketConverter& m_converter;
};

}  // namespace

CTicketConverter::CTicketConverter(LPCWSTR printerName, LPCWSTR ticketLocation, LPCWSTR libraryPath, DWORD ticketType,
                                   BOOL convertDevmode)
    : m_ticketType(ticketType), m_convertDevmode(convertDevmode) {
  ProcessKeyName(m_processKey);
  struct {
    LPCWSTR text;
    WCHAR** copy;
    LPCWSTR failure;
  } const texts[] = {
      {printerName, &m_printerName, u"Failed to copy printer name"},
      {ticketLocation, &m_ticketLocation, u"Failed to copy pTicketLocation name"},
      {libraryPath, &m_libraryPath, u"Failed to copy DMC DLL Path name"},
  };
  m_ready = TRUE;
  for (const auto& t : texts) {
    *t.copy = CopyTicketText(t.text);
    if (!*t.copy) {
      // Nothing is converted without all three: the call ends after the message.
      MessageBoxW(nullptr, t.failure, kTicketCaption, MB_OK | MB_ICONERROR);
      m_ready = FALSE;
      return;
    }
  }
}

CTicketConverter::~CTicketConverter() {
  LocalFree(m_printerName);
  LocalFree(m_ticketLocation);
  LocalFree(m_libraryPath);
}

BOOL CTicketConverter::WriteProcessValue(LPCWSTR subKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
  WCHAR path[kProcessKeyChars + 64];
  if (subKey && subKey[0]) {
    wnsprintfW(path, std::size(path), u"%s\\%s", m_processKey, subKey);
  } else {
    lstrcpynW(path, m_processKey, kProcessKeyChars);
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return FALSE;
    }
    m_createdKey = TRUE;
  }
  const BOOL written = RegSetValueExW(key, name, 0, type, data, size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

BOOL CTicketConverter::WriteProcessText(LPCWSTR subKey, LPCWSTR name, LPCWSTR text) {
  return WriteProcessValue(subKey, name, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR)));
}

BOOL CTicketConverter::MarkPrinter() {
  HANDLE printer = OpenTicketPrinter(m_printerName, true);
  if (!printer) {
    OutputDebugStringW(u"Failed to create registry key AlwaysExport\n");
    return FALSE;
  }
  WCHAR owner[kProcessOwnerChars];
  ProcessOwnerText(owner);
  // Another conversion of the printer that runs keeps its marks: this one waits for them to go.
  const DWORD start = GetTickCount();
  BOOL marked = FALSE, announced = FALSE;
  for (;;) {
    {
      ExportMarksLock lock(m_printerName);
      if (!lock.Held()) break;
      RemoveStaleExportMarksLocked(printer);
      WCHAR current[kProcessOwnerChars];
      if (!ReadExportTicketOwner(printer, current)) {
        marked = WriteExportMarks(printer, owner);
        break;
      }
    }
    if (GetTickCount() - start >= kMarksWaitMs) {
      OutputDebugStringW(u"The printer's export marks stay another conversion's: nothing is converted\n");
      break;
    }
    if (!announced) OutputDebugStringW(kExportMarksWaiting);
    announced = TRUE;
    Sleep(50);
  }
  ClosePrinter(printer);
  return marked;
}

BOOL CTicketConverter::WriteExportMarks(HANDLE printer, LPCWSTR owner) {
  // An AlwaysExport without an owner is an administrator's: it stays as it was found, and a note
  // written before the owner tells whoever removes these marks that it is not theirs.
  const BOOL found = PrinterDataExists(printer, u"AlwaysExport");
  DWORD one = 1;
  if (found) {
    if (SetPrinterDataW(printer, const_cast<LPWSTR>(kAlwaysExportFound), REG_DWORD, reinterpret_cast<LPBYTE>(&one),
                        sizeof(one)) != ERROR_SUCCESS) {
      OutputDebugStringW(u"Failed to create registry key AlwaysExportFound\n");
      return FALSE;
    }
    m_wroteFound = TRUE;
  }
  // The owner first, so that no moment leaves the gate or the location without the process that
  // owns them; without it nothing else is written.
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(u"ExportTicketOwner"), REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(owner)),
                      static_cast<DWORD>((lstrlenW(owner) + 1) * sizeof(WCHAR))) != ERROR_SUCCESS) {
    OutputDebugStringW(u"Failed to create registry key ExportTicketOwner\n");
    if (m_wroteFound) DeletePrinterDataW(printer, const_cast<LPWSTR>(kAlwaysExportFound));
    m_wroteFound = FALSE;
    return FALSE;
  }
  if (!found) {
    if (SetPrinterDataW(printer, const_cast<LPWSTR>(u"AlwaysExport"), REG_DWORD, reinterpret_cast<LPBYTE>(&one),
                        sizeof(one)) == ERROR_SUCCESS) {
      m_wroteAlwaysExport = TRUE;
    } else {
      OutputDebugStringW(u"Failed to create registry key AlwaysExport\n");
    }
  }
  // The location in the system's ANSI code page, without its terminator.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, m_ticketLocation, -1, nullptr, 0, nullptr, nullptr);
  auto* ansi = bytes > 0 ? static_cast<CHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(bytes))) : nullptr;
  if (!ansi || WideCharToMultiByte(CP_ACP, 0, m_ticketLocation, -1, ansi, bytes, nullptr, nullptr) != bytes ||
      SetPrinterDataW(printer, const_cast<LPWSTR>(u"ExportTicketLocation"), REG_BINARY, reinterpret_cast<LPBYTE>(ansi),
                      static_cast<DWORD>(bytes - 1)) != ERROR_SUCCESS) {
    OutputDebugStringW(u"Failed to create registry key ExportTicketLocation\n");
  }
  LocalFree(ansi);
  return TRUE;
}

void CTicketConverter::UnmarkPrinter() {
  HANDLE printer = OpenTicketPrinter(m_printerName, true);
  if (!printer) {
    OutputDebugStringW(u"Failed to delete registry key AlwaysExport\n");
    return;
  }
  {
    // Only what this conversion wrote goes, while the marks are still this process's; an
    // AlwaysExport it found stays. The owner goes after the marks it owns, the note last.
    ExportMarksLock lock(m_printerName);
    if (lock.Held() && ExportMarksOfThisProcess(printer)) {
      if (m_wroteAlwaysExport && DeletePrinterDataW(printer, const_cast<LPWSTR>(u"AlwaysExport")) != ERROR_SUCCESS) {
        OutputDebugStringW(u"Failed to delete registry key AlwaysExport\n");
      }
      if (DeletePrinterDataW(printer, const_cast<LPWSTR>(u"ExportTicketLocation")) != ERROR_SUCCESS) {
        OutputDebugStringW(u"Failed to delete registry key ExportTicketLocation\n");
      }
      DeletePrinterDataW(printer, const_cast<LPWSTR>(u"ExportTicketOwner"));
      if (m_wroteFound) DeletePrinterDataW(printer, const_cast<LPWSTR>(kAlwaysExportFound));
    }
  }
  ClosePrinter(printer);
}

BOOL CTicketConverter::MarkProcess() {
  if (!m_ready) return FALSE;
  // The printer first: a devmode conversion that gives up (another conversion's marks stayed) has
  // written nothing, neither there nor in the per-process key that a conversion of this process
  // that runs may be using.
  if (m_convertDevmode && !MarkPrinter()) return FALSE;
  m_marked = TRUE;
  // The key names its process beyond the id: a later process given the same id knows it is not its own.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, m_processKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    StampProcessOwner(key);
    RegCloseKey(key);
  }
  if (m_convertDevmode) {
    WriteProcessText(nullptr, u"ProcessingConvertDevmode", u"TRUE");
  } else {
    WCHAR type[16];
    wnsprintfW(type, std::size(type), u"%lu", static_cast<unsigned long>(m_ticketType));
    DWORD one = 1;
    WriteProcessValue(nullptr, u"DisableDPSExtension", REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    WriteProcessText(nullptr, u"TicketManager", m_libraryPath);
    WriteProcessText(nullptr, u"TicketType", type);
    WriteProcessText(nullptr, u"PrinterName", m_printerName);
    WriteProcessText(nullptr, u"TicketPath", m_ticketLocation);
  }
  WriteProcessText(nullptr, u"ProcessingCalvet", u"TRUE");
  return TRUE;
}

BOOL CTicketConverter::StoreTicketValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value) {
  if (!tree || !item || !value) return FALSE;
  LPCWSTR subKey = nullptr;
  if (lstrcmpW(tree, u"Physical") == 0) {
    subKey = u"CalvetDriverData\\Physical";
  } else if (lstrcmpW(tree, u"Printing") == 0) {
    subKey = IsDmcDevModeItemName(item) ? u"CalvetDriverData\\Printing\\DevModeItems"
                                        : u"CalvetDriverData\\Printing\\OptItems";
  } else {
    return FALSE;
  }
  return WriteProcessText(subKey, item, value);
}

BOOL CTicketConverter::ImportTicket() {
  if (!m_ready) return FALSE;
  HANDLE printer = OpenTicketPrinter(m_printerName, false);
  HMODULE library = LoadLibraryExW(m_libraryPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  DmcEntryPoints dmc{};
  BOOL result = library && BindConfigLibrary(&dmc, library) ? TRUE : FALSE;
  if (result) {
    dmc.pDllUnregisterServer();
    if (dmc.pDllRegisterServer() == S_OK) {
      // The start call's buffer: non-zero bytes, terminated; the library's to use.
      WCHAR buffer[kDmcTicketTokenChars];
      std::memset(buffer, 1, sizeof(buffer));
      buffer[kDmcTicketTokenChars - 1] = 0;
      if (dmc.pDMCStartConfig(m_ticketLocation, 4, buffer, 0)) {
        CTicketImportStore store(*this);
        CConfigImportWalk walk(dmc, store, {kDmcTicketTokenChars, false});
        walk.Run();
        if (walk.m_stored) result = TRUE;
        dmc.pDMCEndConfig();
      }
    }
  }
  if (printer) ClosePrinter(printer);
  if (library) FreeLibrary(library);
  return result;
}

BOOL CTicketConverter::BuildDevmode(DEVMODEW* devmode) {
  if (!m_ready) return FALSE;
  HANDLE printer = OpenTicketPrinter(m_printerName, true);
  if (!printer) printer = OpenTicketPrinter(m_printerName, false);
  if (!printer) return FALSE;
  BOOL built = FALSE;
  // The device sheet: it applies the ticket's device values while it is built and closes itself.
  PrinterPropertiesW(nullptr, printer);
  if (!m_convertDevmode) {
    const LONG size = DocumentPropertiesW(nullptr, printer, m_printerName, nullptr, nullptr, 0);
    auto* work = size > 0 ? static_cast<DEVMODEW*>(LocalAlloc(LPTR, static_cast<SIZE_T>(size))) : nullptr;
    if (work && DocumentPropertiesW(nullptr, printer, m_printerName, work, nullptr, DM_OUT_BUFFER) == IDOK) {
      // The document sheet applies the ticket's document values and closes itself.
      DocumentPropertiesW(nullptr, printer, m_printerName, work, work, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
      if (devmode) {
        std::memcpy(devmode, work, static_cast<size_t>(size));
        built = TRUE;
      }
    }
    LocalFree(work);
  } else {
    const unsigned before = CUIPlugin::ExportSessionsOpened();
    DocumentPropertiesW(nullptr, printer, m_printerName, devmode, devmode, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    built = CUIPlugin::ExportSessionsOpened() != before ? TRUE : FALSE;
  }
  ClosePrinter(printer);
  return built;
}

void CTicketConverter::Cleanup() {
  // A conversion that marked nothing has nothing to remove.
  if (!m_ready || !m_marked) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, m_processKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) key = nullptr;
  if (m_convertDevmode) {
    UnmarkPrinter();
    if (key) RegDeleteValueW(key, u"ProcessingConvertDevmode");
  } else if (key) {
    for (LPCWSTR name : {u"TicketManager", u"TicketPath", u"PrinterName", u"TicketType", u"DisableDPSExtension"}) {
      RegDeleteValueW(key, name);
    }
  }
  CDriverHelper::DeleteCalvetDriverData();
  if (key) {
    RegDeleteValueW(key, u"ProcessingCalvet");
    RegCloseKey(key);
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, m_processKey);
}
