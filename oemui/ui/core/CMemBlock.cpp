// Lockable memory blocks and their heap storage.
#include "CMemBlock.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The pointer-sized word right before each block's data holds the address of the storage that owns
// it, and MemStorageOf reads it back from there.
constexpr size_t kBackPointer = sizeof(void*);
// Alignment in bytes for each alignment class from 0 to 5. Class 0 never reads this table, because
// Alignment() maps it to 1 byte.
const size_t kAlignments[] = {0, 1, 2, 4, 8, 64};

// A storage counts as usable when its signature matches and bits 14 and 15 are not both set. A
// nonzero lock count (the low 14 bits) must also come with the has-memory bit.
bool StateValid(const CMemStorage* s) {
  if (!s || s->m_signature != CMemStorage::kSignature) return false;
  if ((s->m_state & 0xC000) == 0xC000) return false;
  if ((s->m_state & CMemStorage::kLockMask) && !(s->m_state & CMemStorage::kHasMemory)) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Heap storage

CHeapStorage::~CHeapStorage() { Free(); }

size_t CHeapStorage::Alignment() const { return m_alignClass ? kAlignments[m_alignClass] : 1; }

// Leaves room for the back-pointer plus the most padding that rounding can add. For class 5 with
// 8-byte pointers that is 8 + 63 = 71 bytes.
size_t CHeapStorage::Header() const { return kBackPointer + Alignment() - 1; }

// Rounds allocation + back-pointer up to the alignment. For an allocation at 0x1000 with class 5,
// 0x1008 becomes 0x1040, and the back-pointer then sits at 0x1038, still inside the header.
BYTE* CHeapStorage::DataFor(BYTE* allocation) const {
  uintptr_t a = reinterpret_cast<uintptr_t>(allocation) + kBackPointer;
  size_t align = Alignment();
  a = (a + align - 1) / align * align;
  return reinterpret_cast<BYTE*>(a);
}

// A size of 0 is accepted at this level; CMemBlock is what refuses empty sizes.
int CHeapStorage::Alloc(size_t size) {
  auto* allocation = static_cast<BYTE*>(std::malloc(size + Header()));
  if (!allocation) return MEM_OUT_OF_MEMORY;
  m_allocation = allocation;
  m_data = DataFor(allocation);
  m_size = size;
  CMemStorage* self = this;
  // memcpy is used because the back-pointer slot need not be aligned for a pointer.
  std::memcpy(m_data - kBackPointer, &self, kBackPointer);
  return MEM_OK;
}

int CHeapStorage::Realloc(size_t size) {
  size_t oldOffset = static_cast<size_t>(m_data - m_allocation);
  auto* allocation = static_cast<BYTE*>(std::realloc(m_allocation, size + Header()));
  if (!allocation) return MEM_OUT_OF_MEMORY;
  // realloc can return an address with different padding, so the data offset inside the allocation
  // may change.
  BYTE* data = DataFor(allocation);
  size_t newOffset = static_cast<size_t>(data - allocation);
  if (newOffset != oldOffset) {
    // The back-pointer and the data moved with the allocation but not to the aligned place.
    std::memmove(data - kBackPointer, allocation + oldOffset - kBackPointer, std::min(m_size, size) + kBackPointer);
  }
  m_allocation = allocation;
  m_data = data;
  m_size = size;
  CMemStorage* self = this;
  // The back-pointer is rewritten in every case, so Validate keeps matching after a move.
  std::memcpy(m_data - kBackPointer, &self, kBackPointer);
  return MEM_OK;
}

void CHeapStorage::Free() {
  std::free(m_allocation);
  m_allocation = nullptr;
  m_data = nullptr;
  m_size = 0;
}

int CHeapStorage::Validate() {
  if (!m_allocation || !m_data) return MEM_NOT_INTACT;
  CMemStorage* back = nullptr;
  std::memcpy(&back, m_data - kBackPointer, kBackPointer);
  return back == this ? MEM_OK : MEM_NOT_INTACT;
}

int CHeapStorage::GetSize(size_t* size) {
  *size = m_allocation ? m_size : 0;
  return MEM_OK;
}

// ---------------------------------------------------------------------------------------------
// Storage operations

int MemStorageCreate(CMemBlock* owner, size_t size, int alignClass, CMemStorage** out) {
  *out = new (std::nothrow) CHeapStorage(owner);
  // If the allocation fails, the storage object stays in *out and the caller must delete it, as
  // operator new does.
  if (!*out) return MEM_OUT_OF_MEMORY;
  return MemStorageAlloc(*out, size, alignClass);
}

int MemStorageAlloc(CMemStorage* s, size_t size, int alignClass) {
  if (!StateValid(s)) return MEM_INVALID;
  if (s->m_state & CMemStorage::kHasMemory) return MEM_HAS_MEMORY;
  // On failure the previous class is restored, so a later realloc with class 0 still reuses the
  // old one.
  if (alignClass < 0 || alignClass > 5) return MEM_BAD_ALIGNMENT;
  int previous = s->m_alignClass;
  s->m_alignClass = alignClass;
  int r = s->Alloc(size);
  if (r != MEM_OK) {
    s->m_alignClass = previous;
    return r;
  }
  s->m_state |= CMemStorage::kHasMemory;
  return MEM_OK;
}

int MemStorageRealloc(CMemStorage* s, size_t size, int alignClass) {
  if (!StateValid(s)) return MEM_INVALID;
  if (s->m_state & CMemStorage::kLockMask) return MEM_LOCKED;
  if (alignClass < 0 || alignClass > 5) return MEM_BAD_ALIGNMENT;
  if (s->m_state & CMemStorage::kHasMemory) {
    // Class 0 means keep the current class. Any other class must match when memory already exists.
    if (alignClass && alignClass != s->m_alignClass) return MEM_ALIGNMENT_CHANGED;
    return s->Realloc(size);
  }
  // Without memory, a realloc becomes an alloc with the given class, or the remembered one when 0
  // is given.
  return MemStorageAlloc(s, size, alignClass ? alignClass : s->m_alignClass);
}

int MemStorageDiscard(CMemStorage* s) {
  if (!StateValid(s)) return MEM_INVALID;
  if (s->m_state & CMemStorage::kLockMask) return MEM_LOCKED;
  if (!(s->m_state & CMemStorage::kHasMemory)) return MEM_NO_MEMORY;
  s->Free();
  s->m_state &= static_cast<WORD>(~CMemStorage::kHasMemory);
  return MEM_OK;
}

int MemStorageLock(CMemStorage* s, void** out) {
  if (!StateValid(s)) return MEM_INVALID;
  if (!(s->m_state & CMemStorage::kHasMemory)) return MEM_NO_MEMORY;
  void* p = s->GetPointer();
  // The null-pointer check runs before the overflow check, so a storage without a pointer is never
  // counted as locked.
  if (!p) return MEM_NULL_POINTER;
  // At most 0x3FFF nested locks. Since the count lives in the low bits, the +1 below raises only
  // the count.
  if ((s->m_state & CMemStorage::kLockMask) == CMemStorage::kLockMask) return MEM_LOCKED;
  s->m_state = static_cast<WORD>(s->m_state + 1);
  *out = p;
  return MEM_OK;
}

int MemStorageUnlock(CMemStorage* s) {
  if (!StateValid(s)) return MEM_INVALID;
  if ((s->m_state & CMemStorage::kLockMask) == 0) return MEM_NOT_LOCKED;
  s->m_state = static_cast<WORD>(s->m_state - 1);
  // OnRelease runs after each unlock; the base version does nothing.
  s->OnRelease();
  return MEM_OK;
}

int MemStorageCheck(CMemStorage* s) {
  if (!StateValid(s)) return MEM_INVALID;
  return (s->m_state & CMemStorage::kLockMask) ? MEM_LOCKED : MEM_OK;
}

int MemStorageValidate(CMemStorage* s) {
  if (!StateValid(s)) return MEM_INVALID;
  return (s->m_state & CMemStorage::kHasMemory) ? s->Validate() : MEM_OK;
}

int MemStorageDestroy(CMemStorage* s) {
  int r = MemStorageDiscard(s);
  // Locked or empty storages are deleted too, and only an invalid one is kept. The heap kind's
  // destructor frees any memory still held.
  if (r != MEM_INVALID) delete s;
  return r;
}

CMemStorage* MemStorageOf(const void* data) {
  if (!data) return nullptr;
  CMemStorage* s = nullptr;
  // Nothing checks that data came from a storage; the word before it is taken as it is.
  std::memcpy(&s, static_cast<const BYTE*>(data) - kBackPointer, kBackPointer);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Blocks

int CMemBlock::AlignClassOf(DWORD flags) {
  // Exactly one of the masked bits picks a class, and none or several give class 1. Flags 5 keep
  // 0x04 and give class 3, which is 4-byte alignment.
  switch (flags & 0x4E) {
    case 0x02: return 2;
    case 0x04: return 3;
    case 0x08: return 4;
    case 0x40: return 5;
    default: return 1;
  }
}

// When the storage cannot be created or the allocation fails, the block stays empty (m_size 0),
// and every method checks m_size first.
CMemBlock::CMemBlock(size_t size, DWORD flags) {
  m_storage = new (std::nothrow) CHeapStorage(this);
  Alloc(size, flags);
}

CMemBlock::~CMemBlock() {
  if (m_size && m_storage) {
    // A locked block's memory goes with its storage all the same.
    if (MemStorageDiscard(m_storage) == MEM_LOCKED) m_storage->Free();
  }
  delete m_storage;
}

int CMemBlock::Alloc(size_t size, DWORD flags) {
  // The flags are stored even when the allocation fails. Realloc later zero-fills by these stored
  // flags, not by its own.
  m_flags = flags;
  if (size == 0 || m_size || !m_storage) return MEM_BLOCK_FAILED;
  if (MemStorageAlloc(m_storage, size, AlignClassOf(flags)) != MEM_OK) return MEM_BLOCK_FAILED;
  m_size = size;
  // Bit 0 of the flags asks for zero-filled memory.
  if (flags & 1) std::memset(m_storage->GetPointer(), 0, size);
  return MEM_OK;
}

int CMemBlock::Free() {
  if (!m_size) return MEM_BLOCK_EMPTY;
  // A locked block refuses to be freed, which is why callers unlock first.
  if (MemStorageCheck(m_storage) == MEM_LOCKED) return MEM_BLOCK_LOCKED;
  MemStorageDiscard(m_storage);
  m_size = 0;
  return MEM_OK;
}

void* CMemBlock::Lock() {
  if (!m_size) return nullptr;
  void* p = nullptr;
  return MemStorageLock(m_storage, &p) == MEM_OK ? p : nullptr;
}

// Each part pointer is the data pointer plus the sum of the earlier sizes: sizes 16 then 8 give
// parts at data and data + 16. Sizes arrive promoted to int and are cut to 16 bits.
void CMemBlock::GetSizeAndPointer(void** base, ...) {
  va_list args;
  va_start(args, base);
  if (base) *base = nullptr;
  WORD size = static_cast<WORD>(va_arg(args, int));
  void** part = size ? va_arg(args, void**) : nullptr;
  if (part) *part = nullptr;
  // One lock covers all the parts. An empty block takes no lock and leaves every output null.
  BYTE* data = m_size ? static_cast<BYTE*>(Lock()) : nullptr;
  if (data) {
    if (base) *base = data;
    size_t offset = 0;
    while (size && part) {
      *part = data + offset;
      offset += size;
      size = static_cast<WORD>(va_arg(args, int));
      part = size ? va_arg(args, void**) : nullptr;
    }
  }
  va_end(args);
}

int CMemBlock::Realloc(size_t size, DWORD flags) {
  if (size == 0) return MEM_BLOCK_FAILED;
  // For an empty block, Realloc works as Alloc with the new flags.
  if (!m_size) return Alloc(size, flags);
  if (MemStorageCheck(m_storage) == MEM_LOCKED) return MEM_BLOCK_LOCKED;
  // Class 0 keeps the existing alignment, and the new flags are ignored.
  if (MemStorageRealloc(m_storage, size, 0) != MEM_OK) return MEM_BLOCK_FAILED;
  // Only the grown tail is zeroed: going from 10 to 16 bytes clears bytes 10 to 15.
  if (size > m_size && (m_flags & 1)) std::memset(static_cast<BYTE*>(m_storage->GetPointer()) + m_size, 0, size - m_size);
  m_size = size;
  return MEM_OK;
}

void CMemBlock::Fill(BYTE value) {
  if (!m_size) return;
  // The lock is paired with the Unlock below, so the caller's own lock count ends as it began.
  void* p = Lock();
  if (!p) return;
  std::memset(p, value, m_size);
  Unlock();
}

int CMemBlock::Unlock() {
  if (!m_size) return 1;
  if (MemStorageUnlock(m_storage) != MEM_OK) return 1;
  // Unlock reads the remaining count after the decrement to tell a nested lock from the last one.
  return (m_storage->m_state & CMemStorage::kLockMask) ? 0 : 1;
}

int CMemBlock::IsValid() { return m_size && MemStorageValidate(m_storage) == MEM_OK ? 1 : 0; }

void* CMemBlock::operator new(size_t size) noexcept {
  CMemStorage* storage = nullptr;
  // Eight extra bytes in front of the object hold the storage's address. The storage has no owner
  // and uses class 0, so the data follows the back-pointer with no padding.
  if (MemStorageCreate(nullptr, size + 8, 0, &storage) != MEM_OK) {
    delete storage;
    // A noexcept operator new that returns null makes the new-expression yield null without
    // running the constructor, which is why callers test the pointer.
    return nullptr;
  }
  void* data = nullptr;
  // The storage stays locked for the object's lifetime.
  MemStorageLock(storage, &data);
  std::memcpy(data, &storage, sizeof(storage));
  return static_cast<BYTE*>(data) + 8;
}

void CMemBlock::operator delete(void* p) noexcept {
  if (!p) return;
  CMemStorage* storage = nullptr;
  std::memcpy(&storage, static_cast<BYTE*>(p) - 8, sizeof(storage));
  // Unlocking first lets the discard inside MemStorageDestroy free the memory before the storage
  // is deleted.
  MemStorageUnlock(storage);
  MemStorageDestroy(storage);
}
