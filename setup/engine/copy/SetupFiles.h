// The installer's file functions: copying, creating and deleting files and folder trees, with
// records for removal and replacement of files in use.
#pragma once

#include <cstddef>

// Creates every missing folder of `path`; with `record`, each folder created is recorded in the
// installation history. ERROR_ALREADY_EXISTS is no failure.
bool CreateDirectoryPath(const char* path, bool record);
// Copies a file (overwriting), creating the destination's folder when it is missing and replacing
// a destination in use; with `record` the destination is recorded. The copy's attributes end
// normal. Names equal without regard to case copy nothing and succeed.
bool CopyOneFile(const char* source, const char* destination, bool record);
// Copies the files of a folder (and its sub-folders with `subDirs`) into `destination`. Every file
// is tried; false when the destination cannot be created or any file could not be copied.
bool CopyDirectory(const char* source, const char* destination, bool subDirs, bool record);
// Deletes a file; one that cannot be deleted now is moved away and deleted at restart. A missing
// file counts as deleted.
bool DeleteOneFile(const char* path);
// Deletes a folder (with everything it holds when `recursive`, then its empty parents). A drive
// root or a system folder is never deleted recursively. True when the folder is gone.
bool DeleteDirectory(const char* path, bool recursive);
// Moves a file to the temporary folder and schedules it for deletion at restart.
bool DeleteAfterReboot(const char* path);
// Replaces a destination in use: by moving it away, else at restart (9x family only).
bool ReplaceFileInUse(const char* source, const char* destination);
bool ReplaceByMove(const char* source, const char* destination);
bool ReplaceAtRestart(const char* source, const char* destination);
// Creates a temporary file named after the first three characters of the path's last component;
// its full name in `out` (`size` characters).
bool GetTempFileFor(const char* path, char* out, size_t size);
