// The machine's shell folders: the CSIDL and FOLDERID tables and the profile folders they lie in.
#include "platform/internal/ShellFolders.h"

#include <cstring>

#include "platform/Files.h"

namespace platform {

namespace {

// Takes a fresh copy of the profile on each call, so the result follows the latest SetProfile.
bool IsVersion6(const Machine& machine) { return machine.Profile().dwMajorVersion >= 6; }

struct KnownFolder {
  const GUID* id;
  int csidl;
};

// Pairs each supported known-folder GUID with the CSIDL whose path ShellFolder builds.
const KnownFolder kKnownFolders[] = {
    {&FOLDERID_Documents, CSIDL_PERSONAL},
    {&FOLDERID_Fonts, CSIDL_FONTS},
    {&FOLDERID_RoamingAppData, CSIDL_APPDATA},
    {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA},
    {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA},
    {&FOLDERID_Windows, CSIDL_WINDOWS},
    {&FOLDERID_System, CSIDL_SYSTEM},
    {&FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES},
    {&FOLDERID_ProgramFilesCommon, CSIDL_PROGRAM_FILES_COMMON},
    {&FOLDERID_Profile, CSIDL_PROFILE},
};

}  // namespace

std::u16string AllUsersProfileDirectory(const Machine& machine) {
  return IsVersion6(machine) ? u"C:\\ProgramData" : u"C:\\Documents and Settings\\All Users";
}

// Profile folders are built from UserProfileDirectory, the others from the machine's fixed
// folders. Version 6 and later use the newer layout, so CSIDL_APPDATA is <profile>\AppData\Roaming
// there but <profile>\Application Data before. A CSIDL not listed here gives an empty string.
std::u16string ShellFolder(const Machine& machine, int csidl) {
  bool v6 = IsVersion6(machine);
  std::u16string profile = machine.UserProfileDirectory();
  switch (csidl) {
    case CSIDL_PERSONAL: return profile + (v6 ? u"\\Documents" : u"\\My Documents");
    case CSIDL_APPDATA: return profile + (v6 ? u"\\AppData\\Roaming" : u"\\Application Data");
    case CSIDL_LOCAL_APPDATA: return profile + (v6 ? u"\\AppData\\Local" : u"\\Local Settings\\Application Data");
    case CSIDL_COMMON_APPDATA: return AllUsersProfileDirectory(machine) + (v6 ? u"" : u"\\Application Data");
    case CSIDL_WINDOWS: return machine.WindowsDirectory();
    case CSIDL_SYSTEM: return machine.SystemDirectory();
    case CSIDL_FONTS: return machine.WindowsDirectory() + u"\\Fonts";
    case CSIDL_PROGRAM_FILES: return machine.ProgramFilesDirectory();
    case CSIDL_PROGRAM_FILES_COMMON: return machine.CommonFilesDirectory();
    case CSIDL_PROFILE: return profile;
    default: return {};
  }
}

// Compares the raw GUID bytes against each entry in turn; the result is -1 when the GUID is not
// listed.
int CsidlOfKnownFolder(const GUID& id) {
  for (const KnownFolder& k : kKnownFolders)
    if (std::memcmp(k.id, &id, sizeof(GUID)) == 0) return k.csidl;
  return -1;
}

}  // namespace platform
