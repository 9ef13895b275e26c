// CCopyFile: loading copy records and copying their files.
#include "CCopyFile.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CLog.h"
#include "CRegistry.h"
#include "SetupFiles.h"
#include "platform/Files.h"
#include "platform/Registry.h"

CCopyFile::CCopyFile() {}

CCopyFile::~CCopyFile() {}

// The list is cleared before anything else, so a failed Init leaves no entries. The key is opened
// here only to prove it can be read, and LoadEntries opens it again. The result of LoadEntries is
// not checked, so a readable key with no usable records still gives true.
bool CCopyFile::Init(const char* key) {
  m_entries.clear();
  // A null key is stored as empty, which then fails the test below.
  m_cstrKey = key ? key : "";
  HKEY handle = nullptr;
  if (m_cstrKey.IsEmpty() || RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_cstrKey, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  LoadEntries();
  return true;
}

// Each subkey of the key is one copy record. All names are gathered and the handle is closed
// before any record is read. Enumeration stops at the first index that does not return
// ERROR_SUCCESS, normally ERROR_NO_MORE_ITEMS. Failed records are skipped without notice.
bool CCopyFile::LoadEntries() {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_cstrKey, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[261] = {};
    DWORD length = 261;
    if (RegEnumKeyExA(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  RegCloseKey(handle);
  // The record's full path is the key, a backslash and the subkey name, e.g. "Software\X\Copy" and
  // "1" give "Software\X\Copy\1".
  for (const std::string& name : names) LoadRecord((std::string(m_cstrKey) + "\\" + name).c_str());
  return true;
}

bool CCopyFile::LoadRecord(const char* recordKey) {
  // Values longer than their fields are cut to them.
  char value[16384] = {};
  // The buffer is zeroed on each call, so a failed read cannot leave the previous value behind. A
  // missing value reads as empty. With room 260, a 300-character Src keeps 259 characters plus the
  // terminator.
  auto text = [&](const char* name, size_t room) {
    std::memset(value, 0, sizeof value);
    if (CRegistry::GetValue(recordKey, name, value) != 0) return std::string();
    std::string out(value);
    if (out.size() >= room) out.resize(room - 1);
    return out;
  };
  std::string src = text("Src", 260), dest = text("Dest", 260), description = text("Description", 16384);
  DWORD subDirs = 0, deleteFlag = 0;
  CRegistry::GetValue(recordKey, "CopySubDir", &subDirs);
  CRegistry::GetValue(recordKey, "Delete", &deleteFlag);
  DWORD attributes = GetFileAttributesA(src.c_str());
  // An empty Src, or one that does not exist on disk, adds nothing and returns false.
  if (src.empty() || attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A source folder becomes one entry per file, with the destination mirroring its layout. A plain
  // file becomes a single entry.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    CollectDirectory(src.c_str(), dest.c_str(), description.c_str(), subDirs != 0, deleteFlag != 0);
  } else {
    AddEntry(src.c_str(), dest.c_str(), description.c_str(), deleteFlag != 0);
  }
  return true;
}

// Each folder is listed completely and its find handle closed before any recursion, so only one
// handle is open at a time. Folders produce no entries of their own and are followed only with
// subDirs. Example: source C:\a, destination D:\b, file C:\a\s\x.txt gives D:\b\s\x.txt.
void CCopyFile::CollectDirectory(const char* source, const char* destination, const char* description, bool subDirs,
                                 bool deleteFlag) {
  WIN32_FIND_DATAA data{};
  HANDLE find = FindFirstFileA((std::string(source) + "\\*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<WIN32_FIND_DATAA> entries;
  do {
    if (std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0) entries.push_back(data);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  for (const WIN32_FIND_DATAA& entry : entries) {
    std::string src = std::string(source) + "\\" + entry.cFileName;
    std::string dest = std::string(destination) + "\\" + entry.cFileName;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      AddEntry(src.c_str(), dest.c_str(), description, deleteFlag);
    } else if (subDirs) {
      CollectDirectory(src.c_str(), dest.c_str(), description, subDirs, deleteFlag);
    }
  }
}

// 260 matches szSrc and szDest: a 260-character name would need 261 bytes with its terminator.
void CCopyFile::AddEntry(const char* source, const char* destination, const char* description, bool deleteFlag) {
  // An entry whose names do not fit would copy to a cut name: it is refused.
  if (std::strlen(source) >= 260 || std::strlen(destination) >= 260) {
    GetLog().WriteLog("Copy entry too long (%s)", source);
    return;
  }
  auto entry = std::make_unique<COPY_ENTRY>();
  std::memset(entry.get(), 0, sizeof *entry);
  CopyBounded(entry->szSrc, sizeof entry->szSrc, source);
  CopyBounded(entry->szDest, sizeof entry->szDest, destination);
  CopyBounded(entry->szDescription, sizeof entry->szDescription, description);
  entry->bDelete = deleteFlag ? 1 : 0;
  m_entries.push_back(std::move(entry));
}

const COPY_ENTRY* CCopyFile::GetEntry(int n) const {
  return n >= 0 && n < GetCount() ? m_entries[static_cast<size_t>(n)].get() : nullptr;
}

// The entry's delete flag is passed as CopyOneFile's record argument. So only entries marked for
// removal are written to the installation history.
bool CCopyFile::CopyEntry(int n) {
  const COPY_ENTRY* entry = GetEntry(n);
  return entry && CopyOneFile(entry->szSrc, entry->szDest, entry->bDelete != 0);
}

// Only the destination is removed; the source is left alone.
bool CCopyFile::DeleteEntry(int n) {
  const COPY_ENTRY* entry = GetEntry(n);
  return entry && DeleteOneFile(entry->szDest);
}

// Init rebuilds the list, so repeated calls do not duplicate entries. The result is true once Init
// succeeds, even if every entry fails.
bool CCopyFile::CopyAll(const char* key) {
  if (!Init(key)) {
    GetLog().WriteLog("Copy file Initial fail!!");
    return false;
  }
  // The step goes on whatever an entry's result is; a failed entry is logged.
  for (int n = 0; n < GetCount(); ++n) {
    // GetEntry cannot be null here because n is inside the list.
    if (!CopyEntry(n)) GetLog().WriteLog("Copy file fail (%s)", GetEntry(n)->szSrc);
  }
  return true;
}
