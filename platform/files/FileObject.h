// An open file or folder behind a file handle.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "PlatformPath.h"
#include "platform/Machine.h"
#include "platform/Types.h"
#include "platform/internal/Handles.h"

namespace platform::files {

class FileObject : public KernelObject {
 public:
  // Takes ownership of the descriptors: `fd` carries the data (or the folder), `lockFd` (-1 for a
  // folder) the share-mode marks; `where` is the path they were opened at. `access` holds platform
  // access rights with generic rights mapped.
  FileObject(std::shared_ptr<Machine> machine, const ResolvedPath& where, int fd, int lockFd, DWORD access,
             DWORD flags, bool isDirectory);
  // Closes the descriptors; with FILE_FLAG_DELETE_ON_CLOSE deletes the file first.
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  const char* TypeName() const override { return "File"; }

  int Fd() const { return m_fd; }
  const std::filesystem::path& HostPath() const { return m_host; }
  const std::shared_ptr<Machine>& OwningMachine() const { return m_machine; }
  DWORD Access() const { return m_access; }
  DWORD Flags() const { return m_flags; }
  bool IsDirectory() const { return m_isDirectory; }
  bool CanRead() const;
  bool CanWrite() const;
  // Opened with FILE_APPEND_DATA but without FILE_WRITE_DATA: every write goes to the end.
  bool AppendOnly() const;

  // Held around a transfer so that the position and the data move together.
  std::mutex& Lock() { return m_lock; }

 private:
  std::shared_ptr<Machine> m_machine;
  std::filesystem::path m_host;
  std::shared_ptr<const HostFolder> m_parent;  // the folder the file was opened in
  std::string m_leaf;                          // its name there
  int m_fd;
  int m_lockFd;
  DWORD m_access;
  DWORD m_flags;
  bool m_isDirectory;
  std::mutex m_lock;
};

}  // namespace platform::files
