// The services the scan image engine asks of the minidriver front end, and the debug dumps.
#include "FrontEndServices.h"

#include "DebugDumps.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Registry.h"

namespace {

// Name buffers hold 260 bytes of value data; the buffer in ReadName has one more byte so the text
// can always be terminated.
constexpr DWORD kMaxName = 260;

// Reads a string value of the debug-dump key and widens each byte to one char16_t unchanged. It
// returns empty when the value is missing, too long for the buffer or not REG_SZ/REG_EXPAND_SZ,
// and the text stops at the first NUL byte.
std::u16string ReadName(HKEY key, const char* name) {
  char text[kMaxName + 1] = {};
  // size starts at kMaxName, so the query never writes the spare terminator byte.
  DWORD type = 0, size = kMaxName;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  // The returned size may or may not count a terminator; clamping to kMaxName keeps the index
  // inside the 261-byte buffer.
  text[size < kMaxName ? size : kMaxName] = 0;
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(char16_t(static_cast<unsigned char>(*p)));
  return out;
}

}  // namespace

DebugDumpSettings ReadDebugDumpSettings() {
  DebugDumpSettings settings;
  HKEY key = nullptr;
  // Without the key, the default-constructed settings are returned.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDebugDumpKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return settings;
  DWORD enabled = 0, type = 0, size = sizeof enabled;
  // Enabled counts only when it is exactly DWORD-sized and nonzero; the three file names are read
  // only in that case.
  if (RegQueryValueExA(key, "Enabled", nullptr, &type, reinterpret_cast<BYTE*>(&enabled), &size) == ERROR_SUCCESS &&
      size == sizeof enabled && enabled != 0) {
    settings.enabled = 1;
    settings.rawFile = ReadName(key, "RawFile");
    settings.cookedFile = ReadName(key, "CookedFile");
    settings.segFile = ReadName(key, "SegFile");
  }
  RegCloseKey(key);
  return settings;
}

// Any type other than the three dump types gives the temporary folder alone. When GetTempPathW
// fails (0) or needs more than MAX_PATH, the folder part is empty and only the file name is
// returned.
std::u16string GetDumpFilePath(int type) {
  char16_t temp[MAX_PATH] = {};
  DWORD length = GetTempPathW(MAX_PATH, temp);
  std::u16string path(temp, length < MAX_PATH ? length : 0);
  switch (type) {
    case kDumpRaw:
      return path + u"\\scanraw.bmp";
    case kDumpCooked:
      return path + u"\\scancooked.bmp";
    case kDumpSegmentation:
      return path + u"\\scanseg.bmp";
    default:
      return path;
  }
}

// The registry is read again on every call, so a change to the switch takes effect on the next
// dump. It returns nullptr when dumps are off, but a failed CreateFileA returns
// INVALID_HANDLE_VALUE, so callers must test for both.
HANDLE GetDebugDumpFile(int type) {
  const DebugDumpSettings settings = ReadDebugDumpSettings();
  if (!settings.enabled) return nullptr;
  std::u16string name = type == kDumpRaw      ? settings.rawFile
                        : type == kDumpCooked ? settings.cookedFile
                        : type == kDumpSegmentation ? settings.segFile
                                                    : std::u16string();
  // An empty name, either missing or unreadable, falls back to the fixed file in the temporary
  // folder.
  if (name.empty()) name = GetDumpFilePath(type);
  std::string narrow;
  // The ANSI call gets ASCII only: each character at or above 0x80 becomes '?'.
  for (char16_t c : name) narrow.push_back(c < 0x80 ? char(c) : '?');
  // No sharing, and CREATE_ALWAYS truncates a dump left by an earlier scan.
  return CreateFileA(narrow.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

HANDLE GetRawDumpFile() { return GetDebugDumpFile(kDumpRaw); }
HANDLE GetCookedDumpFile() { return GetDebugDumpFile(kDumpCooked); }

// Returns 0 on success or the Win32 error. The last error is cleared first because 0xFFFFFFFF is
// also a valid low half of an offset, so only a set error marks failure.
DWORD SeekFile(HANDLE file, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(0);
  if (SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) == 0xFFFFFFFFu &&
      GetLastError() != 0)
    return GetLastError();
  return 0;
}
