// SetupAPI INF functions: open and close, line lookup, fields with the size protocol, INF information.
#include "platform/SetupApi.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "InfFile.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Threads.h"

namespace platform::setupapi {

namespace {

// Open INF files by handle; a handle is the address of its entry, checked on every call.
std::mutex g_lock;
// The map is allocated once and never deleted, so it is never destroyed during static teardown and
// stays usable for calls made late in shutdown. Every read or change of it happens under g_lock.
std::map<const void*, std::shared_ptr<InfFile>>& Table() {
  static auto* table = new std::map<const void*, std::shared_ptr<InfFile>>;
  return *table;
}

// Returns a copy of the shared_ptr taken under the lock, so the caller keeps the InfFile alive
// even if SetupCloseInfFile erases the entry while the call is still running. An unknown or
// already closed handle yields null.
std::shared_ptr<InfFile> Lookup(const void* handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = Table().find(handle);
  return it == Table().end() ? nullptr : it->second;
}

// The handle is the InfFile's own address, which cannot collide with another live entry while this
// object stays in the table. The table takes over the reference passed in.
HINF Insert(std::shared_ptr<InfFile> inf) {
  std::lock_guard<std::mutex> guard(g_lock);
  HINF handle = inf.get();
  Table()[handle] = std::move(inf);
  return handle;
}

// Null becomes an empty string. Callers that must tell null from empty check the original pointer
// themselves, as the A entry points do when they pass `InfClass ? &cls : nullptr`.
std::u16string AnsiWide(PCSTR text) { return text ? AnsiToUtf16(text) : std::u16string(); }

// The line a context names, or null with ERROR_INVALID_PARAMETER / ERROR_INVALID_HANDLE.
const InfLine* LineOf(const INFCONTEXT* context, std::shared_ptr<InfFile>& inf) {
  if (!context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The file is held through the caller's shared_ptr because the returned line points into it.
  // That pointer stays valid after the lock is released, even if the handle is closed meanwhile.
  inf = Lookup(context->CurrentInf);
  if (!inf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Section and Line come straight from the caller's INFCONTEXT and are checked against the
  // current sizes. A stale or made-up context therefore fails with ERROR_INVALID_PARAMETER instead
  // of indexing out of range.
  if (context->Section >= inf->sections.size() || context->Line >= inf->sections[context->Section].lines.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &inf->sections[context->Section].lines[context->Line];
}

// This is the size protocol. When RequiredSize is given it always receives the count in
// characters, including the final zero. A null buffer only reports that count and succeeds. A
// short buffer fails and writes nothing. Example: "abc" needs 4, so size 3 fails and size 4
// succeeds. For the multi-string "a\0b\0" (4 characters) the need is 5, and the buffer gets
// a\0b\0\0.
BOOL CopyOutW(const std::u16string& text, PWSTR buffer, DWORD size, PDWORD required, bool multi = false) {
  // `multi` texts already carry their inner zeros; both forms end with one more zero.
  DWORD need = static_cast<DWORD>(text.size() + 1);
  if (required) *required = need;
  if (!buffer) return TRUE;
  if (size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  (void)multi;
  return TRUE;
}

// Follows the same protocol, but the count is in bytes of the ANSI text. The conversion is done
// first because its length need not equal the UTF-16 length.
BOOL CopyOutA(const std::u16string& text, PSTR buffer, DWORD size, PDWORD required) {
  std::string ansi = Utf16ToAnsi(text);
  DWORD need = static_cast<DWORD>(ansi.size() + 1);
  if (required) *required = need;
  if (!buffer) return TRUE;
  if (size < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, ansi.data(), ansi.size());
  buffer[ansi.size()] = 0;
  return TRUE;
}

// A name that holds a backslash, slash or colon is used as given. A bare name such as "foo.inf" is
// looked for in the inf folder under the Windows directory.
std::u16string ResolveInfPath(std::u16string_view name) {
  if (name.find_first_of(u"\\/:") != std::u16string_view::npos) return std::u16string(name);
  WCHAR windows[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  // A return of MAX_PATH or more means the buffer was too small and holds no directory, and 0
  // means failure. In both cases the prefix is empty and the path becomes "\inf\<name>".
  std::u16string path(windows, n < MAX_PATH ? n : 0);
  return path + u"\\inf\\" + std::u16string(name);
}

// Reads and parses a file; returns 0 or an error code.
DWORD LoadInf(std::u16string_view name, std::shared_ptr<InfFile>& out, UINT& errorLine) {
  std::u16string path = ResolveInfPath(name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  LARGE_INTEGER size{};
  DWORD rc = 0;
  std::vector<uint8_t> bytes;
  if (!GetFileSizeEx(file, &size)) {
    rc = GetLastError();
  } else if (size.QuadPart < 0 || static_cast<ULONGLONG>(size.QuadPart) > kMaxInfFileBytes) {
    rc = ERROR_GENERAL_SYNTAX;
  } else {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile. After the read, the buffer is cut to the count that ReadFile
    // reported.
    if (!bytes.empty() && !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
      rc = GetLastError();
    }
    bytes.resize(read);
  }
  // The handle is closed on every path before rc is looked at.
  CloseHandle(file);
  if (rc) return rc;
  auto inf = std::make_shared<InfFile>();
  inf->path = path;
  // `out` is assigned only after a successful parse. On failure it is left untouched and errorLine
  // keeps whatever ParseInf set.
  rc = ParseInf(DecodeInfText(bytes.data(), bytes.size()), GetUserDefaultUILanguage(), *inf, errorLine);
  if (rc) return rc;
  out = std::move(inf);
  return 0;
}

// Returns the first value of the first [Version] line whose key matches, ignoring case. A missing
// section, a missing key and a key with no value all give an empty string.
std::u16string VersionValue(const InfFile& inf, std::u16string_view key) {
  int s = inf.FindSection(u"Version");
  if (s < 0) return {};
  for (const InfLine& line : inf.sections[s].lines) {
    if (line.hasKey && CompareNoCase(line.key, key) == 0) return line.values.empty() ? u"" : line.values[0];
  }
  return {};
}

HINF Open(std::u16string_view name, const std::u16string* infClass, DWORD style, PUINT errorLine) {
  // Only the OLDNT and WIN4 bits are accepted. Any other bit, or an empty name, fails before the
  // file is touched.
  if (name.empty() || (style & ~(INF_STYLE_OLDNT | INF_STYLE_WIN4)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<InfFile> inf;
  UINT line = 0;
  DWORD rc = LoadInf(name, inf, line);
  // The error line is written before rc is checked, so the caller gets it on a parse failure as
  // well.
  if (errorLine) *errorLine = line;
  if (rc) {
    SetLastError(rc);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string signature = VersionValue(*inf, u"Signature");
  bool win4 = CompareNoCase(signature, u"$Windows NT$") == 0 || CompareNoCase(signature, u"$Chicago$") == 0 ||
              CompareNoCase(signature, u"$Windows 95$") == 0;
  // Both conditions must hold. For example, a $Chicago$ file opened with INF_STYLE_OLDNT alone
  // fails with ERROR_WRONG_INF_STYLE.
  if (!(style & INF_STYLE_WIN4) || !win4) {
    // The old NT style is not read by this platform.
    SetLastError(ERROR_WRONG_INF_STYLE);
    return INVALID_HANDLE_VALUE;
  }
  // A null or empty class skips this check. On a mismatch the loaded file is dropped without ever
  // entering the table.
  if (infClass && !infClass->empty() && CompareNoCase(VersionValue(*inf, u"Class"), *infClass) != 0) {
    SetLastError(ERROR_CLASS_MISMATCH);
    return INVALID_HANDLE_VALUE;
  }
  // Only a file that passed every check gets a handle.
  return Insert(std::move(inf));
}

// With a null key, the first line of the section is taken whether or not it has a key. Otherwise
// the first keyed line whose key matches, ignoring case, is taken. The handle is checked before
// the context, so a bad handle with a null context reports ERROR_INVALID_HANDLE.
BOOL FindFirst(HINF handle, std::u16string_view section, const std::u16string* key, PINFCONTEXT context) {
  auto inf = Lookup(handle);
  if (!inf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int s = inf->FindSection(section);
  if (s < 0) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return FALSE;
  }
  const auto& lines = inf->sections[s].lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!key || (lines[i].hasKey && CompareNoCase(lines[i].key, *key) == 0)) {
      *context = INFCONTEXT{handle, handle, static_cast<UINT>(s), static_cast<UINT>(i)};
      return TRUE;
    }
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

// The search starts at the line after in->Line and never leaves the section. `out` may be the same
// object as `in`, because the line index is read before out->Line is overwritten.
BOOL FindNextMatch(const INFCONTEXT* in, const std::u16string* key, PINFCONTEXT out) {
  std::shared_ptr<InfFile> inf;
  if (!LineOf(in, inf)) return FALSE;
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto& lines = inf->sections[in->Section].lines;
  for (size_t i = in->Line + 1; i < lines.size(); ++i) {
    if (!key || (lines[i].hasKey && CompareNoCase(lines[i].key, *key) == 0)) {
      *out = *in;
      out->Line = static_cast<UINT>(i);
      return TRUE;
    }
  }
  SetLastError(ERROR_LINE_NOT_FOUND);
  return FALSE;
}

// The count includes keyless lines. An unknown handle or section gives -1 and sets the last error.
LONG LineCount(HINF handle, std::u16string_view section) {
  auto inf = Lookup(handle);
  if (!inf) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  int s = inf->FindSection(section);
  if (s < 0) {
    SetLastError(ERROR_SECTION_NOT_FOUND);
    return -1;
  }
  return static_cast<LONG>(inf->sections[s].lines.size());
}

// LineCount checks the handle and section, and both are then looked up again to build the context.
// The index is zero-based: with 3 lines, indices 0 to 2 succeed and 3 gives ERROR_LINE_NOT_FOUND.
BOOL ByIndex(HINF handle, std::u16string_view section, DWORD index, PINFCONTEXT context) {
  LONG count = LineCount(handle, section);
  if (count < 0) return FALSE;
  if (!context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (index >= static_cast<DWORD>(count)) {
    SetLastError(ERROR_LINE_NOT_FOUND);
    return FALSE;
  }
  auto inf = Lookup(handle);
  *context = INFCONTEXT{handle, handle, static_cast<UINT>(inf->FindSection(section)), static_cast<UINT>(index)};
  return TRUE;
}

bool FieldText(const INFCONTEXT* context, DWORD index, std::u16string& text) {
  std::shared_ptr<InfFile> inf;
  const InfLine* line = LineOf(context, inf);
  if (!line) return false;
  const std::u16string* field = InfFile::Field(*line, index);
  if (!field) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  text = *field;
  return true;
}

bool MultiText(const INFCONTEXT* context, DWORD index, std::u16string& text) {
  std::shared_ptr<InfFile> inf;
  const InfLine* line = LineOf(context, inf);
  if (!line) return false;
  // Indices are 1-based over the values, so index i starts at values[i-1]. Example: with values
  // {a, b, "", c}, index 1 gives "a\0b\0", index 4 gives "c\0", and index 5 is allowed and gives
  // an empty list.
  if (index == 0 || index > line->values.size() + 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  text.clear();
  for (size_t i = index - 1; i < line->values.size(); ++i) {
    if (line->values[i].empty()) break;  // a list ends at its first empty field
    text += line->values[i];
    text += u'\0';
  }
  return true;
}

// When a context is given, the handle, section and key are ignored. Without one, section and key
// are both required and the first matching line is used. The result is the values joined by
// commas, without the key: {a, b c} becomes "a,b c".
bool LineText(const INFCONTEXT* context, HINF handle, const std::u16string* section, const std::u16string* key,
              std::u16string& text) {
  INFCONTEXT found{};
  if (!context) {
    if (!section || !key) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    if (!FindFirst(handle, *section, key, &found)) return false;
    // `found` lives until the function returns, so pointing `context` at it is valid for the rest
    // of the call.
    context = &found;
  }
  std::shared_ptr<InfFile> inf;
  const InfLine* line = LineOf(context, inf);
  if (!line) return false;
  text.clear();
  for (size_t i = 0; i < line->values.size(); ++i) {
    if (i) text += u',';
    text += line->values[i];
  }
  return true;
}

// Text up to its first zero character: what a reader of a zero-terminated string sees of it.
std::u16string_view UpToZero(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

// The bytes of SP_INF_INFORMATION's version data: the file's path, then each [Version] key and
// value, each zero-terminated, then one more zero. The reader walks it by those zeros, so a zero
// inside a key or value (a file may hold one) ends that text, and a key that is then empty (it would
// end the list) is left out: every text the reader steps over lies inside the block.
std::u16string VersionBlock(const InfFile& inf) {
  std::u16string block(UpToZero(inf.path));
  block += u'\0';
  int s = inf.FindSection(u"Version");
  if (s >= 0) {
    for (const InfLine& line : inf.sections[s].lines) {
      std::u16string_view key = UpToZero(line.key);
      if (!line.hasKey || key.empty()) continue;
      std::u16string value;
      // Example: path P with the lines Signature=$Chicago$ and Class=Net gives the block
      // P\0Signature\0$Chicago$\0Class\0Net\0\0. An empty value still adds its own zero, so each
      // key keeps its pair.
      for (size_t i = 0; i < line.values.size(); ++i) value += (i ? u"," : u"") + line.values[i];
      block.append(key).append(1, u'\0').append(UpToZero(value)).append(1, u'\0');
    }
  }
  block += u'\0';
  return block;
}

// Parses "NT[arch][.major[.minor[.productType[.suite]]]]"; false when it is not such a decoration.
struct Decoration {
  std::u16string arch;
  // A value of -1 marks an absent part. When scored, an absent major or minor counts as 0, and an
  // absent productType matches any product type.
  int major = -1, minor = -1, productType = -1;
};

// "NT" is matched ignoring case. The text up to the first dot, uppercased, must be empty or one of
// the four names. Up to three dotted numbers follow; anything after the third is not examined. An
// empty part keeps -1. More than five digits fails, which keeps the value at most 99999 and stops
// int overflow. Example: "NT.6..3" gives major 6, no minor and productType 3; "NTfoo" fails.
bool ParseDecoration(std::u16string_view text, Decoration& d) {
  if (text.size() < 2 || CompareNoCase(text.substr(0, 2), u"NT") != 0) return false;
  text.remove_prefix(2);
  size_t dot = text.find(u'.');
  d.arch = ToUpper(text.substr(0, dot));
  if (!d.arch.empty() && d.arch != u"X86" && d.arch != u"AMD64" && d.arch != u"IA64" && d.arch != u"ARM64") return false;
  int* parts[] = {&d.major, &d.minor, &d.productType};
  for (int* part : parts) {
    if (dot == std::u16string_view::npos) break;
    text.remove_prefix(dot + 1);
    dot = text.find(u'.');
    std::u16string_view number = text.substr(0, dot);
    if (number.empty()) continue;
    if (number.size() > 5) return false;
    int value = 0;
    for (char16_t c : number) {
      if (c < u'0' || c > u'9') return false;
      value = value * 10 + (c - u'0');
    }
    *part = value;
  }
  return true;
}

}  // namespace

}  // namespace platform::setupapi

using namespace platform::setupapi;
using platform::Guarded;

PLATFORM_API HINF SetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
  return Guarded<HINF>(INVALID_HANDLE_VALUE, [&] {
    // A null InfClass skips the class check, and so does an empty one. A null FileName becomes an
    // empty name, which Open rejects.
    std::u16string cls = InfClass ? std::u16string(InfClass) : std::u16string();
    return Open(FileName ? std::u16string_view(FileName) : std::u16string_view(), InfClass ? &cls : nullptr,
                InfStyle, ErrorLine);
  });
}

PLATFORM_API HINF SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine) {
  return Guarded<HINF>(INVALID_HANDLE_VALUE, [&] {
    std::u16string cls = AnsiWide(InfClass);
    return Open(AnsiWide(FileName), InfClass ? &cls : nullptr, InfStyle, ErrorLine);
  });
}

// Erasing a handle that is not in the table does nothing. A call that already holds the shared_ptr
// keeps the file alive until that call returns.
PLATFORM_API void SetupCloseInfFile(HINF InfHandle) {
  Guarded<int>(0, [&] {
    std::lock_guard<std::mutex> guard(g_lock);
    Table().erase(InfHandle);
    return 0;
  });
}

PLATFORM_API BOOL SetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context) {
  return Guarded<BOOL>(FALSE, [&] {
    if (!Section) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // A null Key means the first line of the section. An empty Key is different: it matches only
    // keyed lines whose key is empty.
    std::u16string key = Key ? std::u16string(Key) : std::u16string();
    return FindFirst(InfHandle, Section, Key ? &key : nullptr, Context);
  });
}

PLATFORM_API BOOL SetupFindFirstLineA(HINF InfHandle, PCSTR Section, PCSTR Key, PINFCONTEXT Context) {
  return Guarded<BOOL>(FALSE, [&] {
    if (!Section) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::u16string key = AnsiWide(Key);
    return FindFirst(InfHandle, AnsiWide(Section), Key ? &key : nullptr, Context);
  });
}

PLATFORM_API BOOL SetupFindNextLine(const INFCONTEXT* ContextIn, PINFCONTEXT ContextOut) {
  // Without a key this is simply the next line of the same section, with ERROR_LINE_NOT_FOUND
  // after the last one.
  return Guarded<BOOL>(FALSE, [&] { return FindNextMatch(ContextIn, nullptr, ContextOut); });
}

PLATFORM_API BOOL SetupFindNextMatchLineW(const INFCONTEXT* ContextIn, PCWSTR Key, PINFCONTEXT ContextOut) {
  return Guarded<BOOL>(FALSE, [&] {
    // A null Key behaves like SetupFindNextLine.
    if (!Key) return FindNextMatch(ContextIn, nullptr, ContextOut);
    std::u16string key(Key);
    return FindNextMatch(ContextIn, &key, ContextOut);
  });
}

PLATFORM_API BOOL SetupFindNextMatchLineA(const INFCONTEXT* ContextIn, PCSTR Key, PINFCONTEXT ContextOut) {
  return Guarded<BOOL>(FALSE, [&] {
    if (!Key) return FindNextMatch(ContextIn, nullptr, ContextOut);
    std::u16string key = AnsiWide(Key);
    return FindNextMatch(ContextIn, &key, ContextOut);
  });
}

PLATFORM_API LONG SetupGetLineCountW(HINF InfHandle, PCWSTR Section) {
  // A null section sets ERROR_INVALID_PARAMETER and returns -1, just as an unknown section does.
  return Guarded<LONG>(-1, [&] { return Section ? LineCount(InfHandle, Section) : (SetLastError(ERROR_INVALID_PARAMETER), -1); });
}

PLATFORM_API LONG SetupGetLineCountA(HINF InfHandle, PCSTR Section) {
  return Guarded<LONG>(-1, [&] { return Section ? LineCount(InfHandle, AnsiWide(Section)) : (SetLastError(ERROR_INVALID_PARAMETER), -1); });
}

PLATFORM_API BOOL SetupGetLineByIndexW(HINF InfHandle, PCWSTR Section, DWORD Index, PINFCONTEXT Context) {
  return Guarded<BOOL>(FALSE, [&] {
    if (!Section) return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    return ByIndex(InfHandle, Section, Index, Context);
  });
}

PLATFORM_API BOOL SetupGetLineByIndexA(HINF InfHandle, PCSTR Section, DWORD Index, PINFCONTEXT Context) {
  return Guarded<BOOL>(FALSE, [&] {
    if (!Section) return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    return ByIndex(InfHandle, AnsiWide(Section), Index, Context);
  });
}

PLATFORM_API DWORD SetupGetFieldCount(const INFCONTEXT* Context) {
  return Guarded<DWORD>(0, [&] {
    std::shared_ptr<InfFile> inf;
    const InfLine* line = LineOf(Context, inf);
    // 0 is also the error result, so a zero count alone does not mean the call failed.
    return line ? static_cast<DWORD>(InfFile::FieldCount(*line)) : 0;
  });
}

PLATFORM_API BOOL SetupGetStringFieldW(const INFCONTEXT* Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    std::u16string text;
    if (!FieldText(Context, FieldIndex, text)) return FALSE;
    return CopyOutW(text, ReturnBuffer, ReturnBufferSize, RequiredSize);
  });
}

PLATFORM_API BOOL SetupGetStringFieldA(const INFCONTEXT* Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    std::u16string text;
    if (!FieldText(Context, FieldIndex, text)) return FALSE;
    return CopyOutA(text, ReturnBuffer, ReturnBufferSize, RequiredSize);
  });
}

PLATFORM_API BOOL SetupGetIntField(const INFCONTEXT* Context, DWORD FieldIndex, PINT IntegerValue) {
  return Guarded<BOOL>(FALSE, [&] {
    std::u16string text;
    if (!FieldText(Context, FieldIndex, text)) return FALSE;
    // The field is fetched before the output pointer is checked, so a bad context or index reports
    // its own error first.
    if (!IntegerValue) return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    size_t i = 0;
    bool negative = false;
    // The sign is optional, then an optional 0x or 0X, then only digits of that base. Example:
    // "-0x1F" gives -31. "", "-" and "0x" have no digits and fail; "12a" fails at the 'a'.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
      base = 16;
      i += 2;
    }
    if (i >= text.size()) return (SetLastError(ERROR_INVALID_DATA), FALSE);
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
      char16_t c = text[i];
      // 99 is above any base, so the check below rejects any character that is not a digit.
      unsigned digit = c >= u'0' && c <= u'9' ? c - u'0'
                       : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
                       : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                              : 99;
      if (digit >= base) return (SetLastError(ERROR_INVALID_DATA), FALSE);
      value = value * base + digit;  // wraps like the platform's 32-bit reading
    }
    *IntegerValue = static_cast<INT>(negative ? 0u - value : value);
    return TRUE;
  });
}

PLATFORM_API BOOL SetupGetMultiSzFieldW(const INFCONTEXT* Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                        DWORD ReturnBufferSize, LPDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    std::u16string text;
    if (!MultiText(Context, FieldIndex, text)) return FALSE;
    return CopyOutW(text, ReturnBuffer, ReturnBufferSize, RequiredSize, true);
  });
}

PLATFORM_API BOOL SetupGetMultiSzFieldA(const INFCONTEXT* Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                        DWORD ReturnBufferSize, LPDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    std::u16string text;
    if (!MultiText(Context, FieldIndex, text)) return FALSE;
    return CopyOutA(text, ReturnBuffer, ReturnBufferSize, RequiredSize);
  });
}

