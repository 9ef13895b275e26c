// Temporary stand-ins for the files area's path functions, until that area lands.
#include "PathsStub.h"

#include "platform/Machine.h"
#include "platform/Text.h"

namespace platform::stub {

// Turns a drive-absolute platform path into a host path under that drive's root, one '\'-separated
// part at a time, and returns true whenever the "X:\" prefix is valid, even if the final file does
// not exist.
bool HostPathFromPlatform(std::u16string_view platformPath, std::filesystem::path& host) {
  auto machine = CurrentMachine();
  if (!machine || platformPath.size() < 3 || platformPath[1] != u':' || platformPath[2] != u'\\') return false;
  std::filesystem::path current = machine->DriveRoot(static_cast<char>(platformPath[0]));
  std::u16string_view rest = platformPath.substr(3);
  while (!rest.empty()) {
    size_t end = rest.find(u'\\');
    std::u16string_view part = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    // Empty parts from a doubled or trailing '\' add nothing to the path.
    if (part.empty()) continue;
    std::filesystem::path next = current / Utf16ToUtf8(part);
    std::error_code ec;
    // When the exact-case name is missing, the first case-insensitive match in the folder is
    // taken; with no match the literal name stays. For example, "C:\Mods\TestMod.DLL" reaches
    // testmod.dll.
    if (!std::filesystem::exists(next, ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(current, ec)) {
        if (CompareNoCase(Utf8ToUtf16(entry.path().filename().string()), part) == 0) {
          next = entry.path();
          break;
        }
      }
    }
    current = next;
  }
  host = current;
  return true;
}

std::u16string CurrentDirectory() {
  auto machine = CurrentMachine();
  // Answers the machine's system folder, or a fixed one when no machine is current.
  return machine ? machine->SystemDirectory() : std::u16string(u"C:\\WINDOWS\\system32");
}

}  // namespace platform::stub
