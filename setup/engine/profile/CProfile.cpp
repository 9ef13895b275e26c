// CProfile: reading a text profile (comments, quotes, lines, sections) and its typed queries.
#include "CProfile.h"

#include <cstring>
#include <vector>

#include "AnsiText.h"
#include "CLog.h"
#include "platform/Base.h"
#include "platform/Files.h"

namespace {

constexpr size_t kLineBuffer = 4096;          // a line holds at most 4095 characters
constexpr size_t kWorkBuffer = 32768;         // values are expanded in this much room
constexpr size_t kMaxProfileBytes = 16u << 20;  // larger files are not configuration files
// Expansion of %NAME% stops after this many substitutions: a string that refers to itself,
// directly or through others, would otherwise be expanded without end.
constexpr int kMaxSubstitutions = 1000;


// Fields of a control value: cut at commas, runs of commas counting as one.
std::vector<std::string> Fields(const char* value) {
  // Example: ",10,,20," gives {"10","20"}; spaces inside a field are kept.
  std::vector<std::string> fields;
  std::string_view v(value);
  size_t pos = 0;
  while (pos < v.size()) {
    while (pos < v.size() && v[pos] == ',') ++pos;
    if (pos >= v.size()) break;
    size_t end = v.find(',', pos);
    if (end == std::string_view::npos) end = v.size();
    fields.emplace_back(v.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

}  // namespace

CProfile::CProfile() : m_bLoaded(false), m_bStringLoaded(false), m_szFileName{} {}

CProfile::CProfile(const char* profileFile, const char* stringFile) : CProfile() {
  // Create always reports PROFILE_OK; whether the file was read shows only in m_bLoaded.
  Create(profileFile, stringFile, false);
}

CProfile::~CProfile() {
  m_StringList.ClearAll();
  m_SectionList.ClearAll();
}

// The file is read into the lists without clearing them first, which Reload does, and the string
// file is read only when the main file was read.
DWORD CProfile::Create(const char* profileFile, const char* stringFile, bool) {
  // A path the record cannot hold is not read at all.
  if (!IsEmptyText(profileFile) && std::strlen(profileFile) < sizeof m_szFileName &&
      LoadFile(profileFile, m_SectionList) == PROFILE_OK) {
    // The name is stored only after a successful read, so SetData/SetValue refuse to write when it
    // is empty.
    CopyBounded(m_szFileName, sizeof m_szFileName, profileFile);
    m_bLoaded = true;
    if (!IsEmptyText(stringFile) && LoadFile(stringFile, m_StringList) == PROFILE_OK) m_bStringLoaded = true;
  }
  return PROFILE_OK;
}

DWORD CProfile::Reload(const char* profileFile, const char* stringFile) {
  // Flags and lists are cleared before reading, so a read that fails leaves no sections or strings
  // behind.
  m_bLoaded = false;
  m_bStringLoaded = false;
  m_StringList.ClearAll();
  m_SectionList.ClearAll();
  return Create(profileFile, stringFile, false);
}

DWORD CProfile::LoadFile(const char* path, CSectionList& list) {
  if (IsEmptyText(path)) return PROFILE_BAD_ARGUMENT;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD code = PROFILE_OK;
  std::string bytes;
  DWORD size = GetFileSize(file, nullptr);
  // INVALID_FILE_SIZE is treated as an error only when the system also reports one.
  if (size == INVALID_FILE_SIZE && GetLastError() != 0) {
    code = GetLastError();
  } else if (size > kMaxProfileBytes) {
    code = PROFILE_TOO_SMALL;
  } else {
    bytes.reserve(size + 2);  // and the line end put after the text
    bytes.resize(size);
    DWORD read = 0;
    // An empty file skips the read, and `read` stays 0.
    if (size && !ReadFile(file, bytes.data(), size, &read, nullptr)) code = GetLastError();
    // Only the bytes actually read are kept.
    bytes.resize(read);
  }
  CloseHandle(file);
  if (code != PROFILE_OK) return code;
  // The added line end makes the last line readable, since ReadOneLine ignores text after the
  // final "\n".
  bytes += "\r\n";
  std::string clean;
  ProcessData(bytes, clean);
  Parsing(clean, list, path);
  return PROFILE_OK;
}

// Removes comments outside quotes and turns every run of line ends into one "\r\n". inQuotes is
// not reset at a line end, so an unmatched quote keeps comment markers literal on the lines that
// follow.
void CProfile::ProcessData(const std::string& in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  bool inQuotes = false;
  bool atLineStart = true;
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    if (!inQuotes && n - i >= 2 && in[i] == '/' && in[i + 1] == '/') {
      while (i < n && in[i] != '\r' && in[i] != '\n') ++i;
      while (i < n && (in[i] == '\r' || in[i] == '\n')) ++i;
      // Example: "key=1 // x\r\n" becomes "key=1 \r\n", while a comment that fills its whole line
      // leaves nothing.
      if (!atLineStart) out += "\r\n";
      atLineStart = true;
      continue;
    }
    if (!inQuotes && n - i >= 2 && in[i] == '/' && in[i + 1] == '*') {
      size_t close = in.find("*/", i + 2);
      if (close == std::string::npos) break;
      i = close + 2;
      continue;
    }
    char c = in[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      while (i < n && (in[i] == '\r' || in[i] == '\n')) ++i;
      atLineStart = true;
      continue;
    }
    if (c == '"') inQuotes = !inQuotes;
    out += c;
    atLineStart = false;
    ++i;
  }
}

DWORD CProfile::ReadOneLine(const std::string& text, size_t& pos, std::string& line) {
  size_t end = text.find('\n', pos);
  if (end == std::string::npos) return 259;  // ERROR_NO_MORE_ITEMS: text after the last line end is not read
  // A "\r" just before the "\n" is not part of the line.
  size_t stop = end > pos && text[end - 1] == '\r' ? end - 1 : end;
  std::string_view raw(text.data() + pos, stop - pos);
  // The position moves past the line before the length check, so an over-long line is skipped and
  // reading goes on.
  pos = end + 1;
  // Length is checked before trimming: 4096 raw characters are rejected even if most of them are
  // spaces.
  if (raw.size() >= kLineBuffer) return PROFILE_TOO_SMALL;
  line.assign(TrimChars(raw, " \t"));
  return PROFILE_OK;
}

// Checked on the trimmed line, so "[]" and "[a]b]" also count as sections.
bool CProfile::IsSection(const std::string& line) { return !line.empty() && line.front() == '[' && line.back() == ']'; }

void CProfile::Parsing(const std::string& text, CSectionList& list, const char* path) {
  size_t pos = 0;
  std::string line;
  SECTION_LIST* current = nullptr;
  int number = 0;
  for (;;) {
    DWORD rc = ReadOneLine(text, pos, line);
    if (rc == 259) break;
    ++number;
    if (rc == PROFILE_TOO_SMALL) {
      // An over-long line is skipped alone; the rest of the file is still read.
      GetLog().WriteLog("Profile line %d of [%s] is longer than 4095 characters and was skipped", number,
                        path ? path : "");
      continue;
    }
    if (line.empty()) continue;
    if (IsSection(line)) {
      // The whole bracketed line is passed as the section name.
      current = list.AddSection(line.c_str(), nullptr);
      continue;
    }
    // Lines before the first section header belong to no section and are dropped.
    if (current) list.AddLine(current, line.c_str(), false, nullptr);
  }
}

DWORD CProfile::GetStringValue(const char* name, char* buffer, DWORD size) {
  char value[4096];  // written terminated by a lookup that finds the name
  value[0] = 0;
  // The name is looked up with its % signs, so %APP% is the key "%APP%"; the string file wins over
  // the profile's own [STRINGS].
  bool found = (m_bStringLoaded && m_StringList.GetValue("STRINGS", name, value, sizeof value, 0)) ||
               m_SectionList.GetValue("STRINGS", name, value, sizeof value, 0);
  if (!found) return PROFILE_MISSING;
  // Quote characters are trimmed from the value's ends, so "My App" in quotes yields My App.
  CopyBounded(buffer, size, TrimChars(value, "\""));
  return PROFILE_OK;
}

DWORD CProfile::ConvertDefinedString(char* buffer, DWORD size, bool convertEscapes) {
  // GetString avoids this failure by converting only non-empty values.
  if (!buffer || !*buffer || size == 0) return PROFILE_BAD_ARGUMENT;
  std::string text(buffer);
  DWORD code = PROFILE_OK;
  int substitutions = 0;
  std::vector<char> value;  // made at the first reference: most values have none
  size_t first = text.find('%');
  while (first != std::string::npos) {
    size_t second = text.find('%', first + 1);
    if (second == std::string::npos) break;
    std::string reference = text.substr(first, second - first + 1);
    // The 32768-byte room is allocated only at the first %...% pair.
    if (value.empty()) value.resize(kWorkBuffer);
    if (GetStringValue(reference.c_str(), value.data(), static_cast<DWORD>(value.size())) == PROFILE_OK) {
      if (++substitutions > kMaxSubstitutions) return PROFILE_TOO_SMALL;  // the caller's text stays as it was
      // Every occurrence is replaced, and the search restarts at the same place, so inserted text
      // is expanded again: A="x%B%y" and B="z" give "xzy".
      ReplaceAll(text, reference, value.data());
      // On this failure, as on the others, the caller's buffer is left unchanged.
      if (text.size() >= kWorkBuffer) return PROFILE_TOO_SMALL;
      code = PROFILE_OK;
      first = text.find('%', first);
    } else {
      // The result reflects the last lookup: a miss followed by a hit ends as PROFILE_OK.
      code = PROFILE_MISSING;
      // The closing '%' of an unknown name opens the next pair: in "50% of %APP%", "% of %" is
      // missed first and then "%APP%" is found.
      first = second;
    }
  }
  // Escapes are converted after substitution, so escapes written in [STRINGS] values are converted
  // as well.
  if (convertEscapes) {
    ReplaceAll(text, "\\r", "\r");
    ReplaceAll(text, "\\n", "\n");
  }
  // The expanded text plus its terminator must fit the caller's size.
  if (text.size() >= size) return PROFILE_TOO_SMALL;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return code;
}

DWORD CProfile::GetString(const char* section, const char* key, char* buffer, DWORD size, bool convertEscapes) {
  if (!section || IsEmptyText(key) || !buffer || size == 0) return PROFILE_BAD_ARGUMENT;
  if (!m_SectionList.GetValue(section, key, buffer, size, 0)) return PROFILE_MISSING;
  // A failed conversion still reports PROFILE_OK, and the buffer keeps the unexpanded value.
  if (*buffer) ConvertDefinedString(buffer, size, convertEscapes);
  return PROFILE_OK;
}

DWORD CProfile::GetDword(const char* section, const char* key, DWORD* value) {
  if (!section || IsEmptyText(key) || !value) return PROFILE_BAD_ARGUMENT;
  char text[kLineBuffer];
  if (!m_SectionList.GetValue(section, key, text, sizeof text, 0)) return PROFILE_MISSING;
  *value = StringToDword(text);
  return PROFILE_OK;
}

DWORD CProfile::GetControl(const char* section, const char* key, SIZE* size) {
  if (IsEmptyText(section) || IsEmptyText(key) || !size) return PROFILE_BAD_ARGUMENT;
  char text[kLineBuffer];
  if (!m_SectionList.GetValue(section, key, text, sizeof text, 0)) return PROFILE_MISSING;
  std::vector<std::string> f = Fields(text);
  // Fields past the second are ignored.
  if (f.size() < 2) return PROFILE_BAD_ARGUMENT;
  size->cx = static_cast<LONG>(StringToDword(f[0].c_str()));
  size->cy = static_cast<LONG>(StringToDword(f[1].c_str()));
  return PROFILE_OK;
}

DWORD CProfile::GetControl(const char* section, const char* key, POINT* point) {
  if (!point) return PROFILE_BAD_ARGUMENT;
  SIZE s{};
  // Every failure, a missing key included, becomes PROFILE_BAD_ARGUMENT.
  if (GetControl(section, key, &s) != PROFILE_OK) return PROFILE_BAD_ARGUMENT;
  point->x = s.cx;
  point->y = s.cy;
  return PROFILE_OK;
}

DWORD CProfile::GetControl(const char* section, const char* key, COLORREF* colour) {
  if (IsEmptyText(section) || IsEmptyText(key) || !colour) return PROFILE_BAD_ARGUMENT;
  char text[kLineBuffer];
  if (!m_SectionList.GetValue(section, key, text, sizeof text, 0)) return PROFILE_MISSING;
  std::vector<std::string> f = Fields(text);
  if (f.size() < 3) return PROFILE_BAD_ARGUMENT;
  DWORD r = StringToDword(f[0].c_str()) & 0xFF, g = StringToDword(f[1].c_str()) & 0xFF,
        b = StringToDword(f[2].c_str()) & 0xFF;
  *colour = r + g * 256 + b * 65536;
  return PROFILE_OK;
}

DWORD CProfile::GetControl(const char* section, const char* key, RECT* rect) {
  if (IsEmptyText(section) || IsEmptyText(key) || !rect) return PROFILE_BAD_ARGUMENT;
  char text[kLineBuffer];
  // A missing key here gives PROFILE_BAD_ARGUMENT, where the SIZE and colour readers give
  // PROFILE_MISSING.
  if (!m_SectionList.GetValue(section, key, text, sizeof text, 0)) return PROFILE_BAD_ARGUMENT;
  std::vector<std::string> f = Fields(text);
  if (f.size() < 4) return PROFILE_BAD_ARGUMENT;
  rect->left = static_cast<LONG>(StringToDword(f[0].c_str()));
  rect->top = static_cast<LONG>(StringToDword(f[1].c_str()));
  rect->right = static_cast<LONG>(StringToDword(f[2].c_str()));
  rect->bottom = static_cast<LONG>(StringToDword(f[3].c_str()));
  return PROFILE_OK;
}

DWORD CProfile::StringToDword(const char* text) { return ParseNumberText(text, true); }

DWORD CProfile::GetSectionName(char* buffer, DWORD size, bool zeroSeparated) {
  if (!buffer || size == 0) return PROFILE_BAD_ARGUMENT;
  if (zeroSeparated) {
    std::memset(buffer, 0, size);
  } else {
    // In space mode the only zero is the last byte, so the names are followed by spaces up to the
    // end of the buffer.
    std::memset(buffer, ' ', size);
    buffer[size - 1] = 0;
  }
  if (!m_SectionList.m_pSectionHead) return PROFILE_MISSING;
  DWORD pos = 0;
  for (SECTION_LIST* s = m_SectionList.m_pSectionHead; s; s = s->pNext) {
    DWORD length = static_cast<DWORD>(std::strlen(s->szSection));
    if (length == 0) continue;
    // Room for the name and its separator, and a terminating zero after the whole list.
    if (length + 1 >= size - pos) return PROFILE_TOO_SMALL;
    std::memcpy(buffer + pos, s->szSection, length);
    pos += length;
    buffer[pos++] = zeroSeparated ? '\0' : ' ';
  }
  return PROFILE_OK;
}

DWORD CProfile::GetAllKey(const char* section, char* buffer, DWORD size, bool skipKeyOnly) {
  if (IsEmptyText(section) || !buffer || size == 0) return PROFILE_BAD_ARGUMENT;
  SECTION_LIST* s = m_SectionList.FindSection(section);
  if (!s) return PROFILE_MISSING;
  // The zero fill supplies each entry's terminator and the list's closing empty entry, unless the
  // entries reach the buffer's last byte.
  std::memset(buffer, 0, size);
  std::vector<char> work(kWorkBuffer);
  DWORD pos = 0;
  for (LINE_LIST* line = s->pFirstLine; line; line = line->pNext) {
    std::string entry;
    if (line->szValue[0]) {
      entry = std::string(line->szKey) + " = " + line->szValue;
      CopyBounded(work.data(), work.size(), entry);
      // Expansion here always converts escapes, whatever the owner's setting; on failure the
      // copied text is kept as it was.
      ConvertDefinedString(work.data(), static_cast<DWORD>(work.size()), true);
      entry = work.data();
    } else if (!skipKeyOnly) {
      entry = line->szKey;
    }
    if (entry.empty()) continue;
    // An entry and its zero must fit in the remaining room; after a buffer filled exactly, any
    // further entry fails.
    if (entry.size() >= size - pos) return PROFILE_TOO_SMALL;
    std::memcpy(buffer + pos, entry.data(), entry.size());
    pos += static_cast<DWORD>(entry.size()) + 1;
  }
  return PROFILE_OK;
}

DWORD CProfile::SetData(const char* section, const char* key, const char* value) {
  // A profile that was never read has no file to write into.
  if (!m_szFileName[0]) return 2;  // ERROR_FILE_NOT_FOUND
  // Only the file on disk changes; the loaded lists keep the old values until Reload.
  if (!WritePrivateProfileStringA(section, key, value, m_szFileName)) return GetLastError();
  return PROFILE_OK;
}

DWORD CProfile::SetValue(const char* section, const char* key, const char* text) {
  if (!section || !key || !text) return PROFILE_BAD_ARGUMENT;
  if (*section && *key) return SetData(section, key, text);
  if (*section && !*key) {
    if (!m_szFileName[0]) return 2;
    // With an empty key, the section's entries are replaced by the empty list passed here.
    if (!WritePrivateProfileSectionA(section, "", m_szFileName)) return GetLastError();
    return PROFILE_OK;
  }
  // An empty section name is refused whatever the key.
  return PROFILE_BAD_ARGUMENT;
}

DWORD CProfile::SetValue(const char* section, const char* key, DWORD value) {
  if (IsEmptyText(section) || IsEmptyText(key)) return PROFILE_BAD_ARGUMENT;
  // Written signed, so 4294967295 is stored as "-1".
  return SetData(section, key, FormatAnsi("%d", static_cast<int>(value)).c_str());
}

DWORD CProfile::SetValue(const char* section, const char* key, const POINT* point) {
  if (IsEmptyText(section) || IsEmptyText(key) || !point) return PROFILE_BAD_ARGUMENT;
  SIZE size{point->x, point->y};
  return SetValue(section, key, &size);
}

DWORD CProfile::SetValue(const char* section, const char* key, const SIZE* size) {
  if (IsEmptyText(section) || IsEmptyText(key) || !size) return PROFILE_BAD_ARGUMENT;
  return SetData(section, key, FormatAnsi("%d,%d", static_cast<int>(size->cx), static_cast<int>(size->cy)).c_str());
}

DWORD CProfile::SetValue(const char* section, const char* key, COLORREF* colour) {
  if (IsEmptyText(section) || IsEmptyText(key) || !colour) return PROFILE_BAD_ARGUMENT;
  DWORD c = *colour;
  // The inverse of the colour reader: 33023 is written as "255,128,0".
  return SetData(section, key, FormatAnsi("%d,%d,%d", static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                          static_cast<int>((c >> 16) & 0xFF)).c_str());
}

DWORD CProfile::SetValue(const char* section, const char* key, const RECT* rect) {
  if (IsEmptyText(section) || IsEmptyText(key) || !rect) return PROFILE_BAD_ARGUMENT;
  return SetData(section, key, FormatAnsi("%d,%d,%d,%d", static_cast<int>(rect->left), static_cast<int>(rect->top),
                                          static_cast<int>(rect->right), static_cast<int>(rect->bottom)).c_str());
}
