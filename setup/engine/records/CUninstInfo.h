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
  virtual ~CUninstInfo() {}
  // Appends `text` as the next entry of `kind` to the history key (Installing\InstHistory when
  // null or empty). False for an unknown kind or a key that cannot be written.
  static bool Record(const char* text, int kind, const char* historyKey = nullptr);
  // Removes what the history key records (values, keys, files, destination folders, folders,
  // shortcuts; the newest first); the key itself stays. With deleteSelf the running installer's
  // own file goes at restart. False for an empty key name.
  static bool Uninstall(const char* historyKey, bool deleteSelf);
  // Appends every entry of `source` to `target` and deletes `source`. True.
  static bool RemoveAll(const char* source, const char* target);
};
