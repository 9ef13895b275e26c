// CMemBlock and CMemStorage: handle-based, lockable memory blocks with an alignment class, an
// optional zero-fill and a pointer back to the storage right before the data.
#pragma once

#include <cstddef>

#include "platform/Platform.h"

class CMemBlock;

// Result codes of blocks and storages.
enum MemResult : int {
  MEM_OK = 0,
  MEM_BLOCK_FAILED = -100,     // bad size, memory already there, or the storage failed
  MEM_BLOCK_LOCKED = -102,
  MEM_BLOCK_EMPTY = -104,
  MEM_FREELIBRARY_FAILED = -2801,
  MEM_INVALID = -2900,         // null, wrong signature, invalid state, or locks without memory
  MEM_NOT_LOCKED = -2901,
  MEM_LOCKED = -2902,
  MEM_HAS_MEMORY = -2903,
  MEM_NO_MEMORY = -2904,
  MEM_BAD_ALIGNMENT = -2905,
  MEM_ALIGNMENT_CHANGED = -2906,
  MEM_OUT_OF_MEMORY = -2907,
  MEM_NULL_POINTER = -2909,
  MEM_NOT_INTACT = -2910,
};

// The storage of one block: one heap allocation holding a header and the data.
class CMemStorage {
 public:
  static constexpr WORD kSignature = 0xABCD;
  static constexpr WORD kLockMask = 0x3FFF;
  static constexpr WORD kHasMemory = 0x4000;

  explicit CMemStorage(CMemBlock* owner) : m_owner(owner) {}
  virtual ~CMemStorage() = default;
  virtual int Alloc(size_t size) = 0;
  virtual int Realloc(size_t size) = 0;
  virtual void* GetPointer() = 0;
  virtual void OnRelease() {}
  virtual void Free() = 0;
  virtual int Validate() = 0;
  virtual int GetSize(size_t* size) = 0;

  WORD m_state = 0;
  WORD m_signature = kSignature;
  CMemBlock* m_owner;
  int m_alignClass = 0;
};

// The heap kind: malloc, realloc and free of the runtime heap. The word right before the data is
// pointer-sized and holds the storage's address.
class CHeapStorage final : public CMemStorage {
 public:
  explicit CHeapStorage(CMemBlock* owner) : CMemStorage(owner) {}
  ~CHeapStorage() override;
  int Alloc(size_t size) override;
  int Realloc(size_t size) override;
  void* GetPointer() override { return m_data; }
  void Free() override;
  int Validate() override;
  int GetSize(size_t* size) override;

 private:
  size_t Alignment() const;
  size_t Header() const;
  BYTE* DataFor(BYTE* allocation) const;
  BYTE* m_allocation = nullptr;
  BYTE* m_data = nullptr;
  size_t m_size = 0;
};

int MemStorageCreate(CMemBlock* owner, size_t size, int alignClass, CMemStorage** out);
int MemStorageAlloc(CMemStorage* s, size_t size, int alignClass);
int MemStorageRealloc(CMemStorage* s, size_t size, int alignClass);
int MemStorageDiscard(CMemStorage* s);
int MemStorageLock(CMemStorage* s, void** out);
int MemStorageUnlock(CMemStorage* s);
int MemStorageCheck(CMemStorage* s);
int MemStorageValidate(CMemStorage* s);
int MemStorageDestroy(CMemStorage* s);
// The storage a data pointer belongs to (read from the word before it).
CMemStorage* MemStorageOf(const void* data);

class CMemBlock {
 public:
  CMemBlock(size_t size, DWORD flags);
  virtual ~CMemBlock();
  CMemBlock(const CMemBlock&) = delete;
  CMemBlock& operator=(const CMemBlock&) = delete;

  virtual int Alloc(size_t size, DWORD flags);
  virtual int Free();
  virtual void* GetPool() { return m_pool; }
  virtual size_t GetSize() { return m_size; }
  virtual void* Lock();
  // Locks once and hands out the data pointer and pointers to consecutive parts: sizes are 16-bit
  // values, a size of 0 ends the list. The caller unlocks once.
  virtual void GetSizeAndPointer(void** base, ...);
  virtual int Realloc(size_t size, DWORD flags);
  virtual void Fill(BYTE value);
  // 0 while the block stays locked, 1 when it is now unlocked (or has no memory, or the storage refused).
  virtual int Unlock();
  virtual int IsValid();

  // Blocks themselves live in storages: the storage's address lies 8 bytes before the object.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

 private:
  static int AlignClassOf(DWORD flags);
  CMemStorage* m_storage;
  void* m_pool = nullptr;
  size_t m_size = 0;
  DWORD m_flags = 0;
};
