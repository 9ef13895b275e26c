// Test hook: a USB device plugged in.
#include "platform/internal/DeviceNotifications.h"
#include "platform/testing/Devices.h"

namespace platform::testing {

int PlugUsbDevice(const std::u16string& path) { return SendDeviceInterfaceArrival(GUID_DEVINTERFACE_USB_DEVICE, path); }

}  // namespace platform::testing
