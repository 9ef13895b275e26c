// CUninstInfo: the installation history, one registry entry per thing the installation created.
#pragma once

#include "platform/Types.h"

// Kinds of history entries.
enum {
  HISTORY_FILE = 0,
  HISTORY_DIR = 1,
  HISTORY_KEY = 2,
  HISTORY_VALUE = 3,
  HISTORY_SHORTCUT = 4,
  HISTORY_DEST_DIR = 5
};

class CUninstInfo {
 public:
  // Binds SetupUninstallOEMInfA of Setupapi.dll (either may be missing).
  CUninstInfo();
  virtual ~CUninstInfo();
  CUninstInfo(const CUninstInfo&) = delete;
  CUninstInfo& operator=(const CUninstInfo&) = delete;

  // Appends `text` as the next entry of `kind` to the history key (Installing\InstHistory when
  // null or empty). False for an unknown kind or a key that cannot be written.
  static bool Record(const char* text, int kind, const char* historyKey = nullptr);
  // Whether the history key (Installing\InstHistory when null or empty) holds an entry of `kind`
  // naming `text` (without regard to case or a closing "\\").
  static bool HasEntry(const char* text, int kind, const char* historyKey = nullptr);

  // Removes what the history key lists, newest first: values, keys, files, destination folders,
  // folders, shortcuts; the key itself stays. With `deleteSelf` the running program's file goes
  // too (at restart). False for an empty key name.
  bool Uninstall(const char* historyKey, bool deleteSelf);
  // Appends every entry of `source` to `target` and deletes `source`. True.
  static bool RemoveAll(const char* source, const char* target);

  // One kind each; true when the kind's counter was read.
  bool RemoveValues(const char* historyKey);
  bool RemoveKeys(const char* historyKey);
  bool RemoveFiles(const char* historyKey);
  bool RemoveDestDirs(const char* historyKey);
  bool RemoveDirs(const char* historyKey);
  bool RemoveShortcuts(const char* historyKey);
  static bool CopyValues(const char* source, const char* target);
  static bool CopyKeys(const char* source, const char* target);
  static bool CopyFiles(const char* source, const char* target);
  static bool CopyDirs(const char* source, const char* target);
  static bool CopyDestDirs(const char* source, const char* target);
  static bool CopyShortcuts(const char* source, const char* target);

 private:
  typedef BOOL (*PFN_SETUPUNINSTALLOEMINFA)(const char* infFileName, DWORD flags, void* reserved);
  HMODULE m_hSetupApi = nullptr;
  PFN_SETUPUNINSTALLOEMINFA m_pfnUninstallOEMInf = nullptr;
};

// True when the text after the path's last "." is "inf" (without regard to case).
bool IsInfFile(const char* path);
