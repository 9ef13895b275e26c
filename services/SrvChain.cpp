// SrvChain: adding, finding and removing the nodes of the services objects, each access under the
// named mutex; every walk is bounded by the count.
#include "SrvChain.h"

#include <new>

#include "CSharedMutex.h"

namespace {

// Nodes are added at the head, and head and count change only while the named mutex is held.
SrvChainNode* g_head = nullptr;
LONG g_count = 0;
constexpr char16_t kChainMutexName[] = u"SrvChain";

// The first node for which `match` holds, walking at most `g_count` steps.
template <typename Match>
SrvChainNode* Walk(Match match) {
  // Walk takes no lock itself; in this file it always runs inside Locked.
  SrvChainNode* node = g_head;
  LONG steps = 0;
  while (node && !match(node)) {
    node = node->next;
    // The bound allows at most g_count moves: with one node only the head is checked before null
    // is returned.
    if (++steps >= g_count) return nullptr;
  }
  return node;
}

// Runs `work` under the chain's lock; `failed` when the lock cannot be taken.
template <typename Work, typename Result>
Result Locked(Work work, Result failed, bool setError) {
  // Each call constructs its own CSharedMutex on the same name, so all callers share one lock
  // through that name.
  CSharedMutex mutex(kChainMutexName);
  if (!SrvChain::Enter(&mutex)) {
    if (setError) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return failed;
  }
  // An exception from work becomes the failed value, and the lock is still released.
  Result result = failed;
  try {
    result = work();
  } catch (...) {
    result = failed;
  }
  SrvChain::Leave(&mutex);
  return result;
}

}  // namespace

namespace SrvChain {

BOOL Enter(CSharedMutex* mutex) {
  try {
    // Lock and Unlock report success as 0; a null mutex or an exception gives FALSE.
    return mutex && mutex->Lock() == 0;
  } catch (...) {
    return FALSE;
  }
}

BOOL Leave(CSharedMutex* mutex) {
  try {
    return mutex && mutex->Unlock() == 0;
  } catch (...) {
    return FALSE;
  }
}

LONG Add(CServicesBase* object) {
  CSharedMutex mutex(kChainMutexName);
  if (!Enter(&mutex)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Head and count are saved so that an exception restores the chain as it was.
  SrvChainNode* oldHead = g_head;
  LONG oldCount = g_count;
  SrvChainNode* node = nullptr;
  LONG result = 0;
  try {
    node = new (std::nothrow) SrvChainNode{g_head, nullptr, nullptr, object};
    if (node) {
      g_head = node;
      // The value after the increment is returned, so 1 for the first node; ServicesInit treats
      // anything below 1 as failure.
      result = InterlockedIncrement(&g_count);
    }
  } catch (...) {
    g_head = oldHead;
    g_count = oldCount;
    delete node;
    result = 0;
  }
  Leave(&mutex);
  return result;
}

SrvChainNode* FindByObject(CServicesBase* object) {
  return Walk([object](SrvChainNode* n) { return n->object == object; });
}

SrvChainNode* FindByPage(HWND page) {
  return Locked([page]() { return Walk([page](SrvChainNode* n) { return n->pageWindow == page; }); },
                static_cast<SrvChainNode*>(nullptr), true);
}

SrvChainNode* FindByDialog(HWND dialog) {
  return Locked([dialog]() { return Walk([dialog](SrvChainNode* n) { return n->dialogWindow == dialog; }); },
                static_cast<SrvChainNode*>(nullptr), true);
}

LONG Remove(CServicesBase* object) {
  return Locked(
      [object]() -> LONG {
        SrvChainNode* node = FindByObject(object);
        // -1 stands both for a missing node and for a failed lock, since that is the failed value
        // given to Locked.
        if (!node) return -1;
        LONG count = g_count;
        if (g_head == node) {
          g_head = node->next;
        } else {
          SrvChainNode* before = g_head;
          LONG steps = 0;
          // Looks for the predecessor, bounded by the count the same way Walk is.
          while (before && before->next != node) {
            before = before->next;
            if (++steps >= count) return -1;
          }
          if (!before) return -1;
          before->next = node->next;
        }
        delete node;
        // Returns the count that is left, 0 after the last node is removed.
        return InterlockedDecrement(&g_count);
      },
      static_cast<LONG>(-1), false);
}

BOOL Contains(CServicesBase* object) {
  return Locked([object]() -> BOOL { return FindByObject(object) ? TRUE : FALSE; }, FALSE, true);
}

LONG Count() { return g_count; }

SrvChainNode* Head() { return g_head; }

BOOL BindPage(CServicesBase* object, HWND page) {
  BOOL bound = Locked(
      [object, page]() -> BOOL {
        SrvChainNode* node = FindByObject(object);
        // A node binds one page window only, so a second WM_INITDIALOG for the same object fails.
        if (!node || node->pageWindow || !node->object) return FALSE;
        node->pageWindow = page;
        return TRUE;
      },
      FALSE, false);
  // The last error is set after the lock is released and covers both a failed lock and a refused
  // binding.
  if (!bound) SetLastError(ERROR_INVALID_PARAMETER);
  return bound;
}

BOOL ClearDialog(CServicesBase* object) {
  return Locked(
      [object]() -> BOOL {
        SrvChainNode* node = FindByObject(object);
        if (!node) return FALSE;
        node->dialogWindow = nullptr;
        return TRUE;
      },
      FALSE, false);
}

BOOL BindDialog(CServicesBase* object, HWND dialog) {
  return Locked(
      [object, dialog]() -> BOOL {
        SrvChainNode* node = FindByObject(object);
        // A second dialog is refused until ClearDialog has emptied the slot.
        if (!node || node->dialogWindow) return FALSE;
        node->dialogWindow = dialog;
        return TRUE;
      },
      FALSE, false);
}

}  // namespace SrvChain
