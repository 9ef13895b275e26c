// Tests of local, global, heap and task memory: fixed and moveable blocks, lock counts, heaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Base.h"
#include "platform/testing/MemoryFaults.h"

TEST(MemoryTest, MoveableBlocksCountLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 64u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);  // a moveable block's handle is not its address
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;  // GMEM_ZEROINIT
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalHandle(p), h);

  // Two locks: the first unlock leaves one, the second ends with NO_ERROR, a third is an error.
  EXPECT_TRUE(GlobalUnlock(h));
  SetLastError(1234);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));

  // Unlocked, the block may move when it grows; its contents and handle stay.
  std::memset(GlobalLock(h), 0x5A, 64);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 4096u);
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(p[63], 0x5A);
  EXPECT_EQ(p[64], 0);
  EXPECT_EQ(p[4095], 0);
  // Locked, it grows only when GMEM_MOVEABLE allows it to move.
  EXPECT_EQ(GlobalReAlloc(h, 8192, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalReAlloc(h, 8192, GMEM_MOVEABLE), h);
  GlobalUnlock(h);

  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);  // already freed
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalLock(h), nullptr);
}

TEST(MemoryTest, DiscardedMoveableBlocks) {
  HLOCAL h = LocalAlloc(LMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LocalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISCARDED));
  EXPECT_EQ(LocalReAlloc(h, 16, LMEM_ZEROINIT), h);
  auto* p = static_cast<char*>(LocalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0);
  EXPECT_FALSE(LocalUnlock(h));
  // Resizing an unlocked block to 0 discards it again.
  EXPECT_EQ(LocalReAlloc(h, 0, LMEM_MOVEABLE), h);
  EXPECT_EQ(LocalSize(h), 0u);
  EXPECT_EQ(LocalLock(h), nullptr);
  EXPECT_EQ(LocalFree(h), nullptr);
}

TEST(MemoryTest, FixedBlocksAreTheirOwnHandles) {
  auto* p = static_cast<char*>(LocalAlloc(LPTR, 10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 0);
  EXPECT_EQ(LocalLock(p), p);
  EXPECT_FALSE(LocalUnlock(p));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
  EXPECT_TRUE(GlobalUnlock(p));
  EXPECT_EQ(GlobalHandle(p), p);
  EXPECT_EQ(LocalSize(p), 10u);
  // Shrinks in place; grows only when it may move.
  EXPECT_EQ(LocalReAlloc(p, 4, 0), p);
  EXPECT_EQ(LocalReAlloc(p, 100, 0), nullptr);
  std::memcpy(p, "abc", 4);
  auto* q = static_cast<char*>(LocalReAlloc(p, 100, LMEM_MOVEABLE | LMEM_ZEROINIT));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "abc");
  EXPECT_EQ(q[99], 0);
  // The process heap holds local blocks.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, q), 100u);
  EXPECT_EQ(LocalFree(q), nullptr);

  // LMEM_MODIFY turns a fixed block into a moveable one with the same contents.
  p = static_cast<char*>(LocalAlloc(LMEM_FIXED, 8));
  std::memcpy(p, "fixed", 6);
  HLOCAL h = LocalReAlloc(p, 0, LMEM_MODIFY | LMEM_MOVEABLE);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, static_cast<HLOCAL>(p));
  EXPECT_STREQ(static_cast<char*>(LocalLock(h)), "fixed");
  LocalUnlock(h);
  LocalFree(h);

  // Freeing what is not a block fails and hands the value back.
  int onStack = 0;
  EXPECT_EQ(LocalFree(&onStack), &onStack);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, SIZE_T(1) << 40), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(MemoryTest, PrivateHeaps) {
  HANDLE heap = HeapCreate(0, 0, 1000);
  ASSERT_NE(heap, nullptr);
  void* a = HeapAlloc(heap, HEAP_ZERO_MEMORY, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<char*>(a)[599], 0);
  EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);  // beyond the heap's maximum
  void* b = HeapAlloc(heap, 0, 300);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, b), 300u);
  // Blocks belong to their heap.
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, b));
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, b), SIZE_T(-1));
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, b, 350), nullptr);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, b, 100), b);
  void* c = HeapReAlloc(heap, HEAP_ZERO_MEMORY, b, 380);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<char*>(c)[379], 0);
  EXPECT_TRUE(HeapFree(heap, 0, a));
  EXPECT_FALSE(HeapFree(heap, 0, a));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  // Destroying the heap frees what is left in it.
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(HeapAlloc(heap, 0, 1), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
}

