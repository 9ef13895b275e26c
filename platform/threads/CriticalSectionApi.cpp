// Critical sections: a recursive host mutex kept in the caller's CRITICAL_SECTION record.
#include <pthread.h>

#include <new>

#include "ProcessIdentity.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"

namespace {

// The host mutex is built in place inside the record's Lock bytes, so it must fit their size and
// alignment.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Lock), "the host mutex fits the record");
static_assert(alignof(pthread_mutex_t) <= alignof(decltype(CRITICAL_SECTION::Lock)), "the record aligns the mutex");

pthread_mutex_t* HostMutex(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->Lock.Bytes); }

// Runs only with the host mutex held. The first entry records the owner and nested entries only
// count, so a thread entering twice leaves RecursionCount at 2 with the owner set once.
void Entered(LPCRITICAL_SECTION cs) {
  if (++cs->RecursionCount == 1) cs->OwningThread = platform::CurrentThreadIdentity();
}

}  // namespace

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) try {
  InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
} catch (...) {
  platform::SetLastErrorFromException();
}

// The spin count is only stored. The recursive mutex type lets the owning thread enter again
// without deadlocking, which nested entries need.
PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) try {
  lpCriticalSection->RecursionCount = 0;
  lpCriticalSection->OwningThread = 0;
  lpCriticalSection->SpinCount = dwSpinCount;
  pthread_mutexattr_t attr;
  ::pthread_mutexattr_init(&attr);
  ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  ::pthread_mutex_init(new (lpCriticalSection->Lock.Bytes) pthread_mutex_t, &attr);
  ::pthread_mutexattr_destroy(&attr);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) try {
  ::pthread_mutex_lock(HostMutex(lpCriticalSection));
  Entered(lpCriticalSection);
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) try {
  // Any nonzero result, such as the mutex being held by another thread, returns FALSE and leaves
  // the record untouched.
  if (::pthread_mutex_trylock(HostMutex(lpCriticalSection)) != 0) return FALSE;
  Entered(lpCriticalSection);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) try {
  // Leaving a section the thread does not hold is the caller's error; the record stays as it is.
  if (lpCriticalSection->OwningThread != platform::CurrentThreadIdentity() || lpCriticalSection->RecursionCount <= 0)
    return;
  // The count and owner are cleared while the mutex is still held, so the next thread to lock it
  // writes its own owner without racing this one.
  if (--lpCriticalSection->RecursionCount == 0) lpCriticalSection->OwningThread = 0;
  ::pthread_mutex_unlock(HostMutex(lpCriticalSection));
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) try {
  ::pthread_mutex_destroy(HostMutex(lpCriticalSection));
  // The reset makes a later Leave on the deleted record return early at its owner check.
  lpCriticalSection->RecursionCount = 0;
  lpCriticalSection->OwningThread = 0;
} catch (...) {
  platform::SetLastErrorFromException();
}
