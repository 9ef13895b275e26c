// The scanner profile text: loading from resource, file and device, and keyword look-ups.
#include "CScannerProfile.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "CTraceLog.h"
#include "ProfileFolders.h"
#include "SpfUnpack.h"
#include "platform/Base.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace {

// Folder names placed between the Common Files folder and the profile file name. They are shared
// by every instance and changed only through the setters below.
std::string g_vendorFolder = "Corvane";
std::string g_commonDataFolder = "Lumivex";

// Line buffers hold this many characters plus a terminator. A longer line is read in several
// pieces, each handled as a line of its own.
constexpr int kLineMax = 512;
constexpr DWORD kTraceEntry = 2;
constexpr DWORD kTraceDetail = 0x40;
// Tokens are split on spaces, commas, tabs and line ends, so "1.5, 2" holds two tokens.
constexpr char kSeparators[] = " ,\t\n\r";

std::string Upper(const char* s) {
  std::string out = s ? s : "";
  // Goes through unsigned char because toupper needs a non-negative value for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Reads the next line (up to and including its line feed, at most 512 characters; the text's last
// line also without one); false when the text has no character left.
bool ReadLine(const char*& cursor, char* line) {
  // line must hold kLineMax + 1 characters: up to 512 copied characters plus the terminator.
  int n = 0;
  while (n < kLineMax) {
    char c = *cursor;
    if (c == '\0') {
      if (n == 0) return false;
      break;
    }
    line[n++] = c;
    ++cursor;
    if (c == '\n') break;
  }
  line[n] = '\0';
  return true;
}

// The next token of a line, advancing pos; null when none is left.
const char* NextToken(char* line, size_t& pos, std::string& token) {
  // Example: with " 1.5,2\n" and pos 0, the token is "1.5" and pos ends at 4, so the next call
  // yields "2".
  size_t start = pos + std::strspn(line + pos, kSeparators);
  if (line[start] == '\0') {
    pos = start;
    return nullptr;
  }
  size_t len = std::strcspn(line + start, kSeparators);
  token.assign(line + start, len);
  pos = start + len;
  return token.c_str();
}

// Maps each byte to one UTF-16 unit, which keeps ASCII text as it is.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The Common Files folder from the machine's settings; empty when it cannot be read.
std::u16string CommonFilesFolder() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  char16_t path[130] = {};
  std::u16string result;
  // The x86 value is tried first. A value that is missing, is not a string or is too long for the
  // buffer falls through to CommonFilesDir.
  for (const char16_t* name : {u"CommonFilesDir (x86)", u"CommonFilesDir"}) {
    // One character is held back, so the zeroed buffer always keeps a terminator.
    DWORD type = 0, size = sizeof path - sizeof(char16_t);
    std::memset(path, 0, sizeof path);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      result = path;
      break;
    }
  }
  RegCloseKey(key);
  return result;
}

// Tracing is skipped when the caller has no log.
void TraceTo(CTraceLog* log, DWORD level, const char* format, const char* text) {
  if (log) log->Trace(level, format, text);
}

// Unpacks the profile file into text; true only when the whole text was decoded.
bool LoadFileSource(const std::string& profileName, SpfNode* table, char* text, CTraceLog* log) {
  const std::string vendor = ProfileVendorFolder();
  const std::string common = ProfileCommonDataFolder();
  // The names come from the device and its registry settings: a component such as ".." must not
  // move the path elsewhere.
  if (!CScannerProfile::IsSafePathPart(vendor) || !CScannerProfile::IsSafePathPart(common) ||
      !CScannerProfile::IsSafePathPart(profileName))
    return false;
  std::u16string folder = CommonFilesFolder();
  if (folder.empty()) return false;
  // The path takes the form folder\vendor\common\name.spf, built from the two global folder names.
  std::u16string path = folder + u"\\" + Widen(vendor) + u"\\" + Widen(common) + u"\\" + Widen(profileName) + u".spf";
  TraceTo(log, kTraceDetail, "szCommonFilesPath %s", platform::Utf16ToAnsi(path).c_str());
  // 260 is the classic MAX_PATH; longer paths are treated as missing.
  if (path.size() >= 260 || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    TraceTo(log, kTraceDetail, "%s", "CScannerProfile::CScannerProfile !PathFileExists");
    return false;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    TraceTo(log, kTraceDetail, "%s", "CScannerProfile::CScannerProfile !fScanProf");
    return false;
  }
  return UnpackSPFFile(table, file, text, kProfileTextSize) == SPF_UNPACK_OK;
}

