// CSysRequirement: free space, unsupported systems and a USB device, as the data profile asks.
#include "CSysRequirement.h"

#include <string>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CSetupApp.h"
#include "platform/Windowing.h"

namespace {

void Show(const CString& text) {
  SetupMessageBox(GetWizardWnd(), text.c_str(), GetProgramInfo().m_cstrProgramName.c_str(), MB_OK);
}

}  // namespace

CSysRequirement::CSysRequirement() {
  // These English texts stay in force unless the profile's SYSTEM_REQUIREMENT overrides them.
  m_cstrNotSupportedMsg = "This Windows Version is not supported.\r\nThe Setup program will be terminated.";
  m_cstrNoFreeSpaceMsg =
      "The available Disk space is not enough. Please increase available disk space about \"%s\" and try again.";
  m_cstrUsbMsg =
      "USB Devic is not available. Please check the configuration of system and BIOS then USB device as available "
      "status and try again.";
  CInstallProfile& data = GetDataProfile();
  // Without the section m_bEnabled stays false and both checks pass at once.
  if (!data.HasSection("SYSTEM_REQUIREMENT")) return;
  m_bEnabled = true;
  DWORD space = 0;
  // A missing or zero FREE_SPACE leaves the free-space check off.
  if (data.GetDword("SYSTEM_REQUIREMENT", "FREE_SPACE", &space)) m_dwFreeSpace = space;
  CString value;
  if (data.GetString("SYSTEM_REQUIREMENT", "UNSUPPORTED_OS", value)) m_cstrUnsupportedOS = value;
  if (data.GetString("SYSTEM_REQUIREMENT", "MSG_NOT_SUPPORTED_OS", value)) m_cstrNotSupportedMsg = value;
  if (data.GetString("SYSTEM_REQUIREMENT", "MSG_NO_FREE_SPACE", value)) m_cstrNoFreeSpaceMsg = value;
  if (data.GetString("SYSTEM_REQUIREMENT", "MSG_USB_NOT_AVAILABLE", value)) m_cstrUsbMsg = value;
}

bool CSysRequirement::CheckFreeSpace(const char* folder, bool showMessage) {
  if (!m_bEnabled || m_dwFreeSpace == 0) return true;
  int free = GetExtDll().GetDiskFreeSpaceVL(folder ? folder : ".");
  // A zero from the helper counts as a pass; otherwise the figure is compared directly with the MB
  // requirement.
  if (free == 0 || static_cast<DWORD>(free) >= m_dwFreeSpace) return true;
  if (showMessage) {
    std::string message = m_cstrNoFreeSpaceMsg.c_str();
    size_t at = message.find("%s");
    // Only the first "%s" is replaced, e.g. FREE_SPACE 200 makes the default read `about "200MB"`.
    if (at != std::string::npos) message.replace(at, 2, FormatAnsi("%uMB", static_cast<unsigned>(m_dwFreeSpace)));
    Show(message.c_str());
  }
  return false;
}

bool CSysRequirement::CheckSystem(bool usbOnly, bool network) {
  if (!m_bEnabled) return true;
  if (!CheckFreeSpace(".", true)) return false;
  // The list is trimmed and upper-cased and then split at blanks and commas; "WIN98, WINME"
  // against WINME matches on the third piece, and the empty piece between "," and " " never
  // matches a non-empty name.
  std::string list = ToUpperAnsi(std::string(TrimChars(m_cstrUnsupportedOS.c_str(), " \"\t")));
  std::string os = ToUpperAnsi(GetInstallInfo().GetOSName().c_str());
  size_t at = 0;
  while (at <= list.size() && !os.empty()) {
    size_t end = list.find_first_of(" ,", at);
    if (end == std::string::npos) end = list.size();
    if (list.substr(at, end - at) == os) {
      Show(m_cstrNotSupportedMsg);
      return false;
    }
    at = end + 1;
  }
  // The USB device is checked only for a USB-only setup that is not a network one; a count of -1
  // from GetDevicePort is taken as no USB device.
  if (usbOnly && !network) {
    const CProgramInfo& program = GetProgramInfo();
    char port[16385] = {};
    int count = 0;
    GetExtDll().GetDevicePort(program.m_cstrMFG.c_str(), program.m_cstrMDL.c_str(), program.m_cstrVIDPID.c_str(), port,
                              &count);
    if (count == -1) {
      Show(m_cstrUsbMsg);
      return false;
    }
  }
  return true;
}
