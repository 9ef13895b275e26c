// The spooler's machine-wide lock: printer changes and job-record updates of every process of a
// machine take turns under it.
#pragma once

namespace platform::spooler {

// Holds the lock of the current machine's spooler (<state>/spooler.lock, an flock the kernel
// releases when its holder dies) while it lives. A thread that holds it already takes it again
// without waiting. The first holder after a process was killed in the middle of a printer change
// finishes that change (SpoolerStore.h, FinishPendingPrinterChange) before it goes on. Throws
// std::system_error when the lock file cannot be used, which the exports report as a failure.
class SpoolerLock {
 public:
  SpoolerLock();
  ~SpoolerLock();
  SpoolerLock(const SpoolerLock&) = delete;
  SpoolerLock& operator=(const SpoolerLock&) = delete;
};

}  // namespace platform::spooler
