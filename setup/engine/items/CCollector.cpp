// CCollector: the search for an item's setup program or INF in OS and language folders.
#include "CCollector.h"

#include <cstring>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CInfInfo.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "platform/Base.h"
#include "platform/Files.h"

namespace {

// Folder names to try for a family, in the order listed. On 64-bit, the 95, 98, ME, NT4 and 2000
// families get no names, and so does any unlisted family (OS_FAMILY_THIS, OS_FAMILY_OTHER).
// FindTarget then tries only the profile's OS folders and the language folders.
std::vector<std::string> FamilyFolders(int family, bool is64) {
  switch (family) {
    case OS_FAMILY_95: return is64 ? std::vector<std::string>{} : std::vector<std::string>{"WIN98ME", "WIN9X", "WIN95"};
    case OS_FAMILY_98: return is64 ? std::vector<std::string>{} : std::vector<std::string>{"WIN98ME", "WIN9X", "WIN98"};
    case OS_FAMILY_ME: return is64 ? std::vector<std::string>{} : std::vector<std::string>{"WIN98ME", "WIN9X", "WINME"};
    case OS_FAMILY_NT4: return is64 ? std::vector<std::string>{} : std::vector<std::string>{"WINNT", "WINNT40"};
    case OS_FAMILY_2000:
      if (is64) return {};
      return {"WinXP_2000_VISTA_32", "WinXP_2000_VISTA", "WINXP2K", "WIN2KXP", "WIN2000"};
    case OS_FAMILY_XP:
      if (is64) return {"WinXP_VISTA_64", "WINXP_64", "WinXP_VISTA", "WINXP"};
      return {"WinXP_2000_VISTA_32", "WinXP_2000_VISTA", "WINXP2K", "WIN2KXP", "WINXP"};
    case OS_FAMILY_VISTA:
      if (is64) return {"WinXP_VISTA_64", "VISTA_64", "VISTA"};
      return {"VISTA", "WinXP_2000_VISTA_32", "WinXP_2000_VISTA"};
    default: return {};
  }
}

}  // namespace

