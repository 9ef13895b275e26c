// CProgramInfo: the identity of the product being installed.
#pragma once

#include "CInstallProfile.h"
#include "CString.h"

// The product being installed.
class CProgramInfo {
 public:
  virtual ~CProgramInfo() {}
  // Reads PROGRAM_INFO; true only when MFG, MDL and VIDPID are all present.
  bool Load(CInstallProfile& profile);
  CString GetMFG() const { return m_cstrMFG; }
  CString GetMDL() const { return m_cstrMDL; }
  CString GetVIDPID() const { return m_cstrVIDPID; }
  CString GetProgramName() const { return m_cstrProgramName; }

  CString m_cstrMFG, m_cstrMDL, m_cstrVIDPID;
  CString m_cstrProgramName = "Velmora Printer Installer Program";
};
