// CDriverIniFile: the driver's INI file (the first dependent file with ".INI" in its name) and its
// ComponentFiles section, which names the component and resource modules of the driver.
#pragma once

#include "platform/Platform.h"

class CDriverIniFile {
 public:
  CDriverIniFile();
  ~CDriverIniFile() = default;
  // 1 and the INI path kept when the printer's driver has an INI file, else 0.
  int FindDriverIniFile(HANDLE hPrinter);
  // Reads key `key` of ComponentFiles into `out` (30 characters). 1 when read (a missing key gives
  // the default); 0 with the default when the value has 29 characters or more; 0 and the buffer
  // untouched for a null argument, a default longer than 30 characters or no INI file.
  int GetComponentFileName(WCHAR* out, LPCWSTR defaultName, LPCWSTR key);
  const WCHAR* Path() const { return m_path; }

 private:
  WCHAR m_path[MAX_PATH];
};

// The value of a ComponentFiles key with its default for a printer (the default when the driver
// has no INI file). `out` holds 30 characters.
void ReadComponentFileName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName, WCHAR* out);
