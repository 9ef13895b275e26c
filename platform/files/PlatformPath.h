// A parsed, absolute platform path (drive and components) and its resolution to a host path.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform::files {

// What resolving a platform path against the machine's files found.
struct ResolvedPath {
  std::filesystem::path host;  // host path; existing components carry their case on disk
  bool parentExists = false;   // the folder that holds the last component exists
  bool exists = false;         // the path names an existing file or folder
  bool isDirectory = false;
  struct stat st {};           // host status when it exists
};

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
  // case. Returns ERROR_PATH_NOT_FOUND when the drive does not exist, else ERROR_SUCCESS.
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
