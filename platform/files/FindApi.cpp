// FindFirstFile, FindNextFile and FindClose over the machine's folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <memory>

#include "AttributeStore.h"
#include "FileOperations.h"
#include "FileSupport.h"
#include "FindObject.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Text.h"

using namespace platform;
using namespace platform::files;
namespace fs = std::filesystem;

namespace {

// Builds one find record from a host stat result. Attributes and creation time come from the
// store, keyed by the host path. Access and write times come straight from the stat. Folders
// report size 0. A 5 GiB file (0x140000000 bytes) splits into nFileSizeHigh 1 and nFileSizeLow
// 0x40000000.
WIN32_FIND_DATAW MakeEntry(const AttributeStore& store, const fs::path& host, const struct stat& st,
                           std::u16string_view name) {
  WIN32_FIND_DATAW data;
  std::memset(&data, 0, sizeof data);
  data.dwFileAttributes = store.AttributesOf(host, st);
  data.ftCreationTime = store.CreationTimeOf(host, st);
  data.ftLastAccessTime = FileTimeFromTimespec(st.st_atim);
  data.ftLastWriteTime = FileTimeFromTimespec(st.st_mtim);
  ULONGLONG size = S_ISDIR(st.st_mode) ? 0 : ULONGLONG(st.st_size);
  data.nFileSizeHigh = DWORD(size >> 32);
  data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  // Names longer than the field are cut to MAX_PATH - 1 units, so a 300-unit name keeps 259 units
  // plus the terminator.
  size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::memcpy(data.cFileName, name.data(), n * sizeof(WCHAR));
  data.cFileName[n] = 0;
  return data;  // no short names: cAlternateFileName stays empty
}

// Empty names and names holding any character that IsInvalidNameChar rejects are kept out of
// listings, since the platform could not name them.
bool IsAddressable(std::u16string_view name) {
  for (char16_t c : name)
    if (IsInvalidNameChar(c)) return false;
  return !name.empty();
}

// Sets the last error and returns the invalid handle, so each early exit in FindFirstFileW stays
// one line.
HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Zeroing first leaves cAlternateFileName empty. The name is converted and then cut to MAX_PATH -
// 1 bytes.
void ToAnsi(const WIN32_FIND_DATAW& in, WIN32_FIND_DATAA& out) {
  std::memset(&out, 0, sizeof out);
  out.dwFileAttributes = in.dwFileAttributes;
  out.ftCreationTime = in.ftCreationTime;
  out.ftLastAccessTime = in.ftLastAccessTime;
  out.ftLastWriteTime = in.ftLastWriteTime;
  out.nFileSizeHigh = in.nFileSizeHigh;
  out.nFileSizeLow = in.nFileSizeLow;
  std::string name = Utf16ToAnsi(in.cFileName);
  size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::memcpy(out.cFileName, name.data(), n);
  out.cFileName[n] = 0;
}

}  // namespace

