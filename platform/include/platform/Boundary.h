// The boundary of every exported function and COM method: no exception crosses it.
//
// Platform functions and the components' own exports convert an escaping exception into the
// function's documented failure, in one place per function: a memory shortage becomes
// ERROR_NOT_ENOUGH_MEMORY / E_OUTOFMEMORY, anything else ERROR_GEN_FAILURE / E_FAIL. Either run the
// body through one of the guards (Guarded, GuardedStatus, GuardedHr), or make the body a function
// try block whose handler returns one of the Failed* conversions:
//
//   PLATFORM_API BOOL DeleteFileW(LPCWSTR lpFileName) try {
//     ...
//   } catch (...) {
//     return platform::FailedWith(FALSE);
//   }
#pragma once

#include <new>

#include "platform/Base.h"

namespace platform {

// Called inside a catch handler: the error code of the exception being handled.
inline DWORD ErrorOfCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_GEN_FAILURE;
  }
}

// The usual early failure of a BOOL function: sets `error` as the last error and returns FALSE.
inline BOOL FailBool(DWORD error) noexcept {
  SetLastError(error);
  return FALSE;
}

// Called inside a catch handler: sets the last error for the exception being handled (for
// functions without a failure value).
inline void SetLastErrorFromException() noexcept { SetLastError(ErrorOfCurrentException()); }

// Called inside a catch handler: sets the last error and returns `failure` (BOOL, handles, counts).
template <class T>
T FailedWith(T failure) noexcept {
  SetLastErrorFromException();
  return failure;
}

// Called inside a catch handler: the error code as the result (functions returning LONG/DWORD codes).
inline LONG FailedStatus() noexcept { return LONG(ErrorOfCurrentException()); }

// Called inside a catch handler: E_OUTOFMEMORY or E_FAIL (COM methods and HRESULT functions).
inline HRESULT FailedHr() noexcept {
  return ErrorOfCurrentException() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : E_FAIL;
}

// For functions that report failure through a value and the last error (BOOL, handles, counts):
// runs `body` and returns its result; an exception gives `failure` with the error as last error.
template <class T, class F>
T Guarded(T failure, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return FailedWith(failure);
  }
}

// For functions that return their error code (LONG/DWORD, as the registry functions do): runs
// `body`; an exception gives ERROR_NOT_ENOUGH_MEMORY or ERROR_GEN_FAILURE as the result.
template <class F>
LONG GuardedStatus(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return FailedStatus();
  }
}

// For COM methods and other HRESULT functions: runs `body`; an exception gives E_OUTOFMEMORY or
// E_FAIL.
template <class F>
HRESULT GuardedHr(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return FailedHr();
  }
}

}  // namespace platform
