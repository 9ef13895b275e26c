// The machine's table of named kernel objects in a shared file mapping.
#include "SharedObjectTable.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Futex.h"
#include "platform/Errors.h"
#include "platform/Machine.h"
#include "platform/internal/MachineListeners.h"

namespace platform {

namespace {

constexpr uint32_t kMagic = 0x4F4B5851;  // "QXKO"
constexpr uint32_t kVersion = 3;

struct ProcessSlot {
  uint32_t inUse;
  uint32_t reserved;  // held for a child being forked by process (pid, startTime)
  int32_t pid;
  uint32_t pad;
  uint64_t startTime;
};

struct ObjectEntry {
  uint32_t inUse;
  uint32_t generation;
  uint32_t totalReferences;
  uint32_t nameLength;
  SyncState state;
  uint32_t references[SharedObjectTable::kMaxProcesses];  // per process slot
  char16_t name[SharedObjectTable::kMaxName];
};

// Guards the process-local bookkeeping of every table (taken after a table lock, and around fork
// so that a child never inherits it half-changed).
std::mutex& BookLock() {
  // Made without allocating, so that a table's destructor can take it when memory has run out,
  // and never torn down, so that exit handlers can take it too.
  static_assert(std::is_trivially_destructible_v<std::mutex>);
  static constinit std::mutex lock;
  return lock;
}

struct CurrentTable {
  std::mutex lock;
  std::shared_ptr<SharedObjectTable> table;
  bool listening = false;
  // The fork in progress: the process slot reserved for its child, the forking process, and the
  // forking thread's children before it (to tell which child the fork made).
  int reservation = -1;
  ProcessIdentity forker;
  bool childrenKnown = false;
  std::vector<int32_t> childrenBefore;
  bool killChild = false;
};

CurrentTable& Current() {
  static CurrentTable* current = new CurrentTable;  // never destroyed: used from exit paths
  return *current;
}

void ForgetCurrentTable(void*) {
  std::shared_ptr<SharedObjectTable> dropped;  // released outside the lock
  CurrentTable& c = Current();
  std::lock_guard<std::mutex> guard(c.lock);
  dropped = std::move(c.table);
}

std::atomic<bool> g_killDuringCreation{false};
std::atomic<bool> g_killForkedChild{false};

// The children of the calling thread (a fork's child is the forking thread's): false when the
// host does not list them.
bool ReadThreadChildren(std::vector<int32_t>& out) {
  out.clear();
  int fd = ::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, size_t(n));
  }
  ::close(fd);
  if (n < 0) return false;
  const char* p = text.c_str();
  while (*p) {
    char* end = nullptr;
    long pid = std::strtol(p, &end, 10);
    if (end == p) break;
    if (pid > 0 && pid <= INT32_MAX) out.push_back(int32_t(pid));
    p = end;
  }
  return true;
}

}  // namespace

void NamedObjectCreationPoint() {
  if (g_killDuringCreation.exchange(false)) ::kill(::getpid(), SIGKILL);
}

namespace testing {
void KillDuringNextNamedObjectCreation() { g_killDuringCreation = true; }
void KillNextForkedChildBeforeItRuns() { g_killForkedChild = true; }
}  // namespace testing

struct SharedLayout {
  uint32_t magic;
  uint32_t version;
  uint64_t size;
  pthread_mutex_t lock;
  std::atomic<uint32_t> changes;
  uint32_t nextGeneration;
  ProcessSlot processes[SharedObjectTable::kMaxProcesses];
  ObjectEntry objects[SharedObjectTable::kMaxObjects];
};

