// Test peers of the installation's helper libraries. One source builds every peer; QX_HELPER_ROLE
// chooses which exports it has (1 utility, 2 network manager, 3 network manager without the Adv
// exports, 4 installer, 5 diagnosis and test page, 6 remote install (recording the record's fields,
// the password by its length), 7 pre-installer, 8 IP setting,
// 0 none). The peers answer what a test wrote under HKLM\Software\QxTest\Helpers (Port, Count,
// DeviceID, Address, Description, IPX; a value named after an export is that export's answer;
// Fault = 1 makes every export throw) and append each call, with its arguments, as a line to the
// value Calls there. The network peers also answer a discovery from Discovery (one device a line,
// "name|device ID|MAC|IPv4|IPv6") and make and delete their ports in the spooler; the IP-setting
// peer fills its device list from the binary value Entries.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/Registry.h"

namespace {

constexpr const char* kKey = "Software\\QxTest\\Helpers";

std::string Text(const char* name) {
  char value[4096] = {};
  DWORD size = sizeof value - 1, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

bool Number(const char* name, DWORD* out) {
  DWORD value = 0, size = sizeof value, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return false;
  *out = value;
  return true;
}

DWORD Number(const char* name) {
  DWORD value = 0;
  return Number(name, &value) ? value : 0;
}

// The answer a test set for an export, else `otherwise`.
[[maybe_unused]] int Answer(const char* name, int otherwise) {
  DWORD value = 0;
  return Number(name, &value) ? static_cast<int>(value) : otherwise;
}

// Records a call; throws when the test asked for faults.
[[maybe_unused]] void Called(const std::string& call) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    std::string calls = Text("Calls") + call + "\n";
    RegSetValueExA(key, "Calls", 0, REG_SZ, reinterpret_cast<const BYTE*>(calls.c_str()),
                   static_cast<DWORD>(calls.size() + 1));
    RegCloseKey(key);
  }
  if (Number("Fault") == 1) throw std::runtime_error("helper fault");
}

[[maybe_unused]] std::string Args(std::initializer_list<const char*> texts) {
  std::string out;
  for (const char* text : texts) {
    if (!out.empty()) out += ",";
    out += text ? text : "(null)";
  }
  return out;
}

[[maybe_unused]] void Copy(char* out, size_t room, const std::string& text) {
  size_t n = text.size() < room - 1 ? text.size() : room - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

[[maybe_unused]] std::string Binary(const char* name) {
  std::string value(65536, '\0');
  DWORD size = static_cast<DWORD>(value.size()), type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_BINARY) return "";
  value.resize(size);
  return value;
}

// The discovery a test wrote: calls back once per line.
[[maybe_unused]] void Discover(int (*callback)(const char*, const char*, const char*, const char*, const char*)) {
  if (!callback) return;
  std::string lines = Text("Discovery");
  if (lines.empty()) {
    callback("peer", Text("DeviceID").c_str(), "00:11:22:33:44:55", Text("Address").c_str(), "");
    return;
  }
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(at, end - at), fields[5];
    for (int i = 0, from = 0; i < 5; ++i) {
      size_t bar = line.find('|', from);
      fields[i] = line.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      from = bar == std::string::npos ? static_cast<int>(line.size()) : static_cast<int>(bar) + 1;
    }
    callback(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(), fields[4].c_str());
    at = end + 1;
  }
}

constexpr const char* kMonitorPorts = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\%s\\Ports\\%s";

// A TCP/IP port of the network monitor in the spooler (the monitor named, else the standard one).
[[maybe_unused]] void MakePort(const char* port, const char* monitor) {
  if (!port || !*port) return;
  char path[1024];
  std::snprintf(path, sizeof path, kMonitorPorts, monitor && *monitor ? monitor : "Standard TCP/IP Port", port);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegCloseKey(key);
  }
}

// Deletes the port from every monitor that has it.
[[maybe_unused]] void DeletePort(const char* port) {
  if (!port || !*port) return;
  HKEY monitors = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors", 0, KEY_READ,
                    &monitors) != ERROR_SUCCESS) {
    return;
  }
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(monitors, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    char path[1024];
    std::snprintf(path, sizeof path, kMonitorPorts, name, port);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
  }
  RegCloseKey(monitors);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

#if QX_HELPER_ROLE == 1
extern "C" int GetDevicePort(const char* mfg, const char* mdl, const char* vidpid, char* port, int* count) {
  Called("GetDevicePort(" + Args({mfg, mdl, vidpid}) + ")");
  int found = static_cast<int>(Number("Count"));
  Copy(port, 260, Text("Port"));
  if (count) *count = found;
  return found;
}

