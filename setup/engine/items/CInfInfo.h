// CInfInfo: the facts the installer reads from a device INF: class, manufacturer, model section,
// driver name and index, and whether a printer driver builds on the system's Unidrv.
#pragma once

#include "platform/SetupApi.h"

class CInfInfo {
 public:
  CInfInfo();
  virtual ~CInfInfo() {}

  // Reads everything from the INF at `path`; for classes other than Printer and Image only the class.
  bool Init(const char* path, int driverIndex, const char* driverName);
  // The [Version] Class of the INF (it must fit `size` with its terminator).
  bool GetClass(const char* path, char* out, DWORD size);
  bool GetInfo(HINF inf, int driverIndex, const char* driverName);
  bool CheckDriverNameAndIndex(HINF inf, const char* section, int driverIndex, const char* driverName);
  bool CheckUniDrv(HINF inf);
  bool HasSection(HINF inf, const char* section);
  bool GetField(HINF inf, const char* section, DWORD line, DWORD field, char* out, DWORD size);
  bool GetLineText(HINF inf, const char* section, const char* key, char* out, DWORD size);
  void Clear();

  char m_szClass[260];
  char m_szDriverName[260];
  char m_szManufacturer[260];
  char m_szModelSection[260];
  bool m_bUniDrv;
  int m_nDriverIndex;
};
