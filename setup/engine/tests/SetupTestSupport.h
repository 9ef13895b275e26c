// Test support of the installer engine: machines with the installation media and log readers.
#pragma once

#include <filesystem>
#include <string>

#include <vector>

#include "SetupMedia.h"
#include "platform/Machine.h"
#include "platform/Types.h"
#include "platform/testing/TempMachine.h"

namespace setuptest {

// A machine profile of that system version, word size and language (system, user and interface).
platform::MachineProfile Machine(DWORD major, DWORD minor, bool is64 = false, LANGID language = 0x0409);

// Installs a printer driver of this name (stub files), without a printer.
bool AddPrinterDriver(platform::Machine& machine, const std::u16string& driver);
// Installs a printer driver of this name (stub files) and a local printer that uses it.
bool AddPrinterWithDriver(platform::Machine& machine, const std::u16string& printer, const std::u16string& driver);

// The lines the program peers recorded ("<file name>|<command line>\n" each).
std::string ProgramCalls();
// Waits until the program peers' record holds `text` (any line when empty), woken by each record
// a peer makes, for at most a minute (a program start under the sanitizers on a busy machine);
// answers the record as it stands then.
std::string WaitForProgramCall(const std::string& text = "");

// What the helper peers answer (registry values of HKLM\Software\QxTest\Helpers).
void SetHelperAnswer(const char* name, const char* text);
void SetHelperAnswer(const char* name, DWORD number);
// The calls the helper peers recorded, one line each ("MyInstall(0,…)\n").
std::string HelperCalls();

// The key tree under HKLM as text: "[path]" lines (relative to `keyPath`, the key itself as "[]"),
// each followed by its values "name = text" or "name = dword:<decimal>", subkeys and values sorted
// by name; empty when the key is missing.
std::string DumpKey(const std::string& keyPath);
// The files below a host folder as sorted relative paths, one a line ("" when it is missing).
std::string ListFiles(const std::filesystem::path& folder);

// A top-level window that records the messages it receives from `first` on.
struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
HWND CreateRecordingWindow(std::vector<RecordedMessage>* log, UINT first);
// Dispatches every queued message of this thread.
void PumpMessages();

}  // namespace setuptest
