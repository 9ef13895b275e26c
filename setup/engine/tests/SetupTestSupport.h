// Test support of the installer engine: machines with the installation media and log readers.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Machine.h"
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

}  // namespace setuptest
