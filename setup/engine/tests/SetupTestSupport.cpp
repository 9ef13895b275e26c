// Test support of the installer engine: machines with the installation media and file helpers.
#include "SetupTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"
#include "platform/testing/BuiltModules.h"

namespace fs = std::filesystem;

namespace setuptest {


bool AddPrinterDriver(platform::Machine& machine, const std::u16string& driver) {
  // Writes three stub files under C:\DrvSrc; the driver record below names them by their platform
  // paths.
  for (const char* file : {"vmdrv.dll", "vmdrv.gpd", "vmdrvui.dll"}) WriteFile(machine.DriveRoot('C') / "DrvSrc" / file, "stub");
  std::u16string name = driver, path = u"C:\\DrvSrc\\vmdrv.dll", data = u"C:\\DrvSrc\\vmdrv.gpd",
                 config = u"C:\\DrvSrc\\vmdrvui.dll";
  // Level-3 driver record; its string pointers refer to the locals above, which stay alive until
  // AddPrinterDriverW returns.
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = name.data();
  d.pDriverPath = path.data();
  d.pDataFile = data.data();
  d.pConfigFile = config.data();
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)) != FALSE;
}

bool AddPrinterWithDriver(platform::Machine& machine, const std::u16string& printer, const std::u16string& driver) {
  if (!AddPrinterDriver(machine, driver)) return false;
  // The printer is tied to the driver by its name and uses port LPT1:.
  std::u16string name = driver, port = u"LPT1:", printerName = printer;
  PRINTER_INFO_2W p{};
  p.pPrinterName = printerName.data();
  p.pDriverName = name.data();
  p.pPortName = port.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (!h) return false;
  // The handle is needed only to confirm success; closing it leaves the printer installed.
  ClosePrinter(h);
  return true;
}


namespace {

// Reads a REG_SZ value under HKLM; a missing key, a missing value, another type or any failure
// gives an empty string.
std::string QxTestText(const char* key, const char* name) {
  char value[65536] = {};
  // The buffer starts zeroed and one byte is held back, so the text stays terminated even when the
  // stored value lacks its terminating zero.
  DWORD size = sizeof value - 1, type = 0;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return "";
  LSTATUS status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : std::string();
}

}  // namespace

platform::MachineProfile Machine(DWORD major, DWORD minor, bool is64, LANGID language) {
  platform::MachineProfile p;
  p.dwMajorVersion = major;
  p.dwMinorVersion = minor;
  p.is64Bit = is64;
  p.systemLocale = language;
  p.userLocale = language;
  p.uiLanguage = language;
  return p;
}

std::string ProgramCalls() { return QxTestText("Software\\QxTest\\Programs", "Calls"); }

std::string WaitForProgramCall(const std::string& text) {
  // Made before the first look, so that a record made after it sets the event.
  HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, u"QxTestProgramPeerRecorded");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::string calls = ProgramCalls();
  // An empty `text` waits for any record at all; otherwise the loop waits for a record that
  // contains `text`. The deadline is checked only between looks, so one last look follows the
  // final wait.
  while ((text.empty() ? calls.empty() : calls.find(text) == std::string::npos) &&
         std::chrono::steady_clock::now() < deadline) {
    // In slices, as a record made while the event did not exist leaves it unset.
    if (recorded) {
      // The event auto-resets, so each wake consumes its signal.
      WaitForSingleObject(recorded, 250);
    } else {
      // Without the event, the record is polled every 20 ms until the deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    calls = ProgramCalls();
  }
  if (recorded) CloseHandle(recorded);
  return calls;
}

namespace {
HKEY HelperKey() {
  HKEY key = nullptr;
  // Creates the key when it is missing; write access is all the two setters below need.
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QxTest\\Helpers", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  return key;
}
}  // namespace

void SetHelperAnswer(const char* name, const char* text) {
  HKEY key = HelperKey();
  // The length counts the terminating zero, as REG_SZ data carries it.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
}

void SetHelperAnswer(const char* name, DWORD number) {
  HKEY key = HelperKey();
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
}

