// The boundary of every exported function and COM method: no exception crosses it.
//
// Platform functions and the components' own exports run their body through one of these guards,
// which turn an escaping exception into the function's documented failure: a memory shortage
// becomes ERROR_NOT_ENOUGH_MEMORY / E_OUTOFMEMORY, anything else ERROR_GEN_FAILURE / E_FAIL.
#pragma once

#include <new>

#include "platform/Base.h"

namespace platform {

// For functions that report failure through a value and the last error (BOOL, handles, counts):
// runs `body` and returns its result; an exception gives `failure` with the error as last error.
template <class T, class F>
T Guarded(T failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  return failure;
}

// For functions that return their error code (LONG/DWORD, as the registry functions do): runs
// `body`; an exception gives ERROR_NOT_ENOUGH_MEMORY or ERROR_GEN_FAILURE as the result.
template <class F>
LONG GuardedStatus(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

// For COM methods and other HRESULT functions: runs `body`; an exception gives E_OUTOFMEMORY or
// E_FAIL.
template <class F>
HRESULT GuardedHr(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace platform
