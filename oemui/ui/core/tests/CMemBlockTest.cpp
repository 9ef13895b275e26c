// Lockable memory blocks: allocation, lock counting, alignment, zero-fill and the back-pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "CMemBlock.h"

namespace {

// A block made with size 0 owns nothing, so Alloc, Free and Lock all refuse. A block made with a
// size cannot be allocated again.
TEST(CMemBlockTest, AllocationAndLockRules) {
  CMemBlock empty(0, 0);
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_EQ(empty.Alloc(0, 0), MEM_BLOCK_FAILED);
  EXPECT_EQ(empty.Free(), MEM_BLOCK_EMPTY);
  EXPECT_EQ(empty.Lock(), nullptr);

  CMemBlock block(16, 0);
  EXPECT_EQ(block.Alloc(8, 0), MEM_BLOCK_FAILED) << "it has memory already";
  void* p = block.Lock();
  ASSERT_NE(p, nullptr);
  // Locks are counted: the second Lock returns the same pointer, and both must be undone.
  EXPECT_EQ(block.Lock(), p);
  EXPECT_EQ(block.Free(), MEM_BLOCK_LOCKED);
  // Free and Realloc are refused while any lock is held.
  EXPECT_EQ(block.Realloc(64, 0), MEM_BLOCK_LOCKED);
  // Unlock answers 0 while locks remain and 1 once the count reaches zero. An unmatched unlock
  // also answers 1 and does no harm.
  EXPECT_EQ(block.Unlock(), 0) << "still locked once";
  EXPECT_EQ(block.Unlock(), 1);
  EXPECT_EQ(block.Unlock(), 1) << "an unlock without a lock is refused";
  EXPECT_EQ(block.IsValid(), 1);
  EXPECT_EQ(block.Free(), MEM_OK);
  EXPECT_EQ(block.IsValid(), 0);
}

TEST(CMemBlockTest, ZeroFillAlignmentAndGrowth) {
  CMemBlock block(10, 5);  // zero-fill, 4-byte class
  auto* p = static_cast<BYTE*>(block.Lock());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  std::memset(p, 0x7A, 10);
  block.Unlock();
  // Realloc passes no flags, yet the zero-fill of the block still covers bytes 10 to 19. The old
  // bytes are kept.
  ASSERT_EQ(block.Realloc(20, 0), MEM_OK);
  p = static_cast<BYTE*>(block.Lock());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0x7A);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 0);
  block.Unlock();
}

TEST(CMemBlockTest, WideAlignmentKeepsDataAndBackPointerWhenMoved) {
  CMemBlock block(24, 0x40);  // 64-byte class
  auto* p = static_cast<BYTE*>(block.Lock());
  ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  for (int i = 0; i < 24; ++i) p[i] = static_cast<BYTE>(i);
  CMemStorage* storage = MemStorageOf(p);
  block.Unlock();
  // The sizes grow past a page, grow large, then shrink to 48. Each time the data must keep its
  // 64-byte alignment and its first 24 bytes.
  for (size_t size : {4096u, 100000u, 48u}) {
    ASSERT_EQ(block.Realloc(size, 0), MEM_OK);
    p = static_cast<BYTE*>(block.Lock());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(p[i], i);
    // The word before the data is pointer-sized and names the same storage.
    EXPECT_EQ(MemStorageOf(p), storage);
    EXPECT_EQ(block.IsValid(), 1);
    block.Unlock();
  }
}

TEST(CMemBlockTest, PartsAndClassAllocation) {
  auto* block = new CMemBlock(32, 1);
  ASSERT_NE(block, nullptr);
  void *base = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
  // The list ends with size 0. The parts follow each other: a at 0, b at 8, c at 8 + 16 = 24. The
  // call leaves the block locked once.
  block->GetSizeAndPointer(&base, 8, &a, 16, &b, 4, &c, 0);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(a, base);
  EXPECT_EQ(static_cast<BYTE*>(b), static_cast<BYTE*>(base) + 8);
  EXPECT_EQ(static_cast<BYTE*>(c), static_cast<BYTE*>(base) + 24);
  EXPECT_EQ(block->Unlock(), 1);
  block->Fill(0x11);
  // Fill covers the whole block; index 31 is its last byte.
  EXPECT_EQ(static_cast<BYTE*>(block->Lock())[31], 0x11);
  block->Unlock();
  delete block;

  CMemStorage* s = nullptr;
  // Alignment 6 is refused with MEM_BAD_ALIGNMENT, while 3 is accepted.
  EXPECT_EQ(MemStorageCreate(nullptr, 8, 6, &s), MEM_BAD_ALIGNMENT);
  delete s;
  ASSERT_EQ(MemStorageCreate(nullptr, 8, 3, &s), MEM_OK);
  // A realloc that asks for another alignment is refused.
  EXPECT_EQ(MemStorageRealloc(s, 16, 4), MEM_ALIGNMENT_CHANGED);
  EXPECT_EQ(MemStorageUnlock(s), MEM_NOT_LOCKED);
  // A zeroed signature makes the check fail. The signature is put back so Destroy accepts the
  // storage.
  s->m_signature = 0;
  EXPECT_EQ(MemStorageCheck(s), MEM_INVALID);
  s->m_signature = CMemStorage::kSignature;
  EXPECT_EQ(MemStorageDestroy(s), MEM_OK);
}

}  // namespace