// Takes the whole listing at once: the last path component is the pattern and its parent is the
// folder searched. The matches go into a FindObject behind a new handle, so later changes on disk
// never show in FindNextFileW.
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) try {
  // A null output buffer fails before the machine is looked up. A missing machine returns the
  // invalid handle with no SetLastError here.
  if (!lpFindFileData) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<Machine> machine = RequireMachine();
  if (!machine) return INVALID_HANDLE_VALUE;
  if (!lpFileName) return Fail(ERROR_PATH_NOT_FOUND);
  PlatformPath path;
  DWORD err = PlatformPath::Parse(lpFileName, path, PlatformPath::kAllowWildcards);
  if (err != ERROR_SUCCESS) return Fail(err);
  // A root or a path ending in a separator, such as "C:\work\", has no name to match.
  if (path.IsRoot() || path.HasTrailingSeparator()) return Fail(ERROR_FILE_NOT_FOUND);
  // For "C:\work\*.txt" the pattern is "*.txt" and the folder is "C:\work".
  std::u16string pattern = path.Name();
  PlatformPath folder = path.Parent();
  ResolvedPath resolved;
  err = folder.Resolve(*machine, resolved);
  if (err != ERROR_SUCCESS) return Fail(err);
  if (!resolved.exists || !resolved.isDirectory) return Fail(ERROR_PATH_NOT_FOUND);

  AttributeStore store(*machine);
  std::vector<WIN32_FIND_DATAW> entries;
  // "." and ".." lead the listing of every folder but a drive's root.
  if (!folder.IsRoot()) {
    struct stat parent;
    fs::path parentHost = resolved.host.parent_path();
    // "." takes the folder's own stat. ".." is added only when resolving left an open parent and
    // fstat on it succeeds.
    if (MatchesFindPattern(pattern, u".")) entries.push_back(MakeEntry(store, resolved.host, resolved.st, u"."));
    if (MatchesFindPattern(pattern, u"..") && resolved.parent && ::fstat(resolved.parent->Fd(), &parent) == 0)
      entries.push_back(MakeEntry(store, parentHost, parent, u".."));
  }
  std::vector<std::tuple<std::u16string, fs::path, struct stat>> names;
  // When the folder cannot be opened, the listing holds only the dot entries.
  int dirFd = OpenResolved(resolved, O_RDONLY | O_DIRECTORY);
  // The folder is closed on every way out.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(dirFd >= 0 ? ::fdopendir(dirFd) : nullptr, ::closedir);
  // If fdopendir fails, the descriptor is still ours and is closed here. On success, closedir
  // closes it.
  if (!dir && dirFd >= 0) ::close(dirFd);
  if (dir) {
    while (struct dirent* e = ::readdir(dir.get())) {
      std::string raw = e->d_name;
      // The host's own dot entries are skipped, since they were added above or belong out of a
      // root listing.
      if (raw == "." || raw == "..") continue;
      std::u16string name = Utf8ToUtf16(raw);
      if (!IsAddressable(name) || !MatchesFindPattern(pattern, name)) continue;
      // Links are left out, as nothing follows them; so is an entry that vanished meanwhile.
      struct stat st;
      if (::fstatat(::dirfd(dir.get()), raw.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
      names.emplace_back(name, resolved.host / raw, st);
    }
  }
  // The platform's file system lists a folder in the order of its upper-cased names.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    // Ties under CompareNoCase fall back to code-unit order, so "A" (0x41) comes before "a"
    // (0x61).
    int c = CompareNoCase(std::get<0>(a), std::get<0>(b));
    return c != 0 ? c < 0 : std::get<0>(a) < std::get<0>(b);
  });
  // Dot entries stay ahead of the sorted names because these are appended after them.
  for (const auto& [name, host, st] : names) entries.push_back(MakeEntry(store, host, st, name));
  // No match at all creates no handle.
  if (entries.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  auto search = std::make_shared<FindObject>(std::move(entries));
  // The first entry is taken before the handle exists, so the first FindNextFileW returns the
  // second entry.
  search->Next(*lpFindFileData);
  HANDLE handle = InsertHandle(search);
  SetLastError(ERROR_SUCCESS);
  return handle;
} catch (...) {
  return platform::FailedWith(INVALID_HANDLE_VALUE);
}

// The ANSI record is written only on success; on failure the caller's buffer is untouched.
PLATFORM_API HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) try {
  if (!lpFindFileData) return Fail(ERROR_INVALID_PARAMETER);
  AnsiArg name(lpFileName);
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileW(name.get(), &data);
  if (handle != INVALID_HANDLE_VALUE) ToAnsi(data, *lpFindFileData);
  return handle;
} catch (...) {
  return platform::FailedWith(INVALID_HANDLE_VALUE);
}

PLATFORM_API BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) try {
  // A handle that is unknown or not a search counts as invalid, and this is checked before the
  // buffer.
  std::shared_ptr<FindObject> search = LookupHandleAs<FindObject>(hFindFile);
  if (!search) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Once exhausted, every later call fails the same way, since the position stays at the end.
  if (!search->Next(*lpFindFileData)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

// Unlike the wide form, a null buffer is reported before the handle is checked.
PLATFORM_API BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) try {
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(hFindFile, &data)) return FALSE;
  ToAnsi(data, *lpFindFileData);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL FindClose(HANDLE hFindFile) try {
  // Only search handles are closed here; any other kind of handle fails with ERROR_INVALID_HANDLE.
  if (!LookupHandleAs<FindObject>(hFindFile) || !RemoveHandle(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