std::string HelperCalls() { return QxTestText("Software\\QxTest\\Helpers", "Calls"); }

namespace {

// Appends a "[relative]" section for `path`, then recurses into each subkey in name order, so
// parents precede children depth first. Beyond depth 32, or for a key that cannot be opened,
// nothing is added.
void DumpTree(HKEY root, const std::string& path, const std::string& relative, std::string& out, int depth) {
  HKEY key = nullptr;
  if (depth > 32 || RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::string> lines, subkeys;
  // Holds values of up to 16384 bytes plus a terminator; a longer value fails to enumerate and is
  // skipped by the continue below.
  std::vector<BYTE> data(16385);
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    data[0] = 0;
    DWORD nameLength = sizeof name, dataLength = DWORD(data.size() - 1), type = 0;
    LSTATUS status = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data.data(), &dataLength);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    // A DWORD of any other size falls to the text branch, as does every other type; that text is
    // cut at the first zero byte within the returned length.
    if (type == REG_DWORD && dataLength == sizeof(DWORD)) {
      DWORD number = 0;
      std::memcpy(&number, data.data(), sizeof number);
      lines.push_back(std::string(name) + " = dword:" + std::to_string(number));
    } else {
      lines.push_back(std::string(name) + " = " +
                      std::string(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), dataLength)));
    }
  }
  for (DWORD i = 0;; ++i) {
    char name[256] = {};
    DWORD length = sizeof name;
    // Any failure ends the subkey list, not only running out of subkeys.
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(name);
  }
  RegCloseKey(key);
  // Sorting makes the text independent of the registry's enumeration order.
  std::sort(lines.begin(), lines.end());
  std::sort(subkeys.begin(), subkeys.end());
  out += "[" + relative + "]\n";
  for (const std::string& line : lines) out += line + "\n";
  for (const std::string& sub : subkeys) {
    // First-level paths are the bare subkey name and deeper ones are joined with a backslash: key
    // A\B below keyPath prints as "[A\B]".
    DumpTree(root, path + "\\" + sub, relative.empty() ? sub : relative + "\\" + sub, out, depth + 1);
  }
}

}  // namespace

std::string DumpKey(const std::string& keyPath) {
  std::string out;
  DumpTree(HKEY_LOCAL_MACHINE, keyPath, "", out, 0);
  return out;
}

std::string ListFiles(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing folder gives an empty string; the error_code overloads report failures without
  // throwing.
  if (!fs::is_directory(folder, error)) return "";
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    // generic_string uses forward slashes on every host, for example "a/b.txt" for folder/a/b.txt.
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) out += name + "\n";
  return out;
}

namespace {
// Owned by its window: it is allocated in CreateRecordingWindow and deleted in RecordingProc on
// WM_NCDESTROY.
struct Recorder {
  std::vector<RecordedMessage>* log;
  UINT first;
};
LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE carries the creation parameters; storing the pointer here lets this message and
  // every later one find the recorder.
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(h, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  }
  auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  // Records messages from `first` up to, but not including, 0xC000, where registered window
  // messages begin.
  if (recorder && msg >= recorder->first && msg < 0xC000) recorder->log->push_back({msg, wp, lp});
  // WM_NCDESTROY is the window's last message, so the recorder goes with it; the log vector stays
  // with the caller.
  if (msg == WM_NCDESTROY) delete recorder;
  return DefWindowProcW(h, msg, wp, lp);
}
}  // namespace

HWND CreateRecordingWindow(std::vector<RecordedMessage>* log, UINT first) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = u"QxSetupRecorder";
  RegisterClassW(&wc);  // fails harmlessly once the class exists
  // The recorder travels as the creation parameter and reaches RecordingProc with WM_NCCREATE.
  return CreateWindowExW(0, u"QxSetupRecorder", u"recorder", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                         new Recorder{log, first});
}

void PumpMessages() {
  // Removes and dispatches without translating, for every window of this thread, and returns once
  // the queue is empty without waiting.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

}  // namespace setuptest
