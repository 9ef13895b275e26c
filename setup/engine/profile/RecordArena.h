// RecordArena: the memory of a text profile's section and line records, taken in blocks and given
// back all at once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

// Hands out 16-byte aligned room from blocks of 64 KiB (a larger request gets a block of its own);
// the room is not cleared: its user writes every field. Nothing is given back but everything at
// once (Release). A profile's lines are made and dropped together, and a line takes only the room
// its value needs.
class RecordArena {
 public:
  RecordArena() = default;
  ~RecordArena() { Release(); }
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;

  // `bytes` of room, or null when memory runs out.
  void* Allocate(size_t bytes) {
    bytes = (bytes + 15) & ~size_t(15);
    if (bytes > kBlock / 4) return NewBlock(bytes);
    if (m_left < bytes) {
      if (!NewBlock(kBlock)) return nullptr;
      m_next = static_cast<char*>(m_blocks.back());
      m_left = kBlock;
    }
    void* room = m_next;
    m_next += bytes;
    m_left -= bytes;
    return room;
  }
  // Frees every block: all room handed out is gone.
  void Release() {
    for (void* block : m_blocks) std::free(block);
    m_blocks.clear();
    m_next = nullptr;
    m_left = 0;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;

  void* NewBlock(size_t bytes) {
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    try {
      m_blocks.push_back(block);
    } catch (const std::bad_alloc&) {
      std::free(block);
      return nullptr;
    }
    return block;
  }

  std::vector<void*> m_blocks;
  char* m_next = nullptr;
  size_t m_left = 0;
};
