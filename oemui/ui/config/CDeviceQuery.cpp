// CDeviceQuery: COM and printer set-up, status-component discovery and availability, stored
// device state and the communication-error message.
#include "CDeviceQuery.h"

#include <cstdio>

#include "platform/Platform.h"

namespace {

// The classes of the status components (fixed identifiers of those outside servers).
DEFINE_GUID(CLSID_StatusServer, 0x4E1F6C21, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(CLSID_DeviceQuerySession, 0x4E1F6C22, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(CLSID_DeviceQueryRequest, 0x4E1F6C23, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(CLSID_DeviceObjectServer, 0x4E1F6C24, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);

// The component files, in the order of the discovery.
const LPCWSTR kComponents[7] = {u"statsrvps.dll", u"statsrv.exe",    u"mibagent.exe", u"statsrv.dll",
                                u"devquery.dll",  u"mibagentps.dll", u"mibagent.dll"};

constexpr DWORD kStatusStringMessage = 3890;
constexpr DWORD kStatusStringCaption = 3889;

// Entry `index` of a multi-string, or null when the list ends before it (an empty entry ends it).
const WCHAR* EntryAt(const WCHAR* list, DWORD index) {
  if (!list) return nullptr;
  const WCHAR* at = list;
  for (DWORD i = 0; i < index; ++i) {
    if (!*at) return nullptr;
    at += lstrlenW(at) + 1;
  }
  return *at ? at : nullptr;
}

}  // namespace

CDeviceQuery::CDeviceQuery() = default;

CDeviceQuery::CDeviceQuery(CHelperXmlRules* rules, HMODULE stringModule) {
  m_rules = rules;
  SetStringModule(stringModule);
}

CDeviceQuery::~CDeviceQuery() {
  // The string module belongs to whoever handed it over.
  SetStringModule(nullptr);
}

BOOL CDeviceQuery::Open() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return FALSE;
  // A thread already in a single-threaded apartment stays there and keeps its own entry.
  m_comEntered = SUCCEEDED(hr) ? 1 : 0;
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY, nullptr,
                       EOAC_NONE, nullptr);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(m_printerName, &h, &defaults)) {
    DWORD error = GetLastError();
    if (m_comEntered) CoUninitialize();
    m_comEntered = 0;
    SetLastError(error);
    return FALSE;
  }
  m_hPrinter = h;
  m_printerOpened = 1;
  return TRUE;
}

void CDeviceQuery::Close() {
  if (m_comEntered) CoUninitialize();
  m_comEntered = 0;
  if (m_printerOpened && m_hPrinter) ClosePrinter(m_hPrinter);
  if (m_printerOpened) m_hPrinter = nullptr;
  m_printerOpened = 0;
}

BOOL CDeviceQuery::IsDependentFile(WCHAR* path, LPCWSTR name) {
  if (!name) return FALSE;
  DRIVER_INFO_3W* info = nullptr;
  if (!GetDriverInfo3ByName(m_hPrinter, m_printerName, nullptr, &info)) return FALSE;
  WCHAR wanted[256];
  lstrcpynW(wanted, name, 256);
  CharUpperW(wanted);
  BOOL found = FALSE;
  for (const WCHAR* f = info->pDependentFiles; f && *f && !found; f += lstrlenW(f) + 1) {
    WCHAR entry[256];
    lstrcpynW(entry, f, 256);
    CharUpperW(entry);
    if (wcsstr16(entry, wanted)) {
      found = TRUE;
      if (path) lstrcpynW(path, entry, 256);
    }
  }
  LocalFree(info);
  return found;
}

BOOL CDeviceQuery::FindStatusComponents(WCHAR (*paths)[256]) {
  bool serverProgramMissing = false, agentProgramMissing = false;
  for (int i = 0; i < 7; ++i) {
    WCHAR entry[256] = {};
    if (IsDependentFile(entry, kComponents[i])) {
      if (paths) lstrcpynW(paths[i], entry, 256);
      continue;
    }
    if (i == 1) serverProgramMissing = true;
    if (i == 2) agentProgramMissing = true;
    if ((i == 3 && serverProgramMissing) || (i == 6 && agentProgramMissing)) return FALSE;
  }
  return TRUE;
}

BOOL CDeviceQuery::AreComClassesAvailable() {
  for (const GUID* clsid : {&CLSID_StatusServer, &CLSID_DeviceQuerySession, &CLSID_DeviceQueryRequest,
                            &CLSID_DeviceObjectServer}) {
    IUnknown* object = nullptr;
    if (FAILED(CoCreateInstance(*clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object))) ||
        !object) {
      return FALSE;
    }
    object->Release();
  }
  return TRUE;
}

int CDeviceQuery::RunQuerySession(DWORD) { return 0; }

void CDeviceQuery::ReadInstallableKeywords() {}

void CDeviceQuery::ApplyQueryResults() {}

void CDeviceQuery::UpdateRollMedia() {}

void CDeviceQuery::ApplyJobRetention() {}

void CDeviceQuery::StampMediaNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount,
                                        DWORD newCount) {
  StampNotifyDate(oldNames, newNames, oldCount, newCount);
}

void CDeviceQuery::StampOutputBinNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount,
                                            DWORD newCount) {
  StampNotifyDate(oldNames, newNames, oldCount, newCount);
}

void CDeviceQuery::StampNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount, DWORD newCount) {
  bool changed = oldCount != newCount;
  for (DWORD i = 0; !changed && i < oldCount; ++i) {
    const WCHAR* a = EntryAt(oldNames, i);
    const WCHAR* b = EntryAt(newNames, i);
    if (!a || !b) {
      changed = a != b;
      break;  // an empty entry ends the comparison
    }
    changed = lstrcmpiW(a, b) != 0;
  }
  if (!changed || !m_hPrinter) return;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d:%02d:%02d:%02d", now.wMonth, now.wDay, now.wYear, now.wHour,
                now.wMinute, now.wSecond);
  WCHAR wide[64] = {};
  for (int i = 0; text[i] && i < 63; ++i) wide[i] = WCHAR(text[i]);
  SetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(u"NotifyDate"), REG_SZ, reinterpret_cast<LPBYTE>(wide),
                  DWORD((lstrlenW(wide) + 1) * sizeof(WCHAR)));
}

BOOL CDeviceQuery::ShowCommunicationError() {
  // The status text module is loaded for the message alone; a module handed over stays as it is.
  HMODULE kept = StringModule();
  SetStringModule(nullptr);
  if (!LoadStatusResourceDll(m_printerName)) {
    SetStringModule(kept);
    return FALSE;
  }
  WCHAR message[512], caption[256];
  if (!LoadLongStringById(kStatusStringMessage, message)) {
    lstrcpynW(message, u"This command could not be completed because a printer communication error occurred.", 512);
  }
  if (!LoadStringById(kStatusStringCaption, caption)) lstrcpynW(caption, u"For Your Information", 256);
  MessageBoxW(nullptr, message, caption, MB_ICONERROR);
  FreeLibrary(StringModule());
  SetStringModule(kept);
  return TRUE;
}

BOOL CDeviceQuery::WriteEacStatus(DWORD value, HANDLE hPrinter) {
  return WriteUserSetting(hPrinter, TRUE, u"QXBIDIInfo", u"EACStatus", reinterpret_cast<const BYTE*>(&value),
                          sizeof value, REG_DWORD) == 1;
}
