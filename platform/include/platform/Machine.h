// The machine: a root directory that holds one simulated computer's files, registry and profile.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Types.h"

namespace platform {

// How the machine's clock answers GetSystemTime/GetLocalTime.
enum class TimeSource {
  System,  // the host's real clock
  Fixed,   // a set UTC instant that does not move (deterministic tests)
};

// Everything a machine says about itself. Stored as text in <root>/.machine/profile.
struct MachineProfile {
  // Platform version as GetVersionEx reports it.
  DWORD dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  DWORD dwMajorVersion = 5;
  DWORD dwMinorVersion = 1;
  DWORD dwBuildNumber = 2600;
  std::u16string szCSDVersion = u"Service Pack 3";
  WORD wServicePackMajor = 3;
  WORD wServicePackMinor = 0;
  BYTE wProductType = 1;  // VER_NT_WORKSTATION
  bool is64Bit = false;

  // Languages and code pages.
  LANGID uiLanguage = 0x0409;      // GetUserDefaultUILanguage
  LCID userLocale = 0x0409;        // GetUserDefaultLCID / GetUserDefaultLangID
  LCID systemLocale = 0x0409;      // GetSystemDefaultLCID / GetSystemDefaultLangID
  UINT ansiCodePage = 1252;        // CP_ACP
  UINT oemCodePage = 437;          // CP_OEMCP

  // The user the processes of this machine run as.
  std::u16string userName = u"User";
  std::u16string userSid = u"S-1-5-21-1004336348-1177238915-682003330-1000";
  bool isAdministrator = true;
  bool isRestricted = false;  // a restricted user: cannot write machine-wide state

  std::u16string computerName = u"QXHOST";

  TimeSource timeSource = TimeSource::System;
  LONGLONG fixedTimeUnixMs = 0;  // with TimeSource::Fixed: UTC milliseconds since 1970-01-01
  LONG timeZoneBiasMinutes = 0;  // UTC = local time + bias (the platform's sign convention)
  // The screen: size in pixels and resolution (GetSystemMetrics, GetDeviceCaps).
  LONG screenWidth = 1024;
  LONG screenHeight = 768;
  LONG screenDpi = 96;
  // Colour depth of the display (GetDeviceCaps(BITSPIXEL) of window and screen contexts): 1, 4,
  // 8, 16, 24 or 32. Drawing itself stays 24-bit whatever the depth.
  LONG screenBitsPerPixel = 32;
  // Whether the machine reaches the Internet (InternetAttemptConnect).
  bool internetConnected = true;

  bool operator==(const MachineProfile&) const = default;
};

// One simulated computer. Its state lives under Root():
//   drive_c/ ...         the C: drive (other drive letters: drive_<letter>/)
//   .machine/profile     the profile text
//   .machine/registry.db the registry store
//   .machine/...         other stand-in state (file attributes, named kernel objects, debug output)
class Machine {
 public:
  // Creates the machine's folders (and a default profile when none is stored) under `root`,
  // or opens the existing machine there. Throws std::runtime_error when the root is unusable.
  static std::shared_ptr<Machine> Open(const std::filesystem::path& root);

  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path StateDir() const { return m_root / ".machine"; }
  // Host folder of a drive letter ('C' or 'c' gives <root>/drive_c). The folder may not exist.
  std::filesystem::path DriveRoot(char letter) const;

  MachineProfile Profile() const;
  // Replaces the profile and stores it. Processes that opened the machine earlier keep theirs
  // until they open it again.
  void SetProfile(const MachineProfile& profile);

  // Platform folders of this machine, as platform paths.
  std::u16string WindowsDirectory() const { return u"C:\\WINDOWS"; }
  std::u16string SystemDirectory() const { return u"C:\\WINDOWS\\system32"; }
  std::u16string ProgramFilesDirectory() const { return u"C:\\Program Files"; }
  std::u16string CommonFilesDirectory() const { return u"C:\\Program Files\\Common Files"; }
  // Profile folder of the current user: "Documents and Settings" before major version 6, "Users" from it.
  std::u16string UserProfileDirectory() const;
  std::u16string TempDirectory() const;  // the user's temp folder

  // Text format of a profile (used by the machine tool as well).
  static std::string ProfileToText(const MachineProfile& profile);
  // Parses profile text; unknown keys are refused. Returns false with a reason in `error`.
  static bool ProfileFromText(const std::string& text, MachineProfile& profile, std::string& error);

 private:
  explicit Machine(std::filesystem::path root);
  void LoadProfile();
  void StoreProfile() const;

  friend class MachineForkGuard;  // holds the current machine's lock across fork

  std::filesystem::path m_root;
  mutable std::mutex m_lock;
  MachineProfile m_profile;
};

// The machine the calling process works on. Set by SetCurrentMachine, or at first use from the
// environment variable QX_MACHINE_ROOT (so child processes of a test share its machine). Null when
// neither names one; platform functions then fail with ERROR_NOT_READY.
std::shared_ptr<Machine> CurrentMachine();

// Makes `machine` the process's machine and exports its root in QX_MACHINE_ROOT for child
// processes. Passing null detaches the process (areas drop cached state of the old machine).
void SetCurrentMachine(std::shared_ptr<Machine> machine);

}  // namespace platform
