// Test support of the installer engine: machines with the installation media and file helpers.
#include "SetupTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/Modules.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace setuptest {

fs::path MediaSource() {
  const char* source = std::getenv("QX_SOURCE_DIR");
  return fs::path(source ? source : ".") / "testing" / "media";
}

fs::path HostPath(platform::Machine& machine, const std::string& platformPath) {
  std::string rest = platformPath.size() > 3 ? platformPath.substr(3) : "";
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return machine.DriveRoot('C') / rest;
}

std::string CopyMediaTo(platform::Machine& machine, const std::string& folder) {
  fs::path target = machine.DriveRoot('C') / folder;
  fs::create_directories(target);
  fs::copy(MediaSource(), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string root = "C:\\" + folder;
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

}  // namespace setuptest
