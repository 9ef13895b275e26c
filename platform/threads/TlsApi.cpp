// Thread-local storage: process-wide indexes, a value per thread and index.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Threads.h"

namespace {

// 64 indexes as the platform guarantees, plus its expansion slots.
constexpr DWORD kTlsIndexes = 1088;

// Per index a generation, odd while allocated. A thread's value counts only while it was stored
// under the current generation, so a freed and reallocated index starts empty in every thread.
std::atomic<uint32_t> g_generation[kTlsIndexes];
std::mutex g_allocLock;

struct Slot {
  uint32_t generation = 0;
  LPVOID value = nullptr;
};

thread_local std::vector<Slot> t_slots;

bool Allocated(DWORD index, uint32_t& generation) {
  if (index >= kTlsIndexes) return false;
  generation = g_generation[index].load(std::memory_order_acquire);
  return (generation & 1) != 0;
}

}  // namespace

PLATFORM_API DWORD TlsAlloc() try {
  std::lock_guard<std::mutex> guard(g_allocLock);
  for (DWORD i = 0; i < kTlsIndexes; ++i) {
    uint32_t g = g_generation[i].load();
    if ((g & 1) == 0) {
      g_generation[i].store(g + 1, std::memory_order_release);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
} catch (...) {
  return platform::FailedWith<DWORD>(TLS_OUT_OF_INDEXES);
}

PLATFORM_API BOOL TlsFree(DWORD dwTlsIndex) try {
  std::lock_guard<std::mutex> guard(g_allocLock);
  uint32_t g = 0;
  if (!Allocated(dwTlsIndex, g)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_generation[dwTlsIndex].store(g + 1, std::memory_order_release);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API LPVOID TlsGetValue(DWORD dwTlsIndex) try {
  uint32_t g = 0;
  if (!Allocated(dwTlsIndex, g)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  if (dwTlsIndex >= t_slots.size() || t_slots[dwTlsIndex].generation != g) return nullptr;
  return t_slots[dwTlsIndex].value;
} catch (...) {
  return platform::FailedWith<LPVOID>(nullptr);
}

PLATFORM_API BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) try {
  uint32_t g = 0;
  if (!Allocated(dwTlsIndex, g)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwTlsIndex >= t_slots.size()) t_slots.resize(dwTlsIndex + 1);
  t_slots[dwTlsIndex] = Slot{g, lpTlsValue};
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