TEST(MemoryTest, TaskMemory) {
  auto* p = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(CoTaskMemRealloc(p, 4000));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
  void* q = CoTaskMemRealloc(nullptr, 8);
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(CoTaskMemRealloc(q, 0), nullptr);  // frees
}

// The test hook fails only the nth of the three allocators' calls on its own thread, as exhausted
// memory does, counting all of them or those of one size; a refused flag and a reallocation do not
// count, and another thread is not affected.
TEST(MemoryTest, TheAllocationHookFailsTheNthCallOnItsThread) {
  using platform::testing::FailMemoryAllocation;
  const size_t any = FailMemoryAllocation::kAnySize;
  const struct {
    unsigned nth;
    size_t bytes;
    std::vector<bool> served;  // LocalAlloc 22, GlobalAlloc 11, HeapAlloc 22, LocalAlloc moveable 22
  } cases[] = {{1, any, {false, true, true, true}},  {2, any, {true, false, true, true}},
               {3, any, {true, true, false, true}},  {4, any, {true, true, true, false}},
               {5, any, {true, true, true, true}},   {0, any, {true, true, true, true}},
               {1, 11, {true, false, true, true}},   {2, 22, {true, true, false, true}},
               {3, 22, {true, true, true, false}},   {2, 11, {true, true, true, true}},
               {1, 33, {true, true, true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nth << " of " << c.bytes);
    std::vector<bool> served;
    std::vector<HANDLE> blocks;
    void* heapBlock = nullptr;
    bool otherThreadServed = false;
    {
      FailMemoryAllocation fail(c.nth, c.bytes);
      SetLastError(0);
      HLOCAL a = LocalAlloc(LPTR, 22);
      served.push_back(a != nullptr);
      EXPECT_EQ(GetLastError(), a ? DWORD(0) : DWORD(ERROR_NOT_ENOUGH_MEMORY));
      EXPECT_EQ(LocalAlloc(0x8000, 22), nullptr) << "refused flags";
      if (a) {
        a = LocalReAlloc(a, 22 * 4, LMEM_MOVEABLE);  // not counted
        EXPECT_NE(a, nullptr);
        blocks.push_back(a);
      }
      HGLOBAL b = GlobalAlloc(GHND, 11);
      served.push_back(b != nullptr);
      if (b) blocks.push_back(b);
      // Another thread allocates as it likes meanwhile.
      std::thread([&] {
        HLOCAL x = LocalAlloc(LMEM_FIXED, 22);
        otherThreadServed = x != nullptr;
        LocalFree(x);
      }).join();
      heapBlock = HeapAlloc(GetProcessHeap(), 0, 22);
      served.push_back(heapBlock != nullptr);
      HLOCAL d = LocalAlloc(LMEM_MOVEABLE, 22);
      served.push_back(d != nullptr);
      if (d) blocks.push_back(d);
      EXPECT_EQ(fail.Refused(), std::count(c.served.begin(), c.served.end(), false) == 1);
    }
    EXPECT_EQ(served, c.served);
    EXPECT_TRUE(otherThreadServed);
    for (HANDLE h : blocks) EXPECT_EQ(LocalFree(h), nullptr);
    if (heapBlock) {
      EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, heapBlock));
    }
  }
  // Ended with its object: the next call is served again.
  {
    FailMemoryAllocation fail(1);
  }
  HLOCAL after = LocalAlloc(LPTR, 1);
  EXPECT_NE(after, nullptr);
  LocalFree(after);
}
