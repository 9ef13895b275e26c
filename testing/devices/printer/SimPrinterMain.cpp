// simprinter: serves the simulated printer on loopback TCP, or (--demo) prints a small job on the
// current machine through the spooler, the language monitor portwatch.dll and the device port
// monitor to a simulated printer and shows what the monitor published.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "SimPrinter.h"
#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Spooler.h"

namespace {

const char16_t kPrinter[] = u"QX Demo InkJet";
const char16_t kDriver[] = u"QX Demo InkJet Driver";
const char16_t kMonitor[] = u"QX Language Monitor";
const char16_t kPort[] = u"QXDEMO_1";

// Creates the file empty (CREATE_ALWAYS truncates an existing one) and closes it; returns false
// when it cannot be opened.
bool Stub(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// Prints the failure with GetLastError and passes ok through, so it can sit inside a condition or
// an && chain.
bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "simprinter: %s failed (%u)\n", what, static_cast<unsigned>(GetLastError()));
  return ok;
}

// The steps run in dependency order: the module is installed before AddMonitorW names it, and the
// driver names the monitor before the printer uses that driver and the port. A monitor or printer
// that already exists counts as success, so a second run on the same machine gets through.
bool Install(int dataPort, int idPort) {
  if (!Check(platform::testing::InstallBuiltModule(u"portwatch.dll", u"C:\\WINDOWS\\system32"), "installing portwatch.dll")) {
    return false;
  }
  MONITOR_INFO_2W monitor{const_cast<LPWSTR>(kMonitor), nullptr, const_cast<LPWSTR>(u"portwatch.dll")};
  // When AddMonitorW fails, only an error other than ERROR_PRINT_MONITOR_ALREADY_INSTALLED stops
  // the install.
  if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)) &&
      !Check(GetLastError() == ERROR_PRINT_MONITOR_ALREADY_INSTALLED, "AddMonitorW")) {
    return false;
  }
  CreateDirectoryW(u"C:\\qxdemo", nullptr);
  std::u16string driverPath = u"C:\\qxdemo\\rastercore.dll", dataFile = u"C:\\qxdemo\\qxdemo.gpd",
                 configFile = u"C:\\qxdemo\\coreui.dll";
  if (!Stub(driverPath) || !Stub(dataFile) || !Stub(configFile)) return Check(false, "writing the driver files");
  // pDependentFiles is a list ended by an empty string. This string's one NUL plus the terminator
  // that data() guarantees make that empty list.
  std::u16string deps(1, u'\0');
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = const_cast<LPWSTR>(kDriver);
  d.pDriverPath = driverPath.data();
  d.pDataFile = dataFile.data();
  d.pConfigFile = configFile.data();
  d.pDependentFiles = deps.data();
  d.pMonitorName = const_cast<LPWSTR>(kMonitor);
  if (!Check(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)), "AddPrinterDriverW")) return false;
  if (!Check(platform::testing::AddTcpDevicePort(kPort, dataPort, idPort), "adding the port")) return false;
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(kPrinter);
  p.pDriverName = const_cast<LPWSTR>(kDriver);
  p.pPortName = const_cast<LPWSTR>(kPort);
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  // An existing printer yields no handle; that case returns true through Check with nothing to
  // close.
  if (!h) return Check(GetLastError() == ERROR_PRINTER_ALREADY_EXISTS, "AddPrinterW");
  ClosePrinter(h);
  return true;
}

bool Print(const std::string& data) {
  HANDLE h = nullptr;
  if (!Check(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr), "OpenPrinterW")) return false;
  // The RAW datatype passes the bytes through without conversion, so the printer's copy can be
  // compared with the job.
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Demo page"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD written = 0;
  // The chain stops at the first failing call, while ClosePrinter runs in every case.
  bool ok = Check(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) != 0, "StartDocPrinterW") &&
            Check(WritePrinter(h, const_cast<char*>(data.data()), DWORD(data.size()), &written), "WritePrinter") &&
            Check(EndDocPrinter(h), "EndDocPrinter");
  ClosePrinter(h);
  return ok;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // ESC shows as <ESC>, while CR, LF and printable ASCII stay as they are. Any other byte shows
    // as two hex digits, so the job's form feed appears as <0C>.
    if (c == 0x1b) {
      out += "<ESC>";
    } else if (c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

void ShowStatusString() {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr)) return;
  // The value is shown only when GetPrinterDataW succeeds, and only the size bytes it reports.
  BYTE value[1400];
  DWORD type = 0, size = 0;
  if (GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"), &type, value, sizeof value, &size) == ERROR_SUCCESS) {
    std::printf("printer data QXSTSSTR (%u bytes): %s\n", unsigned(size),
                Printable(std::string(reinterpret_cast<char*>(value), size)).c_str());
  }
  ClosePrinter(h);
}

