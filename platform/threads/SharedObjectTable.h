// The machine's table of named kernel objects: a file under <root>/.machine/ mapped by every
// process of the machine, guarded by a robust process-shared mutex.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ProcessIdentity.h"
#include "SyncState.h"
#include "platform/Types.h"

namespace platform {

struct SharedLayout;

class SharedObjectTable {
 public:
  static constexpr int kMaxProcesses = 64;
  static constexpr int kMaxObjects = 1024;
  static constexpr int kMaxName = MAX_PATH;
  // Handles to one object, of all processes together (the platform's handle limit of a process).
  static constexpr uint32_t kMaxReferences = uint32_t(1) << 24;

  // The table of the current machine, opened at first use. Null with `error` set to
  // ERROR_NOT_READY (no machine) or ERROR_OPEN_FAILED when the file cannot be mapped.
  static std::shared_ptr<SharedObjectTable> ForCurrentMachine(DWORD& error);

  // Fork handlers (ForkGuard.cpp): before fork the current table reserves a process slot that
  // holds the references of this process's handles for the child; after it the parent hands the
  // slot to the child by the child's identity (so that the sweep frees it once the child is gone,
  // also when it never ran), or frees it when no child came; the child claims it.
  static void PrepareFork();
  static void AfterForkInParent();
  static void AfterForkInChild();

  ~SharedObjectTable();
  SharedObjectTable(const SharedObjectTable&) = delete;
  SharedObjectTable& operator=(const SharedObjectTable&) = delete;

  // The table lock. A process that died holding it leaves it to the next locker.
  void Lock();
  void Unlock();

  // The rest is called with the lock held. -------------------------------------------------

  // Enters the calling process into the table (again after a fork, taking over the references of
  // the handles it inherited). False when the table has no room for another process.
  bool EnsureRegisteredLocked();
  // Ends what processes that are gone left behind: their references (objects nobody else holds
  // are deleted) and their threads' mutexes (abandoned). Returns true when something changed.
  bool SweepLocked();
  // Finds the object of a name: its slot, or -1.
  int FindLocked(const std::u16string& name) const;
  // Adds an object under `name` with `initial` state, holding one reference of this process for
  // the creator's handle; -1 when the table is full.
  int AllocateLocked(const std::u16string& name, const SyncState& initial);
  uint32_t GenerationLocked(int slot) const;
  SyncType TypeLocked(int slot) const;
  // The state of the object in `slot` while it is the object of `generation`, else null.
  SyncState* StateLocked(int slot, uint32_t generation);
  // A handle of this process opens or closes the object. Adding fails when the object has
  // kMaxReferences handles already.
  bool AddReferenceLocked(int slot, uint32_t generation);
  void DropReferenceLocked(int slot, uint32_t generation);
  // Wakes every wait of the machine that involves a named object, after a state change.
  void NotifyChangedLocked();

  // A stable address that identifies the object in `slot` within this process.
  const void* EntryAddress(int slot) const;

  // The counter that waits on named objects sleep on (bumped by every change).
  std::atomic<uint32_t>& ChangeCounter();

 private:
  SharedObjectTable(SharedLayout* layout, std::filesystem::path path);
  void ReleaseProcessSlotLocked(int processSlot);
  // With the book lock held as well.
  int ReserveForChildLocked();
  // In the parent: names the reserved slot after the child `childPid`, or frees it (childPid 0:
  // no child was made, or it is gone already).
  void HandOverReservationLocked(int processSlot, int32_t childPid);
  // In the child: takes the slot reserved by `forker`; false when it is no longer that reservation.
  bool ClaimReservationLocked(int processSlot, const ProcessIdentity& forker);
  void FreeEntryLocked(int slot);

  SharedLayout* m_layout;
  std::filesystem::path m_path;
  int32_t m_registeredPid = 0;  // the process whose slot m_processSlot is
  int m_processSlot = -1;
  // References held by this process's handles, per (slot, generation): what a forked child
  // takes over when it registers.
  std::map<std::pair<int, uint32_t>, uint32_t> m_localReferences;
};

// Ends the process with SIGKILL when a test asked for it (platform/testing/KillPoints.h): the
// point where a creator killed halfway through a creation stops.
void NamedObjectCreationPoint();

// Holds the table lock for a scope.
class SharedTableLock {
 public:
  explicit SharedTableLock(SharedObjectTable* table) : m_table(table) {
    if (m_table) m_table->Lock();
  }
  ~SharedTableLock() {
    if (m_table) m_table->Unlock();
  }
  SharedTableLock(const SharedTableLock&) = delete;
  SharedTableLock& operator=(const SharedTableLock&) = delete;

 private:
  SharedObjectTable* m_table;
};

}  // namespace platform
