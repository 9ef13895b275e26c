// Operations on named files shared by the files area's functions and the simulated restart.
#pragma once

#include "PlatformPath.h"
#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform::files {

// Parses `name` and resolves it on the machine. Returns ERROR_SUCCESS or the platform's error for
// the name (ERROR_INVALID_PARAMETER for null).
DWORD Locate(const Machine& machine, LPCWSTR name, PlatformPath& path, ResolvedPath& resolved, unsigned flags = 0);

// The error for a path that does not exist: ERROR_FILE_NOT_FOUND when its folder exists, else
// ERROR_PATH_NOT_FOUND.
DWORD MissingError(const ResolvedPath& resolved);

// The platform's rights for the generic rights in `access`.
DWORD MapGenericFileAccess(DWORD access);

// Deletes a file (not a folder). Refuses read-only files unless `ignoreReadOnly` and files whose
// open handles do not share deletion.
DWORD DeleteOne(Machine& machine, const PlatformPath& path, bool ignoreReadOnly);

// Renames a file or folder (MOVEFILE_REPLACE_EXISTING and MOVEFILE_COPY_ALLOWED as in MoveFileEx).
// `atRestart` drops the read-only check on a replaced target, as the platform's start does.
DWORD MoveOne(Machine& machine, const PlatformPath& from, const PlatformPath& to, DWORD flags, bool atRestart);

// Removes an empty folder.
DWORD RemoveFolder(Machine& machine, const PlatformPath& path);

}  // namespace platform::files
