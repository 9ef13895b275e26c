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

// Opens an existing file or folder by platform path through the files area's own walk: one folder
// after the other from the drive's folder, no link followed anywhere (the last name included),
// and the last name opened beside the folder the walk reached, so that nothing renamed or
// planted meanwhile redirects it. `flags` are open(2) flags without O_CREAT (O_CLOEXEC and
// O_NOFOLLOW are added). Returns the descriptor, with its host path in *hostPath when not null,
// or -1 with the platform's error in *error (when not null): those of HostPathFromPlatform,
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND when a folder on the way is missing, and
// ERROR_ACCESS_DENIED for a link.
int OpenPlatformFile(std::u16string_view platformPath, int flags, std::filesystem::path* hostPath, DWORD* error);

// The platform path ("C:\dir\file", "C:\" for a drive's root) of a host path inside one of the
// current machine's drives; empty when there is no machine or the path lies outside its drives.
std::u16string PlatformPathFromHost(const std::filesystem::path& hostPath);

// The full platform path of `path` as GetFullPathNameW forms it (drive, "\" separators, "." and ".."
// applied, relative paths against the process's current directory); the path need not exist.
// Empty with the platform's error in *error (when not null) for paths that cannot be formed.
std::u16string FullPlatformPath(std::u16string_view path, DWORD* error);

}  // namespace platform
