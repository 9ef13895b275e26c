// CRegRootInfo: the registry keys of the installation's records.
#pragma once

#include "CProgramInfo.h"
#include "CString.h"

// The registry roots of the installation's records (under HKEY_LOCAL_MACHINE).
class CRegRootInfo {
 public:
  virtual ~CRegRootInfo() {}
  bool Build(const CProgramInfo* program);
  CString GetInstallingKey() const { return m_cstrInstalling; }
  CString GetInstallingHistoryKey() const { return m_cstrInstallingHistory; }
  CString GetInstalledKey() const { return m_cstrInstalled; }
  CString GetInstalledHistoryKey() const { return m_cstrInstalledHistory; }
  CString GetUninstallInfoKey() const { return m_cstrUninstallInfo; }

  CString m_cstrInstalling, m_cstrInstallingHistory, m_cstrInstalled, m_cstrInstalledHistory, m_cstrUninstallInfo;
};
