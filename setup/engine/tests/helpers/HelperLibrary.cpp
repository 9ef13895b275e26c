// Test peers of the installation's helper libraries (the utility and network-manager libraries):
// they answer what a test wrote under HKLM\Software\QxTest\Helpers (Port, Count, DeviceID,
// Description; Fault = 1 makes every export throw).
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/Registry.h"

namespace {

constexpr const char* kKey = "Software\\QxTest\\Helpers";

std::string Text(const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value - 1, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

DWORD Number(const char* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

void FaultWhenAsked() {
  if (Number("Fault") == 1) throw std::runtime_error("helper fault");
}

void Copy(char* out, size_t room, const std::string& text) {
  size_t n = text.size() < room - 1 ? text.size() : room - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" int GetDevicePort(const char*, const char*, const char*, char* port, int* count) {
  FaultWhenAsked();
  int found = static_cast<int>(Number("Count"));
  Copy(port, 260, Text("Port"));
  if (count) *count = found;
  return found;
}

extern "C" int MyGetDeviceIDFromPort(const char* port, char* deviceId) {
  FaultWhenAsked();
  if (!port || Text("Port") != port) return 0;
  std::string id = Text("DeviceID");
  Copy(deviceId, 16384, id);
  return id.empty() ? 0 : 1;
}

extern "C" int MyGetPrinterDesc(const char* address, char* buffer, int) {
  FaultWhenAsked();
  if (!address || Text("Address") != address) return 1;
  Copy(buffer, 16384, Text("Description"));
  return 0;
}
