// The installation media and the installer's peers on a machine: used by the tests, the
// benchmarks and the demo (no test framework needed).
#pragma once

#include <filesystem>
#include <string>

#include "platform/Machine.h"

namespace setuptest {

// The media fixture in the source tree ($QX_SOURCE_DIR/testing/media).
std::filesystem::path MediaSource();
// Copies the media tree onto the machine's drive C: under `folder` (for example "Media") and
// makes the application path C:\<folder>\setup.exe; returns the platform folder "C:\<folder>".
std::string CopyMediaTo(platform::Machine& machine, const std::string& folder);
// Host path of a platform path on drive C: ("C:\x\y" -> <root>/drive_c/x/y).
std::filesystem::path HostPath(platform::Machine& machine, const std::string& platformPath);
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Installs the helper-library peers into the media's data folder: Brenquil, Pelvoran, Harlox,
// Mordait, Fennwyr, Quastel and Caldrow under their own names, and the variants PelvoranBasic.dll
// (no Adv exports) and HelperBare.dll (no exports).
void InstallHelperPeers(const std::string& mediaFolder);
// Installs the program peer at the platform path `path` (for example "C:\\Media\\data\\Vortasse.exe").
bool InstallProgramPeer(const std::string& path);

}  // namespace setuptest
