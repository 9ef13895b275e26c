// Local, global, heap and COM task memory: one allocator with fixed blocks, moveable blocks and heaps.
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/internal/MemoryFaults.h"

namespace platform {

namespace {

// The programs of the system are 32-bit programs: no single block reaches 2 GB.
constexpr SIZE_T kMaxBlock = 0x7FFF0000;
constexpr UINT kLocalValidFlags = 0x0F72;
constexpr UINT kGlobalValidFlags = 0x7F72;
constexpr unsigned kMaxLocks = 0xFF;

struct Heap {
  SIZE_T maximum = 0;  // 0: growable without bound
  SIZE_T used = 0;
  std::unordered_map<void*, SIZE_T> blocks;  // address -> size
};

// A moveable block, reached through its handle (the record's address plus 4, which no block's
// address can equal). data is null while the block is discarded (size 0).
struct Moveable {
  void* data = nullptr;
  SIZE_T size = 0;
  unsigned locks = 0;
};

struct MemoryState {
  std::mutex lock;
  Heap processHeap;
  Heap taskHeap;
  std::unordered_set<Heap*> heaps;
  std::unordered_map<uintptr_t, Moveable*> moveables;  // handle -> block
  std::unordered_map<void*, uintptr_t> moveableData;   // data address -> handle
};

MemoryState& State() {
  static MemoryState* state = [] {
    auto s = std::make_unique<MemoryState>();  // never destroyed: blocks may be freed from exit handlers
    s->heaps.insert(&s->processHeap);
    return s.release();
  }();
  return *state;
}

// The lock is a leaf, taken last before a fork so that a child never inherits it held (see
// Handles.cpp).
__attribute__((constructor(101))) void RegisterHeapForkHandlers() {
  ::pthread_atfork([] { State().lock.lock(); }, [] { State().lock.unlock(); }, [] { State().lock.unlock(); });
}

void* RawAlloc(SIZE_T size, bool zero) {
  if (size > kMaxBlock) return nullptr;
  void* p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
  return p;
}

// Allocates from a heap; null when the heap's limit or memory is exhausted. Caller holds the lock.
void* HeapAllocLocked(Heap& heap, SIZE_T size, bool zero) {
  if (heap.maximum && (size > heap.maximum || heap.used > heap.maximum - size)) return nullptr;
  void* p = RawAlloc(size, zero);
  if (!p) return nullptr;
  try {
    heap.blocks.emplace(p, size);
  } catch (...) {
    std::free(p);
    throw;
  }
  heap.used += size;
  return p;
}

bool HeapFreeLocked(Heap& heap, void* p) {
  auto it = heap.blocks.find(p);
  if (it == heap.blocks.end()) return false;
  heap.used -= it->second;
  heap.blocks.erase(it);
  std::free(p);
  return true;
}

// Resizes a heap block. In place only shrinks; otherwise the block may move. Returns the new
// address or null (the old block stays valid). Caller holds the lock.
void* HeapReAllocLocked(Heap& heap, void* p, SIZE_T size, bool zero, bool inPlaceOnly) {
  auto it = heap.blocks.find(p);
  if (it == heap.blocks.end()) return nullptr;
  SIZE_T old = it->second;
  if (size <= old) {
    heap.used -= old - size;
    it->second = size;
    return p;
  }
  if (inPlaceOnly) return nullptr;
  if (heap.maximum && (size - old > heap.maximum || heap.used > heap.maximum - (size - old))) return nullptr;
  void* q = RawAlloc(size, false);
  if (!q) return nullptr;
  // The new block is recorded first: when that fails, the old one is untouched.
  try {
    heap.blocks.emplace(q, size);
  } catch (...) {
    std::free(q);
    throw;
  }
  std::memcpy(q, p, old);
  if (zero) std::memset(static_cast<char*>(q) + old, 0, size - old);
  heap.blocks.erase(p);
  std::free(p);
  heap.used += size - old;
  return q;
}

Moveable* FindMoveable(MemoryState& s, HANDLE h) {
  auto it = s.moveables.find(reinterpret_cast<uintptr_t>(h));
  return it == s.moveables.end() ? nullptr : it->second;
}

HANDLE HandleOf(Moveable* m) { return reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(m) + 4); }

// The shared bodies of the Local and Global functions; each is the boundary of the exports that
// call it and converts an exception into their failure value.
HANDLE AllocImpl(UINT flags, SIZE_T bytes, UINT validFlags) try {
  if (flags & ~validFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (memory::TakeAllocationFault(bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool zero = (flags & LMEM_ZEROINIT) != 0;
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!(flags & LMEM_MOVEABLE)) {
    void* p = HeapAllocLocked(s.processHeap, bytes, zero);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
  }
  auto owner = std::make_unique<Moveable>();
  Moveable* m = owner.get();
  if (bytes) {
    m->data = RawAlloc(bytes, zero);
    if (!m->data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    m->size = bytes;
  }
  // Both indexes take the block, or neither does and it is freed.
  try {
    if (m->data) s.moveableData.emplace(m->data, reinterpret_cast<uintptr_t>(HandleOf(m)));
    s.moveables.emplace(reinterpret_cast<uintptr_t>(HandleOf(m)), m);
  } catch (...) {
    if (m->data) {
      s.moveableData.erase(m->data);
      std::free(m->data);
    }
    throw;
  }
  owner.release();
  return HandleOf(m);
} catch (...) {
  return FailedWith<HANDLE>(nullptr);
}

HANDLE FreeImpl(HANDLE h) try {
  if (!h) return nullptr;
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (Moveable* m = FindMoveable(s, h)) {
    // A locked block is freed as well, as the platform does.
    if (m->data) {
      s.moveableData.erase(m->data);
      std::free(m->data);
    }
    s.moveables.erase(reinterpret_cast<uintptr_t>(h));
    delete m;
    return nullptr;
  }
  if (HeapFreeLocked(s.processHeap, h)) return nullptr;
  SetLastError(ERROR_INVALID_HANDLE);
  return h;
} catch (...) {
  return FailedWith(h);
}

HANDLE ReAllocImpl(HANDLE h, SIZE_T bytes, UINT flags, UINT validFlags) try {
  if (flags & ~validFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool zero = (flags & LMEM_ZEROINIT) != 0;
  const bool mayMove = (flags & LMEM_MOVEABLE) != 0;
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Moveable* m = FindMoveable(s, h);
  if (!m) {
    auto it = s.processHeap.blocks.find(h);
    if (it == s.processHeap.blocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (flags & LMEM_MODIFY) {
      if (!mayMove) return h;
      // A fixed block becomes moveable: its data stays where it is.
      auto owner = std::make_unique<Moveable>();
      Moveable* nm = owner.get();
      nm->data = h;
      nm->size = it->second;
      // Recorded as moveable before it leaves the heap: when that fails, it is still a fixed block.
      try {
        s.moveables.emplace(reinterpret_cast<uintptr_t>(HandleOf(nm)), nm);
        s.moveableData.emplace(nm->data, reinterpret_cast<uintptr_t>(HandleOf(nm)));
      } catch (...) {
        s.moveables.erase(reinterpret_cast<uintptr_t>(HandleOf(nm)));
        throw;
      }
      owner.release();
      s.processHeap.used -= nm->size;
      s.processHeap.blocks.erase(h);
      return HandleOf(nm);
    }
    void* p = HeapReAllocLocked(s.processHeap, h, bytes, zero, !mayMove);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
  }
  if (flags & LMEM_MODIFY) return h;
  if (bytes == 0 && m->locks == 0) {
    // An unlocked moveable block resized to 0 is discarded.
    if (m->data) {
      s.moveableData.erase(m->data);
      std::free(m->data);
    }
    m->data = nullptr;
    m->size = 0;
    return h;
  }
  if (bytes <= m->size && m->data) {
    m->size = bytes;
    return h;
  }
  if (m->locks > 0 && !mayMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* q = RawAlloc(bytes, false);
  if (!q) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The new data is recorded first: when that fails, the block keeps its old data.
  try {
    s.moveableData.emplace(q, reinterpret_cast<uintptr_t>(h));
  } catch (...) {
    std::free(q);
    throw;
  }
  SIZE_T old = m->data ? m->size : 0;
  if (old) std::memcpy(q, m->data, old);
  if (zero) std::memset(static_cast<char*>(q) + old, 0, bytes - old);
  if (m->data) {
    s.moveableData.erase(m->data);
    std::free(m->data);
  }
  m->data = q;
  m->size = bytes;
  return h;
} catch (...) {
  return FailedWith<HANDLE>(nullptr);
}

SIZE_T SizeImpl(HANDLE h) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (Moveable* m = FindMoveable(s, h)) return m->size;
  auto it = s.processHeap.blocks.find(h);
  if (it != s.processHeap.blocks.end()) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
} catch (...) {
  return FailedWith<SIZE_T>(0);
}

LPVOID LockImpl(HANDLE h) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (Moveable* m = FindMoveable(s, h)) {
    if (!m->data) {
      SetLastError(ERROR_DISCARDED);
      return nullptr;
    }
    if (m->locks < kMaxLocks) ++m->locks;
    return m->data;
  }
  if (s.processHeap.blocks.count(h)) return h;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
} catch (...) {
  return FailedWith<LPVOID>(nullptr);
}

// Returns TRUE while locks remain. `fixedAnswer` is what a fixed block answers.
BOOL UnlockImpl(HANDLE h, BOOL fixedAnswer) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (Moveable* m = FindMoveable(s, h)) {
    if (m->locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--m->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
  }
  if (s.processHeap.blocks.count(h)) {
    if (!fixedAnswer) SetLastError(ERROR_NOT_LOCKED);
    return fixedAnswer;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
} catch (...) {
  return FailedWith(FALSE);
}

// The allocation fault of this thread (the test hook): the counted calls still to pass before the
// one that fails, and the size a counted call asks for (kAnySize: any).
struct AllocationFault {
  bool pending = false;
  bool taken = false;
  unsigned before = 0;
  SIZE_T bytes = memory::kAnySize;
};
constinit thread_local AllocationFault t_allocationFault;

Heap* FindHeap(MemoryState& s, HANDLE h) {
  Heap* heap = static_cast<Heap*>(h);
  return s.heaps.count(heap) ? heap : nullptr;
}

}  // namespace

void memory::SetAllocationFault(unsigned nth, SIZE_T bytes) {
  t_allocationFault = AllocationFault{nth > 0, false, nth > 0 ? nth - 1 : 0, bytes};
}

bool memory::TakeAllocationFault(SIZE_T bytes) {
  AllocationFault& f = t_allocationFault;
  if (!f.pending || (f.bytes != memory::kAnySize && f.bytes != bytes)) return false;
  if (f.before > 0) {
    --f.before;
    return false;
  }
  f.pending = false;
  f.taken = true;
  return true;
}

bool memory::AllocationFaultTaken() { return t_allocationFault.taken; }

}  // namespace platform

using namespace platform;

PLATFORM_API HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return AllocImpl(uFlags, uBytes, kLocalValidFlags); }

PLATFORM_API HLOCAL LocalFree(HLOCAL hMem) { return FreeImpl(hMem); }

PLATFORM_API HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  return ReAllocImpl(hMem, uBytes, uFlags, kLocalValidFlags | LMEM_MODIFY);
}

PLATFORM_API SIZE_T LocalSize(HLOCAL hMem) { return SizeImpl(hMem); }

PLATFORM_API LPVOID LocalLock(HLOCAL hMem) { return LockImpl(hMem); }

PLATFORM_API BOOL LocalUnlock(HLOCAL hMem) { return UnlockImpl(hMem, FALSE); }

PLATFORM_API HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return AllocImpl(uFlags, dwBytes, kGlobalValidFlags); }

PLATFORM_API HGLOBAL GlobalFree(HGLOBAL hMem) { return FreeImpl(hMem); }

PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return ReAllocImpl(hMem, dwBytes, uFlags, kGlobalValidFlags | GMEM_MODIFY);
}

