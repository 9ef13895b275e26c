// File mappings: a mapping object over an open file and its views (mmap of the file's descriptor).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "FileObject.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/FileMapping.h"
#include "platform/Files.h"

using namespace platform;
using namespace platform::files;

namespace {

// A view must start on a 64 KiB boundary: offset 0x10000 is accepted, 0x1000 is refused.
constexpr uint64_t kViewGranularity = 65536;

// Holds the file, whether views may write, and the mapping size fixed at creation.
class MappingObject : public KernelObject {
 public:
  MappingObject(std::shared_ptr<FileObject> file, bool writable, uint64_t size)
      : m_file(std::move(file)), m_writable(writable), m_size(size) {}
  const char* TypeName() const override { return "FileMapping"; }
  const std::shared_ptr<FileObject>& File() const { return m_file; }
  bool Writable() const { return m_writable; }
  uint64_t Size() const { return m_size; }

 private:
  std::shared_ptr<FileObject> m_file;
  bool m_writable;
  uint64_t m_size;
};

struct MappedView {
  size_t length;
  std::shared_ptr<MappingObject> mapping;  // a view keeps its mapping (and file) open
};

// The lock and the map are function-local statics shared by every thread. The map is keyed by each
// base address that MapViewOfFile returned.
std::mutex& ViewsLock() {
  static std::mutex lock;
  return lock;
}
std::map<const void*, MappedView>& Views() {
  static std::map<const void*, MappedView> views;
  return views;
}

HANDLE FailMapping(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

// Only unnamed mappings are supported. A size of 0 means the whole file and fails on an empty
// file. A size beyond the file grows the file, but only for a writable mapping, and the file's
// mutex is held across fstat and ftruncate.
PLATFORM_API HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                                       DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  return Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    if (lpName) return FailMapping(ERROR_NOT_SUPPORTED);
    std::shared_ptr<FileObject> file = LookupHandleAs<FileObject>(hFile);
    if (!file || file->IsDirectory()) return FailMapping(ERROR_INVALID_HANDLE);
    // The low byte carries the page protection, and higher modifier bits are ignored.
    DWORD protect = flProtect & 0xFF;
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE) return FailMapping(ERROR_INVALID_PARAMETER);
    bool writable = protect == PAGE_READWRITE;
    if (!file->CanRead() || (writable && !file->CanWrite())) return FailMapping(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> guard(file->Lock());
    struct stat st {};
    if (fstat(file->Fd(), &st) != 0) return FailMapping(ERROR_GEN_FAILURE);
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint64_t size = (uint64_t(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (size == 0) {
      if (fileSize == 0) return FailMapping(ERROR_INVALID_PARAMETER);
      size = fileSize;
    }
    // For example, a 100-byte file with a requested size of 4096 is extended to 4096 bytes when
    // writable, and refused with ERROR_NOT_ENOUGH_MEMORY when read-only.
    if (size > fileSize) {
      if (!writable) return FailMapping(ERROR_NOT_ENOUGH_MEMORY);
      if (ftruncate(file->Fd(), static_cast<off_t>(size)) != 0) return FailMapping(ERROR_DISK_FULL);
    }
    return InsertHandle(std::make_shared<MappingObject>(file, writable, size));
  });
}

PLATFORM_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                  DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  return Guarded<LPVOID>(nullptr, [&]() -> LPVOID {
    std::shared_ptr<MappingObject> mapping = LookupHandleAs<MappingObject>(hFileMappingObject);
    if (!mapping) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (write && !mapping->Writable()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    uint64_t offset = (uint64_t(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kViewGranularity != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // offset is checked against the size first, so the subtraction cannot wrap. With a size of
    // 0x30000 and an offset of 0x10000, mapping 0 bytes gives a length of 0x20000, while asking
    // for 0x30000 is refused.
    if (offset >= mapping->Size() || dwNumberOfBytesToMap > mapping->Size() - offset) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(mapping->Size() - offset);
    void* base = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                      mapping->File()->Fd(), static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(ViewsLock());
    // The entry records the length that munmap needs and keeps the mapping alive while the view
    // exists.
    Views()[base] = MappedView{length, mapping};
    return base;
  });
}

PLATFORM_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    MappedView view;
    {
      std::lock_guard<std::mutex> guard(ViewsLock());
      // Only an exact base address matches. The entry is removed under the lock before munmap, so
      // a second unmap of the same address fails. The mapping reference is released when view goes
      // out of scope, after munmap.
      auto it = Views().find(lpBaseAddress);
      if (it == Views().end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
      }
      view = std::move(it->second);
      Views().erase(it);
    }
    munmap(const_cast<void*>(lpBaseAddress), view.length);
    return TRUE;
  });
}
