// The first-use date: registry copy (month, day, year packed high to low) and device copy.
#include "CFirstUseDate.h"

#include <cstdio>

#include "platform/Registry.h"

namespace {

constexpr const char* kDateKey = "SOFTWARE\\Corvane\\BOD";

// This is the Gregorian rule: 2000 is a leap year and 2100 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

SYSTEMTIME Date(int year, int month, int day) {
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDay = WORD(day);
  return st;
}

}  // namespace

CFirstUseDate::CFirstUseDate(const char* modelNumber, INVRAMWrapper* nvram, unsigned long session)
    : m_valueName(modelNumber ? modelNumber : ""), m_pNVRAM(nvram), m_hSession(session) {
  if (m_pNVRAM) m_pNVRAM->AddRef();
}

CFirstUseDate::~CFirstUseDate() {
  if (m_pNVRAM) m_pNVRAM->Release();
}

// Each field is checked on its own, so day 31 passes for any month.
bool CFirstUseDate::IsValidDate(const SYSTEMTIME& d) {
  return d.wMonth >= 1 && d.wMonth <= 12 && d.wDay >= 1 && d.wDay <= 31 && d.wYear >= 2000 && d.wYear <= 2100;
}

// The ordinal is the day of the year. Example: for March 1 of 2024 (a leap year), 1 + 2/5 + 59 + 1
// = 61, and with 34 years since 1990 the code is "34061". January days map to themselves and
// February 1 gives 32.
std::string CFirstUseDate::FormatDateCode(int month, int day, int yearsSince1990) {
  int year = yearsSince1990 + 1990;
  int ordinal = month < 3 ? day + (153 * (month + 9) + 2) / 5 - 306
                          : day + (153 * (month - 3) + 2) / 5 + 59 + (IsLeapYear(year) ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%02d%03d", yearsSince1990, ordinal);
  return text;
}

bool CFirstUseDate::ReadStoredDate(SYSTEMTIME* date) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDateKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, size = sizeof value, type = 0;
  // The value name is the model number, or empty when none was given.
  LSTATUS status = RegQueryValueExA(key, m_valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // The value must be exactly four bytes; its registry type is not checked.
  if (status != ERROR_SUCCESS || size != sizeof value) return false;
  *date = Date(int(value & 0xFFFF), int(value >> 24), int((value >> 16) & 0xFF));
  return IsValidDate(*date);
}

bool CFirstUseDate::WriteStoredDate(const SYSTEMTIME& date) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDateKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  DWORD value = DWORD(date.wMonth) << 24 | DWORD(date.wDay & 0xFF) << 16 | DWORD(date.wYear);
  bool ok = RegSetValueExA(key, m_valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value) == ERROR_SUCCESS;
  // The key is closed even when the write failed. The result is true only if both steps succeed.
  return RegCloseKey(key) == ERROR_SUCCESS && ok;
}

bool CFirstUseDate::ReadDeviceDate(SYSTEMTIME* date) {
  if (!m_pNVRAM) return false;
  unsigned long value = 0, error = 0;
  if (FAILED(m_pNVRAM->GetNVRAMValue(m_hSession, NVRAM_FIRST_USE_DATE, &value, &error))) return false;
  DWORD v = DWORD(value);
  *date = Date(int(v >> 16), int(v & 0xFF), int((v >> 8) & 0xFF));
  // An all-zero value counts as no date on the device.
  if (date->wYear == 0 && date->wMonth == 0 && date->wDay == 0) return false;
  return IsValidDate(*date);
}

bool CFirstUseDate::WriteDeviceDate(const SYSTEMTIME& date) {
  if (!m_pNVRAM) return false;
  unsigned long error = 0;
  DWORD value = DWORD(date.wYear) << 16 | DWORD(date.wDay & 0xFF) << 8 | DWORD(date.wMonth & 0xFF);
  return SUCCEEDED(m_pNVRAM->SetNVRAMValue(m_hSession, NVRAM_FIRST_USE_DATE, value, &error));
}

// The device copy wins and overwrites the registry; otherwise the registry copy is written to the
// device. With neither, today's date goes to the registry first and reaches the device only if
// that write worked.
bool CFirstUseDate::Synchronize() {
  SYSTEMTIME stored{}, device{};
  bool haveStored = ReadStoredDate(&stored);
  bool haveDevice = ReadDeviceDate(&device);
  if (haveDevice) return WriteStoredDate(device);
  if (haveStored) return WriteDeviceDate(stored);
  SYSTEMTIME today{};
  GetLocalTime(&today);
  if (!IsValidDate(today)) return false;
  if (!WriteStoredDate(today)) return false;
  return WriteDeviceDate(today);
}

bool CFirstUseDate::GetDeviceDate(DWORD* packed) {
  if (!packed) return false;
  *packed = 0;
  SYSTEMTIME d{};
  if (!ReadDeviceDate(&d)) return false;
  *packed = DWORD(d.wYear) << 16 | DWORD(d.wMonth) << 8 | DWORD(d.wDay);
  return true;
}

bool CFirstUseDate::GetDeviceDateCode(std::string* code) {
  SYSTEMTIME d{};
  if (!code || !ReadDeviceDate(&d)) return false;
  *code = FormatDateCode(d.wMonth, d.wDay, d.wYear - 1990);
  return true;
}

// This returns true even when reading and writing the registry both failed.
bool CFirstUseDate::EnsureStoredDate() {
  SYSTEMTIME d{};
  if (!ReadStoredDate(&d)) {
    GetLocalTime(&d);
    WriteStoredDate(d);
  }
  return true;
}

bool CFirstUseDate::GetStoredDateCode(std::string* code) {
  SYSTEMTIME d{};
  if (!code || !ReadStoredDate(&d)) return false;
  *code = FormatDateCode(d.wMonth, d.wDay, d.wYear - 1990);
  return true;
}