// A file counts as present only when it can be opened for reading with read sharing. A folder
// fails the open and so counts as absent, as does a file another process holds without read
// sharing.
bool CCollector::IsFileExist(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool CCollector::IsDirectory(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Maps the reported version to a family. Platform 1 (the 9x line) splits on the minor version: 0
// for 95, below 90 for 98 (e.g. 10), 90 or more for ME. On NT, 4.x is NT4, 5.0 is 2000, 5.1 and
// 5.2 are XP, and 6.0 is Vista. A newer version or a failed query gives OS_FAMILY_OTHER.
int CCollector::ThisFamily() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return OS_FAMILY_OTHER;
  if (version.dwPlatformId == 1) {
    return version.dwMinorVersion == 0 ? OS_FAMILY_95 : version.dwMinorVersion < 90 ? OS_FAMILY_98 : OS_FAMILY_ME;
  }
  if (version.dwMajorVersion == 4) return OS_FAMILY_NT4;
  if (version.dwMajorVersion == 5) return version.dwMinorVersion == 0 ? OS_FAMILY_2000 : OS_FAMILY_XP;
  if (version.dwMajorVersion == 6 && version.dwMinorVersion == 0) return OS_FAMILY_VISTA;
  return OS_FAMILY_OTHER;
}

// A setup.exe in the folder wins over any INF. Otherwise the first non-folder *.inf in enumeration
// order whose [Version] Class equals cls, ignoring case, is taken; when cls is null or empty, any
// INF is taken. kind is 2 for the program and 1 for an INF.
DWORD CCollector::FindFile(const char* dir, const char* cls, char* out, DWORD capacity, int* kind) {
  try {
    if (!dir || !out || !kind) return 87;
    std::string folder(dir);
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    std::string setup = folder + "\\setup.exe";
    if (IsFileExist(setup.c_str())) {
      if (setup.size() >= capacity) return 122;
      CopyBounded(out, capacity, setup);
      *kind = 2;
      return 0;
    }
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((folder + "\\*.inf").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 2;
    DWORD result = 2;
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::string path = folder + "\\" + data.cFileName;
      char infClass[260] = {};
      CInfInfo info;
      // When a class is asked for, an INF whose class cannot be read is skipped like an INF of
      // another class.
      if (cls && *cls && (!info.GetClass(path.c_str(), infClass, sizeof infClass) || !EqualNoCaseAnsi(infClass, cls)))
        continue;
      // A matching INF whose path does not fit stops the whole search with 122 instead of trying
      // later files.
      if (path.size() >= capacity) {
        result = 122;
        break;
      }
      CopyBounded(out, capacity, path);
      *kind = 1;
      result = 0;
      break;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return result;
  } catch (...) {
    GetLog().WriteLog("GPF in  CCollector::FindFile(%s)", dir ? dir : "");
    return 1;
  }
}

int CCollector::GetInfInfo(const char* path, char* driverName) {
  try {
    CInfInfo info;
    info.Init(path, 0, nullptr);
    if (EqualNoCaseAnsi(info.m_szClass, "Printer") || EqualNoCaseAnsi(info.m_szClass, "Image")) {
      CopyBounded(driverName, 256, info.m_szDriverName);
      return EqualNoCaseAnsi(info.m_szClass, "Printer") ? 3 : 4;
    }
    return info.m_szClass[0] ? 5 : 0;
  } catch (...) {
    GetLog().WriteLog("GPF in  CCollector::GetInfInfo(%s)", path ? path : "");
    return 0;
  }
}

// The path buffer is as large as szTarget. szTarget gets the upper-cased path with each occurrence
// of the upper-cased source folder replaced: source d:\drv and found D:\Drv\WIN2000\a.inf give
// $SRC_DIR$\WIN2000\A.INF. szTargetDir keeps the found case up to the last backslash
// (D:\Drv\WIN2000). An INF takes its kind from GetInfInfo; the setup program gets 6.
bool CCollector::SearchTarget(const char* dir, const char* cls, TARGET_INFO* record) {
  try {
    char path[1024] = {};
    int kind = 0;
    if (FindFile(dir, cls, path, sizeof path, &kind) != 0) return false;
    std::string upper = ToUpperAnsi(path);
    std::string source = ToUpperAnsi(GetInstallEnv().m_cstrSrcDir);
    if (!source.empty()) ReplaceAll(upper, source, "$SRC_DIR$");
    CopyBounded(record->szTarget, sizeof record->szTarget, upper);
    std::string found(path);
    CopyBounded(record->szTargetDir, sizeof record->szTargetDir, found.substr(0, found.rfind('\\')));
    if (kind == 1) {
      record->nTargetKind = GetInfInfo(path, record->szDriverName);
      return true;
    }
    if (kind == 2) {
      record->nTargetKind = 6;
      return true;
    }
    return false;
  } catch (...) {
    GetLog().WriteLog("GPF in  CCollector::SearchTarget(%s)", dir ? dir : "");
    return false;
  }
}

// Stops at the first hit, trying in order: the folder itself, each OS folder, the language folder,
// English, each OS folder's language subfolder, then its English subfolder, and finally each OS
// folder under the language and then under English. The OS folders are the key names of the
// profile's <osName>_DIR section, followed by the family's built-in names.
bool CCollector::FindTarget(const char* dir, const char* cls, const char* langDir, const char* osName,
                            TARGET_INFO* record, int family, bool is64) {
  try {
    if (!dir || !*dir || !record) return false;
    if (!IsDirectory(dir)) {
      GetLog().WriteLog("[%s] directory is not available!!!!", dir);
      return false;
    }
    if (SearchTarget(dir, cls, record)) return true;
    std::vector<std::string> names;
    if (osName && *osName) {
      std::vector<CString> lines;
      if (GetDataProfile().GetAllKey(FormatAnsi("%s_DIR", osName).c_str(), lines)) {
        for (const CString& l : lines) names.emplace_back(TrimChars(std::string_view(l).substr(0, l.find('=')), " \t"));
      }
    }
    // OS_FAMILY_THIS resolves to the running system and its bitness, and the is64 argument is then
    // ignored.
    if (family == OS_FAMILY_THIS) {
      family = ThisFamily();
      is64 = GetSystemDirInfo().Is64Bit();
    }
    for (const std::string& n : FamilyFolders(family, is64)) names.push_back(n);
    std::string base(dir);
    bool hasLang = langDir && *langDir;
    // english is true for a null langDir or for a language other than English. So langDir
    // "English" searches English once, through the langDir steps, and an empty langDir searches
    // neither.
    bool english = !langDir || (hasLang && !EqualNoCaseAnsi(langDir, "English"));
    auto tryIn = [&](const std::string& folder) { return SearchTarget(folder.c_str(), cls, record); };
    for (const std::string& s : names) {
      if (!s.empty() && tryIn(base + "\\" + s)) return true;
    }
    if (hasLang && tryIn(base + "\\" + langDir)) return true;
    if (langDir && !hasLang) return false;  // an empty language folder: the folder and its OS folders only
    if (english && tryIn(base + "\\English")) return true;
    for (const std::string& s : names) {
      if (s.empty()) continue;
      if (hasLang && tryIn(base + "\\" + s + "\\" + langDir)) return true;
    }
    for (const std::string& s : names) {
      if (s.empty()) continue;
      if (english && tryIn(base + "\\" + s + "\\English")) return true;
    }
    for (const std::string& s : names) {
      if (s.empty()) continue;
      if (hasLang && tryIn(base + "\\" + langDir + "\\" + s)) return true;
    }
    for (const std::string& s : names) {
      if (s.empty()) continue;
      if (english && tryIn(base + "\\English\\" + s)) return true;
    }
    return false;
  } catch (...) {
    GetLog().WriteLog("GPF in  CCollector::FindTarget()");
    return false;
  }
}
