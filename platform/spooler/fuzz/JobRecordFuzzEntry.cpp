// Fuzzing entry for the spooler's stored records: a record file and a pending change go in through
// the store, the answers come out through the spooler functions.
#include "JobRecordFuzzEntry.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

const char16_t kRecord[] = u"C:\\WINDOWS\\system32\\spool\\PRINTERS\\FP00001.SHD";
const char16_t kPrintKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print";

void Require(bool ok) {
  if (!ok) std::abort();
}

void WriteFileBytes(const char16_t* path, const void* data, size_t size) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  Require(f != INVALID_HANDLE_VALUE);
  DWORD done = 0;
  Require(WriteFile(f, data, DWORD(size), &done, nullptr) && done == size);
  CloseHandle(f);
}

// A machine with the printer "Fuzz" on LPT1: and a spool folder, made at the first call.
platform::testing::TempMachine& Machine() {
  static auto* machine = [] {
    auto* m = new platform::testing::TempMachine();
    CreateDirectoryW(u"C:\\src", nullptr);
    for (const char16_t* f : {u"C:\\src\\core.dll", u"C:\\src\\ui.dll"}) WriteFileBytes(f, "x", 1);
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(u"Fuzz Driver");
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\core.dll");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\ui.dll");
    Require(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    for (const char16_t* folder : {u"C:\\WINDOWS\\system32\\spool", u"C:\\WINDOWS\\system32\\spool\\PRINTERS"}) {
      CreateDirectoryW(folder, nullptr);
    }
    return m;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { delete machine; });
  platform::SetCurrentMachine(machine->Get());
  return *machine;
}

// The printer "Fuzz" (added again when a pending change deleted it), with a stored devmode: listing
// it at level 2 for every input then reads that devmode instead of opening its driver for a default.
void EnsureFuzzPrinter() {
  HANDLE h = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(u"Fuzz"), &h, nullptr)) {
    ClosePrinter(h);
    return;
  }
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"Fuzz");
  p.pDriverName = const_cast<LPWSTR>(u"Fuzz Driver");
  p.pPortName = const_cast<LPWSTR>(u"LPT1:");
  DEVMODEW devmode{};
  lstrcpynW(devmode.dmDeviceName, u"Fuzz", CCHDEVICENAME);
  devmode.dmSpecVersion = DM_SPECVERSION;
  devmode.dmSize = sizeof devmode;
  p.pDevMode = &devmode;
  h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  Require(h != nullptr);
  ClosePrinter(h);
}

// The jobs listed at level 2: ids and document names.
std::vector<std::pair<DWORD, std::u16string>> Jobs(HANDLE h) {
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 16);
  std::vector<std::pair<DWORD, std::u16string>> jobs;
  if (!EnumJobsW(h, 0, 100, 2, buffer.data(), DWORD(buffer.size()), &needed, &count)) return jobs;
  auto* info = reinterpret_cast<JOB_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) jobs.emplace_back(info[i].JobId, info[i].pDocument ? info[i].pDocument : u"");
  return jobs;
}

// Every printer but "Fuzz" is deleted again, so that changes do not pile up.
void KeepOnlyTheFuzzPrinter() {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 16);
  Require(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), DWORD(buffer.size()), &needed, &count));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  std::vector<std::u16string> others;
  for (DWORD i = 0; i < count; ++i) {
    // A printer is never left half made: listed means named, with its driver and port.
    Require(info[i].pPrinterName && info[i].pDriverName && info[i].pPortName);
    if (std::u16string(info[i].pPrinterName) != u"Fuzz") others.emplace_back(info[i].pPrinterName);
  }
  for (const auto& name : others) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, &all)) {
      DeletePrinter(h);
      ClosePrinter(h);
    }
  }
}

}  // namespace

int JobRecordFuzzOne(const uint8_t* data, size_t size) {
  Machine();
  EnsureFuzzPrinter();
  WriteFileBytes(kRecord, data, size);
  HANDLE h = nullptr;
  Require(OpenPrinterW(const_cast<LPWSTR>(u"Fuzz"), &h, nullptr));
  auto before = Jobs(h);
  Require(before.size() <= 1);
  for (const auto& job : before) Require(job.first == 1);
  BYTE one[4096];
  DWORD needed = 0;
  GetJobW(h, 1, 1, one, sizeof one, &needed);
  // A change of the job's own keeps it, under its name.
  if (!before.empty() && SetJobW(h, 1, 0, nullptr, JOB_CONTROL_PAUSE)) {
    auto after = Jobs(h);
    Require(after.size() == 1 && after[0] == before[0]);
  }
  ClosePrinter(h);

  // The same bytes as a pending printer change: applied whole or dropped at the next use.
  HKEY key = nullptr;
  Require(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPrintKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
          ERROR_SUCCESS);
  RegSetValueExW(key, u"PendingPrinterChange", 0, REG_BINARY, data, DWORD(size));
  KeepOnlyTheFuzzPrinter();
  DWORD type = 0, pending = 0;
  Require(RegQueryValueExW(key, u"PendingPrinterChange", nullptr, &type, nullptr, &pending) != ERROR_SUCCESS);
  RegCloseKey(key);
  return 0;
}
