// COptionInfo: the switches of the installer's OPTION section.
#pragma once

#include "CInstallProfile.h"

// The switches of the OPTION section.
class COptionInfo {
 public:
  virtual ~COptionInfo() {}
  // Reads the options from the most specific OPTION section, then OPTION; logs each. Always true.
  bool GetOption(CInstallProfile& profile);

  bool m_bUsbOnly = false;
  bool m_bNetwork = false;
  bool m_bWireless = false;
  bool m_bRemoteInstall = false;  // set by the remote-install command, not by a key
  bool m_bDeviceInstall = true;
  bool m_bShowInstError = false;
  bool m_bRightAlign = false;
  bool m_bPrecreateDlg = true;
  bool m_bMainOnly = false;
  bool m_bSetSourcePath = false;
  bool m_bUsePublicOid = false;
  bool m_bUseIpx = false;
  bool m_bStopFirewall = false;
  bool m_bTevo = false;
  bool m_bTevoKey = false;
  bool m_bMaintenanceOn = true;
  DWORD m_dwCommunitySize = 14;
  // The most specific OPTION section the options were last read from.
  CString m_cstrSection;
};
