// Keeps the threads area consistent across fork: no lock is inherited half-held, and a child
// takes over the references of the named-object handles it inherits before fork returns.
#include <pthread.h>

#include "ProcessIdentity.h"
#include "SharedObjectTable.h"
#include "platform/internal/Waitable.h"

namespace platform {

namespace {

// One handler set, so that the locks are taken in the order the rest of the area uses.
void Prepare() {
  SharedObjectTable::PrepareFork();
  WaitLock().lock();
}

void InParent() {
  WaitLock().unlock();
  SharedObjectTable::AfterForkInParent();
}

void InChild() {
  ResetIdentityAfterFork();
  WaitLock().unlock();
  SharedObjectTable::AfterForkInChild();
}

struct ForkGuard {
  ForkGuard() { ::pthread_atfork(&Prepare, &InParent, &InChild); }
} g_forkGuard;

}  // namespace

}  // namespace platform
