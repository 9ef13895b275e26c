// Test support of the installer engine: machines with the installation media and log readers.
#pragma once

#include <filesystem>
#include <string>

#include <vector>

#include "platform/Machine.h"
#include "platform/Types.h"
#include "platform/testing/TempMachine.h"

namespace setuptest {

// The media fixture in the source tree.
std::filesystem::path MediaSource();
// Copies the media tree onto the machine's drive C: under `folder` (for example "Media") and
// makes the application path C:\<folder>\setup.exe; returns the platform folder "C:\<folder>".
std::string CopyMediaTo(platform::Machine& machine, const std::string& folder);
// Host path of a platform path on drive C: ("C:\x\y" -> <root>/drive_c/x/y).
std::filesystem::path HostPath(platform::Machine& machine, const std::string& platformPath);
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Installs a printer driver of this name (stub files), without a printer.
bool AddPrinterDriver(platform::Machine& machine, const std::u16string& driver);
// Installs a printer driver of this name (stub files) and a local printer that uses it.
bool AddPrinterWithDriver(platform::Machine& machine, const std::u16string& printer, const std::u16string& driver);

// Installs the helper-library peers into the media's data folder: Brenquil, Pelvoran, Harlox,
// Mordait, Fennwyr, Quastel and Caldrow under their own names, and the variants PelvoranBasic.dll
// (no Adv exports) and HelperBare.dll (no exports).
void InstallHelperPeers(const std::string& mediaFolder);
// Installs the program peer at the platform path `path` (for example "C:\\Media\\data\\Vortasse.exe").
bool InstallProgramPeer(const std::string& path);
// The lines the program peers recorded ("<file name>|<command line>\n" each).
std::string ProgramCalls();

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
