// State behind the installation services that tests set: the Plug and Play installation queue,
// the services of the service control manager and the host table of name resolution.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::pnp {

// Queues a device installation that is pending for `durationMs` of the queue's own time; waits
// (CMP_WaitNoPendingInstallEvents) spend that time without sleeping.
void QueueInstall(DWORD durationMs);
size_t PendingInstalls();
void ClearInstalls();

}  // namespace platform::pnp

namespace platform::services {

// A service of the machine's service control manager: its state (SERVICE_STOPPED ...), the wait
// hint it reports while pending, and how many status queries a start or stop takes (each query
// advances the check point; 0: at once). `stuck` keeps a pending service pending without progress.
struct ServiceSetup {
  DWORD state = 1;  // SERVICE_STOPPED
  DWORD waitHint = 0;
  DWORD steps = 0;
  bool stuck = false;
};
void SetService(std::u16string_view name, const ServiceSetup& setup);
bool GetServiceState(std::u16string_view name, DWORD* state);
// Every start and stop asked of the services, as "start <name>" / "stop <name>", in order.
std::vector<std::string> ServiceControlLog();
void ClearServices();

}  // namespace platform::services

namespace platform::hosts {

// One entry of the host table: an address (IPv4 dotted or IPv6 text) and its name.
void AddHost(std::string_view address, std::string_view name);
void ClearHosts();

}  // namespace platform::hosts