extern "C" int MyGetDeviceIDFromPort(const char* port, char* deviceId) {
  Called("MyGetDeviceIDFromPort(" + Args({port}) + ")");
  if (!port || Text("Port") != port) return 0;
  std::string id = Text("DeviceID");
  Copy(deviceId, 16384, id);
  return id.empty() ? 0 : 1;
}

extern "C" int StartPreventPnP(const char* model) {
  Called("StartPreventPnP(" + Args({model}) + ")");
  return Answer("StartPreventPnP", 1);
}
extern "C" int EndPreventPnP(const char* model) {
  Called("EndPreventPnP(" + Args({model}) + ")");
  return Answer("EndPreventPnP", 1);
}
extern "C" int RemoveHardwareWizardDialog() {
  Called("RemoveHardwareWizardDialog()");
  return Answer("RemoveHardwareWizardDialog", 1);
}
extern "C" int MySetForegroundNHWdDialog() {
  Called("MySetForegroundNHWdDialog()");
  return Answer("MySetForegroundNHWdDialog", 1);
}
extern "C" int SystemRefresh(const char* model, const char* vidpid) {
  Called("SystemRefresh(" + Args({model, vidpid}) + ")");
  return Answer("SystemRefresh", 1);
}
extern "C" int SystemRefreshOnly(const char* model, const char* vidpid) {
  Called("SystemRefreshOnly(" + Args({model, vidpid}) + ")");
  return 1;
}
extern "C" int RemoveUnknownDev(const char* model, const char* vidpid) {
  Called("RemoveUnknownDev(" + Args({model, vidpid}) + ")");
  return Answer("RemoveUnknownDev", 1);
}
extern "C" int SaveFile(const char* file, const char* key, int flags) {
  Called("SaveFile(" + Args({file, key}) + "," + std::to_string(flags) + ")");
  return Answer("SaveFile", 1);
}
extern "C" int GetDiskFreeSpaceVL(const char* folder) {
  Called("GetDiskFreeSpaceVL(" + Args({folder}) + ")");
  return Answer("GetDiskFreeSpaceVL", 1024);
}
#endif

#if QX_HELPER_ROLE == 2 || QX_HELPER_ROLE == 3
extern "C" int MyGetPrinterDesc(const char* address, char* buffer, int publicOid) {
  Called("MyGetPrinterDesc(" + Args({address}) + "," + std::to_string(publicOid) + ")");
  if (!address || Text("Address") != address) return 1;
  Copy(buffer, 16384, Text("Description"));
  return 0;
}
extern "C" int MyGetIPX(const char* address, char* buffer) {
  Called("MyGetIPX(" + Args({address}) + ")");
  Copy(buffer, 260, Text("IPX"));
  return Answer("MyGetIPX", 1);
}
extern "C" int MySetNetworkPortEx(const char* port, const char* ip, const char* mac, const char* ipx,
                                  const char* monitor, const char* files, const char* mutex, int noMonitor) {
  Called("MySetNetworkPortEx(" + Args({port, ip, mac, ipx, monitor, files, mutex}) + "," + std::to_string(noMonitor) +
         ")");
  int made = Answer("MySetNetworkPortEx", 1);
  if (made) MakePort(port, monitor);
  return made;
}
extern "C" int MyDelNetworkPort(const char* port, const char* mutex, int noMonitor) {
  Called("MyDelNetworkPort(" + Args({port, mutex}) + "," + std::to_string(noMonitor) + ")");
  DeletePort(port);
  return Answer("MyDelNetworkPort", 1);
}
extern "C" int SnmpDiscovery(int (*callback)(const char*, const char*, const char*, const char*, const char*)) {
  Called("SnmpDiscovery()");
  Discover(callback);
  return Answer("SnmpDiscovery", 1);
}
#endif

