// prefsdemo query: the large-format printer installed on the simulated printer's device port, its
// driver shipping the status components (the test peers, whose table describes a device with 64 MB,
// a duplex unit, a disk and a second tray of 500 sheets). The components are registered as the
// driver's mini-installer leaves them; the printer event of a version-6 system asks the device and
// sets the printer's installable options. Printed: the device values stored under QXBIDIInfo, the
// options set, the pen combination of the device's status string and the spooler's bidi answers;
// the Device Settings page is written as PNG to C:\Preferences\device-settings-after-query.png.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CBidiSplSession.h"
#include "CDeviceQuery.h"
#include "CDriverHelper.h"
#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "SimPrinter.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr char16_t kQueryDemoPrinter[] = u"QX Large Format Query Demo";

std::string QueryDemoUtf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

int QueryDemoFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo query: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

std::u16string QueryDemoOid(const char16_t* name) {
  for (const OidTableEntry& row : kDeviceOidTable) {
    if (std::u16string(row.name) == name) return CDeviceQuery::OidText(row);
  }
  return u"";
}

// A row of the device-query peer's table: the answer to the value's identifier.
void DeviceAnswers(const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  std::u16string path = u"Software\\QxTest\\StatusComponents\\Oids\\" + QueryDemoOid(name);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  DWORD status = 0;
  RegSetValueExW(key, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
  RegSetValueExW(key, u"Data", 0, REG_BINARY, data.data(), DWORD(data.size()));
  RegSetValueExW(key, u"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), 4);
  RegCloseKey(key);
}

std::vector<BYTE> DeviceNumber(DWORD value) { return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)}; }

// The device values the session stored for the user (placeholders of unanswered values left out).
void PrintStoredDeviceValues(HANDLE printer) {
  WCHAR guid[64] = {};
  DWORD type = 0, needed = 0;
  GetPrinterDataExW(printer, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                    sizeof(guid) - 2, &needed);
  HKEY key = nullptr;
  std::u16string path = u"Software\\Corvane\\" + std::u16string(guid) + u"\\QXBIDIInfo";
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    std::printf("  (no QXBIDIInfo)\n");
    return;
  }
  size_t placeholders = 0;
  std::string line;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    BYTE data[512] = {};
    DWORD nameChars = 255, size = sizeof(data) - 2;
    if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    DWORD number = 0;
    std::memcpy(&number, data, sizeof(number));
    std::u16string text(reinterpret_cast<const char16_t*>(data));
    if ((type == REG_DWORD && number == 6400) || (type == REG_SZ && text == u" ")) {
      ++placeholders;
      continue;
    }
    std::string pair = QueryDemoUtf8(name);
    pair += '=';
    if (type == REG_DWORD) {
      pair += std::to_string(number);
    } else {
      pair += '"';
      pair += QueryDemoUtf8(text);
      pair += '"';
    }
    if (line.size() + pair.size() > 110) {
      std::printf("  %s\n", line.c_str());
      line.clear();
    }
    line += (line.empty() ? "" : " ") + pair;
  }
  RegCloseKey(key);
  if (!line.empty()) std::printf("  %s\n", line.c_str());
  std::printf("  (%zu values not answered by the device keep their placeholders)\n", placeholders);
}

}  // namespace

