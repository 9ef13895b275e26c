// A parsed, absolute platform path (drive and components) and its resolution to a host path.
#include "PlatformPath.h"

#include "FolderIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/internal/MachineListeners.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t UpperDrive(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// The process's current directory. A forked child keeps its parent's, as a started process does.
struct CurrentDirectoryState {
  std::mutex lock;
  std::u16string path = u"C:\\";
};

CurrentDirectoryState& CurrentState() {
  static CurrentDirectoryState* state = [] {
    auto s = std::make_unique<CurrentDirectoryState>();  // never destroyed: used from exit handlers
    // A new machine starts with the root of C: as the current directory.
    RegisterMachineListener(
        [](void* context) {
          auto* st = static_cast<CurrentDirectoryState*>(context);
          std::lock_guard<std::mutex> guard(st->lock);
          st->path = u"C:\\";
        },
        s.get());
    return s.release();
  }();
  return *state;
}

// True for a name the platform keeps for a device, with any extension (and blanks before it):
// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$ and CONOUT$.
bool IsDeviceName(std::u16string_view name) {
  std::u16string_view base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
    if (CompareNoCase(base, device) == 0) return true;
  if (base.size() != 4 || base[3] < u'1' || base[3] > u'9') return false;
  return CompareNoCase(base.substr(0, 3), u"COM") == 0 || CompareNoCase(base.substr(0, 3), u"LPT") == 0;
}

}  // namespace

bool IsInvalidNameChar(char16_t c) {
  if (c < 0x20) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
    case u'?':
    case u'*':
    case u'\\':
    case u'/':
      return true;
    default:
      return false;
  }
}

