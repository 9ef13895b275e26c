// Events, mutexes and semaphores over a local or shared state.
#include "SyncObject.h"

#include "ThreadRecord.h"
#include "platform/Errors.h"
#include "platform/Threads.h"

namespace platform {

// A named object's state sits in the shared file and is guarded by the table lock across
// processes. An unnamed object uses this process's WaitLock().
SyncObjectLock::SyncObjectLock(SharedObjectTable* table) : m_table(table) {
  if (m_table)
    m_table->Lock();
  else
    WaitLock().lock();
}

SyncObjectLock::~SyncObjectLock() {
  if (m_table)
    m_table->Unlock();
  else
    WaitLock().unlock();
}

SyncObject::SyncObject(const SyncState& initial, DWORD access)
    : m_type(initial.type), m_access(access), m_local(initial) {}

SyncObject::SyncObject(std::shared_ptr<SharedObjectTable> table, int slot, uint32_t generation, SyncType type,
                       DWORD access)
    : m_type(type), m_access(access), m_table(std::move(table)), m_slot(slot), m_generation(generation) {
  // For a named object m_local holds only the type. State() reads the table instead.
  m_local.type = type;
}

SyncObject::~SyncObject() {
  if (!m_table) return;
  SharedTableLock lock(m_table.get());
  // A forked child may destroy an inherited handle before it has registered. Registering first
  // takes over the inherited references, so the drop is charged to this process's slot.
  m_table->EnsureRegisteredLocked();
  m_table->DropReferenceLocked(m_slot, m_generation);
}

const char* SyncObject::TypeName() const {
  switch (m_type) {
    case SyncType::Event: return "Event";
    case SyncType::Mutex: return "Mutant";
    case SyncType::Semaphore: return "Semaphore";
  }
  return "Unknown";
}

// Two handles of one named object yield the same entry address, so they compare equal. An unnamed
// object is identified by itself.
const void* SyncObject::Identity() const { return m_table ? m_table->EntryAddress(m_slot) : this; }

bool SyncObject::MayWait() const { return (m_access & SYNCHRONIZE) != 0; }

SyncState* SyncObject::State() {
  if (!m_table) return &m_local;
  return m_table->StateLocked(m_slot, m_generation);
}

void SyncObject::NotifyLocked() {
  if (m_table)
    m_table->NotifyChangedLocked();
  else
    NotifyWaitersLocked();
}

bool SyncObject::IsSignalledLocked() {
  SyncState* s = State();
  return s && SyncSignalled(*s, CurrentProcessIdentity(), CurrentThreadIdentity());
}

bool SyncObject::AcquireLocked() {
  SyncState* s = State();
  if (!s) return false;
  bool becameOwner = false;
  bool abandoned = SyncAcquire(*s, CurrentProcessIdentity(), CurrentThreadIdentity(), becameOwner);
  // The thread's record keeps each mutex the thread newly owns, so AbandonIfOwnedByCallingThread
  // can free it when the thread ends. A recursive acquire adds nothing.
  if (becameOwner) ThreadRecord::Current().AddOwnedMutex(shared_from_this());
  return abandoned;
}

void SyncObject::NoteInitialOwnership() { ThreadRecord::Current().AddOwnedMutex(shared_from_this()); }

DWORD SyncObject::SetEvent() {
  if (m_type != SyncType::Event) return ERROR_INVALID_HANDLE;
  if (!(m_access & EVENT_MODIFY_STATE)) return ERROR_ACCESS_DENIED;
  SyncObjectLock lock(m_table.get());
  SyncState* s = State();
  if (!s) return ERROR_INVALID_HANDLE;
  s->signalled = 1;
  // NotifyLocked wakes the waiters of a named object in every process, or of an unnamed object in
  // this process.
  NotifyLocked();
  return ERROR_SUCCESS;
}

DWORD SyncObject::ResetEvent() {
  if (m_type != SyncType::Event) return ERROR_INVALID_HANDLE;
  if (!(m_access & EVENT_MODIFY_STATE)) return ERROR_ACCESS_DENIED;
  SyncObjectLock lock(m_table.get());
  SyncState* s = State();
  if (!s) return ERROR_INVALID_HANDLE;
  // Nothing becomes signalled by a reset, so no waiter is woken.
  s->signalled = 0;
  return ERROR_SUCCESS;
}

DWORD SyncObject::ReleaseMutex() {
  if (m_type != SyncType::Mutex) return ERROR_INVALID_HANDLE;
  std::shared_ptr<SyncObject> released;  // dropped after the lock: it may be the last reference
  // `released` is declared before the lock, so it is destroyed after the lock. If it is the last
  // reference, ~SyncObject then runs unlocked and can take the table lock itself.
  SyncObjectLock lock(m_table.get());
  SyncState* s = State();
  if (!s) return ERROR_INVALID_HANDLE;
  if (s->ownerTid == 0 || !OwnedBy(*s, CurrentProcessIdentity(), CurrentThreadIdentity())) return ERROR_NOT_OWNER;
  // Each acquire must be matched by a release. For example, after two acquires the first release
  // leaves recursion 1 with the owner kept, and the second release frees the mutex.
  if (--s->recursion == 0) {
    s->ownerPid = 0;
    s->ownerTid = 0;
    s->ownerStartTime = 0;
    released = ThreadRecord::Current().TakeOwnedMutex(this);
    NotifyLocked();
  }
  return ERROR_SUCCESS;
}

DWORD SyncObject::ReleaseSemaphore(LONG releaseCount, LONG* previousCount) {
  if (m_type != SyncType::Semaphore) return ERROR_INVALID_HANDLE;
  if (!(m_access & SEMAPHORE_MODIFY_STATE)) return ERROR_ACCESS_DENIED;
  if (releaseCount <= 0) return ERROR_INVALID_PARAMETER;
  SyncObjectLock lock(m_table.get());
  SyncState* s = State();
  if (!s) return ERROR_INVALID_HANDLE;
  // Comparing against maximum minus count cannot overflow. For example, with maximum 3 and count
  // 2, a release of 2 exceeds the room of 1 and changes nothing.
  if (releaseCount > s->maximum - s->count) return ERROR_TOO_MANY_POSTS;
  if (previousCount) *previousCount = s->count;
  s->count += releaseCount;
  NotifyLocked();
  return ERROR_SUCCESS;
}

void SyncObject::AbandonIfOwnedByCallingThread() {
  if (m_type != SyncType::Mutex) return;
  SyncObjectLock lock(m_table.get());
  SyncState* s = State();
  if (!s || s->ownerTid == 0 || !OwnedBy(*s, CurrentProcessIdentity(), CurrentThreadIdentity())) return;
  // The mutex becomes free with its abandoned flag set. The next thread to acquire it gets true
  // from SyncAcquire, and waiters are woken to try.
  SyncAbandon(*s);
  NotifyLocked();
}

}  // namespace platform