#if QX_HELPER_ROLE == 2
extern "C" int MyGetPrinterDescAdv(const char* address, char* buffer, int publicOid, const char* community) {
  Called("MyGetPrinterDescAdv(" + Args({address}) + "," + std::to_string(publicOid) + "," + Args({community}) + ")");
  if (!address || Text("Address") != address) return 1;
  Copy(buffer, 16384, Text("Description"));
  return 0;
}
extern "C" int MyGetIPXAdv(const char* address, char* buffer, const char* community) {
  Called("MyGetIPXAdv(" + Args({address, community}) + ")");
  Copy(buffer, 260, Text("IPX"));
  return Answer("MyGetIPXAdv", 1);
}
extern "C" int MySetNetworkPortAdv(const char* port, const char* ip, const char* mac, const char* ipx,
                                   const char* monitor, const char* files, const char* mutex, int noMonitor,
                                   const char* community) {
  Called("MySetNetworkPortAdv(" + Args({port, ip, mac, ipx, monitor, files, mutex}) + "," +
         std::to_string(noMonitor) + "," + Args({community}) + ")");
  int made = Answer("MySetNetworkPortAdv", 1);
  if (made) MakePort(port, monitor);
  return made;
}
extern "C" int SnmpDiscoveryAdv(int (*callback)(const char*, const char*, const char*, const char*, const char*),
                                const char* community) {
  Called("SnmpDiscoveryAdv(" + Args({community}) + ")");
  Discover(callback);
  return Answer("SnmpDiscoveryAdv", 1);
}
#endif

#if QX_HELPER_ROLE == 4
extern "C" int MyInstall(int reserved, const char* installingKey, const char* itemKey, int number) {
  Called("MyInstall(" + std::to_string(reserved) + "," + Args({installingKey, itemKey}) + "," +
         std::to_string(number) + ")");
  return Answer("MyInstall", 1);
}
extern "C" int MyCreateShortCut(int reserved, const char* installingKey, const char* shortcutKey) {
  Called("MyCreateShortCut(" + std::to_string(reserved) + "," + Args({installingKey, shortcutKey}) + ")");
  return Answer("MyCreateShortCut", 1);
}
#endif

#if QX_HELPER_ROLE == 5
extern "C" int Diagnosis(const char* mfg, const char* printer, const char* mdl, const char* vidpid) {
  Called("Diagnosis(" + Args({mfg, printer, mdl, vidpid}) + ")");
  return Answer("Diagnosis", 0);
}
extern "C" int DiagnosisEx(const char* mfg, const char* printer, const char* mdl, const char* vidpid, int number) {
  Called("DiagnosisEx(" + Args({mfg, printer, mdl, vidpid}) + "," + std::to_string(number) + ")");
  return Answer("DiagnosisEx", 0);
}
extern "C" int PrintTestPage(const char* printer, const char* text, const char* address, const char* resourceDll,
                             const char* picture) {
  Called("PrintTestPage(" + Args({printer, text, address, resourceDll, picture}) + ")");
  return Answer("PrintTestPage", 0);
}
extern "C" int MetaTestPage(const char* printer, const char* metafile) {
  Called("MetaTestPage(" + Args({printer, metafile}) + ")");
  return Answer("MetaTestPage", 0);
}
extern "C" int PrintPrnFile(const char* printer, const char* file) {
  Called("PrintPrnFile(" + Args({printer, file}) + ")");
  return Answer("PrintPrnFile", 0);
}
#endif

#if QX_HELPER_ROLE == 6
extern "C" int DoRemoteInstall(void* info) {
  // The record's eight fields of 256 characters: computer, local address, user, password, domain,
  // source folder, registry file, command line. The password is recorded by its length only.
  const char* fields = static_cast<const char*>(info);
  std::string field[8];
  for (int n = 0; fields && n < 8; ++n) field[n] = std::string(fields + 256 * n, strnlen(fields + 256 * n, 256));
  Called("DoRemoteInstall(" + field[0] + "," + field[1] + "," + field[2] + ",<" + std::to_string(field[3].size()) +
         " characters>," + field[4] + "," + field[5] + "," + field[6] + "," + field[7] + ")");
  return Answer("DoRemoteInstall", 1);
}
#endif

#if QX_HELPER_ROLE == 7
extern "C" int Preinstall(const char* commandLine, HWND) {
  Called("Preinstall(" + Args({commandLine}) + ")");
  return Answer("Preinstall", 1);
}
#endif

#if QX_HELPER_ROLE == 8
extern "C" int SetIP(const char* ip, const char* gateway, const char* mask, const char* mac) {
  Called("SetIP(" + Args({ip, gateway, mask, mac}) + ")");
  return Answer("SetIP", 0);
}
extern "C" int GetNetPrinter(void* buffer, int size, int* count) {
  Called("GetNetPrinter(" + std::to_string(size) + ")");
  int found = Answer("Count", 0);
  if (count) *count = found;
  if (buffer && size > 0) {
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::string entries = Binary("Entries");
    std::memcpy(buffer, entries.data(), entries.size() < static_cast<size_t>(size) ? entries.size() : size);
  }
  return Answer("GetNetPrinter", 0);
}
#endif
