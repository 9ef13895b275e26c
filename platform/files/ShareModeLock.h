// Share modes of open files, enforced between all handles of every process of the machine.
#pragma once

#include "platform/Types.h"

namespace platform::files {

// Each open file holds shared open-file-description locks on marker bytes far past any data: one
// for each kind of access it has (read, write, delete) and one for each kind it does not share.
// An open that wants an access somebody does not share, or that refuses to share an access somebody
// has, is refused. Checks and marks are made under an exclusive flock of the file, so two processes
// cannot both pass the check. The marks vanish with the descriptor: closing the handle, or the end
// of its process, releases them.
class ShareModeLock {
 public:
  // Checks `access` (platform access rights) and `shareMode` (FILE_SHARE_*) against the other opens
  // of the file behind `lockFd` (a descriptor opened for reading) and, when they agree, marks them on
  // it. Returns ERROR_SUCCESS or ERROR_SHARING_VIOLATION.
  static DWORD Acquire(int lockFd, DWORD access, DWORD shareMode);

  // True when the access kinds of `access` are allowed by every open of the file (a delete or a
  // rename needs FILE_SHARE_DELETE from all of them). The caller holds Guard while it acts.
  static bool Allows(int lockFd, DWORD access);

  // Serialises share checks on one file across processes while it lives.
  class Guard {
   public:
    explicit Guard(int fd);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    int m_fd;
  };
};

}  // namespace platform::files
