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

}  // namespace platform::testing
