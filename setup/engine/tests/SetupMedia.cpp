// The installation media and the installer's peers on a machine.
#include "SetupMedia.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"

namespace fs = std::filesystem;

namespace setuptest {

fs::path MediaSource() {
  const char* source = std::getenv("QX_SOURCE_DIR");
  // When QX_SOURCE_DIR is unset, the media is looked for under ./testing/media relative to the
  // working directory.
  return fs::path(source ? source : ".") / "testing" / "media";
}

fs::path HostPath(platform::Machine& machine, const std::string& platformPath) {
  // Drops the first three characters, expected to be a drive prefix such as "C:\"; a path of three
  // characters or fewer maps to the drive root. Every path lands on drive C, whatever letter it
  // names.
  std::string rest = platformPath.size() > 3 ? platformPath.substr(3) : "";
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return machine.DriveRoot('C') / rest;
}

std::string CopyMediaTo(platform::Machine& machine, const std::string& folder) {
  fs::path target = machine.DriveRoot('C') / folder;
  fs::create_directories(target);
  // overwrite_existing lets the copy run again over media copied earlier on the same machine.
  fs::copy(MediaSource(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string root = "C:\\" + folder;
  // After this, code that reads the application path sees setup.exe inside the copied folder.
  platform::SetApplicationPath(platform::Utf8ToUtf16(root + "\\setup.exe"));
  return root;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void InstallHelperPeers(const std::string& mediaFolder) {
  std::u16string folder = platform::Utf8ToUtf16(mediaFolder + "\\data");
  for (const char16_t* peer : {u"Brenquil.dll", u"Pelvoran.dll", u"PelvoranBasic.dll", u"Harlox.dll", u"Mordait.dll",
                                u"Fennwyr.dll", u"Quastel.dll", u"Caldrow.dll", u"HelperBare.dll"}) {
    platform::testing::InstallBuiltModule(peer, folder);
  }
}

bool InstallProgramPeer(const std::string& path) {
  std::u16string target = platform::Utf8ToUtf16(path);
  // Keeps the trailing backslash. For a path with no backslash, rfind gives npos, and npos plus
  // one wraps to 0, so the folder is empty.
  std::u16string folder = target.substr(0, target.rfind(u'\\') + 1);
  if (!platform::testing::InstallBuiltModule(u"qxsetup_programpeer.exe", folder)) return false;
  std::u16string built = folder + u"qxsetup_programpeer.exe";
  // The module is installed under its built name and then renamed to the requested file name,
  // replacing any file already there.
  return MoveFileExW(built.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

}  // namespace setuptest
