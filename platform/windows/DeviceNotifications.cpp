// Device notifications: the registrations of windows and the arrivals sent to them.
#include "platform/internal/DeviceNotifications.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/Windowing.h"

namespace platform {

namespace {

// One registration: the window that receives WM_DEVICECHANGE, whether every interface class
// matches or only `cls`, and whether arrival records for it carry a narrow name.
struct DeviceRegistration {
  HWND window;
  bool allClasses;
  GUID cls;
  bool ansi;
};

// Guards the registration map and the handle counter, and is held only while they are read or
// changed, never while a message is sent.
std::mutex g_deviceLock;
// Registrations by handle, in registration order.
std::map<uintptr_t, DeviceRegistration>* g_deviceRegistrations = new std::map<uintptr_t, DeviceRegistration>;
// Handles come from pre-incrementing this counter, so each registration gets a distinct handle
// that is never zero.
uintptr_t g_nextDeviceHandle = 0xDE000;

HDEVNOTIFY RegisterDevices(HANDLE recipient, LPVOID filter, DWORD flags, bool ansi) {
  HWND window = static_cast<HWND>(recipient);
  // Besides the window-handle form, only DEVICE_NOTIFY_ALL_INTERFACE_CLASSES may be set; a service
  // handle or any other flag bit is refused.
  if (flags & DEVICE_NOTIFY_SERVICE_HANDLE || flags & ~DWORD(DEVICE_NOTIFY_ALL_INTERFACE_CLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!window || !IsWindow(window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
  constexpr DWORD kInterfaceHeader = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  // The filter must be a device-interface header at least as long as the part before dbcc_name;
  // its class GUID is the only field kept from it.
  if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header->dbch_size < kInterfaceHeader) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DeviceRegistration r{window, (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0, {}, ansi};
  std::memcpy(&r.cls, &static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter)->dbcc_classguid, sizeof r.cls);
  std::lock_guard<std::mutex> guard(g_deviceLock);
  uintptr_t handle = ++g_nextDeviceHandle;
  g_deviceRegistrations->emplace(handle, r);
  return reinterpret_cast<HDEVNOTIFY>(handle);
}

// The record of an arrival in the form the registration asked for.
std::vector<BYTE> ArrivalRecord(const GUID& cls, const std::u16string& path, bool ansi) {
  constexpr size_t kHeader = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  std::string narrow = ansi ? Utf16ToAnsi(path) : std::string();
  size_t nameBytes = ansi ? narrow.size() + 1 : (path.size() + 1) * sizeof(char16_t);
  // The buffer is at least the full structure so it can be read as one, while dbcc_size holds the
  // exact header plus name length; a 10-character path in wide form gives 22 name bytes.
  std::vector<BYTE> record(std::max(kHeader + nameBytes, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)), 0);
  auto* head = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data());
  head->dbcc_size = DWORD(kHeader + nameBytes);
  head->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  head->dbcc_classguid = cls;
  if (ansi) std::memcpy(record.data() + kHeader, narrow.c_str(), nameBytes);
  else std::memcpy(record.data() + kHeader, path.c_str(), nameBytes);
  return record;
}

}  // namespace

int SendDeviceInterfaceArrival(const GUID& cls, const std::u16string& path) {
  // Matches are copied under the lock and sent to after it is released, so a window procedure that
  // registers or unregisters while handling WM_DEVICECHANGE does not wait on the same mutex;
  // handles only grow, so targets come in registration order.
  std::vector<DeviceRegistration> targets;
  {
    std::lock_guard<std::mutex> guard(g_deviceLock);
    for (const auto& [handle, r] : *g_deviceRegistrations) {
      if (r.allClasses || std::memcmp(&r.cls, &cls, sizeof cls) == 0) targets.push_back(r);
    }
  }
  int sent = 0;
  for (const DeviceRegistration& r : targets) {
    if (!IsWindow(r.window)) continue;
    // A record is built per target because each registration chose narrow or wide; the returned
    // count covers only windows that still existed.
    std::vector<BYTE> record = ArrivalRecord(cls, path, r.ansi);
    SendMessageW(r.window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(record.data()));
    ++sent;
  }
  return sent;
}

}  // namespace platform

using namespace platform;

PLATFORM_API HDEVNOTIFY RegisterDeviceNotificationA(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
  // Guarded answers nullptr if the registration throws; the A and W forms differ only in the name
  // form of later arrival records.
  return Guarded<HDEVNOTIFY>(nullptr, [&] { return RegisterDevices(hRecipient, NotificationFilter, Flags, true); });
}

PLATFORM_API HDEVNOTIFY RegisterDeviceNotificationW(HANDLE hRecipient, LPVOID NotificationFilter, DWORD Flags) {
  return Guarded<HDEVNOTIFY>(nullptr, [&] { return RegisterDevices(hRecipient, NotificationFilter, Flags, false); });
}

PLATFORM_API BOOL UnregisterDeviceNotification(HDEVNOTIFY Handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard<std::mutex> guard(g_deviceLock);
    // An unknown or already removed handle erases nothing and fails with ERROR_INVALID_HANDLE.
    if (g_deviceRegistrations->erase(reinterpret_cast<uintptr_t>(Handle)) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  });
}
