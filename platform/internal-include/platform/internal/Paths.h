// Platform paths of the current machine: mapping to host paths and back, for the stand-in's areas.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// Maps a platform path to the host path under the current machine's root. Accepts drive paths
// ("C:\WINDOWS\system32", "c:/windows/System32"), paths rooted on the current drive ("\WINDOWS") and
// paths relative to the process's current directory ("..\x", "C:x"); "\\?\" before a drive path is
// accepted. "." is dropped and ".." never climbs above the drive's root. Each existing component is
// matched against its folder's entries without regard to case (platform::CompareNoCase); components
// that do not exist are kept as given. The path need not exist.
// Returns false with the platform's error in *error (when error is not null): ERROR_NOT_READY without
// a machine, ERROR_BAD_NETPATH for UNC paths, ERROR_FILE_NOT_FOUND for device names ("\\.\...", "\\?\usb#..."),
// ERROR_INVALID_NAME for a name with characters the platform refuses (wildcards included),
// ERROR_PATH_NOT_FOUND for an empty path or a drive the machine does not have.
bool HostPathFromPlatform(std::u16string_view platformPath, std::filesystem::path& hostPath, DWORD* error);

// The platform path ("C:\dir\file", "C:\" for a drive's root) of a host path inside one of the
// current machine's drives; empty when there is no machine or the path lies outside its drives.
std::u16string PlatformPathFromHost(const std::filesystem::path& hostPath);

// The full platform path of `path` as GetFullPathNameW forms it (drive, "\" separators, "." and ".."
// applied, relative paths against the process's current directory); the path need not exist.
// Empty with the platform's error in *error (when not null) for paths that cannot be formed.
std::u16string FullPlatformPath(std::u16string_view path, DWORD* error);

}  // namespace platform