PLATFORM_API SIZE_T GlobalSize(HGLOBAL hMem) { return SizeImpl(hMem); }

PLATFORM_API LPVOID GlobalLock(HGLOBAL hMem) { return LockImpl(hMem); }

PLATFORM_API BOOL GlobalUnlock(HGLOBAL hMem) { return UnlockImpl(hMem, TRUE); }

PLATFORM_API HGLOBAL GlobalHandle(LPCVOID pMem) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  void* p = const_cast<void*>(pMem);
  if (s.processHeap.blocks.count(p)) return p;
  auto it = s.moveableData.find(p);
  if (it != s.moveableData.end()) return reinterpret_cast<HGLOBAL>(it->second);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
} catch (...) {
  return platform::FailedWith<HGLOBAL>(nullptr);
}

PLATFORM_API HANDLE GetProcessHeap() { return &State().processHeap; }

PLATFORM_API HANDLE HeapCreate(DWORD flOptions, SIZE_T /*dwInitialSize*/, SIZE_T dwMaximumSize) try {
  if (flOptions & ~DWORD(HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS | 0x00040000 /*HEAP_CREATE_ENABLE_EXECUTE*/)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto* heap = new Heap;
  heap->maximum = dwMaximumSize;
  s.heaps.insert(heap);
  return heap;
} catch (...) {
  return platform::FailedWith<HANDLE>(nullptr);
}

PLATFORM_API BOOL HeapDestroy(HANDLE hHeap) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Heap* heap = FindHeap(s, hHeap);
  if (!heap || heap == &s.processHeap) {
    SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (auto& block : heap->blocks) std::free(block.first);
  s.heaps.erase(heap);
  delete heap;
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Heap* heap = FindHeap(s, hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (memory::TakeAllocationFault(dwBytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = HeapAllocLocked(*heap, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
} catch (...) {
  return platform::FailedWith<LPVOID>(nullptr);
}

PLATFORM_API BOOL HeapFree(HANDLE hHeap, DWORD /*dwFlags*/, LPVOID lpMem) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Heap* heap = FindHeap(s, hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  if (!HeapFreeLocked(*heap, lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Heap* heap = FindHeap(s, hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!heap->blocks.count(lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* p = HeapReAllocLocked(*heap, lpMem, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0,
                              (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) != 0);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
} catch (...) {
  return platform::FailedWith<LPVOID>(nullptr);
}

PLATFORM_API SIZE_T HeapSize(HANDLE hHeap, DWORD /*dwFlags*/, LPCVOID lpMem) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Heap* heap = FindHeap(s, hHeap);
  if (heap) {
    auto it = heap->blocks.find(const_cast<void*>(lpMem));
    if (it != heap->blocks.end()) return it->second;
  }
  SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  return SIZE_T(-1);
} catch (...) {
  return platform::FailedWith<SIZE_T>(0);
}

PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T cb) try {
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return HeapAllocLocked(s.taskHeap, cb, false);
} catch (...) {
  return platform::FailedWith<LPVOID>(nullptr);
}

PLATFORM_API LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) try {
  if (!pv) return CoTaskMemAlloc(cb);
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (cb == 0) {
    HeapFreeLocked(s.taskHeap, pv);
    return nullptr;
  }
  return HeapReAllocLocked(s.taskHeap, pv, cb, false, false);
} catch (...) {
  return platform::FailedWith<LPVOID>(nullptr);
}

// A pointer that is not a live task-memory block is left alone.
PLATFORM_API void CoTaskMemFree(LPVOID pv) try {
  if (!pv) return;
  MemoryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  HeapFreeLocked(s.taskHeap, pv);
} catch (...) {
  platform::SetLastErrorFromException();
}