DWORD PlatformPath::Parse(std::u16string_view text, PlatformPath& out, unsigned flags) {
  if (text.empty()) return ERROR_PATH_NOT_FOUND;
  std::u16string_view s = text;
  bool verbatim = false;  // "\\?\" turns off the device names as well
  if (s.size() >= 4 && IsSeparator(s[0]) && IsSeparator(s[1]) && s[2] == u'?' && IsSeparator(s[3])) {
    verbatim = true;
    s.remove_prefix(4);  // "\\?\C:\..." names the same file as "C:\..."
    if (s.size() >= 4 && CompareNoCase(s.substr(0, 3), u"UNC") == 0 && IsSeparator(s[3])) return ERROR_BAD_NETPATH;
    // "\\?\usb#vid_..." and the like name devices, which hold no files.
    if (s.size() < 2 || s[1] != u':') return ERROR_FILE_NOT_FOUND;
  } else if (s.size() >= 4 && IsSeparator(s[0]) && IsSeparator(s[1]) && s[2] == u'.' && IsSeparator(s[3])) {
    return ERROR_FILE_NOT_FOUND;  // the device namespace holds no files
  } else if (s.size() >= 2 && IsSeparator(s[0]) && IsSeparator(s[1])) {
    return ERROR_BAD_NETPATH;  // \\server\share: the machine has no network shares
  }

  PlatformPath current;
  {
    std::u16string cur = CurrentDirectory();
    current.m_drive = UpperDrive(cur[0]);
    size_t i = 3;
    while (i < cur.size()) {
      size_t j = cur.find(u'\\', i);
      if (j == std::u16string::npos) j = cur.size();
      if (j > i) current.m_components.emplace_back(cur.substr(i, j - i));
      i = j + 1;
    }
  }

  PlatformPath result;
  std::u16string_view rest;
  if (s.size() >= 2 && s[1] == u':') {
    if (!IsDriveLetter(s[0])) return ERROR_INVALID_NAME;
    result.m_drive = UpperDrive(s[0]);
    rest = s.substr(2);
    // "C:name" is relative to the current directory when it is on that drive, else to its root.
    if ((rest.empty() || !IsSeparator(rest[0])) && result.m_drive == current.m_drive)
      result.m_components = current.m_components;
  } else if (IsSeparator(s[0])) {
    result.m_drive = current.m_drive;
    rest = s;
  } else {
    result = current;
    rest = s;
  }

  // Split into components; the last one loses trailing dots and blanks as the platform strips them.
  std::vector<std::u16string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    if (j > i) parts.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  result.m_trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  for (size_t k = 0; k < parts.size(); ++k) {
    std::u16string_view part = parts[k];
    if (part == u".") continue;
    if (part == u"..") {
      if (!result.m_components.empty()) result.m_components.pop_back();
      continue;
    }
    // A search pattern keeps its dots: "*." differs from "*".
    if (k + 1 == parts.size() && !result.m_trailingSeparator && !(flags & kAllowWildcards)) {
      while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.remove_suffix(1);
      if (part.empty()) continue;
    }
    result.m_components.emplace_back(part);
  }

  if (!(flags & kNoNameCheck)) {
    for (size_t k = 0; k < result.m_components.size(); ++k) {
      const std::u16string& name = result.m_components[k];
      bool wildcardsAllowed = (flags & kAllowWildcards) && k + 1 == result.m_components.size();
      for (char16_t c : name) {
        if (wildcardsAllowed && (c == u'*' || c == u'?')) continue;
        if (IsInvalidNameChar(c)) return ERROR_INVALID_NAME;
      }
      if (name.size() > 255) return ERROR_FILENAME_EXCED_RANGE;
      // A device name names a device in any folder; the machine has none of them.
      if (!verbatim && IsDeviceName(name))
        return k + 1 == result.m_components.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
  }
  out = std::move(result);
  return ERROR_SUCCESS;
}

PlatformPath PlatformPath::DriveRoot(char16_t drive) {
  PlatformPath p;
  p.m_drive = UpperDrive(drive);
  return p;
}

std::u16string PlatformPath::ToString() const {
  std::u16string s;
  s.push_back(m_drive);
  s += u":\\";
  for (size_t i = 0; i < m_components.size(); ++i) {
    if (i) s.push_back(u'\\');
    s += m_components[i];
  }
  return s;
}

PlatformPath PlatformPath::Parent() const {
  PlatformPath p = *this;
  if (!p.m_components.empty()) p.m_components.pop_back();
  p.m_trailingSeparator = false;
  return p;
}

PlatformPath PlatformPath::Child(std::u16string_view name) const {
  PlatformPath p = *this;
  p.m_components.emplace_back(name);
  p.m_trailingSeparator = false;
  return p;
}

bool PlatformPath::SameAs(const PlatformPath& other) const {
  if (m_drive != other.m_drive || m_components.size() != other.m_components.size()) return false;
  for (size_t i = 0; i < m_components.size(); ++i)
    if (CompareNoCase(m_components[i], other.m_components[i]) != 0) return false;
  return true;
}

bool PlatformPath::IsInside(const PlatformPath& folder) const {
  if (m_drive != folder.m_drive || m_components.size() <= folder.m_components.size()) return false;
  for (size_t i = 0; i < folder.m_components.size(); ++i)
    if (CompareNoCase(m_components[i], folder.m_components[i]) != 0) return false;
  return true;
}

DWORD PlatformPath::Resolve(const Machine& machine, ResolvedPath& out) const {
  out = ResolvedPath{};
  fs::path host = machine.DriveRoot(char(m_drive));
  int rootFd = ::open(host.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (rootFd < 0) return ERROR_PATH_NOT_FOUND;
  auto folder = std::make_shared<const HostFolder>(rootFd);
  struct stat st;
  if (m_components.empty()) {
    if (::fstat(rootFd, &st) != 0) return ERROR_PATH_NOT_FOUND;
    out.host = host;
    out.parentExists = out.exists = out.isDirectory = true;
    out.st = st;
    return ERROR_SUCCESS;
  }
  bool folderExists = true;  // the folder that holds the component being matched exists
  for (size_t i = 0; i < m_components.size(); ++i) {
    bool last = i + 1 == m_components.size();
    if (last) out.parentExists = folderExists;
    if (!folderExists) {
      host /= Utf16ToUtf8(m_components[i]);
      continue;
    }
    std::string name = FindFolderEntry(folder->Fd(), m_components[i]);
    if (last) {
      out.parent = folder;
      out.leaf = name.empty() ? Utf16ToUtf8(m_components[i]) : name;
    }
    if (name.empty()) {
      host /= Utf16ToUtf8(m_components[i]);
      folderExists = false;
      continue;
    }
    host /= name;
    bool present = ::fstatat(folder->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A link may lead anywhere, out of the machine or into its state: it is never followed.
    if (present && S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (last) {
      out.exists = present;
      if (present) {
        out.isDirectory = S_ISDIR(st.st_mode);
        out.st = st;
      }
    } else if (present && S_ISDIR(st.st_mode)) {
      int fd = ::openat(folder->Fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
      folder = std::make_shared<const HostFolder>(fd);
    } else {
      folderExists = false;
    }
  }
  out.host = host;
  return ERROR_SUCCESS;
}

int OpenResolved(const ResolvedPath& resolved, int flags, mode_t mode) {
  flags |= O_CLOEXEC | O_NOFOLLOW;
  if (resolved.parent) return ::openat(resolved.parent->Fd(), resolved.leaf.c_str(), flags, mode);
  if (resolved.leaf.empty() && resolved.isDirectory) return ::open(resolved.host.c_str(), flags, mode);  // a drive's root
  errno = ENOENT;
  return -1;
}

std::u16string PlatformPath::CurrentDirectory() {
  CurrentDirectoryState& st = CurrentState();
  std::lock_guard<std::mutex> guard(st.lock);
  return st.path;
}

void PlatformPath::SetCurrentDirectoryPath(const std::u16string& path) {
  CurrentDirectoryState& st = CurrentState();
  std::lock_guard<std::mutex> guard(st.lock);
  st.path = path;
}

}  // namespace platform::files
