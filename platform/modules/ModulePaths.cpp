// Module names and platform paths: normalisation, folders and the host files behind them.
#include "ModulePaths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"

namespace platform {

namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Index where the file name begins: after the last backslash, else after a drive prefix, else 0,
// so "a\b.dll" gives 2 and "C:b.dll" gives 2.
size_t FileStart(std::u16string_view path) {
  size_t slash = path.find_last_of(u'\\');
  if (slash != std::u16string_view::npos) return slash + 1;
  if (path.size() >= 2 && path[1] == u':' && IsDriveLetter(path[0])) return 2;
  return 0;
}

}  // namespace

// Slashes become backslashes first so FileStart sees them; a file part ending in '.' loses that
// dot, one without any dot gains ".dll", so "kernel32" becomes "kernel32.dll" and "foo." becomes
// "foo"; an empty file part is left as is.
std::u16string NormalizeModuleName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) {
    if (c == u'/') c = u'\\';
  }
  size_t file = FileStart(out);
  std::u16string_view part = std::u16string_view(out).substr(file);
  if (!part.empty() && part.back() == u'.') {
    out.pop_back();
  } else if (!part.empty() && part.find(u'.') == std::u16string_view::npos) {
    out += u".dll";
  }
  return out;
}

bool HasFolder(std::u16string_view path) { return FileStart(path) != 0; }

std::u16string FilePart(std::u16string_view path) { return std::u16string(path.substr(FileStart(path))); }

std::u16string FolderPart(std::u16string_view path) {
  size_t start = FileStart(path);
  if (start == 0) return {};
  std::u16string folder(path.substr(0, start));
  // "C:\dir\" becomes "C:\dir", while "C:\" and the bare "C:" of "C:b.dll" stay unchanged.
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();  // keep "C:\" whole
  return folder;
}

std::u16string CurrentFolder() {
  WCHAR buffer[MAX_PATH * 4];
  DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  // A length at or above the buffer size is the size needed, so an unfitting path, like a failure,
  // gives an empty string.
  if (length == 0 || length >= MAX_PATH * 4) return {};
  return std::u16string(buffer, length);
}

// Only a regular file counts, and `host` gets its host path by reading the /proc/self/fd link; any
// failure returns an invalid descriptor.
HostDescriptor OpenModuleFile(const std::u16string& platformPath, std::filesystem::path& host) {
  HostDescriptor fd(OpenPlatformFile(platformPath, O_RDONLY, nullptr, nullptr));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::error_code ec;
  host = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd.Get()), ec);
  if (ec) return {};
  return fd;
}

}  // namespace platform
