// COptionInfo: reading and logging the OPTION switches.
#include "COptionInfo.h"

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"

namespace {

// Systems whose message boxes and windows cannot lay text out from right to left: Windows 95 and
// Windows NT 3.x and 4.0.
bool WithoutRightToLeft() {
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return false;
  if (version.dwPlatformId == 1) return version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
  return version.dwPlatformId == 2 && version.dwMajorVersion <= 4;
}

}  // namespace

bool COptionInfo::GetOption(CInstallProfile& profile) {
  CString specific;
  // Falls back to the plain OPTION section; both reads below then use the same section.
  if (!profile.FindSpecificSection("OPTION", specific)) {
    GetLog().WriteLog("Get Option fail");
    specific = "OPTION";
  }
  m_cstrSection = specific;
  // A key in the specific section wins, and OPTION supplies the keys the specific section lacks.
  auto read = [&](const char* key, DWORD& value) {
    return profile.GetDword(specific, key, &value) || profile.GetDword("OPTION", key, &value);
  };
  struct Flag {
    const char* key;
    bool* flag;
    const char* on;
    const char* off;
    bool always;  // logged and reset even when the key is missing
    // The value an `always` flag takes when its key is missing.
    bool missingValue;
  } flags[] = {
      {"USB_ONLY", &m_bUsbOnly, "USB ONLY Option is ON", "USB ONLY Option is OFF", true, false},
      {"NETWORK", &m_bNetwork, "NETWORK Option is ON", "NETWORK Option is OFF", true, false},
      {"WIRELESS", &m_bWireless, "WIRELESS Option is ON", "WIRELESS Option is OFF", true, false},
      {"DEVICE_INSTALL", &m_bDeviceInstall, "INSTALL DEVICE Option is ON", "INSTALL DEVICE Option is OFF", false, false},
      {"SHOW_INST_ERROR", &m_bShowInstError, "SHOW INSTALL ERROR Option is ON", "SHOW INSTALL ERROR Option is OFF",
       false, false},
      {"RIGHT_ALIGN", &m_bRightAlign, "RIGHT ALIGN Option is ON", "RIGHT ALIGN Option is OFF", true, false},
      {"PRECREATE_DLG", &m_bPrecreateDlg, "PRECREATE DIALOG option is ON", "PRECREATE DIALOG option is OFF", false,
       false},
      {"MAIN_ONLY", &m_bMainOnly, "JUST MAIN option is ON", "JUST MAIN option is OFF", false, false},
      {"SET_SOURCE_PATH", &m_bSetSourcePath, "SET SOURCE PATH option is ON", "SET SOURCE PATH option is OFF", false,
       false},
      {"USE_PUBLIC_OID", &m_bUsePublicOid, "USE PUBLIC OID option is ON", "USE PUBLIC OID option is OFF", false, false},
      {"USE_IPX", &m_bUseIpx, "USE IPX option is ON", "USE IPX option is OFF", false, false},
      {"STOP_FIREWALL", &m_bStopFirewall, "Stop Firewall option is ON", "Stop Firewall option is OFF", false, false},
      {"TEVO", &m_bTevo, "TEVO option is ON", "TEVO option is OFF", false, false},
      {"MAINTENANCE_ON", &m_bMaintenanceOn, "MAINTENANCE Option is ON", "MAINTENANCE Option is OFF", true, true},
  };
  for (Flag& f : flags) {
    DWORD value = 0;
    // Flags without `always` keep their current value when the key is missing and are not logged,
    // so DEVICE_INSTALL and PRECREATE_DLG stay on by default. Among the `always` flags, only
    // MAINTENANCE_ON resets to on.
    bool found = read(f.key, value);
    // Any non-zero number turns a flag on.
    if (found) {
      *f.flag = value != 0;
      // m_bTevoKey records that TEVO was given at all, whatever its value.
      if (f.flag == &m_bTevo) m_bTevoKey = true;
    } else if (f.always) {
      *f.flag = f.missingValue;
    }
    // Right alignment is turned off on systems that cannot lay text out right to left, even when
    // the key asks for it. This happens before the log line, so the log shows the final value.
    if (f.flag == &m_bRightAlign && WithoutRightToLeft()) *f.flag = false;
    if (found || f.always) GetLog().WriteLog("%s", *f.flag ? f.on : f.off);
  }
  DWORD community = 0;
  // Zero or a missing key keeps the previous size, 14 at first.
  if (read("COMMUNITY_SIZE", community) && community != 0) m_dwCommunitySize = community;
  GetLog().WriteLog("Community Name size = %d", static_cast<int>(m_dwCommunitySize));
  return true;
}
