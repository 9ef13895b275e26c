// Test peers of the installation's helper libraries. One source builds every peer; QX_HELPER_ROLE
// chooses which exports it has (1 utility, 2 network manager, 3 network manager without the Adv
// exports, 4 installer, 5 diagnosis and test page, 6 remote install (recording the record's fields,
// the password by its length), 7 pre-installer, 8 IP setting,
// 0 none). The installer peer's MyInstall does an item's work as its record describes it: a
// printer item's driver and printer (named Driver_Name, on the port of InstParam's /P switch), any
// other item's InstCmd with InstParam; it sets InstallNow 2 and the item's UninstallInfo value, and
// with Setup_Type 2 removes all that again (the printer's INF from the system's store too).
// MyCreateShortCut writes the shortcut file and records it as Shortcut_Path; the utility peer's
// SaveFile writes a key tree as a registry text file. An answer a test set for one of these three
// is given without doing the work. The peers answer what a test wrote under HKLM\Software\QxTest\Helpers (Port, Count,
// DeviceID, Address, Description, IPX; a value named after an export is that export's answer;
// Fault = 1 makes every export throw, FaultIn = <export> only that one; GetDevicePortHold holds a call until an event is set) and
// append each call, with its arguments, as a line to the value Calls there. The network peers also
// answer a discovery from Discovery (one device a line, "name|device ID|MAC|IPv4|IPv6") and make
// and delete their ports in the spooler; the IP-setting peer fills its device list from the binary
// value Entries.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/SetupApi.h"
#include "platform/Shell.h"
#include "platform/Spooler.h"
#include "platform/SpoolerDrivers.h"
#include "platform/Text.h"
#include "platform/Threads.h"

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
  std::string only = Text("FaultIn");
  if (Number("Fault") == 1 || (!only.empty() && call.rfind(only + "(", 0) == 0)) throw std::runtime_error("helper fault");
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

// A text value of any key under HKLM ("" when missing).
[[maybe_unused]] std::string KeyText(const std::string& keyPath, const char* name) {
  char value[4096] = {};
  DWORD size = sizeof value - 1, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

[[maybe_unused]] bool KeyNumber(const std::string& keyPath, const char* name, DWORD* out) {
  DWORD value = 0, size = sizeof value, type = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return false;
  *out = value;
  return true;
}

[[maybe_unused]] void SetKeyValue(const std::string& keyPath, const char* name, const std::string* text, DWORD number) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  if (text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()), DWORD(text->size() + 1));
  } else {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  RegCloseKey(key);
}

[[maybe_unused]] void DeleteKeyValue(const std::string& keyPath, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

[[maybe_unused]] std::string FileBytes(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

[[maybe_unused]] bool PutFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
  CloseHandle(file);
  return ok;
}

[[maybe_unused]] void MakeFolders(const std::string& folder) {
  for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1)) {
    CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(folder.c_str(), nullptr);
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
// A test holds one call of GetDevicePort: the first call after GetDevicePortHold names an event
// takes the value away and waits for the event before it answers.
static void HoldDevicePortCall() {
  std::string event = Text("GetDevicePortHold");
  if (event.empty()) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
  bool mine = RegDeleteValueA(key, "GetDevicePortHold") == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!mine) return;
  if (HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, event.c_str())) {
    WaitForSingleObject(release, INFINITE);
    CloseHandle(release);
  }
}

extern "C" int GetDevicePort(const char* mfg, const char* mdl, const char* vidpid, char* port, int* count) {
  Called("GetDevicePort(" + Args({mfg, mdl, vidpid}) + ")");
  HoldDevicePortCall();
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
// Writes the key tree below HKLM as registry text sections, each [HKEY_LOCAL_MACHINE\<path>] with
// its values as "name" = "text" or "name" = dword:<8 hex digits> and an empty line after it. The
// remote-install settings (Remote_Info) stay out.
static void SaveKey(std::string& text, const std::string& path, int depth) {
  HKEY key = nullptr;
  if (depth > 32 || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  text.append("[HKEY_LOCAL_MACHINE\\").append(path).append("]\r\n");
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    BYTE data[4096] = {};
    DWORD nameLength = sizeof name, dataLength = sizeof data - 1, type = 0;
    LSTATUS status = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    char line[4400];
    if (type == REG_SZ) {
      std::snprintf(line, sizeof line, "\"%s\" = \"%s\"\r\n", name, reinterpret_cast<char*>(data));
      text.append(line);
    } else if (type == REG_DWORD && dataLength == sizeof(DWORD)) {
      DWORD value = 0;
      std::memcpy(&value, data, sizeof value);
      std::snprintf(line, sizeof line, "\"%s\" = dword:%08x\r\n", name, static_cast<unsigned>(value));
      text.append(line);
    }
  }
  text += "\r\n";
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (depth == 0 && std::strcmp(name, "Remote_Info") == 0) continue;
    SaveKey(text, path + "\\" + name, depth + 1);
  }
  RegCloseKey(key);
}