int DeviceQueryDemo() {
  const std::u16string name = kQueryDemoPrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\QxTest\\StatusComponents");
  auto machine = platform::CurrentMachine();
  platform::MachineProfile before = machine->Profile(), six = before;
  six.dwMajorVersion = 6;
  six.dwMinorVersion = 1;
  machine->SetProfile(six);
  struct ProfileBack {
    std::shared_ptr<platform::Machine> machine;
    platform::MachineProfile profile;
    ~ProfileBack() { machine->SetProfile(profile); }
  } restore{machine, before};

  qxsim::SimPrinter device;
  qxtest::DeviceIdFields id;
  id.model = "QX WideFormat 7100";
  id.serial = "SIM7100";
  id.vstatus = qxtest::HexStatus("008001", 0, {1, 2});
  std::string why;
  if (!qxtest::InstallPrinter(name, qxtest::PrinterModel::LargeFormat, &why, &device, qxtest::DeviceId(id))) {
    return QueryDemoFail("cannot install: " + why);
  }
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) return QueryDemoFail("OpenPrinterW");
  const std::vector<std::u16string> components = {u"statsrvps.dll", u"statsrv.dll", u"devquery.dll", u"mibagentps.dll",
                                                  u"mibagent.dll"};
  if (!qxtest::AddDependentFiles(printer, components)) return QueryDemoFail("cannot ship the status components");
  ClosePrinter(printer);
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) return QueryDemoFail("OpenPrinterW");
  std::printf("installed %s on the simulated printer through portwatch; its driver ships", QueryDemoUtf8(name).c_str());
  for (const auto& file : components) std::printf(" %s", QueryDemoUtf8(file).c_str());
  std::printf("\ndevice ID: %s\n", qxtest::DeviceId(id).c_str());

  // The device behind the components: model, memory, duplex unit, disk, a second tray.
  DeviceAnswers(u"MODEL_NAME", 4, {'Q', 'X', ' ', 'W', 'i', 'd', 'e', 'F', 'o', 'r', 'm', 'a', 't', ' ', '7', '1', '0', '0'});
  DeviceAnswers(u"hrMemorySize", 2, DeviceNumber(65536));
  DeviceAnswers(u"prtMediaPathType2", 2, DeviceNumber(2));
  DeviceAnswers(u"hrDiskStorageMedia3", 2, DeviceNumber(3));
  DeviceAnswers(u"prtInputMaxCapacity3", 2, DeviceNumber(500));
  std::printf("the device answers: MODEL_NAME \"QX WideFormat 7100\", hrMemorySize 65536 (KB), prtMediaPathType2 2 "
              "(duplex), hrDiskStorageMedia3 3 (disk), prtInputMaxCapacity3 500 (second tray)\n");

  // The session classes as the mini-installer registers them at installation.
  CDeviceQuery registrar;
  lstrcpynW(registrar.m_printerName, name.c_str(), 256);
  std::vector<std::u16string> registered;
  for (const char16_t* module : {u"devquery.dll", u"statsrv.dll"}) {
    WCHAR path[256] = {};
    if (registrar.IsDependentFile(path, module) && registrar.RegisterDll(path)) registered.emplace_back(path);
  }
  platform::testing::ClearCoreOptionsCalls();
  const BOOL event =
      DrvPrinterEvent(const_cast<LPWSTR>(name.c_str()), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0);
  for (const auto& path : registered) registrar.UnregisterDll(path.c_str());
  std::printf("printer event PRINTER_EVENT_INITIALIZE: %s\n", event ? "TRUE" : "FALSE");
  std::printf("device values stored under QXBIDIInfo:\n");
  PrintStoredDeviceValues(printer);
  std::printf("installable options the automatic configuration set on the printer:");
  for (const auto& call : platform::testing::CoreOptionsCalls()) {
    for (const auto& [feature, option] : call.pairs) std::printf(" %s=%s", feature.c_str(), option.c_str());
  }
  std::printf("\n");

  // A small job opens the port: the monitor stores the device's ID as the status string.
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Status"), nullptr, const_cast<LPWSTR>(u"RAW")};
  if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc))) {
    EndDocPrinter(printer);
    device.WaitJobs(1);
  }
  CLocalHelper helper;
  std::printf("pen combination of the status string (QXSTSSTR): %d\n", helper.GetDeviceStatus(printer, 30));
  CBidiSplSession bidi;
  const BOOL bound = bidi.Open(name.c_str());
  std::printf("bidi answers: %s; pen status %d, duplex unit %d, input bins %d\n", bound ? "bound" : "not bound",
              bidi.GetPenStatus(), bidi.GetDuplexUnit(), bidi.GetInputBins());
  bidi.Close();

  // Device Settings in printer properties, as the device reported it.
  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  bool pictured = false;
  std::vector<std::u16string> items;
  platform::testing::SetModalHook([&](HWND sheet) {
    if (!PropSheet_GetTabControl(sheet)) return;
    if (HWND page = qxtest::ShowPage(sheet, u"Device Settings")) {
      items = qxtest::TreeTexts(page);
      pictured = platform::testing::SnapshotWindow(sheet, (folder / "device-settings-after-query.png").string());
    }
    qxtest::Press(sheet, IDCANCEL);
  });
  PrinterPropertiesW(nullptr, printer);
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  std::printf("Device Settings in printer properties:\n");
  for (const std::u16string& item : items) std::printf("  %s\n", QueryDemoUtf8(item).c_str());
  std::printf("picture: C:\\Preferences\\device-settings-after-query.png\n");
  return pictured ? 0 : QueryDemoFail("the picture was not written");
}
