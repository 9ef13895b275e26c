// File attributes and creation times that the host file system cannot hold, kept per machine.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform::files {

// The store is one text file, <root>/.machine/attributes, shared by every process of the machine:
// one line per file whose attributes differ from the default (archive for files, none for folders)
// or whose creation time was set. Keys are host paths relative to the machine's root, with the
// names as they are on disk. Changes are made under a lock file and replace the store atomically.
class AttributeStore {
 public:
  struct Entry {
    DWORD attributes = 0;        // platform attributes without FILE_ATTRIBUTE_DIRECTORY
    ULONGLONG creationTime = 0;  // FILETIME as a number; 0 when the host's time applies
  };

  explicit AttributeStore(const Machine& machine);

  // The platform attributes of an existing host file or folder (never 0: FILE_ATTRIBUTE_NORMAL for
  // a file without any).
  DWORD AttributesOf(const std::filesystem::path& host, const struct stat& st) const;
  // Its creation time.
  FILETIME CreationTimeOf(const std::filesystem::path& host, const struct stat& st) const;

  // Sets the attributes (FILE_ATTRIBUTE_DIRECTORY and unknown bits are ignored).
  void SetAttributes(const std::filesystem::path& host, bool isDirectory, DWORD attributes);
  void SetCreationTime(const std::filesystem::path& host, ULONGLONG creationTime);
  // Forgets a path and everything below it (the file or folder was removed or is new).
  void Remove(const std::filesystem::path& host);
  // Carries the entries of a path and of everything below it to a new path.
  void Move(const std::filesystem::path& from, const std::filesystem::path& to);

 private:
  using Map = std::map<std::string, Entry>;
  std::string Key(const std::filesystem::path& host) const;
  bool Lookup(const std::filesystem::path& host, Entry& out) const;
  // Runs `change` on the stored entries under the store's lock and writes them back.
  template <class F>
  void Update(F change);
  Map Load() const;

  std::filesystem::path m_root;
  std::filesystem::path m_file;
  std::filesystem::path m_lockFile;
};

}  // namespace platform::files
