// Device arrivals of the windows area, reached only through platform/testing.
#pragma once

#include <string>

#include "platform/DeviceNotifications.h"

namespace platform {

// Sends WM_DEVICECHANGE DBT_DEVICEARRIVAL with a device-interface record of class `cls` and device
// path `path` to every window registered for that class (one message per registration, in
// registration order); registrations of windows that no longer exist are passed over. Answers the
// number of messages sent.
int SendDeviceInterfaceArrival(const GUID& cls, const std::u16string& path);

}  // namespace platform