// Its address identifies the module that contains this code, so the resource is looked up there
// rather than in the host executable.
void ProfileModuleAnchor() {}

// Unpacks the module's RCDATA resource of that name into text; true only when decoded in full.
bool LoadResourceSource(const std::string& profileName, SpfNode* table, char* text, CTraceLog* log) {
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT takes no reference, so none needs releasing.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ProfileModuleAnchor), &module))
    return false;
  TraceTo(log, kTraceDetail, "%s", "CScannerProfile::CScannerProfile  hMod Exists");
  std::u16string name = Widen(profileName);
  HRSRC resource = FindResourceW(module, name.c_str(), RT_RCDATA);
  if (!resource) return false;
  DWORD size = SizeofResource(module, resource);
  if (size != 0 && log) log->Trace(kTraceDetail, "CScannerProfile::CScannerProfile GotResSPF dwBytes %d", static_cast<int>(size));
  HGLOBAL loaded = LoadResource(module, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (size == 0 || !bytes) return false;
  // The resource bytes are copied into a movable global block because CreateStreamOnHGlobal takes
  // an HGLOBAL. With TRUE the stream frees the block on Release, so only the failure path frees it
  // here.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!block) return false;
  void* copy = GlobalLock(block);
  if (copy) std::memcpy(copy, bytes, size);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return false;
  }
  int32_t result = UnpackSPFStream(table, stream, text, kProfileTextSize);
  stream->Release();
  return result == SPF_UNPACK_OK;
}

double Version(const char* text) {
  double version = 0;
  // A missing or unreadable VERSION reads as 0, which still passes the >= 0 checks in the
  // constructor; only a negative version rejects a source.
  if (!CScannerProfile::GetValues("VERSION", "", &version, 1, text)) return 0;
  return version;
}

}  // namespace

void SetProfileVendorFolder(const std::string& name) { g_vendorFolder = name; }
void SetProfileCommonDataFolder(const std::string& name) { g_commonDataFolder = name; }
std::string ProfileVendorFolder() { return g_vendorFolder; }
std::string ProfileCommonDataFolder() { return g_commonDataFolder; }