extern "C" int SaveFile(const char* file, const char* key, int flags) {
  Called("SaveFile(" + Args({file, key}) + "," + std::to_string(flags) + ")");
  DWORD forced = 0;
  if (Number("SaveFile", &forced)) return static_cast<int>(forced);
  int answer = 1;
  if (!file || !key) return answer;
  std::string text;
  SaveKey(text, key, 0);
  return !text.empty() && PutFile(file, text) ? answer : 0;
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
namespace {

// The value of a switch "/P" of a parameter text, quoted or up to the next blank.
std::string PortSwitch(const std::string& parameters) {
  for (size_t at = parameters.find("/P"); at != std::string::npos; at = parameters.find("/P", at + 2)) {
    if (at > 0 && parameters[at - 1] != ' ') continue;
    std::string rest = parameters.substr(at + 2);
    if (!rest.empty() && rest[0] == '"') {
      size_t end = rest.find('"', 1);
      return rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return rest.substr(0, rest.find(' '));
  }
  return "";
}

// The driver's files: stubs named after the driver, so that each driver owns its own.
std::u16string DriverFile(const std::string& driver, const char* suffix) {
  unsigned hash = 2166136261u;
  for (unsigned char c : driver) hash = (hash ^ c) * 16777619u;
  char name[32];
  std::snprintf(name, sizeof name, "hx%08x%s", hash, suffix);
  return platform::AnsiToUtf16(name);
}

bool AddDriverAndPrinter(const std::string& driver, const std::string& port) {
  std::string stage = "C:\\WINDOWS\\Temp\\Harlox";
  MakeFolders(stage);
  std::u16string files[3];
  const char* suffixes[3] = {".dll", ".gpd", "ui.dll"};
  for (int i = 0; i < 3; ++i) {
    files[i] = platform::AnsiToUtf16(stage + "\\") + DriverFile(driver, suffixes[i]);
    PutFile(platform::Utf16ToAnsi(files[i]), "stub of " + driver);
  }
  std::u16string name = platform::AnsiToUtf16(driver), portName = platform::AnsiToUtf16(port);
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = name.data();
  d.pDriverPath = files[0].data();
  d.pDataFile = files[1].data();
  d.pConfigFile = files[2].data();
  bool added = AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)) != FALSE;
  for (const std::u16string& file : files) DeleteFileW(file.c_str());
  RemoveDirectoryA(stage.c_str());
  if (!added) return false;
  PRINTER_INFO_2W p{};
  p.pPrinterName = name.data();
  p.pDriverName = name.data();
  p.pPortName = portName.data();
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (!printer) return GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
  ClosePrinter(printer);
  return true;
}

// Removes the printer of that name, the driver with its files and the INF the installer brought
// into the system's store for it.
void RemoveDriverAndPrinter(const std::string& driver, const std::string& inf) {
  std::u16string name = platform::AnsiToUtf16(driver);
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(name.data(), &printer, &access)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  // The spooler's delete-files form takes the driver's files out of its driver folder too.
  DeletePrinterDriverExW(nullptr, nullptr, name.data(), DPD_DELETE_UNUSED_FILES, 0);
  std::string bytes = FileBytes(inf);
  if (bytes.empty()) return;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA("C:\\WINDOWS\\inf\\oem*.inf", &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (FileBytes(std::string("C:\\WINDOWS\\inf\\") + found.cFileName) == bytes) {
      SetupUninstallOEMInfA(found.cFileName, SUOI_FORCEDELETE, nullptr);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

// Runs a command line and waits for its end; true when its exit code is `success` (or any, for
// all bits set).
bool RunAndWait(const std::string& command, const std::string& parameters, DWORD success) {
  if (command.empty()) return true;
  std::string line = command.front() == '"' ? command : "\"" + command + "\"";
  if (!parameters.empty()) line += " " + parameters;
  std::u16string wide = platform::AnsiToUtf16(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return success == 0xFFFFFFFF || code == success;
}

}  // namespace

extern "C" int MyInstall(int reserved, const char* installingKey, const char* itemKey, int number) {
  Called("MyInstall(" + std::to_string(reserved) + "," + Args({installingKey, itemKey}) + "," +
         std::to_string(number) + ")");
  DWORD forced = 0;
  if (Number("MyInstall", &forced)) return static_cast<int>(forced);
  int answer = 1;
  if (!installingKey || !itemKey) return answer;
  std::string installing = installingKey, item = itemKey;
  DWORD setupType = 0, isPrinter = 0, success = 0xFFFFFFFF;
  KeyNumber(installing, "Setup_Type", &setupType);
  KeyNumber(item, "Printer", &isPrinter);
  KeyNumber(item, "Success_Return", &success);
  bool remove = setupType == 2;
  std::string driver = KeyText(item, "Driver_Name"), valueName = KeyText(item, "Uninstall_Value_Name");
  // The product's UninstallInfo key is the Installing key's sibling.
  std::string uninstallInfo = installing.substr(0, installing.rfind('\\')) + "\\UninstallInfo";
  bool done = true;
  if (remove) {
    if (isPrinter && !driver.empty()) {
      RemoveDriverAndPrinter(driver, KeyText(item, "Inf_Path"));
    } else {
      done = RunAndWait(KeyText(item, "UninstCmd"), KeyText(item, "UninstParam"), success);
    }
    if (!valueName.empty()) DeleteKeyValue(uninstallInfo, valueName.c_str());
    // The product's UninstallInfo key goes with its last value.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, uninstallInfo.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      char name[256] = {};
      DWORD length = sizeof name, subLength = sizeof name;
      bool empty = RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS &&
                   RegEnumKeyExA(key, 0, name, &subLength, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
      RegCloseKey(key);
      if (empty) RegDeleteKeyA(HKEY_LOCAL_MACHINE, uninstallInfo.c_str());
    }
    SetKeyValue(item, "InstallNow", nullptr, 0);
    return done ? answer : 0;
  }
  std::string parameters = KeyText(item, "InstParam");
  if (isPrinter && !driver.empty()) {
    std::string port = PortSwitch(parameters);
    done = AddDriverAndPrinter(driver, port.empty() ? "LPT1:" : port);
  } else {
    done = RunAndWait(KeyText(item, "InstCmd"), parameters, success);
  }
  if (!done) return 0;
  SetKeyValue(item, "InstallNow", nullptr, 2);
  if (!valueName.empty()) {
    std::string command = KeyText(item, "UninstCmd");
    if (command.empty()) command = itemKey;
    SetKeyValue(uninstallInfo, valueName.c_str(), &command, 0);
  }
  return answer;
}

extern "C" int MyCreateShortCut(int reserved, const char* installingKey, const char* shortcutKey) {
  Called("MyCreateShortCut(" + std::to_string(reserved) + "," + Args({installingKey, shortcutKey}) + ")");
  DWORD forced = 0;
  if (Number("MyCreateShortCut", &forced)) return static_cast<int>(forced);
  int answer = 1;
  if (!shortcutKey) return answer;
  std::string record = shortcutKey, name = KeyText(record, "Name");
  if (name.empty()) return 0;
  char profile[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile) != S_OK) return 0;
  DWORD desktop = 0;
  KeyNumber(record, "Group", &desktop);
  std::string folder = std::string(profile) + (desktop ? "\\Desktop" : "\\Start Menu\\Programs");
  std::string group = KeyText(record, "Folder_Name");
  if (!desktop && !group.empty()) folder += "\\" + group;
  MakeFolders(folder);
  std::string path = folder + "\\" + name + ".lnk";
  if (!PutFile(path, "[Shortcut]\r\nTarget=" + KeyText(record, "Target") + "\r\nArguments=" +
                         KeyText(record, "Argument") + "\r\nStartIn=" + KeyText(record, "Start_in") + "\r\n")) {
    return 0;
  }
  SetKeyValue(record, "Shortcut_Path", &path, 0);
  return answer;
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
