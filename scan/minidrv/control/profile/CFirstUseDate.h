// The date a scanner was first used with this computer, kept in the registry and in the device.
#pragma once

#include <string>

#include "DRIVERLib.h"
#include "platform/Base.h"

class CFirstUseDate {
 public:
  // `modelNumber` names the registry value; `nvram` may be null (a reference is taken).
  CFirstUseDate(const char* modelNumber, INVRAMWrapper* nvram, unsigned long session);
  virtual ~CFirstUseDate();
  CFirstUseDate(const CFirstUseDate&) = delete;
  CFirstUseDate& operator=(const CFirstUseDate&) = delete;

  // Brings the stored and the device copy into line: the device's valid date wins, else the
  // stored one, else today. True when every write it made succeeded.
  virtual bool Synchronize();
  // The device's date as year << 16 | month << 8 | day; false (and 0) when it holds none.
  virtual bool GetDeviceDate(DWORD* packed);
  // The date code (two-digit years since 1990, three-digit day of the year) of the device's date.
  virtual bool GetDeviceDateCode(std::string* code);
  // Writes today as the stored date when there is no valid one; always true.
  virtual bool EnsureStoredDate();
  virtual bool GetStoredDateCode(std::string* code);

  static bool IsValidDate(const SYSTEMTIME& date);
  // `yearsSince1990` written with at least two digits, then the day of the year with three.
  static std::string FormatDateCode(int month, int day, int yearsSince1990);

 private:
  bool ReadStoredDate(SYSTEMTIME* date);
  bool WriteStoredDate(const SYSTEMTIME& date);
  bool ReadDeviceDate(SYSTEMTIME* date);
  bool WriteDeviceDate(const SYSTEMTIME& date);

  std::string m_valueName;
  INVRAMWrapper* m_pNVRAM;
  unsigned long m_hSession;
};
