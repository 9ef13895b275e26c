// A parsed, absolute platform path (drive and components) and its resolution to a host path.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform::files {

// A host folder opened while resolving a path (an O_PATH descriptor), closed with its last owner.
class HostFolder {
 public:
  explicit HostFolder(int fd) : m_fd(fd) {}
  ~HostFolder() { ::close(m_fd); }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

// What resolving a platform path against the machine's files found.
struct ResolvedPath {
  std::filesystem::path host;  // host path; existing components carry their case on disk
  bool parentExists = false;   // the folder that holds the last component exists
  bool exists = false;         // the path names an existing file or folder
  bool isDirectory = false;
  struct stat st {};           // host status when it exists
  // The folder that holds the last component, as it was reached while resolving (null for a
  // drive's root and when that folder is missing), and the component's host name in it. Work on
  // the file goes through them (OpenResolved, the *at functions), so that it happens where the
  // path was resolved, whatever is renamed or planted meanwhile.
  std::shared_ptr<const HostFolder> parent;
  std::string leaf;
};

// Opens what `resolved` names with open(2) `flags` and `mode` (O_CLOEXEC and O_NOFOLLOW added):
// the leaf beside its folder, a drive's root by its host path. -1 with errno set (ELOOP for a link).
int OpenResolved(const ResolvedPath& resolved, int flags, mode_t mode = 0);

class PlatformPath {
 public:
  enum Flags : unsigned {
    kAllowWildcards = 1,  // '*' and '?' may appear in the last component (find patterns)
    kNoNameCheck = 2,     // characters are not checked (GetFullPathName forms any path)
  };

  // Parses `text` into an absolute path, relative forms against the process's current directory.
  // Returns ERROR_SUCCESS or the error the platform gives for such a path (see Paths.h).
  static DWORD Parse(std::u16string_view text, PlatformPath& out, unsigned flags = 0);

  // The root of a drive ('A'..'Z').
  static PlatformPath DriveRoot(char16_t drive);

  char16_t Drive() const { return m_drive; }
  const std::vector<std::u16string>& Components() const { return m_components; }
  bool IsRoot() const { return m_components.empty(); }
  // The text ended with a separator ("C:\dir\").
  bool HasTrailingSeparator() const { return m_trailingSeparator; }
  // "C:\a\b", "C:\" for the root.
  std::u16string ToString() const;
  // The last component (empty for a root).
  std::u16string Name() const { return m_components.empty() ? std::u16string() : m_components.back(); }
  PlatformPath Parent() const;
  PlatformPath Child(std::u16string_view name) const;
  // True when both name the same path (case ignored).
  bool SameAs(const PlatformPath& other) const;
  // True when this path lies inside `folder` (case ignored; not when equal).
  bool IsInside(const PlatformPath& folder) const;

  // Finds the path among the machine's files, matching each existing component without regard to
  // case. The walk opens one folder after the other from the drive's folder with O_NOFOLLOW, so it
  // never leaves the drive: a symbolic link met on the way (the last component included) refuses
  // the path with ERROR_ACCESS_DENIED. Returns ERROR_PATH_NOT_FOUND when the drive does not exist
  // (its folder missing or a link), else ERROR_SUCCESS.
  DWORD Resolve(const Machine& machine, ResolvedPath& out) const;

  // The process's current directory (a full path; "C:\" until it is set).
  static std::u16string CurrentDirectory();
  static void SetCurrentDirectoryPath(const std::u16string& path);

 private:
  char16_t m_drive = u'C';
  std::vector<std::u16string> m_components;
  bool m_trailingSeparator = false;
};

// True for a name character the platform refuses in file names.
bool IsInvalidNameChar(char16_t c);

}  // namespace platform::files
