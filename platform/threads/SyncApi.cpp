// Events, mutexes and semaphores: creation and opening (unnamed or named), set, reset, release.
#include <memory>
#include <string>

#include "ProcessIdentity.h"
#include "SharedObjectTable.h"
#include "SyncObject.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "platform/Threads.h"

namespace platform {

namespace {

// An ANSI object name in UTF-16, through the machine's ANSI code page (null stays null).
bool AnsiName(LPCSTR name, std::u16string& out) {
  // A null name gives false, so the W call gets null: Create makes an unnamed object and Open
  // fails. A non-null name is converted even when empty, and CreateOrOpen treats an empty result
  // as unnamed too.
  if (!name) return false;
  out = AnsiToUtf16(name);
  return true;
}

// The name under which an object is kept: "Global\" and "Local\" name the machine's one session.
// Returns 0, or the error for a name that cannot be used.
DWORD ObjectName(const std::u16string& given, std::u16string& name) {
  // The limit applies to the name as given, so a "Global\" or "Local\" prefix counts toward
  // MAX_PATH.
  if (given.size() > size_t(MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
  std::u16string_view rest = given;
  // Only one prefix is removed. "Global\Foo" and "Local\Foo" both become "Foo" and so name the
  // same object. "Global\Local\Foo" keeps a backslash and fails below.
  if (rest.starts_with(u"Global\\"))
    rest.remove_prefix(7);
  else if (rest.starts_with(u"Local\\"))
    rest.remove_prefix(6);
  // A bare "Global\" or "Local\" leaves no name.
  if (rest.empty()) return ERROR_INVALID_NAME;
  if (rest.find(u'\\') != std::u16string_view::npos) return ERROR_PATH_NOT_FOUND;  // no other folders
  name.assign(rest);
  return ERROR_SUCCESS;
}

HANDLE FailWith(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Creates (or, with `openOnly`, opens) an object. `name` null or empty makes an unnamed object.
HANDLE CreateOrOpen(const char16_t* givenName, const SyncState& initial, bool openOnly, DWORD access) {
  std::u16string given = givenName ? std::u16string(givenName) : std::u16string();
  // Initial ownership is read from the state: MutexState fills in ownerTid only when the caller
  // asked to own the mutex.
  bool initialOwner = initial.type == SyncType::Mutex && initial.ownerTid != 0;
  // The unnamed path never touches the shared table. The state stays in the SyncObject of this
  // process, and no other process can reach it.
  if (given.empty()) {
    if (openOnly) return FailWith(ERROR_INVALID_PARAMETER);
    auto object = std::make_shared<SyncObject>(initial, access);
    if (initialOwner) object->NoteInitialOwnership();
    HANDLE handle = InsertHandle(object);
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  std::u16string name;
  if (DWORD error = ObjectName(given, name)) return FailWith(error);
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<SharedObjectTable> table = SharedObjectTable::ForCurrentMachine(error);
  if (!table) return FailWith(error);

  std::shared_ptr<SyncObject> object;
  bool existed = false;
  {
    SharedTableLock lock(table.get());
    // A full table may hold slots of processes that are gone. The sweep frees them, so a second
    // registration attempt can succeed.
    if (!table->EnsureRegisteredLocked()) {
      table->SweepLocked();
      if (!table->EnsureRegisteredLocked()) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    }
    table->SweepLocked();  // a name whose holders are all gone names nothing
    int slot = table->FindLocked(name);
    if (slot >= 0) {
      // A name belongs to one type only. For example, asking for a mutex "X" while "X" is an event
      // fails.
      if (table->TypeLocked(slot) != initial.type) return FailWith(ERROR_INVALID_HANDLE);
      existed = true;
      // This adds the new handle's reference to the object that already exists. It fails once the
      // object holds kMaxReferences handles.
      if (!table->AddReferenceLocked(slot, table->GenerationLocked(slot))) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    } else if (openOnly) {
      return FailWith(ERROR_FILE_NOT_FOUND);
    } else {
      slot = table->AllocateLocked(name, initial);  // with this handle's reference
      if (slot < 0) return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    }
    // The handle is bound to this generation. If the slot is freed and reused, StateLocked returns
    // null for this handle instead of the new object's state.
    uint32_t generation = table->GenerationLocked(slot);
    // From here the SyncObject owns the reference added above, and its destructor drops it. On the
    // early returns above no reference was added, so returning with the lock held is enough.
    object = std::make_shared<SyncObject>(table, slot, generation, initial.type, access);
  }
  // An existing object keeps its own state and ignores `initial`, so a caller asking for initial
  // ownership of it does not become owner. Only a creator records the mutex in its thread's list,
  // and it does so after the table lock is released.
  if (!existed && initialOwner) object->NoteInitialOwnership();
  HANDLE handle = InsertHandle(object);
  // Creating under a name already in use still succeeds and returns a handle, but reports
  // ERROR_ALREADY_EXISTS. Opening always reports success.
  SetLastError(openOnly ? ERROR_SUCCESS : existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// The BOOL arguments are stored as 0 or 1, so any nonzero value counts as TRUE.
SyncState EventState(BOOL manualReset, BOOL initialState) {
  SyncState s;
  s.type = SyncType::Event;
  s.manualReset = manualReset ? 1 : 0;
  s.signalled = initialState ? 1 : 0;
  return s;
}

SyncState MutexState(BOOL initialOwner) {
  SyncState s;
  s.type = SyncType::Mutex;
  if (initialOwner) {
    // The owner is the calling thread of this process, with the process's start time stored next
    // to its pid. recursion starts at 1, so a single ReleaseMutex frees the mutex.
    ProcessIdentity me = CurrentProcessIdentity();
    s.ownerPid = me.pid;
    s.ownerStartTime = me.startTime;
    s.ownerTid = CurrentThreadIdentity();
    s.recursion = 1;
  }
  return s;
}

SyncState SemaphoreState(LONG initialCount, LONG maximumCount) {
  SyncState s;
  s.type = SyncType::Semaphore;
  s.count = initialCount;
  s.maximum = maximumCount;
  return s;
}

std::shared_ptr<SyncObject> LookupSync(HANDLE handle) { return LookupHandleAs<SyncObject>(handle); }

// Turns an operation's error code into the API's BOOL. It sets the last error only on failure.
BOOL Result(DWORD error) {
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}

}  // namespace

}  // namespace platform

using platform::AnsiName;
using platform::CreateOrOpen;

// The security attributes are ignored. The handle gets full access to the event.
PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) try {
  return CreateOrOpen(lpName, platform::EventState(bManualReset, bInitialState), false, EVENT_ALL_ACCESS);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                 LPCSTR lpName) try {
  std::u16string name;
  // `name` lives until the end of the statement, so the pointer passed to the W call stays valid
  // while that call runs.
  return CreateEventW(lpEventAttributes, bManualReset, bInitialState, AnsiName(lpName, name) ? name.c_str() : nullptr);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) try {
  // Open never allocates an object, so only the type of this state is used: to reject a name that
  // holds another type.
  return CreateOrOpen(lpName, platform::EventState(FALSE, FALSE), true, dwDesiredAccess);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) try {
  std::u16string name;
  return OpenEventW(dwDesiredAccess, bInheritHandle, AnsiName(lpName, name) ? name.c_str() : nullptr);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API BOOL SetEvent(HANDLE hEvent) try {
  auto object = platform::LookupSync(hEvent);
  return platform::Result(object ? object->SetEvent() : ERROR_INVALID_HANDLE);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL ResetEvent(HANDLE hEvent) try {
  auto object = platform::LookupSync(hEvent);
  return platform::Result(object ? object->ResetEvent() : ERROR_INVALID_HANDLE);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) try {
  return CreateOrOpen(lpName, platform::MutexState(bInitialOwner), false, MUTEX_ALL_ACCESS);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) try {
  std::u16string name;
  return CreateMutexW(lpMutexAttributes, bInitialOwner, AnsiName(lpName, name) ? name.c_str() : nullptr);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) try {
  // Only the type matters here. MutexState(FALSE) leaves the owner empty and never calls
  // CurrentProcessIdentity.
  return CreateOrOpen(lpName, platform::MutexState(FALSE), true, dwDesiredAccess);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) try {
  std::u16string name;
  return OpenMutexW(dwDesiredAccess, bInheritHandle, AnsiName(lpName, name) ? name.c_str() : nullptr);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API BOOL ReleaseMutex(HANDLE hMutex) try {
  auto object = platform::LookupSync(hMutex);
  return platform::Result(object ? object->ReleaseMutex() : ERROR_INVALID_HANDLE);
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) try {
  // These checks run before the lookup, so opening an existing semaphore through Create also needs
  // valid counts. For example, initial 5 with maximum 3 fails with ERROR_INVALID_PARAMETER.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateOrOpen(lpName, platform::SemaphoreState(lInitialCount, lMaximumCount), false, SEMAPHORE_ALL_ACCESS);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                     LONG lMaximumCount, LPCSTR lpName) try {
  std::u16string name;
  return CreateSemaphoreW(lpSemaphoreAttributes, lInitialCount, lMaximumCount,
                          AnsiName(lpName, name) ? name.c_str() : nullptr);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE OpenSemaphoreW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) try {
  // The counts 0 and 1 only satisfy the type check; an opened semaphore keeps its own count and
  // maximum.
  return CreateOrOpen(lpName, platform::SemaphoreState(0, 1), true, dwDesiredAccess);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) try {
  std::u16string name;
  return OpenSemaphoreW(dwDesiredAccess, bInheritHandle, AnsiName(lpName, name) ? name.c_str() : nullptr);
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) try {
  auto object = platform::LookupSync(hSemaphore);
  return platform::Result(object ? object->ReleaseSemaphore(lReleaseCount, lpPreviousCount) : ERROR_INVALID_HANDLE);
} catch (...) {
  return platform::FailedWith(FALSE);
}
