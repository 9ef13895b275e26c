// Link between the message waits of the threads area and the message queues of the windows area.
#pragma once

#include "platform/Types.h"

namespace platform {

// Installed by the area that owns the per-thread message queues.
struct MessageQueueHooks {
  // True when the calling thread's queue holds input that ends a message wait with `wakeMask`
  // (QS_* bits) and `flags` (MWMO_* bits). Called without any lock of the threads area held.
  bool (*hasInput)(DWORD wakeMask, DWORD flags);
};

// Installs the hooks (null removes them). Without hooks a message wait waits for its objects only.
void SetMessageQueueHooks(const MessageQueueHooks* hooks);

// Wakes thread `threadId` when it is inside MsgWaitForMultipleObjects(Ex), so that it asks
// hasInput again. Call after the input is queued and after releasing the queue's own locks.
void WakeMessageWait(DWORD threadId);

}  // namespace platform