// Only letters, digits, '_' and '-' pass, so "..", "a\b" and an empty name are refused while
// "qxModel-1" passes.
bool CScannerProfile::IsSafePathPart(const std::string& part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

CScannerProfile::CScannerProfile(const char* profileName, const char* deviceText, uint32_t deviceTextSize)
    : m_pTraceLog(new (std::nothrow) CTraceLog) {
  Trace(kTraceEntry, "CScannerProfile::CScannerProfile Constructor entry");
  // Zero-filled, so with no usable source the text is empty and every look-up fails. If this
  // allocation fails, the instance GetValues gets null and returns false.
  m_pText.reset(new (std::nothrow) char[kProfileTextSize]());
  if (!m_pText) return;
  const std::string name = profileName ? profileName : "";
  // One node table serves as scratch space for both unpack calls; without it neither the file nor
  // the resource is loaded.
  std::unique_ptr<SpfNode[]> table(new (std::nothrow) SpfNode[kSpfNodeTableSize]);

  std::unique_ptr<char[]> fileText, resourceText;
  bool fileSource = false, resourceSource = false;
  if (table) {
    fileText.reset(new (std::nothrow) char[kProfileTextSize]());
    if (fileText) fileSource = LoadFileSource(name, table.get(), fileText.get(), m_pTraceLog.get());
    resourceText.reset(new (std::nothrow) char[kProfileTextSize]());
    if (resourceText) resourceSource = LoadResourceSource(name, table.get(), resourceText.get(), m_pTraceLog.get());
  }
  const bool deviceSource = deviceText && deviceTextSize != 0;

  Trace(kTraceDetail, "CScannerProfile::CScannerProfile bResSPF %d bFileSPF %d bHWSPF %d", resourceSource ? 1 : 0,
        fileSource ? 1 : 0, deviceSource ? 1 : 0);
  // Later sources take precedence: the resource comes first, the file overwrites it, and the
  // device text overwrites both. Each is used only when its VERSION is not negative.
  if (resourceSource && Version(resourceText.get()) >= 0) {
    Trace(kTraceDetail, "CScannerProfile::CScannerProfile bResSPF memcpy");
    std::memcpy(m_pText.get(), resourceText.get(), kProfileTextSize);
  }
  if (fileSource && Version(fileText.get()) >= 0) {
    Trace(kTraceDetail, "CScannerProfile::CScannerProfile bFileSPF memcpy");
    std::memcpy(m_pText.get(), fileText.get(), kProfileTextSize);
  }
  if (deviceSource) {
    // The device text is cut to what the text area holds with its terminator.
    const uint32_t size = deviceTextSize < kProfileTextSize - 1 ? deviceTextSize : kProfileTextSize - 1;
    std::vector<char> device(deviceText, deviceText + size);
    device.push_back('\0');
    if (Version(device.data()) >= 0) {
      Trace(kTraceDetail, "CScannerProfile::CScannerProfile bHWSPF memcpy");
      // Cleared first, so no text from an earlier source survives past the shorter device text.
      std::memset(m_pText.get(), 0, kProfileTextSize);
      std::memcpy(m_pText.get(), device.data(), device.size());
    }
  }
}

CScannerProfile::~CScannerProfile() = default;

void CScannerProfile::Trace(uint32_t level, const char* format, ...) const {
  if (!m_pTraceLog) return;
  va_list args;
  va_start(args, format);
  m_pTraceLog->VTrace(level, format, args);
  va_end(args);
}

bool CScannerProfile::GetValues(const char* keyword, const char* suffix, double* values, uint16_t count) const {
  return GetValues(keyword, suffix, values, count, m_pText.get());
}

bool CScannerProfile::GetValues(const char* keyword, const char* suffix, double* values, uint16_t count, const char* text) {
  // The key is the upper-cased keyword, plus '_' and the upper-cased suffix when one is given,
  // e.g. fb with sn gives FB_SN. Matching against each line's first token ignores case.
  std::string key = Upper(keyword);
  if (suffix && *suffix) {
    key += '_';
    key += Upper(suffix);
  }
  if (!text) return false;
  const char* cursor = text;
  char line[kLineMax + 1];
  std::string token;
  for (;;) {
    // A key that never appears makes the look-up fail.
    if (!ReadLine(cursor, line)) return false;
    // Lines starting with "//" are comments, and lines with no token are skipped.
    if (line[0] == '/' && line[1] == '/') continue;
    size_t pos = 0;
    if (!NextToken(line, pos, token)) continue;
    if (Upper(token.c_str()) == key) break;
  }
  // The values follow on the next lines; the rest of the key's own line is ignored.
  uint16_t stored = 0;
  // An empty line makes the first NextToken fail, so reading resumes on the line after the key.
  line[0] = '\0';
  size_t pos = 0;
  // Values may run across several lines. Reading stops after count of them, so extra numbers are
  // ignored, and the step limit bounds the loop.
  for (int step = 0; stored < count && step < 10000; ++step) {
    if (!NextToken(line, pos, token)) {
      // Running out of text before count values are read fails the look-up.
      if (!ReadLine(cursor, line)) return false;
      pos = 0;
      continue;
    }
    // strtod gives 0 for a token that is not a number.
    values[stored++] = std::strtod(token.c_str(), nullptr);
  }
  return stored == count;
}
