// The process's table of kernel-object handles (files, threads, events, mutexes, semaphores, ...).
#pragma once

#include <memory>

#include "platform/Types.h"

namespace platform {

// Base of every object reachable through a HANDLE. CloseHandle drops the table's reference; the
// object lives on while other references (a wait in progress, a duplicate handle) hold it.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual const char* TypeName() const = 0;
};

// Adds an object and returns its new handle (never null and never INVALID_HANDLE_VALUE).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object of a handle, or null when the handle is not open.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// Removes a handle; false when it was not open.
bool RemoveHandle(HANDLE handle);

}  // namespace platform
