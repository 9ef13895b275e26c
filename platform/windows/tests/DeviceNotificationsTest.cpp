// Device notifications: registrations by class, the arrival records in A and W form, and the
// handles and filters refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/Devices.h"
#include "platform/testing/TempMachine.h"

namespace {

// What the window was told: "A <path>" or "W <path>" for each arrival.
std::vector<std::string> g_arrivals;

// Records each device-interface arrival as "A path" or "W path"; the window's user data, set by
// Window(), picks which broadcast layout the name is read from, and every other message goes to
// DefWindowProcW.
LRESULT CALLBACK ArrivalProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL) {
    auto* head = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    EXPECT_EQ(head->dbch_devicetype, DWORD(DBT_DEVTYP_DEVICEINTERFACE));
    bool ansi = GetWindowLongPtrW(hwnd, GWLP_USERDATA) != 0;
    if (ansi) {
      g_arrivals.push_back(std::string("A ") + reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam)->dbcc_name);
    } else {
      g_arrivals.push_back("W " + platform::Utf16ToUtf8(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam)->dbcc_name));
    }
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DeviceNotificationsTest : public ::testing::Test {
 protected:
  // Creates a ten-by-ten top-level window of the ArrivalTarget class; user data 1 marks a window
  // that reads arrivals in the A layout.
  HWND Window(bool ansi) {
    WNDCLASSW c{};
    c.lpfnWndProc = ArrivalProc;
    c.lpszClassName = u"ArrivalTarget";
    RegisterClassW(&c);
    HWND w = CreateWindowW(u"ArrivalTarget", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(w, GWLP_USERDATA, ansi ? 1 : 0);
    return w;
  }
  // Builds a device-interface filter for one class; dbcc_size is the full structure size, since
  // RefusesOtherHandlesAndFilters shows a shorter one is refused.
  static DEV_BROADCAST_DEVICEINTERFACE_A Filter(const GUID& cls) {
    DEV_BROADCAST_DEVICEINTERFACE_A f{};
    f.dbcc_size = sizeof f;
    f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    f.dbcc_classguid = cls;
    return f;
  }
  void SetUp() override { g_arrivals.clear(); }
  platform::testing::TempMachine m_machine;
};

TEST_F(DeviceNotificationsTest, ArrivalsReachTheWindowsOfTheirClassUntilUnregistered) {
  // The A structure's size is checked first because every filter passes it as dbcc_size.
  EXPECT_EQ(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A), 32u);
  // usbA and usbW register the same class in the two layouts, other a different class, and gone
  // registers and is then destroyed.
  HWND usbA = Window(true), usbW = Window(false), other = Window(true), gone = Window(true);
  auto usb = Filter(GUID_DEVINTERFACE_USB_DEVICE);
  auto printers = Filter(GUID{0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}});
  HDEVNOTIFY a = RegisterDeviceNotificationA(usbA, &usb, DEVICE_NOTIFY_WINDOW_HANDLE);
  HDEVNOTIFY w = RegisterDeviceNotificationW(usbW, &usb, DEVICE_NOTIFY_WINDOW_HANDLE);
  HDEVNOTIFY o = RegisterDeviceNotificationA(other, &printers, DEVICE_NOTIFY_WINDOW_HANDLE);
  HDEVNOTIFY g = RegisterDeviceNotificationA(gone, &usb, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_TRUE(a && w && o && g);
  DestroyWindow(gone);
  const std::u16string path = u"\\\\?\\usb#vid_1f3a&pid_0410#ZX410#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
  // PlugUsbDevice answers how many windows were told: usbA and usbW, 2, while gone is destroyed
  // and other listens for another class.
  EXPECT_EQ(platform::testing::PlugUsbDevice(path), 2);
  std::string name = platform::Utf16ToUtf8(path);
  EXPECT_EQ(g_arrivals, (std::vector<std::string>{"A " + name, "W " + name}));
  EXPECT_TRUE(UnregisterDeviceNotification(a));
  // A handle already unregistered is refused with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(UnregisterDeviceNotification(a));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  g_arrivals.clear();
  // With a unregistered, only usbW is told.
  EXPECT_EQ(platform::testing::PlugUsbDevice(path), 1);
  EXPECT_EQ(g_arrivals, (std::vector<std::string>{"W " + name}));
  // Every class: the window hears the USB device too.
  HDEVNOTIFY all = RegisterDeviceNotificationA(other, &printers, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  ASSERT_NE(all, nullptr);
  // DEVICE_NOTIFY_ALL_INTERFACE_CLASSES ignores the filter's class, so other hears the USB arrival
  // too: usbW plus other, 2.
  EXPECT_EQ(platform::testing::PlugUsbDevice(path), 2);
  // gone's registration still unregisters after its window was destroyed.
  for (HDEVNOTIFY h : {w, o, g, all}) EXPECT_TRUE(UnregisterDeviceNotification(h));
  for (HWND h : {usbA, usbW, other}) DestroyWindow(h);
}

TEST_F(DeviceNotificationsTest, RefusesOtherHandlesAndFilters) {
  HWND window = Window(true);
  auto usb = Filter(GUID_DEVINTERFACE_USB_DEVICE);
  // A null window with flag 0, a window handle, is refused as a bad handle; a window passed as a
  // service handle is refused as a bad parameter.
  EXPECT_EQ(RegisterDeviceNotificationA(nullptr, &usb, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegisterDeviceNotificationA(window, &usb, DEVICE_NOTIFY_SERVICE_HANDLE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegisterDeviceNotificationA(window, nullptr, 0), nullptr);
  auto volume = usb;
  // A device type other than DBT_DEVTYP_DEVICEINTERFACE is refused, as is a size that covers only
  // the header.
  volume.dbcc_devicetype = 2;
  EXPECT_EQ(RegisterDeviceNotificationA(window, &volume, 0), nullptr);
  auto shortFilter = usb;
  shortFilter.dbcc_size = sizeof(DEV_BROADCAST_HDR);
  EXPECT_EQ(RegisterDeviceNotificationA(window, &shortFilter, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Every registration above was refused, so a plugged device reaches no window.
  EXPECT_EQ(platform::testing::PlugUsbDevice(u"\\\\?\\usb#none"), 0);
  DestroyWindow(window);
}

}  // namespace
