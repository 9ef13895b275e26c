// Driver packages in the system's INF store (C:\WINDOWS\inf\oem<n>.inf) and the wait for pending
// Plug and Play installations, whose queue tests fill.
#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/SetupApi.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/internal/InstallerServices.h"

namespace {

// Store folder with its trailing backslash, so file names are appended directly. Both the search
// pattern and the oem<n>.inf targets are built on it.
constexpr char16_t kInfFolder[] = u"C:\\WINDOWS\\inf\\";
// Same 16 << 20 = 16,777,216-byte bound as the INF reader's; a larger file is treated as
// unreadable.
constexpr DWORD kMaxInfBytes = 16u << 20;

// The whole file; false when it cannot be read or is larger than an INF may be.
bool ReadWhole(const std::u16string& path, std::string* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD size = GetFileSize(file, nullptr);
  // A file over the bound fails without being read, and ReadWhole sets no error of its own for it.
  bool ok = size != INVALID_FILE_SIZE && size <= kMaxInfBytes;
  if (ok) {
    bytes->assign(size, '\0');
    DWORD read = 0;
    // An empty file needs no ReadFile. Otherwise a short read also counts as a failure.
    ok = size == 0 || (ReadFile(file, bytes->data(), size, &read, nullptr) && read == size);
  }
  // Once the open has succeeded, the handle is closed on every path.
  CloseHandle(file);
  return ok;
}

// The store's oem<n>.inf names and numbers.
std::vector<std::pair<unsigned, std::u16string>> StoreEntries() {
  std::vector<std::pair<unsigned, std::u16string>> entries;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((std::u16string(kInfFolder) + u"oem*.inf").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::u16string name = data.cFileName;
    std::string ansi = platform::Utf16ToAnsi(name);
    unsigned n = 0;
    size_t digits = 0;
    // Digits start after the three letters of "oem". At most 9 are taken, so n stays below 10^9
    // and fits an unsigned.
    for (size_t i = 3; i < ansi.size() && ansi[i] >= '0' && ansi[i] <= '9' && digits < 9; ++i, ++digits) {
      n = n * 10 + static_cast<unsigned>(ansi[i] - '0');
    }
    // What follows the digits must be exactly ".inf" without regard to case. "OEM12.INF" gives 12,
    // while "oem12a.inf" and "oem.inf" are left out.
    if (digits > 0 && platform::CompareNoCase(name.substr(3 + digits), u".inf") == 0) entries.emplace_back(n, name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // Sorted by number, then by name; the search for a free number relies on this order.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Answers a destination name by the size protocol (characters with the terminator).
BOOL GiveName(const std::u16string& full, PWSTR buffer, DWORD size, PDWORD required, PWSTR* component) {
  // The count includes the terminator: "C:\WINDOWS\inf\oem3.inf" is 23 characters, so 24 are
  // needed.
  DWORD needed = static_cast<DWORD>(full.size() + 1);
  if (required) *required = needed;
  if (component) *component = nullptr;
  // A null buffer is a size query: only the required size is reported, and the call succeeds.
  if (!buffer) return TRUE;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  full.copy(buffer, full.size());
  buffer[full.size()] = 0;
  // The component points just past the last backslash, at "oem3.inf" in the example above.
  if (component) *component = buffer + full.rfind(u'\\') + 1;
  return TRUE;
}

// This mutex guards every access to the queue, both from the wait and from the platform::pnp
// functions.
std::mutex g_pnpLock;
std::deque<DWORD> g_pnpQueue;  // remaining time of each pending installation, in order

}  // namespace

PLATFORM_API BOOL SetupCopyOEMInfW(PCWSTR SourceInfFileName, PCWSTR /*OEMSourceMediaLocation*/,
                                   DWORD OEMSourceMediaType, DWORD CopyStyle, PWSTR DestinationInfFileName,
                                   DWORD DestinationInfFileNameSize, PDWORD RequiredSize,
                                   PWSTR* DestinationInfFileNameComponent) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // An empty source name, an unknown media type, or a nonzero size with no buffer is rejected
    // before anything is read.
    if (!SourceInfFileName || !*SourceInfFileName || OEMSourceMediaType > SPOST_URL ||
        (!DestinationInfFileName && DestinationInfFileNameSize != 0)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::string source;
    // For a file over the bound ReadWhole records no error, so ERROR_FILE_NOT_FOUND is reported
    // when none was recorded.
    if (!ReadWhole(SourceInfFileName, &source)) {
      if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    std::vector<std::pair<unsigned, std::u16string>> entries = StoreEntries();
    // The same package (the same bytes) is in the store already.
    for (const auto& [n, name] : entries) {
      std::string stored;
      // Only a byte-for-byte identical file counts as the same package; store files that cannot be
      // read are passed over.
      if (!ReadWhole(kInfFolder + name, &stored) || stored != source) continue;
      if (!GiveName(kInfFolder + name, DestinationInfFileName, DestinationInfFileNameSize, RequiredSize,
                    DestinationInfFileNameComponent)) {
        return FALSE;
      }
      // The existing name has already been given back when SP_COPY_NOOVERWRITE turns the match
      // into ERROR_FILE_EXISTS.
      if (CopyStyle & SP_COPY_NOOVERWRITE) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
      }
      return TRUE;
    }
    unsigned next = 0;
    // Over the sorted numbers this finds the smallest number not in use: entries 0, 1 and 3 give
    // next = 2.
    for (const auto& entry : entries) {
      if (entry.first == next) ++next;
    }
    std::u16string target = kInfFolder + platform::AnsiToUtf16("oem" + std::to_string(next) + ".inf");
    if (!GiveName(target, DestinationInfFileName, DestinationInfFileNameSize, RequiredSize,
                  DestinationInfFileNameComponent)) {
      return FALSE;
    }
    // Makes sure the store folder exists. The result is not checked, because the call also fails
    // when the folder is already there.
    CreateDirectoryW(u"C:\\WINDOWS\\inf", nullptr);
    // CopyFileW is told to fail if the target exists, and its last error is left as the result.
    // The destination name has already been given to the caller at this point.
    if (!CopyFileW(SourceInfFileName, target.c_str(), TRUE)) return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  });
}

// Converts the names and runs the wide version into a MAX_PATH buffer of its own. It then converts
// the resulting name back and applies the size protocol to its ANSI length.
PLATFORM_API BOOL SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                                   DWORD CopyStyle, PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!SourceInfFileName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::u16string source = platform::AnsiToUtf16(SourceInfFileName);
    std::u16string location = OEMSourceMediaLocation ? platform::AnsiToUtf16(OEMSourceMediaLocation) : u"";
    char16_t wide[MAX_PATH] = {};
    DWORD needed = 0;
    BOOL ok = SetupCopyOEMInfW(source.c_str(), OEMSourceMediaLocation ? location.c_str() : nullptr,
                               OEMSourceMediaType, CopyStyle, wide, MAX_PATH, &needed, nullptr);
    // Kept across the conversions below and restored before returning, so the caller sees the wide
    // call's error unless the ANSI buffer is too small.
    DWORD error = GetLastError();
    std::string name = platform::Utf16ToAnsi(wide);
    if (RequiredSize) *RequiredSize = static_cast<DWORD>(name.size() + 1);
    if (DestinationInfFileNameComponent) *DestinationInfFileNameComponent = nullptr;
    // When the wide call gave no name, nothing is copied and the caller's buffer is left as it
    // was.
    if (DestinationInfFileName && !name.empty()) {
      if (DestinationInfFileNameSize < name.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      name.copy(DestinationInfFileName, name.size());
      DestinationInfFileName[name.size()] = 0;
      if (DestinationInfFileNameComponent) {
        *DestinationInfFileNameComponent = DestinationInfFileName + name.rfind('\\') + 1;
      }
    }
    SetLastError(error);
    return ok;
  });
}

