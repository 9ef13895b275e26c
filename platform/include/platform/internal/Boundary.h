// The platform boundary of the stand-in's functions: no exception leaves a platform function.
#pragma once

#include <new>

#include "platform/Base.h"

namespace platform {

// Runs `body` and returns its result; an exception becomes `failure` with the platform's error as
// the last error (ERROR_NOT_ENOUGH_MEMORY for memory shortage, ERROR_GEN_FAILURE otherwise).
template <class T, class F>
T Guarded(T failure, F body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  return failure;
}

}  // namespace platform
