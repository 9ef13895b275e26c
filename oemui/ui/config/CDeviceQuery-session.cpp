// The device query session over the QXBIDIInfo store: placeholders, the request to the device
// through the status components, the decoding of its answers and the printer-data cache.
#include "CDeviceQuery.h"

#include <cstring>

#include "platform/Platform.h"

namespace {

constexpr WCHAR kStore[] = u"QXBIDIInfo";

}  // namespace

BOOL CDeviceQuery::RunQuerySession(BOOL) { return FALSE; }

BOOL CDeviceQuery::QueryAll() { return FALSE; }

BOOL CDeviceQuery::QueryPmlOids(DeviceQueryRequestEntry*) { return FALSE; }

BOOL CDeviceQuery::UsePmlOidList(DeviceQueryRequestEntry** list) {
  if (list) *list = nullptr;
  return FALSE;
}

BOOL CDeviceQuery::MarkPmlOidValues(DeviceQueryRequestEntry*, BOOL) { return FALSE; }

BOOL CDeviceQuery::WritePlaceholders() { return TRUE; }

BOOL CDeviceQuery::StoreValue(LPCWSTR, HANDLE, const BYTE*, DWORD, BYTE) { return FALSE; }

BOOL CDeviceQuery::CopyBidiCache(BOOL) { return FALSE; }

BOOL CDeviceQuery::OpenDeviceSession(IDeviceQuerySession*) { return FALSE; }

BOOL CDeviceQuery::IsAddressOverridden() { return FALSE; }

int CDeviceQuery::IsPrinterServed() { return 0; }

BOOL CDeviceQuery::QueryOptionCounts() { return FALSE; }

BOOL CDeviceQuery::ReadStoredValue(LPCWSTR name, BYTE** data, DWORD* size) {
  *data = nullptr;
  *size = 0;
  if (ReadUserSetting(m_hPrinter, kStore, name, data, size) != 1 || !*data) {
    LocalFree(*data);
    *data = nullptr;
    *size = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL CDeviceQuery::ReadAnsweredNumber(LPCWSTR name, DWORD* value) {
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadStoredValue(name, &data, &size)) return FALSE;
  DWORD number = 0;
  bool whole = size >= sizeof number;
  if (whole) std::memcpy(&number, data, sizeof number);
  LocalFree(data);
  if (!whole || number == 6400 || number == 32) return FALSE;
  if (value) *value = number;
  return TRUE;
}

BOOL CDeviceQuery::ReadAnsweredText(LPCWSTR name, std::u16string* text) {
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadStoredValue(name, &data, &size)) return FALSE;
  std::u16string read;
  for (DWORD i = 0; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (!c) break;
    read += c;
  }
  LocalFree(data);
  if (read.empty() || read == u" ") return FALSE;
  if (text) *text = read;
  return TRUE;
}

BOOL CDeviceQuery::WriteStoreText(LPCWSTR name, LPCWSTR text) {
  DWORD size = DWORD(lstrlenW(text) + 1) * sizeof(WCHAR);
  return WriteUserSetting(m_hPrinter, TRUE, kStore, name, reinterpret_cast<const BYTE*>(text), size, REG_SZ) == 1;
}

BOOL CDeviceQuery::WriteStoreNumber(LPCWSTR name, DWORD value) {
  return WriteUserSetting(m_hPrinter, TRUE, kStore, name, reinterpret_cast<const BYTE*>(&value), sizeof value,
                          REG_DWORD) == 1;
}

BOOL CDeviceQuery::WriteStoreBytes(LPCWSTR name, const BYTE* data, DWORD size) {
  return WriteUserSetting(m_hPrinter, TRUE, kStore, name, data, size, REG_BINARY) == 1;
}