std::shared_ptr<SharedObjectTable> SharedObjectTable::ForCurrentMachine(DWORD& error) {
  CurrentTable& c = Current();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.table) return c.table;
  if (!c.listening) {
    RegisterMachineListener(&ForgetCurrentTable, nullptr);
    c.listening = true;
  }
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) {
    error = ERROR_NOT_READY;
    return nullptr;
  }
  std::filesystem::path path = machine->StateDir() / "kernel-objects";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = ERROR_OPEN_FAILED;
    return nullptr;
  }
  // One process at a time sets the file up; the others find it ready.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  SharedLayout* layout = nullptr;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && uint64_t(st.st_size) != sizeof(SharedLayout)) {
    // New, or left by a build with another layout: start empty.
    ok = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, sizeof(SharedLayout)) == 0;
  }
  if (ok) {
    void* p = ::mmap(nullptr, sizeof(SharedLayout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ok = p != MAP_FAILED;
    if (ok) layout = static_cast<SharedLayout*>(p);
  }
  if (ok && (layout->magic != kMagic || layout->version != kVersion || layout->size != sizeof(SharedLayout))) {
    std::memset(static_cast<void*>(layout), 0, sizeof(SharedLayout));
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&layout->lock, &attr);
    ::pthread_mutexattr_destroy(&attr);
    layout->nextGeneration = 1;
    layout->version = kVersion;
    layout->size = sizeof(SharedLayout);
    std::atomic_thread_fence(std::memory_order_release);
    layout->magic = kMagic;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (!ok) {
    error = ERROR_OPEN_FAILED;
    return nullptr;
  }
  c.table.reset(new SharedObjectTable(layout, path));
  return c.table;
}

void SharedObjectTable::PrepareFork() {
  // Lock order: current-table lock, table lock, book lock (kept until the fork is done).
  CurrentTable& c = Current();
  c.lock.lock();
  c.reservation = -1;
  c.killChild = g_killForkedChild.exchange(false);
  if (c.table) {
    c.forker = CurrentProcessIdentity();
    c.childrenKnown = ReadThreadChildren(c.childrenBefore);
    c.table->Lock();
    BookLock().lock();
    c.reservation = c.table->ReserveForChildLocked();
    c.table->Unlock();
  } else {
    BookLock().lock();
  }
}

void SharedObjectTable::AfterForkInParent() {
  BookLock().unlock();
  CurrentTable& c = Current();
  // The child is the forking thread's one new child. Without the host's list of children the
  // slot keeps this process's identity, and is freed when this process ends.
  std::vector<int32_t> after;
  if (c.table && c.reservation >= 0 && c.childrenKnown && ReadThreadChildren(after)) {
    int32_t child = 0;
    for (int32_t pid : after) {
      if (std::find(c.childrenBefore.begin(), c.childrenBefore.end(), pid) == c.childrenBefore.end()) child = pid;
    }
    c.table->Lock();
    c.table->HandOverReservationLocked(c.reservation, child);
    c.table->Unlock();
  }
  c.reservation = -1;
  c.lock.unlock();
}

void SharedObjectTable::AfterForkInChild() {
  BookLock().unlock();
  CurrentTable& c = Current();
  // A child killed before it runs anything (the test hook stands for one).
  if (c.killChild) ::kill(::getpid(), SIGKILL);
  std::shared_ptr<SharedObjectTable> table = c.table;
  int reservation = c.reservation;
  ProcessIdentity forker = c.forker;
  c.lock.unlock();
  if (table && reservation >= 0) {
    table->Lock();
    {
      std::lock_guard<std::mutex> books(BookLock());
      table->ClaimReservationLocked(reservation, forker);
    }
    table->Unlock();
  }
}

int SharedObjectTable::ReserveForChildLocked() {
  ProcessIdentity me = CurrentProcessIdentity();
  if (m_registeredPid != me.pid || m_localReferences.empty()) return -1;
  auto freeSlot = [this]() {
    for (int p = 0; p < kMaxProcesses; ++p) {
      if (!m_layout->processes[p].inUse) return p;
    }
    return -1;
  };
  int p = freeSlot();
  // A full table first gives back the slots of processes that are gone.
  if (p < 0 && SweepLocked()) p = freeSlot();
  if (p < 0) return -1;  // no room: the child counts its handles when it first uses the table
  ProcessSlot& slot = m_layout->processes[p];
  slot.inUse = 1;
  slot.reserved = 1;
  slot.pid = me.pid;
  slot.startTime = me.startTime;
  for (const auto& [key, count] : m_localReferences) {
    ObjectEntry& e = m_layout->objects[key.first];
    if (!e.inUse || e.generation != key.second) continue;
    e.references[p] += count;
    e.totalReferences += count;
  }
  return p;
}

void SharedObjectTable::HandOverReservationLocked(int processSlot, int32_t childPid) {
  ProcessIdentity me = CurrentProcessIdentity();
  ProcessSlot& slot = m_layout->processes[processSlot];
  // Claimed by the child meanwhile: nothing left to do.
  if (!slot.inUse || !slot.reserved || slot.pid != me.pid || slot.startTime != me.startTime) return;
  ProcessIdentity child;
  if (childPid > 0 && ProcessIdentityOf(childPid, child)) {
    slot.pid = child.pid;
    slot.startTime = child.startTime;
    return;
  }
  ReleaseProcessSlotLocked(processSlot);
  NotifyChangedLocked();
}

bool SharedObjectTable::ClaimReservationLocked(int processSlot, const ProcessIdentity& forker) {
  ProcessIdentity me = CurrentProcessIdentity();
  ProcessSlot& slot = m_layout->processes[processSlot];
  // The slot is still this fork's reservation under the forker's name or already under this
  // process's; otherwise (the forker ended and the slot went) the process enters the table anew
  // at its first use.
  bool ours = slot.inUse && slot.reserved &&
              ((slot.pid == forker.pid && slot.startTime == forker.startTime) ||
               (slot.pid == me.pid && slot.startTime == me.startTime));
  if (!ours) return false;
  slot.reserved = 0;
  slot.pid = me.pid;
  slot.startTime = me.startTime;
  m_processSlot = processSlot;
  m_registeredPid = me.pid;
  return true;
}

SharedObjectTable::SharedObjectTable(SharedLayout* layout, std::filesystem::path path)
    : m_layout(layout), m_path(std::move(path)) {}

SharedObjectTable::~SharedObjectTable() {
  // Every handle of the table is closed by now (each holds the table); give back the slot.
  Lock();
  {
    std::lock_guard<std::mutex> books(BookLock());
    if (m_registeredPid == CurrentProcessIdentity().pid && m_processSlot >= 0)
      ReleaseProcessSlotLocked(m_processSlot);
  }
  NotifyChangedLocked();
  Unlock();
  ::munmap(m_layout, sizeof(SharedLayout));
}

void SharedObjectTable::Lock() {
  int rc = ::pthread_mutex_lock(&m_layout->lock);
  if (rc == EOWNERDEAD) {
    // A process ended inside the table: its last change may be incomplete but every field is
    // valid on its own; the sweep cleans up after it.
    ::pthread_mutex_consistent(&m_layout->lock);
    return;
  }
  if (rc != 0) {
    std::fprintf(stderr, "kernel object table %s: lock failed (%d)\n", m_path.c_str(), rc);
    std::abort();
  }
}

void SharedObjectTable::Unlock() { ::pthread_mutex_unlock(&m_layout->lock); }

bool SharedObjectTable::EnsureRegisteredLocked() {
  ProcessIdentity me = CurrentProcessIdentity();
  std::lock_guard<std::mutex> books(BookLock());
  if (m_registeredPid == me.pid) return true;
  int free = -1;
  for (int p = 0; p < kMaxProcesses; ++p) {
    ProcessSlot& slot = m_layout->processes[p];
    if (slot.inUse && !slot.reserved && slot.pid == me.pid && slot.startTime == me.startTime) {
      free = p;  // already entered (cannot normally happen: a process registers once)
      break;
    }
    if (!slot.inUse && free < 0) free = p;
  }
  if (free < 0) return false;
  ProcessSlot& slot = m_layout->processes[free];
  slot.inUse = 1;
  slot.pid = me.pid;
  slot.startTime = me.startTime;
  // A forked child holds copies of its parent's handles: count them for the child.
  for (const auto& [key, count] : m_localReferences) {
    ObjectEntry& e = m_layout->objects[key.first];
    if (!e.inUse || e.generation != key.second) continue;
    e.references[free] += count;
    e.totalReferences += count;
  }
  m_processSlot = free;
  m_registeredPid = me.pid;
  return true;
}

bool SharedObjectTable::SweepLocked() {
  ProcessIdentity me = CurrentProcessIdentity();
  bool changed = false;
  for (int p = 0; p < kMaxProcesses; ++p) {
    ProcessSlot& slot = m_layout->processes[p];
    if (!slot.inUse || (slot.pid == me.pid && slot.startTime == me.startTime)) continue;
    if (ProcessAlive(ProcessIdentity{slot.pid, slot.startTime})) continue;
    ReleaseProcessSlotLocked(p);
    changed = true;
  }
  // Mutexes whose owning thread ended without releasing them (its process may live on).
  for (int i = 0; i < kMaxObjects; ++i) {
    ObjectEntry& e = m_layout->objects[i];
    if (!e.inUse || e.state.type != SyncType::Mutex || e.state.ownerTid == 0) continue;
    ProcessIdentity owner{e.state.ownerPid, e.state.ownerStartTime};
    bool alive = (owner.pid == me.pid && owner.startTime == me.startTime) || ProcessAlive(owner);
    if (alive) alive = ThreadAlive(owner.pid, e.state.ownerTid);
    if (!alive) {
      SyncAbandon(e.state);
      changed = true;
    }
  }
  if (changed) NotifyChangedLocked();
  return changed;
}

void SharedObjectTable::ReleaseProcessSlotLocked(int processSlot) {
  ProcessSlot& slot = m_layout->processes[processSlot];
  for (int i = 0; i < kMaxObjects; ++i) {
    ObjectEntry& e = m_layout->objects[i];
    if (!e.inUse) continue;
    if (e.state.type == SyncType::Mutex && e.state.ownerTid != 0 && e.state.ownerPid == slot.pid &&
        e.state.ownerStartTime == slot.startTime)
      SyncAbandon(e.state);
    if (e.references[processSlot] != 0) {
      e.totalReferences -= e.references[processSlot];
      e.references[processSlot] = 0;
      if (e.totalReferences == 0) FreeEntryLocked(i);
    }
  }
  slot = ProcessSlot{};
}

void SharedObjectTable::FreeEntryLocked(int slot) {
  // Out of use first: a process killed in the middle leaves a free slot, not a half-cleared one.
  std::atomic_ref<uint32_t>(m_layout->objects[slot].inUse).store(0, std::memory_order_release);
  std::memset(static_cast<void*>(&m_layout->objects[slot]), 0, sizeof(ObjectEntry));
}

int SharedObjectTable::FindLocked(const std::u16string& name) const {
  for (int i = 0; i < kMaxObjects; ++i) {
    const ObjectEntry& e = m_layout->objects[i];
    if (e.inUse && e.nameLength == name.size() &&
        std::memcmp(e.name, name.data(), name.size() * sizeof(char16_t)) == 0)
      return i;
  }
  return -1;
}

int SharedObjectTable::AllocateLocked(const std::u16string& name, const SyncState& initial) {
  if (name.empty() || name.size() > size_t(kMaxName)) return -1;
  for (int i = 0; i < kMaxObjects; ++i) {
    ObjectEntry& e = m_layout->objects[i];
    if (e.inUse) continue;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.generation = m_layout->nextGeneration++;
    if (m_layout->nextGeneration == 0) m_layout->nextGeneration = 1;
    e.state = initial;
    e.nameLength = uint32_t(name.size());
    std::memcpy(e.name, name.data(), name.size() * sizeof(char16_t));
    {
      std::lock_guard<std::mutex> books(BookLock());
      ++m_localReferences[{i, e.generation}];
      if (m_registeredPid == CurrentProcessIdentity().pid) {
        e.references[m_processSlot] = 1;
        e.totalReferences = 1;
      }
    }
    // The entry counts as in use only once it is whole, with its creator's reference: a creator
    // killed before this store leaves the slot free.
    NamedObjectCreationPoint();
    std::atomic_ref<uint32_t>(e.inUse).store(1, std::memory_order_release);
    return i;
  }
  return -1;
}

uint32_t SharedObjectTable::GenerationLocked(int slot) const { return m_layout->objects[slot].generation; }

SyncType SharedObjectTable::TypeLocked(int slot) const { return m_layout->objects[slot].state.type; }

SyncState* SharedObjectTable::StateLocked(int slot, uint32_t generation) {
  if (slot < 0 || slot >= kMaxObjects) return nullptr;
  ObjectEntry& e = m_layout->objects[slot];
  if (!e.inUse || e.generation != generation) return nullptr;
  return &e.state;
}

bool SharedObjectTable::AddReferenceLocked(int slot, uint32_t generation) {
  std::lock_guard<std::mutex> books(BookLock());
  ObjectEntry& e = m_layout->objects[slot];
  bool counted = m_registeredPid == CurrentProcessIdentity().pid && e.inUse && e.generation == generation;
  if (counted && e.totalReferences >= kMaxReferences) return false;
  ++m_localReferences[{slot, generation}];
  if (!counted) return true;
  ++e.references[m_processSlot];
  ++e.totalReferences;
  return true;
}

void SharedObjectTable::DropReferenceLocked(int slot, uint32_t generation) {
  std::lock_guard<std::mutex> books(BookLock());
  auto it = m_localReferences.find({slot, generation});
  if (it == m_localReferences.end()) return;
  if (--it->second == 0) m_localReferences.erase(it);
  ObjectEntry& e = m_layout->objects[slot];
  if (m_registeredPid != CurrentProcessIdentity().pid || !e.inUse || e.generation != generation) return;
  if (e.references[m_processSlot] == 0) return;
  --e.references[m_processSlot];
  if (--e.totalReferences == 0) FreeEntryLocked(slot);
}

void SharedObjectTable::NotifyChangedLocked() {
  m_layout->changes.fetch_add(1);
  futex::Wake(&m_layout->changes, INT_MAX, true);
}

const void* SharedObjectTable::EntryAddress(int slot) const { return &m_layout->objects[slot]; }

std::atomic<uint32_t>& SharedObjectTable::ChangeCounter() { return m_layout->changes; }

}  // namespace platform
