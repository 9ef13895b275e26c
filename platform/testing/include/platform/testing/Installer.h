// Test hooks for what an installer meets on the machine: pending Plug and Play installations, the
// services of the service control manager and the host table of name resolution. The state is
// the test process's own; a test sets what it needs and clears it when it ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::testing {

// A device installation pending for `durationMs` of the queue's own time
// (CMP_WaitNoPendingInstallEvents spends its time-out on the queue without sleeping).
void QueuePnPInstall(DWORD durationMs);
size_t PendingPnPInstalls();
void ClearPnPInstalls();

// A service of the service control manager: its state (SERVICE_STOPPED ...), the wait hint it
// reports while pending and the number of status queries a start or stop takes; `stuck` keeps it
// pending without progress.
void SetService(std::u16string_view name, DWORD state, DWORD waitHint = 0, DWORD steps = 0, bool stuck = false);
// The service's state; 0 for an unknown service.
DWORD ServiceState(std::u16string_view name);
// "start <NAME>" and "stop <NAME>" for every start and stop asked, in order.
std::vector<std::string> ServiceControls();
void ClearServices();

// The host table of getaddrinfo, getnameinfo and gethostbyaddr: address text and name.
void AddHost(std::string_view address, std::string_view name);
void ClearHosts();

}  // namespace platform::testing
