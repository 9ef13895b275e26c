// The dialog threads of jobprompts' exports and entry points, and the copies of their records.
#pragma once

#include <cstddef>

#include "DisplayDialogRequest.h"
#include "JobStorageRequest.h"
#include "platform/Platform.h"

// A LocalAlloc copy of `size` bytes of `record`; null when the allocation fails.
void* CopyRecordToLocal(const void* record, size_t size);

// Start RunJobStorageDialog or RunDisplayDialog on a new thread with the copy, which the thread
// takes over; the thread's handle goes into its slot, closed when the next thread of the process
// ends. FALSE (the copy still the caller's) when no thread started.
BOOL StartJobStorageThread(JobStorageRequest* copy);
BOOL StartDisplayThread(DisplayDialogRequest* copy);
