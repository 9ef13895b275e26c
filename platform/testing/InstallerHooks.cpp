// Test hooks for the Plug and Play queue, the services and the host table.
#include "platform/testing/Installer.h"

#include "platform/internal/InstallerServices.h"

namespace platform::testing {

// The three PnP hooks pass straight through to the pnp queue, so queued installs and the pending
// count belong to it, not to these functions.
void QueuePnPInstall(DWORD durationMs) { pnp::QueueInstall(durationMs); }
size_t PendingPnPInstalls() { return pnp::PendingInstalls(); }
void ClearPnPInstalls() { pnp::ClearInstalls(); }

// Copies the four values into a fresh ServiceSetup and hands it to the services table under the
// given name.
void SetService(std::u16string_view name, DWORD state, DWORD waitHint, DWORD steps, bool stuck) {
  services::ServiceSetup setup;
  setup.state = state;
  setup.waitHint = waitHint;
  setup.steps = steps;
  setup.stuck = stuck;
  services::SetService(name, setup);
}

// Returns 0 both for an unknown service and for a service whose stored state is 0, so a caller
// cannot tell the two apart.
DWORD ServiceState(std::u16string_view name) {
  DWORD state = 0;
  return services::GetServiceState(name, &state) ? state : 0;
}

std::vector<std::string> ServiceControls() { return services::ServiceControlLog(); }
void ClearServices() { services::ClearServices(); }

void AddHost(std::string_view address, std::string_view name) { hosts::AddHost(address, name); }
void ClearHosts() { hosts::ClearHosts(); }

}  // namespace platform::testing
