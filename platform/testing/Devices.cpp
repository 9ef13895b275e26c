// Test hook: the endpoint of a simulated device.
#include "platform/testing/Devices.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "../network/HostNet.h"
#include "platform/internal/Devices.h"

namespace platform::testing {

// Returns -1 when there is no current machine or when ListenLocal fails. Any negative descriptor
// is turned into -1.
int ListenDevice(const std::u16string& name) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) return -1;
  std::string endpoint = devices::DeviceEndpointName(*machine, name);
  int fd = network::host::ListenLocal(endpoint.data(), unsigned(endpoint.size()));
  return fd < 0 ? -1 : fd;
}

int ListenLoopback(int port, int receiveWindow, int* boundPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The receive buffer is set only for positive values, and before listen, so connections accepted
  // later inherit it.
  if (receiveWindow > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveWindow, sizeof receiveWindow);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port 0 lets the system pick a port. getsockname then reads the real port, which is stored in
  // *boundPort only on success.
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    ::close(fd);
    return -1;
  }
  *boundPort = ntohs(a.sin_port);
  return fd;
}

bool SetSbp2Device(const std::u16string& name, const std::optional<std::array<unsigned char, 4>>& address) {
  std::u16string upper = name;
  // Upper-cases ASCII letters only, so "sbp2" also matches. The name as given, not the upper-case
  // copy, is what gets checked and stored.
  for (char16_t& c : upper) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
  if (upper.find(u"SBP2") == std::u16string::npos || !devices::IsDevicePath(name) || !CurrentMachine()) return false;
  devices::Sbp2Device device;
  // Without an address the device is stored as not answering, and its address bytes are left as
  // default-initialized.
  device.answers = address.has_value();
  if (address) std::memcpy(device.address, address->data(), 4);
  devices::SetSbp2Device(name, device);
  return true;
}

void SetInterruptPipe(const std::u16string& name, unsigned long packetSize) {
  devices::SetInterruptPipe(name, DWORD(packetSize));
}
void QueueInterruptPacket(const std::u16string& name, const std::vector<unsigned char>& packet) {
  devices::QueueInterruptPacket(name, packet);
}
int InterruptWaits(const std::u16string& name) { return devices::InterruptWaits(name); }
void RemoveInterruptPipe(const std::u16string& name) { devices::RemoveInterruptPipe(name); }

void SetDot4Faults(const std::u16string& name, const Dot4Faults& faults) {
  // Converts the fault counts field by field; Dot4FaultsLeft does the reverse.
  devices::SetDot4Faults(name, {faults.refusedOpens, faults.emptyReads, faults.lostWrites});
}

Dot4Faults Dot4FaultsLeft(const std::u16string& name) {
  devices::Dot4Faults left = devices::Dot4FaultsLeft(name);
  return {left.refusedOpens, left.emptyReads, left.lostWrites};
}

}  // namespace platform::testing