PLATFORM_API BOOL SetupGetLineTextW(const INFCONTEXT* Context, HINF InfHandle, PCWSTR Section, PCWSTR Key,
                                    PWSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    // The Section and Key copies only keep the text alive. Null pointers are passed on as null, so
    // LineText can demand them only when Context is null.
    std::u16string section = Section ? std::u16string(Section) : u"", key = Key ? std::u16string(Key) : u"";
    std::u16string text;
    if (!LineText(Context, InfHandle, Section ? &section : nullptr, Key ? &key : nullptr, text)) return FALSE;
    return CopyOutW(text, ReturnBuffer, ReturnBufferSize, RequiredSize);
  });
}

PLATFORM_API BOOL SetupGetLineTextA(const INFCONTEXT* Context, HINF InfHandle, PCSTR Section, PCSTR Key,
                                    PSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    std::u16string section = AnsiWide(Section), key = AnsiWide(Key);
    std::u16string text;
    if (!LineText(Context, InfHandle, Section ? &section : nullptr, Key ? &key : nullptr, text)) return FALSE;
    return CopyOutA(text, ReturnBuffer, ReturnBufferSize, RequiredSize);
  });
}

// With INFINFO_INF_SPEC_IS_HINF, InfSpec is a handle. For any value in the name range it is a wide
// file name, which LoadInf resolves the same way whatever the mode. Such a file is loaded for this
// call only and is never put in the handle table.
PLATFORM_API BOOL SetupGetInfInformationW(LPCVOID InfSpec, DWORD SearchControl, PSP_INF_INFORMATION ReturnBuffer,
                                          DWORD ReturnBufferSize, PDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    if (!InfSpec) return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    std::shared_ptr<InfFile> inf;
    if (SearchControl == INFINFO_INF_SPEC_IS_HINF) {
      inf = Lookup(InfSpec);
      if (!inf) return (SetLastError(ERROR_INVALID_HANDLE), FALSE);
    } else if (SearchControl >= INFINFO_INF_NAME_IS_ABSOLUTE && SearchControl <= INFINFO_INF_PATH_LIST_SEARCH) {
      UINT line = 0;
      DWORD rc = LoadInf(static_cast<PCWSTR>(InfSpec), inf, line);
      if (rc) return (SetLastError(rc), FALSE);
    } else {
      return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    }
    std::u16string block = VersionBlock(*inf);
    // Unlike CopyOut's character counts, this need is in bytes: the header up to VersionData plus
    // two bytes per character of the block. A block of 20 characters needs offsetof plus 40.
    DWORD need = static_cast<DWORD>(offsetof(SP_INF_INFORMATION, VersionData) + block.size() * sizeof(WCHAR));
    if (RequiredSize) *RequiredSize = need;
    if (!ReturnBuffer) return TRUE;
    if (ReturnBufferSize < need) return (SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE);
    // One file is reported, always as WIN4.
    ReturnBuffer->InfStyle = INF_STYLE_WIN4;
    ReturnBuffer->InfCount = 1;
    std::memcpy(ReturnBuffer->VersionData, block.data(), block.size() * sizeof(WCHAR));
    return TRUE;
  });
}

