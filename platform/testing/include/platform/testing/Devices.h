// Test hook: a simulated device registers a device path on the current machine.
#pragma once

#include <string>

namespace platform::testing {

// Listens for CreateFile of the device path `name` (\\?\usb#... or \\.\...) on the current machine:
// each open becomes one connection accepted from the returned host descriptor (a listening local
// stream socket; the caller closes it). -1 when the name is taken or no machine is current.
int ListenDevice(const std::u16string& name);

}  // namespace platform::testing
