// Device notifications (windows area): windows registered for a device-interface class receive
// WM_DEVICECHANGE when a device of that class arrives.
#pragma once

#include "platform/Types.h"

#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_SERVICE_HANDLE 0x00000001
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

typedef PVOID HDEVNOTIFY;

typedef struct _DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_A {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  char dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_A, *PDEV_BROADCAST_DEVICEINTERFACE_A;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_W, *PDEV_BROADCAST_DEVICEINTERFACE_W;

// The device-interface class of USB devices.
inline constexpr GUID GUID_DEVINTERFACE_USB_DEVICE = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Registers the window `hRecipient` (DEVICE_NOTIFY_WINDOW_HANDLE) for the arrivals the filter names:
// a DEV_BROADCAST_DEVICEINTERFACE of one class, or of every class with
// DEVICE_NOTIFY_ALL_INTERFACE_CLASSES. Null with ERROR_INVALID_HANDLE for a handle that is not a
// window, ERROR_INVALID_PARAMETER for a service handle, another filter type or a filter smaller than
// its header says. Arrivals are sent with the A form of the record to windows registered through
// the A function, else with the W form.
PLATFORM_API HDEVNOTIFY RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags);
PLATFORM_API HDEVNOTIFY RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not registered.
PLATFORM_API BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle);
