// CCollector: finds an item's target (its setup program or INF) on the installation media.
#pragma once

#include "platform/Types.h"

// What a target search found.
struct TARGET_INFO {
  char szTarget[1024];     // upper-cased path with the source folder written as $SRC_DIR$
  char szTargetDir[1024];  // folder of the file, as found
  char szDriverName[256];  // first model name of an INF target
  int nTargetKind;         // 1 before a search; 3 printer INF, 4 scanner INF, 5 other INF, 6 setup program; 0 unreadable INF
};

// Operating-system families whose folder names the search knows.
enum OS_FAMILY { OS_FAMILY_THIS = 0, OS_FAMILY_95, OS_FAMILY_98, OS_FAMILY_ME, OS_FAMILY_NT4, OS_FAMILY_2000,
                 OS_FAMILY_XP, OS_FAMILY_VISTA, OS_FAMILY_OTHER };

class CCollector {
 public:
  // Searches the component folder, then the folders named after the OS and the language.
  bool FindTarget(const char* dir, const char* cls, const char* langDir, const char* osName, TARGET_INFO* record,
                  int family = OS_FAMILY_THIS, bool is64 = false);
  bool SearchTarget(const char* dir, const char* cls, TARGET_INFO* record);
  // 0 found, 2 not found, 87 bad argument, 122 path too long, 1 fault.
  DWORD FindFile(const char* dir, const char* cls, char* out, DWORD capacity, int* kind);
  int GetInfInfo(const char* path, char* driverName);
  static bool IsFileExist(const char* path);
  static bool IsDirectory(const char* path);
  // The family of the running system.
  static int ThisFamily();
};
