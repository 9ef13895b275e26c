// The installer's file functions: copying, creating and deleting files and folder trees.
#include "SetupFiles.h"

#include <string>
#include <string_view>
#include <vector>

#include "AnsiText.h"
#include "CAPIFunction.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CUninstInfo.h"
#include "platform/Base.h"
#include "platform/Files.h"

namespace {

// Only one trailing backslash is removed: "C:\" becomes "C:". A null path gives an empty string.
std::string StripSlash(const char* path) {
  std::string text(path ? path : "");
  if (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

// The entries of a folder, without "." and "..".
std::vector<WIN32_FIND_DATAA> ListFolder(const std::string& folder) {
  std::vector<WIN32_FIND_DATAA> entries;
  WIN32_FIND_DATAA data{};
  // A folder that cannot be opened gives an empty list, just as an empty folder does.
  HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string_view name(data.cFileName);
    if (name != "." && name != "..") entries.push_back(data);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return entries;
}

bool IsFolder(const WIN32_FIND_DATAA& entry) { return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

BOOL MoveEx(const char* from, const char* to, DWORD flags) { return GetAPIFunction().MoveFileEx(from, to, flags); }

// A drive root, or a folder of the system that no removal may empty.
bool IsProtectedFolder(const std::string& folder) {
  if (folder.size() <= 3) return true;
  CInstallEnv* env = GetInstallEnvPtr();
  if (!env) return false;
  const CSystemDirInfo& dirs = env->m_SystemDirInfo;
  for (const CString& system : {dirs.GetWindowsDir(), dirs.GetSystemDir(), dirs.GetInfDir(), dirs.GetProgramFilesDir(),
                                dirs.GetTempDir()}) {
    if (!system.IsEmpty() && EqualNoCaseAnsi(StripSlash(system.c_str()), folder)) return true;
  }
  return false;
}

}  // namespace

// A trailing backslash is added so the last component is handled in the loop. The search starts
// after the first backslash, so the root itself is never created. Example: "C:\a\b" tries "C:\a\"
// and then "C:\a\b\".
bool CreateDirectoryPath(const char* path, bool record) {
  if (!path || !*path) return false;
  std::string text(path);
  if (text.back() != '\\') text += '\\';
  size_t at = text.find('\\');
  if (at == std::string::npos) return false;
  for (at = text.find('\\', at + 1); at != std::string::npos; at = text.find('\\', at + 1)) {
    std::string folder = text.substr(0, at + 1);
    if (CreateDirectoryA(folder.c_str(), nullptr)) {
      // Only folders this call actually created are recorded; folders that already existed are
      // not.
      if (record) CUninstInfo::Record(folder.c_str(), HISTORY_DIR);
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return true;
}

bool CopyOneFile(const char* source, const char* destination, bool record) {
  if (!source || !*source || !destination || !*destination) return false;
  // Identical names (ignoring case) copy nothing, record nothing and return true.
  if (EqualNoCaseAnsi(source, destination)) return true;
  // On failure, one repair is made according to the error. The copy is then retried once, and
  // after that the destination is treated as in use.
  if (!CopyFileA(source, destination, FALSE)) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      // A read-only destination makes CopyFileA fail with access denied. Making it normal lets the
      // retry overwrite it.
      SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
    } else if (error == ERROR_PATH_NOT_FOUND) {
      // The destination's parent folder is created, and recorded when record is set. A destination
      // with no backslash fails.
      std::string folder(destination);
      size_t slash = folder.rfind('\\');
      if (slash == std::string::npos || !CreateDirectoryPath(folder.substr(0, slash).c_str(), record)) return false;
    }
    if (!CopyFileA(source, destination, FALSE) && !ReplaceFileInUse(source, destination)) return false;
  }
  // The destination is recorded only after a successful copy.
  if (record) CUninstInfo::Record(destination, HISTORY_FILE);
  // A copy that came read-only, hidden or system loses those marks, so that nothing stops a later
  // copy or removal; the archive mark a fresh copy carries stays (writing the attributes of every
  // copied file would cost more than the copy).
  DWORD attributes = GetFileAttributesA(destination);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
  }
  return true;
}

bool CopyDirectory(const char* source, const char* destination, bool subDirs, bool record) {
  // Trailing slashes are removed so the joins below do not double the backslash. A failing file or
  // sub-folder marks the result false, but copying goes on.
  std::string from = StripSlash(source), to = StripSlash(destination);
  if (from.empty() || to.empty() || !CreateDirectoryPath(to.c_str(), record)) return false;
  bool all = true;
  for (const WIN32_FIND_DATAA& entry : ListFolder(from)) {
    std::string src = from + "\\" + entry.cFileName, dest = to + "\\" + entry.cFileName;
    if (IsFolder(entry)) {
      if (subDirs && !CopyDirectory(src.c_str(), dest.c_str(), subDirs, record)) all = false;
    } else if (!CopyOneFile(src.c_str(), dest.c_str(), record)) {
      GetLog().WriteLog("Copy file fail (%s)", src.c_str());
      all = false;
    }
  }
  return all;
}

bool DeleteOneFile(const char* path) {
  if (!path) return false;
  std::string name(TrimChars(path, " \""));
  if (name.empty()) return false;
  // Attributes are cleared so a read-only file can be deleted. An already missing file counts as
  // success; any other failure falls back to a move plus deletion at restart.
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileA(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  return DeleteAfterReboot(name.c_str());
}

bool DeleteDirectory(const char* path, bool recursive) {
  std::string folder = StripSlash(path);
  if (folder.empty()) return false;
  if (recursive) {
    if (IsProtectedFolder(folder)) {
      GetLog().WriteLog("Refuse to delete the folder [%s] with its contents", folder.c_str());
      return false;
    }
    // The results of inner deletions are not checked: the final RemoveDirectoryA decides. A
    // sub-folder is first tried as empty, and only if that fails is it deleted recursively, which
    // again checks IsProtectedFolder.
    for (const WIN32_FIND_DATAA& entry : ListFolder(folder)) {
      std::string inner = folder + "\\" + entry.cFileName;
      if (!IsFolder(entry)) {
        DeleteOneFile(inner.c_str());
      } else if (!RemoveDirectoryA(inner.c_str())) {
        DeleteDirectory(inner.c_str(), true);
      }
    }
  }
  if (!RemoveDirectoryA(folder.c_str())) {
    // A folder that is already gone counts as deleted.
    return GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
  }
  // Parent folders are removed walking upward. RemoveDirectoryA removes only empty ones, and the
  // walk stops at three characters or fewer. Example: after C:\a\b\c, it tries C:\a\b and C:\a,
  // then stops at "C:".
  if (recursive) {
    std::string parent = folder;
    for (size_t slash = parent.rfind('\\'); slash != std::string::npos; slash = parent.rfind('\\')) {
      parent.resize(slash);
      if (parent.size() <= 3) break;
      RemoveDirectoryA(parent.c_str());
    }
  }
  return true;
}

bool DeleteAfterReboot(const char* path) {
  char temp[MAX_PATH] = {};
  if (!GetTempFileFor(path, temp, sizeof temp)) return false;
  // The file is moved out of its name at once. Its temporary copy then goes at restart, which
  // frees the original name immediately.
  if (!MoveEx(path, temp, MOVEFILE_REPLACE_EXISTING)) {
    // The name GetTempFileFor made is an empty file of its own.
    DeleteFileA(temp);
    return false;
  }
  // A null target with MOVEFILE_DELAY_UNTIL_REBOOT schedules deletion rather than a move.
  return MoveEx(temp, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool ReplaceFileInUse(const char* source, const char* destination) {
  return ReplaceByMove(source, destination) || ReplaceAtRestart(source, destination);
}

// The destination in use is renamed into the temporary folder so the new file can take its name.
// The old file is deleted at restart after a successful copy, and moved back if the copy fails.
bool ReplaceByMove(const char* source, const char* destination) {
  char temp[MAX_PATH] = {};
  if (!GetTempFileFor(destination, temp, sizeof temp)) return false;
  if (!MoveEx(destination, temp, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temp);
    return false;
  }
  BOOL copied = CopyFileA(source, destination, FALSE);
  if (copied) {
    MoveEx(temp, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  } else {
    MoveEx(temp, destination, MOVEFILE_REPLACE_EXISTING);
  }
  return copied != FALSE;
}

bool ReplaceAtRestart(const char* source, const char* destination) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // This applies only to the 9x platform. The source is staged in a temporary file, and a [rename]
  // line in wininit.ini maps the destination to it for the next start.
  if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return false;
  char temp[MAX_PATH] = {};
  if (!GetTempFileFor(source, temp, sizeof temp)) return false;
  // The long names stand where short ones cannot be had.
  if (!CopyFileA(source, temp, FALSE) || !WritePrivateProfileStringA("rename", destination, temp, "wininit.ini")) {
    DeleteFileA(temp);
    return false;
  }
  return true;
}

bool GetTempFileFor(const char* path, char* out, size_t size) {
  if (!path || !out || size < MAX_PATH) return false;
  std::string name(path);
  size_t slash = name.rfind('\\');
  // With a trailing backslash the whole path is kept as the name. Example: "C:\x\setup.dll" gives
  // the name "setup.dll" and the prefix "set".
  if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  std::string prefix = name.substr(0, 3);
  char folder[MAX_PATH] = {};
  DWORD n = GetTempPathA(MAX_PATH, folder);
  // A result of MAX_PATH or more means the temporary path did not fit in the buffer.
  if (n == 0 || n >= MAX_PATH) return false;
  // With unique 0, GetTempFileNameA creates the empty file itself, so callers must delete it when
  // they do not use it.
  return GetTempFileNameA(folder, prefix.c_str(), 0, out) != 0;
}
