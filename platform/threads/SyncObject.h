// An event, mutex or semaphore: unnamed in this process, or a handle's view of a named object in
// the machine's shared table.
#pragma once

#include <memory>

#include "SharedObjectTable.h"
#include "SyncState.h"
#include "platform/internal/Waitable.h"

namespace platform {

class SyncObject : public Waitable, public std::enable_shared_from_this<SyncObject> {
 public:
  // An unnamed object with the given initial state.
  SyncObject(const SyncState& initial, DWORD access);
  // A named object in `slot` of `table`; the caller has added this handle's reference with the
  // table lock held and the destructor drops it.
  SyncObject(std::shared_ptr<SharedObjectTable> table, int slot, uint32_t generation, SyncType type,
             DWORD access);
  ~SyncObject() override;

  const char* TypeName() const override;
  SharedObjectTable* SharedTable() const override { return m_table.get(); }
  const void* Identity() const override;
  bool MayWait() const override;
  bool IsSignalledLocked() override;
  bool AcquireLocked() override;

  SyncType Type() const { return m_type; }
  DWORD Access() const { return m_access; }

  // The operations of the API; each takes its lock and returns a Win32 error code (0: done).
  DWORD SetEvent();
  DWORD ResetEvent();
  DWORD ReleaseMutex();
  DWORD ReleaseSemaphore(LONG releaseCount, LONG* previousCount);
  // Called when the calling thread ends: frees the mutex as abandoned if the thread owns it.
  void AbandonIfOwnedByCallingThread();
  // Records that the calling thread owns this mutex since its creation (bInitialOwner).
  void NoteInitialOwnership();

 private:
  // The state, or null when a named object is gone (a handle inherited across a fork whose
  // object was deleted meanwhile). The matching lock must be held.
  SyncState* State();
  void NotifyLocked();

  SyncType m_type;
  DWORD m_access;
  SyncState m_local;
  std::shared_ptr<SharedObjectTable> m_table;
  int m_slot = -1;
  uint32_t m_generation = 0;
};

// Holds the lock over the state of one object: the table lock of a named object, WaitLock()
// for an unnamed one.
class SyncObjectLock {
 public:
  explicit SyncObjectLock(SharedObjectTable* table);
  ~SyncObjectLock();
  SyncObjectLock(const SyncObjectLock&) = delete;
  SyncObjectLock& operator=(const SyncObjectLock&) = delete;

 private:
  SharedObjectTable* m_table;
};

}  // namespace platform