PLATFORM_API BOOL SetupQueryInfVersionInformationW(PSP_INF_INFORMATION InfInformation, UINT InfIndex, PCWSTR Key,
                                                   PWSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize) {
  return Guarded<BOOL>(FALSE, [&] {
    if (!InfInformation || InfIndex >= InfInformation->InfCount) return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    // The block is ours: the path, then key and value pairs, ended by an empty key.
    std::u16string_view block(reinterpret_cast<const WCHAR*>(InfInformation->VersionData));
    const WCHAR* p = reinterpret_cast<const WCHAR*>(InfInformation->VersionData) + block.size() + 1;
    std::u16string names;
    while (*p) {
      std::u16string_view key(p);
      std::u16string_view value(p + key.size() + 1);
      if (Key && platform::CompareNoCase(key, Key) == 0) return CopyOutW(std::u16string(value), ReturnBuffer, ReturnBufferSize, RequiredSize);
      names += std::u16string(key) + u'\0';
      p += key.size() + 1 + value.size() + 1;
    }
    if (Key) return (SetLastError(ERROR_INVALID_DATA), FALSE);
    return CopyOutW(names, ReturnBuffer, ReturnBufferSize, RequiredSize, true);
  });
}

PLATFORM_API BOOL SetupDiGetActualModelsSectionW(const INFCONTEXT* Context, PVOID AlternatePlatformInfo,
                                                 PWSTR InfSectionWithExt, DWORD InfSectionWithExtSize,
                                                 PDWORD RequiredSize, PVOID Reserved) {
  return Guarded<BOOL>(FALSE, [&] {
    if (AlternatePlatformInfo || Reserved) return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    std::shared_ptr<InfFile> inf;
    const InfLine* line = LineOf(Context, inf);
    if (!line) return FALSE;
    // Field 1 is the base models name, which is returned undecorated when no decoration qualifies.
    const std::u16string* models = InfFile::Field(*line, 1);
    if (!models) return (SetLastError(ERROR_INVALID_DATA), FALSE);
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    // The architecture is AMD64 under WOW64 and X86 otherwise, so a decoration naming another
    // architecture never passes the check below.
    std::u16string arch = wow64 ? u"AMD64" : u"X86";
    long best = -1;
    std::u16string chosen = *models;
    // i runs from 2 to the value count, so values[1] through the last value are treated as
    // decorations and values[0] is not.
    for (size_t i = 2; i <= line->values.size(); ++i) {
      Decoration d;
      const std::u16string& text = line->values[i - 1];
      if (!ParseDecoration(text, d)) continue;
      if (!d.arch.empty() && d.arch != arch) continue;
      // A decoration is skipped if its version is newer than the running OS. A bare "NT" counts as
      // 0.0 and scores 0, which still beats the starting -1.
      int major = d.major < 0 ? 0 : d.major, minor = d.minor < 0 ? 0 : d.minor;
      if (major > static_cast<int>(version.dwMajorVersion) ||
          (major == static_cast<int>(version.dwMajorVersion) && minor > static_cast<int>(version.dwMinorVersion)))
        continue;
      if (d.productType >= 0 && d.productType != version.wProductType) continue;
      // The architecture bit outweighs any version. Example: on 10.0 under WOW64, NT.6.1 scores
      // 393472 and NTamd64.5.1 scores 17105152, so NTamd64.5.1 wins. Because the comparison is
      // strict, the first of equal scores is kept.
      long score = (d.arch.empty() ? 0 : 1L << 24) + major * 65536L + minor * 256L + (d.productType >= 0 ? 1 : 0);
      if (score > best) {
        best = score;
        // The decoration text is appended as written, so "ntamd64" keeps its lowercase even though
        // it was compared uppercased.
        chosen = *models + u"." + text;
      }
    }
    return CopyOutW(chosen, InfSectionWithExt, InfSectionWithExtSize, RequiredSize);
  });
}