PLATFORM_API BOOL SetupUninstallOEMInfW(PCWSTR InfFileName, DWORD /*Flags*/, PVOID Reserved) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Only a package of the store, named by its file name.
    std::u16string_view name = InfFileName ? InfFileName : u"";
    // Eight characters is the length of the shortest store name, "oem0.inf". Separators and a
    // drive colon are refused, so the name always stays inside the store folder.
    if (Reserved || name.size() < 8 || name.find_first_of(u"\\/:") != std::u16string_view::npos ||
        platform::CompareNoCase(name.substr(0, 3), u"oem") != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The result and the last error are those of DeleteFileW.
    return DeleteFileW((kInfFolder + std::u16string(name)).c_str());
  });
}

PLATFORM_API BOOL SetupUninstallOEMInfA(PCSTR InfFileName, DWORD Flags, PVOID Reserved) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::u16string name = InfFileName ? platform::AnsiToUtf16(InfFileName) : u"";
    // A null name stays null, so the wide version rejects it.
    return SetupUninstallOEMInfW(InfFileName ? name.c_str() : nullptr, Flags, Reserved);
  });
}

// Nothing sleeps: under the lock, the timeout is spent on the queued durations in order. With 300
// and 500 queued and a timeout of 600, the first leaves, 300 remains, the second drops to 200, and
// WAIT_TIMEOUT is returned.
PLATFORM_API DWORD CMP_WaitNoPendingInstallEvents(DWORD dwTimeout) {
  return platform::Guarded<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    std::lock_guard<std::mutex> lock(g_pnpLock);
    // The wait spends its time on the queue in order; installations that finish leave it.
    DWORD left = dwTimeout;
    while (!g_pnpQueue.empty()) {
      // INFINITE finishes every pending installation at once.
      if (dwTimeout == INFINITE) {
        g_pnpQueue.pop_front();
        continue;
      }
      DWORD& front = g_pnpQueue.front();
      if (front > left) {
        front -= left;
        return WAIT_TIMEOUT;
      }
      left -= front;
      g_pnpQueue.pop_front();
    }
    // Returned only when the queue has emptied, which includes a zero timeout on an empty queue.
    return WAIT_OBJECT_0;
  });
}

namespace platform::pnp {

// Appends a pending installation that needs durationMs of wait time before it leaves the queue.
void QueueInstall(DWORD durationMs) {
  std::lock_guard<std::mutex> lock(g_pnpLock);
  g_pnpQueue.push_back(durationMs);
}

size_t PendingInstalls() {
  std::lock_guard<std::mutex> lock(g_pnpLock);
  return g_pnpQueue.size();
}

void ClearInstalls() {
  std::lock_guard<std::mutex> lock(g_pnpLock);
  g_pnpQueue.clear();
}

}  // namespace platform::pnp
