// Threads area of the platform stand-in: threads, waits, events, mutexes, semaphores, critical
// sections and thread-local storage.
#pragma once

#include "platform/Errors.h"
#include "platform/Types.h"

// Results of the wait functions. WAIT_TIMEOUT (258) is defined with the error codes.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Exit code of a thread or process that is still running.
#define STILL_ACTIVE 259u

// CreateThread flags.
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

// Thread priorities (recorded, not applied to the host scheduler).
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// Access rights of kernel objects (the generic ones may come with another area's header too).
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1u)
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFFu)

// DuplicateHandle options.
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// Queue-status masks and flags of the message waits.
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
#define MWMO_INPUTAVAILABLE 0x0004u

#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// A critical section lives in the caller's storage. The platform keeps a recursive host mutex in
// Lock; the other fields describe the current owner. Initialise before use, delete after.
typedef struct _CRITICAL_SECTION {
  LONG RecursionCount;       // how often the owning thread entered
  DWORD OwningThread;        // id of the owning thread, 0 when free
  ULONG_PTR SpinCount;       // recorded from InitializeCriticalSectionAndSpinCount
  union {
    BYTE Bytes[48];
    LONGLONG Align;
  } Lock;                    // the host mutex
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

// Threads --------------------------------------------------------------------------------------

// Starts a thread running lpStartAddress(lpParameter). dwCreationFlags may hold CREATE_SUSPENDED
// (the thread waits for ResumeThread) and STACK_SIZE_PARAM_IS_A_RESERVATION; a stack size below
// the host's default gets the default. Security attributes are accepted and not used. Returns the
// thread handle (waitable: signalled when the thread ends) and writes the thread id; null with
// last error on failure.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId);
// Ends the calling thread with dwExitCode. Destructors of the frames between the thread's start
// routine and this call do not run (as on the platform).
PLATFORM_API __attribute__((noreturn)) void ExitThread(DWORD dwExitCode);
// Releases a module reference with FreeLibrary and ends the calling thread without returning into
// the (possibly unloaded) module.
PLATFORM_API __attribute__((noreturn)) void FreeLibraryAndExitThread(HMODULE hLibModule, DWORD dwExitCode);
// Decrements the suspend count of a thread created with CREATE_SUSPENDED; the thread runs at 0.
// Returns the previous count, (DWORD)-1 with last error on failure.
PLATFORM_API DWORD ResumeThread(HANDLE hThread);
// Writes the thread's exit code, STILL_ACTIVE while it runs.
PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// Pseudo handles: (HANDLE)-1 for the current process, (HANDLE)-2 for the current thread. They are
// valid only in the calling process or thread; DuplicateHandle turns the thread's into a real one.
PLATFORM_API HANDLE GetCurrentProcess();
PLATFORM_API DWORD GetCurrentProcessId();
PLATFORM_API HANDLE GetCurrentThread();
PLATFORM_API DWORD GetCurrentThreadId();
// Makes a second handle to an object of the calling process (source and target process must be
// the current process). DUPLICATE_CLOSE_SOURCE closes the source handle.
PLATFORM_API BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                  HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                                  DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
// The priority is recorded on the thread and read back; the host scheduler is not changed.
PLATFORM_API BOOL SetThreadPriority(HANDLE hThread, int nPriority);
PLATFORM_API int GetThreadPriority(HANDLE hThread);

// Waits ----------------------------------------------------------------------------------------

// Waits until the object is signalled or dwMilliseconds pass (INFINITE: no limit, 0: test only).
// Returns WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended), WAIT_TIMEOUT, or WAIT_FAILED
// with last error. Waiting consumes the signal of auto-reset events and semaphores and takes
// ownership of mutexes.
PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits for any (bWaitAll FALSE: WAIT_OBJECT_0 + lowest signalled index) or all of up to
// MAXIMUM_WAIT_OBJECTS objects; WAIT_ABANDONED_0 + i for an abandoned mutex.
PLATFORM_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds);
// As WaitForMultipleObjects, and also returns WAIT_OBJECT_0 + nCount when input of dwWakeMask
// (QS_*) arrives in the calling thread's message queue (with MWMO_WAITALL: all objects and input
// together give WAIT_OBJECT_0).
PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                             DWORD dwMilliseconds, DWORD dwWakeMask);
PLATFORM_API DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles,
                                               DWORD dwMilliseconds, DWORD dwWakeMask,
                                               DWORD dwFlags);

// Events, mutexes, semaphores ------------------------------------------------------------------
// A name (up to MAX_PATH characters, case-sensitive, optional "Global\" or "Local\" prefix) makes
// the object one object for every process of the machine. Create* of an existing name returns a
// handle to it with last error ERROR_ALREADY_EXISTS (0 when the object is new); a name held by an
// object of another type fails with ERROR_INVALID_HANDLE. Open* of a missing name fails with
// ERROR_FILE_NOT_FOUND.

PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                 BOOL bInitialState, LPCWSTR lpName);
PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                 BOOL bInitialState, LPCSTR lpName);
PLATFORM_API HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
PLATFORM_API HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
PLATFORM_API BOOL SetEvent(HANDLE hEvent);
PLATFORM_API BOOL ResetEvent(HANDLE hEvent);

PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                 LPCWSTR lpName);
PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                 LPCSTR lpName);
PLATFORM_API HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
PLATFORM_API HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
PLATFORM_API BOOL ReleaseMutex(HANDLE hMutex);

PLATFORM_API HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                     LONG lMaximumCount, LPCWSTR lpName);
PLATFORM_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                     LONG lMaximumCount, LPCSTR lpName);
PLATFORM_API HANDLE OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
PLATFORM_API HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Adds lReleaseCount to the count; ERROR_TOO_MANY_POSTS (count unchanged) past the maximum.
PLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// Critical sections ----------------------------------------------------------------------------

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                        DWORD dwSpinCount);
// Entering is recursive per thread; every Enter needs its Leave.
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// Thread-local storage -------------------------------------------------------------------------

// Returns a free index (every thread's value there starts as null) or TLS_OUT_OF_INDEXES.
PLATFORM_API DWORD TlsAlloc();
PLATFORM_API BOOL TlsFree(DWORD dwTlsIndex);
// Returns the calling thread's value and clears the last error; 0 with ERROR_INVALID_PARAMETER
// for an index that is not allocated.
PLATFORM_API LPVOID TlsGetValue(DWORD dwTlsIndex);
PLATFORM_API BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
