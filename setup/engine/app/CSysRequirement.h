// CSysRequirement: the minimum requirements the data profile states (free space, unsupported
// systems, a USB device).
#pragma once

#include "CString.h"
#include "platform/Types.h"

class CSysRequirement {
 public:
  // Reads SYSTEM_REQUIREMENT of the data profile; without it every check passes.
  CSysRequirement();
  virtual ~CSysRequirement() {}

  bool CheckSystem(bool usbOnly, bool network);
  bool CheckFreeSpace(const char* folder, bool showMessage);

  bool m_bEnabled = false;
  DWORD m_dwFreeSpace = 0;  // MB, 0: no check
  CString m_cstrUnsupportedOS;
  CString m_cstrNotSupportedMsg, m_cstrNoFreeSpaceMsg, m_cstrUsbMsg;
};
