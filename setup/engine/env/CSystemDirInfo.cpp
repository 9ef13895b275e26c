// CSystemDirInfo: the machine's Windows, system, INF, Program Files and temporary folders.
#include "CSystemDirInfo.h"

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"

CSystemDirInfo::CSystemDirInfo() {
  char buffer[MAX_PATH] = {};
  UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  // These calls answer the needed size when the buffer is too small, so an answer of MAX_PATH or
  // more, like zero, leaves the folder empty.
  m_cstrSystemDir = n && n < MAX_PATH ? buffer : "";
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // On platform 2 with product type 3 and suite bit 0x10, the Windows folder comes from the
  // registry's SystemRoot, or else is the parent of the system folder.
  bool terminalServer = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) && version.dwPlatformId == 2 &&
                        version.wProductType == 3 && (version.wSuiteMask & 0x10);
  if (terminalServer) {
    char root[4097] = {};
    if (CRegistry::GetValue("Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", root) == 0) {
      m_cstrWindowsDir = CutPath(root);
    } else {
      m_cstrWindowsDir = m_cstrSystemDir.Left(m_cstrSystemDir.ReverseFind('\\'));
    }
  } else {
    n = GetWindowsDirectoryA(buffer, MAX_PATH);
    m_cstrWindowsDir = n && n < MAX_PATH ? buffer : "";
  }
  m_cstrInfDir = m_cstrWindowsDir + "\\Inf";
  n = GetTempPathA(MAX_PATH, buffer);
  m_cstrTempDir = n && n < MAX_PATH ? buffer : "";
  // The temporary folder is kept without its trailing backslash, like the other folders.
  m_cstrTempDir.TrimRight("\\");
  char programFiles[4097] = {};
  if (CRegistry::GetValue("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", programFiles) == 0)
    m_cstrProgramFilesDir = CutPath(programFiles);
  BOOL wow64 = FALSE;
  // True only for a 32-bit process running under WOW64; a failed call counts as false.
  m_b64Bit = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}
