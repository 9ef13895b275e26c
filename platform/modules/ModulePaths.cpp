// Module names and platform paths: normalisation, folders and the host files behind them.
#include "ModulePaths.h"

#include <vector>

#include "PathsStub.h"
#include "platform/Text.h"

namespace platform {

namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

size_t FileStart(std::u16string_view path) {
  size_t slash = path.find_last_of(u'\\');
  if (slash != std::u16string_view::npos) return slash + 1;
  if (path.size() >= 2 && path[1] == u':' && IsDriveLetter(path[0])) return 2;
  return 0;
}

}  // namespace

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
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();  // keep "C:\" whole
  return folder;
}

std::u16string FullPlatformPath(std::u16string_view path) {
  if (path.empty()) return {};
  if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return {};  // network paths
  std::u16string drive, rest;
  if (path.size() >= 2 && path[1] == u':' && IsDriveLetter(path[0])) {
    drive = std::u16string(1, UpperChar(path[0])) + u":";
    rest = std::u16string(path.substr(2));
  } else {
    std::u16string current = CurrentFolder();
    if (current.size() < 2 || current[1] != u':') return {};
    drive = current.substr(0, 2);
    rest = path[0] == u'\\' ? std::u16string(path) : current.substr(2) + u"\\" + std::u16string(path);
  }
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t end = rest.find(u'\\', i);
    if (end == std::u16string::npos) end = rest.size();
    std::u16string part = rest.substr(i, end - i);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::u16string full = drive;
  if (parts.empty()) return full + u"\\";
  for (const std::u16string& part : parts) full += u"\\" + part;
  return full;
}

std::u16string CurrentFolder() { return stub::CurrentDirectory(); }

bool ExistingHostFile(const std::u16string& platformPath, std::filesystem::path& host) {
  std::filesystem::path candidate;
  if (!stub::HostPathFromPlatform(platformPath, candidate)) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(candidate, ec)) return false;
  host = std::filesystem::canonical(candidate, ec);
  return !ec;
}

}  // namespace platform
