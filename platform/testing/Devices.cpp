// Test hook: the endpoint of a simulated device.
#include "platform/testing/Devices.h"

#include "../network/HostNet.h"
#include "platform/internal/Devices.h"

namespace platform::testing {

int ListenDevice(const std::u16string& name) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) return -1;
  std::string endpoint = devices::DeviceEndpointName(*machine, name);
  int fd = network::host::ListenLocal(endpoint.data(), unsigned(endpoint.size()));
  return fd < 0 ? -1 : fd;
}

void SetDot4Faults(const std::u16string& name, const Dot4Faults& faults) {
  devices::SetDot4Faults(name, {faults.refusedOpens, faults.emptyReads, faults.lostWrites});
}

Dot4Faults Dot4FaultsLeft(const std::u16string& name) {
  devices::Dot4Faults left = devices::Dot4FaultsLeft(name);
  return {left.refusedOpens, left.emptyReads, left.lostWrites};
}

}  // namespace platform::testing