void ShowPortStatus() {
  static const char* const kStatus[] = {"cleared",      "offline",   "paper jam", "paper out",
                                        "bin full",     "paper problem", "no toner", "door open",
                                        "user intervention", "out of memory", "toner low"};
  static const char* const kSeverity[] = {"", ", error", ", warning", ", information"};
  // Status and severity values past the tables print as "other" and as nothing. Clearing
  // afterwards means each call shows only the events since the previous one.
  for (const auto& e : platform::testing::PortStatusEvents()) {
    std::printf("port %s told: %s (status %u%s)%s%s\n", platform::Utf16ToUtf8(e.portName).c_str(),
                e.status < 11 ? kStatus[e.status] : "other", unsigned(e.status),
                e.severity < 4 ? kSeverity[e.severity] : "", e.text.empty() ? "" : ", text ",
                platform::Utf16ToUtf8(e.text).c_str());
  }
  platform::testing::ClearPortStatusEvents();
}

int Demo() {
  if (!platform::CurrentMachine()) {
    std::fprintf(stderr, "simprinter: QX_MACHINE_ROOT names no machine\n");
    return 1;
  }
  qxsim::SimPrinter printer;
  int dataPort = printer.ListenTcp();
  int idPort = printer.ListenTcpId();
  // A returned port of 0 means listening failed. The comma expression prints through Check and
  // then returns 1.
  if (!dataPort || !idPort) return Check(false, "listening on loopback"), 1;
  std::printf("simulated printer: jobs on 127.0.0.1:%d, device ID on 127.0.0.1:%d\n", dataPort, idPort);
  if (!Install(dataPort, idPort)) return 1;
  std::printf("printer \"%s\" on port %s, language monitor portwatch.dll\n", platform::Utf16ToUtf8(kPrinter).c_str(),
              platform::Utf16ToUtf8(kPort).c_str());
  // The literal is split after each \x1b because E is a hex digit and would otherwise join the
  // escape. The job is a PCL reset and text in PJL between two universal exits.
  const std::string job = "\x1b%-12345X@PJL JOB NAME=\"Demo page\"\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b" "EHello from the spooler\f\x1b" "E\x1b%-12345X";
  if (!Print(job)) return 1;
  if (!printer.WaitJobs(1)) return Check(false, "delivering the job"), 1;
  // The printer's copy is compared byte for byte with the job that was printed.
  std::printf("\n== job 1 received by the printer (%zu bytes, %s):\n%s\n", printer.Jobs()[0].size(),
              printer.Jobs()[0] == job ? "unchanged" : "CHANGED", Printable(printer.Jobs()[0]).c_str());
  ShowStatusString();
  ShowPortStatus();
  // From here on, every generated device ID carries the open-door status field.
  printer.SetCondition(qxsim::PrinterCondition::DoorOpen);
  std::printf("\n== the printer's door is opened; job 2\n");
  if (!Print(job) || !printer.WaitJobs(2)) return 1;
  ShowStatusString();
  ShowPortStatus();
  return 0;
}

int Serve(int dataPort, int idPort) {
  qxsim::SimPrinter printer;
  int data = printer.ListenTcp(dataPort), id = printer.ListenTcpId(idPort);
  if (!data || !id) return 1;
  std::printf("simulated printer: jobs on 127.0.0.1:%d, device ID on 127.0.0.1:%d (end with end of input)\n", data, id);
  std::fflush(stdout);
  std::string line;
  // Input is only read to wait for its end, while the printer serves on its own threads.
  while (std::getline(std::cin, line)) {
  }
  // Only jobs whose connections were closed are listed; the printer's destructor then stops it.
  auto jobs = printer.Jobs();
  for (size_t i = 0; i < jobs.size(); ++i) std::printf("job %zu: %zu bytes\n", i + 1, jobs[i].size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--demo") == 0) return Demo();
  // A non-number reads as 0 through atoi, which asks for an ephemeral port.
  int dataPort = argc > 1 ? std::atoi(argv[1]) : 0;
  int idPort = argc > 2 ? std::atoi(argv[2]) : 0;
  return Serve(dataPort, idPort);
}
