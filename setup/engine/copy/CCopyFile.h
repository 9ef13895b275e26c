// CCopyFile: the files that the copy records of a key describe, and copying them.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"

// One file to copy.
struct COPY_ENTRY {
  char szSrc[260];
  char szDest[260];
  char szDescription[260];
  int bDelete;  // the copy is recorded for removal
};

class CCopyFile {
 public:
  CCopyFile();
  virtual ~CCopyFile();
  CCopyFile(const CCopyFile&) = delete;
  CCopyFile& operator=(const CCopyFile&) = delete;

  // Remembers the key (under HKEY_LOCAL_MACHINE) and loads its copy records; false when the key
  // cannot be opened for reading.
  bool Init(const char* key);
  // Copies entry n (recorded when its delete flag is set); false for a missing entry or a failure.
  bool CopyEntry(int n);
  // Deletes the destination of entry n.
  bool DeleteEntry(int n);
  // Init, then every entry in order (a failed entry is logged and the next one follows). False
  // when Init fails.
  bool CopyAll(const char* key);

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // Entry n, or null outside the list.
  const COPY_ENTRY* GetEntry(int n) const;

 private:
  bool LoadEntries();
  bool LoadRecord(const char* recordKey);
  void CollectDirectory(const char* source, const char* destination, const char* description, bool subDirs,
                        bool deleteFlag);
  void AddEntry(const char* source, const char* destination, const char* description, bool deleteFlag);

  CString m_cstrKey;
  std::vector<std::unique_ptr<COPY_ENTRY>> m_entries;
};
