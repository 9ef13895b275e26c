// CSystemDirInfo: the machine's folders as the installer uses them.
#pragma once

#include "CString.h"

// The machine's folders.
class CSystemDirInfo {
 public:
  CSystemDirInfo();
  virtual ~CSystemDirInfo() {}
  CString GetWindowsDir() const { return m_cstrWindowsDir; }
  CString GetSystemDir() const { return m_cstrSystemDir; }
  CString GetInfDir() const { return m_cstrInfDir; }
  CString GetProgramFilesDir() const { return m_cstrProgramFilesDir; }
  CString GetTempDir() const { return m_cstrTempDir; }
  bool Is64Bit() const { return m_b64Bit; }

  CString m_cstrWindowsDir, m_cstrSystemDir, m_cstrInfDir, m_cstrProgramFilesDir, m_cstrTempDir;
  bool m_b64Bit = false;
};
