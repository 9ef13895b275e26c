// An open file or folder behind a file handle.
#include "FileObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AttributeStore.h"
#include "platform/Files.h"

namespace platform::files {

FileObject::FileObject(std::shared_ptr<Machine> machine, const ResolvedPath& where, int fd, int lockFd,
                       DWORD access, DWORD flags, bool isDirectory)
    : m_machine(std::move(machine)),
      m_host(where.host),
      m_parent(where.parent),
      m_leaf(where.leaf),
      m_fd(fd),
      m_lockFd(lockFd),
      m_access(access),
      m_flags(flags),
      m_isDirectory(isDirectory) {}

FileObject::~FileObject() {
  if ((m_flags & FILE_FLAG_DELETE_ON_CLOSE) && !m_isDirectory) {
    // Delete the file only while the name still leads to this file.
    struct stat mine, named;
    if (m_parent && ::fstat(m_fd, &mine) == 0 &&
        ::fstatat(m_parent->Fd(), m_leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino && ::unlinkat(m_parent->Fd(), m_leaf.c_str(), 0) == 0)
      AttributeStore(*m_machine).Remove(m_host);
  }
  if (m_lockFd >= 0) ::close(m_lockFd);
  if (m_fd >= 0) ::close(m_fd);
}

bool FileObject::CanRead() const { return (m_access & FILE_READ_DATA) != 0; }

bool FileObject::CanWrite() const { return (m_access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0; }

bool FileObject::AppendOnly() const { return (m_access & FILE_APPEND_DATA) && !(m_access & FILE_WRITE_DATA); }

}  // namespace platform::files
