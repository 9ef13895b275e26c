// Registry text files: export of a key tree and import of [key] sections with their values.
#include "platform/internal/RegistryText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/Text.h"

namespace platform::registry {

namespace {

// The first non-blank line of an imported file must equal one of these two headers exactly, after
// trailing blanks and CR are trimmed. Export always writes the version 5 header.
constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";
// FormatValue breaks a hex line after a comma once the running column, which counts the name and
// type prefix, reaches this value.
constexpr size_t kWrapColumn = 76;  // hex data lines are wrapped past this column
// RegEnumKeyExW fills a buffer of this many units plus one for the terminator.
constexpr size_t kMaxKeyName = 255;

// Maps the first component of a textual key path to its predefined handle. ParseKeyPath also hands
// back `name` as the canonical spelling.
struct RootKeyName {
  const char16_t* name;
  HKEY key;
};
// Searched in order with a case-insensitive compare on the path's first component. Only these four
// roots are accepted in key lines and export paths.
const RootKeyName kRootKeyNames[] = {
    {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {u"HKEY_USERS", HKEY_USERS},
};

// Fills the digits from the right and shifts `value` four bits per digit, so bits above `digits`
// hex places are dropped. For example, Hex(0x1F, 4) gives "001f" and Hex(0x1F, 1) gives "f".
std::u16string Hex(unsigned value, int digits) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out(size_t(digits), u'0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[size_t(i)] = kDigits[value & 0xF];
  return out;
}

// Escapes exactly the two characters that Parser::ReadQuoted unescapes, backslash and double
// quote, so a quoted name or string reads back unchanged.
std::u16string Quote(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out.push_back(u'\\');
    out.push_back(c);
  }
  out.push_back(u'"');
  return out;
}

// A REG_SZ whose data is exactly its text and one terminator can be written as a quoted
// string; anything else (no terminator, embedded zeros, line breaks) is kept exact as hex(1).
bool IsPlainString(const std::string& data, std::u16string* text) {
  // The data must be whole UTF-16 units with at least one unit. For example, "ab" stored as the 6
  // bytes a,0,b,0,0,0 becomes the units "ab\0", and the text is "ab".
  if (data.size() < 2 || data.size() % 2) return false;
  std::u16string units(data.size() / 2, u'\0');
  std::memcpy(units.data(), data.data(), data.size());
  if (units.back() != u'\0') return false;
  units.pop_back();
  for (char16_t c : units)
    if (c == u'\0' || c == u'\r' || c == u'\n') return false;
  *text = std::move(units);
  return true;
}

// Produces one line of the form `"name"=data`, or `@=data` for the unnamed value. Plain strings
// and 4-byte dwords get their short forms, and everything else becomes comma-separated hex bytes.
std::u16string FormatValue(std::u16string_view name, DWORD type, const std::string& data) {
  std::u16string line = name.empty() ? std::u16string(u"@") : Quote(name);
  line += u"=";
  std::u16string text;
  if (type == REG_SZ && IsPlainString(data, &text)) return line + Quote(text);
  if (type == REG_DWORD && data.size() == 4) {
    // Assembles the value little-endian: bytes 78 56 34 12 give 0x12345678, which prints as
    // "dword:12345678". A REG_DWORD of any other size falls through to hex(4).
    unsigned v = unsigned(uint8_t(data[0])) | unsigned(uint8_t(data[1])) << 8 | unsigned(uint8_t(data[2])) << 16 |
                 unsigned(uint8_t(data[3])) << 24;
    return line + u"dword:" + Hex(v, 8);
  }
  if (type == REG_BINARY) {
    line += u"hex:";
  } else {
    // hex(n): the type in hexadecimal without leading zeros.
    std::u16string digits = Hex(type, 8);
    // Strips the leading zeros, so type 2 gives "hex(2):", type 0x20 gives "hex(20):", and type 0
    // gives "hex(0):".
    size_t first = digits.find_first_not_of(u'0');
    line += u"hex(" + (first == std::u16string::npos ? std::u16string(u"0") : digits.substr(first)) + u"):";
  }
  size_t column = line.size();
  for (size_t i = 0; i < data.size(); ++i) {
    line += Hex(uint8_t(data[i]), 2);
    column += 2;
    if (i + 1 < data.size()) {
      line += u",";
      ++column;
      // The wrap comes only after a comma, so no line ends on a bare byte. The continuation is a
      // trailing backslash, CRLF and a two-space indent, which Parser::Parse joins back into one
      // line.
      if (column >= kWrapColumn) {
        line += u"\\\r\n  ";
        column = 2;
      }
    }
  }
  return line;
}

// Writes the section of one key: its header line and its values.
LONG ExportKeyValues(HKEY key, const std::u16string& path, std::u16string* text) {
  *text += u"[" + path + u"]\r\n";
  // These lengths exclude the name's terminator, hence the +1 on the name buffer. They are only
  // starting sizes, since the retry below grows the buffers.
  DWORD maxName = 0, maxData = 0;
  LONG err = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                              nullptr, nullptr);
  if (err != ERROR_SUCCESS) return err;
  std::u16string name(size_t(maxName) + 1, u'\0');
  std::string data(size_t(maxData), '\0');
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = DWORD(name.size());
    DWORD size = DWORD(data.size());
    DWORD type = 0;
    err = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (err == ERROR_NO_MORE_ITEMS) break;
    // Growing the buffers and decrementing `i` repeats the same index on the next pass. When `i`
    // is 0, the DWORD wraps to its maximum and the loop's increment brings it back to 0.
    if (err == ERROR_MORE_DATA) {  // another process made a value longer meanwhile
      name.resize(32768);
      data.resize(std::max<size_t>(size, data.size() * 2));
      --i;
      continue;
    }
    if (err != ERROR_SUCCESS) return err;
    *text += FormatValue(std::u16string_view(name.data(), nameLength), type, data.substr(0, size)) + u"\r\n";
  }
  *text += u"\r\n";
  return ERROR_SUCCESS;
}

// Writes `top` and every key below it, depth first in enumeration order. The walk keeps its own
// stack of open keys, so however deep the tree, the call stack stays flat.
LONG ExportTree(HKEY top, const std::u16string& topPath, std::u16string* text) {
  // `next` tracks each open key's enumeration position. This lets the walk return to the parent
  // after a child's subtree is done and go on with the parent's next subkey.
  struct Level {
    HKEY key;
    std::u16string path;
    DWORD next;  // index of the next subkey to visit
  };
  LONG err = ExportKeyValues(top, topPath, text);
  std::vector<Level> stack;
  if (err == ERROR_SUCCESS) stack.push_back({top, topPath, 0});
  std::u16string subkey(kMaxKeyName + 1, u'\0');
  while (err == ERROR_SUCCESS && !stack.empty()) {
    Level& level = stack.back();
    DWORD length = DWORD(subkey.size());
    err = RegEnumKeyExW(level.key, level.next, subkey.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) {
      // Index 0 is `top`, which the caller opened and also closes, so only keys opened here are
      // closed.
      if (stack.size() > 1) RegCloseKey(level.key);
      stack.pop_back();
      err = ERROR_SUCCESS;
      continue;
    }
    if (err != ERROR_SUCCESS) break;
    ++level.next;
    std::u16string childName(subkey.data(), length);
    HKEY child = nullptr;
    if ((err = RegOpenKeyExW(level.key, childName.c_str(), 0, KEY_READ, &child)) != ERROR_SUCCESS) break;
    std::u16string childPath = level.path + u"\\" + childName;
    err = ExportKeyValues(child, childPath, text);
    // The child is pushed even when exporting its values failed. The loop then stops, and the
    // closing pass below releases every key above index 0, including this one.
    stack.push_back({child, std::move(childPath), 0});
  }
  for (size_t i = 1; i < stack.size(); ++i) RegCloseKey(stack[i].key);
  return err;
}

// ---- import ----

// One change a registry text asks for.
struct Operation {
  // kCreateKey and kDeleteKey come from key lines. The value kinds act on the key most recently
  // created.
  enum Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue } kind;
  size_t line;
  HKEY root;
  std::u16string subKey;  // kCreateKey, kDeleteKey
  std::u16string name;    // values
  DWORD type = 0;
  std::string data;
};

// Parses the whole text into `ops` before anything touches the registry. On the first error, it
// records the line and message in `error` and stops.
struct Parser {
  std::vector<Operation> ops;
  RegistryTextError error;
  bool ansi = false;  // REGEDIT4: string data of hex(1), hex(2) and hex(7) is in the ANSI code page
  // Set by a `[key]` line and cleared by a `[-key]` line. Value lines are accepted only while it
  // is set.
  bool inKey = false;

  bool Fail(size_t line, std::string message) {
    error.line = line;
    error.message = std::move(message);
    return false;
  }

  static void TrimRight(std::u16string& s) {
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r')) s.pop_back();
  }
  static size_t SkipBlanks(std::u16string_view s, size_t i) {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    return i;
  }

  // Reads a quoted string starting at s[i] == '"'; i ends after the closing quote.
  static bool ReadQuoted(std::u16string_view s, size_t& i, std::u16string* out) {
    out->clear();
    ++i;
    while (i < s.size()) {
      char16_t c = s[i++];
      if (c == u'"') return true;
      if (c == u'\\' && i < s.size() && (s[i] == u'\\' || s[i] == u'"')) c = s[i++];
      out->push_back(c);
    }
    return false;
  }

  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // An empty or blank list gives no bytes. A lone digit before a comma or the end is taken as the
  // whole byte, so "a,0b" yields 0x0a, 0x0b. Anything other than a comma between bytes fails.
  static bool ParseHexBytes(std::u16string_view s, std::string* out) {
    out->clear();
    size_t i = SkipBlanks(s, 0);
    if (i == s.size()) return true;
    for (;;) {
      i = SkipBlanks(s, i);
      int hi = i < s.size() ? HexDigit(s[i]) : -1;
      if (hi < 0) return false;
      ++i;
      int lo = i < s.size() ? HexDigit(s[i]) : -1;
      int byte = hi;
      if (lo >= 0) {
        byte = hi * 16 + lo;
        ++i;
      }
      out->push_back(char(byte));
      i = SkipBlanks(s, i);
      if (i == s.size()) return true;
      if (s[i] != u',') return false;
      ++i;
    }
  }

  // The caller ensures the line starts with '['. A leading '-' inside the brackets turns the
  // section into a tree deletion. The root component must be one of kRootKeyNames. For example,
  // "[HKEY_USERS\X]" gives root HKEY_USERS with subkey "X".
  bool KeyLine(std::u16string_view line, size_t lineNo) {
    if (line.back() != u']') return Fail(lineNo, "key line without closing bracket");
    std::u16string_view inner = line.substr(1, line.size() - 2);
    bool remove = !inner.empty() && inner.front() == u'-';
    if (remove) inner.remove_prefix(1);
    Operation op{remove ? Operation::kDeleteKey : Operation::kCreateKey, lineNo, nullptr, {}, {}, 0, {}};
    // A NUL would end the name early in every call that takes it: "[-HKEY_CURRENT_USER\Software<NUL>\X]"
    // must not reach HKEY_CURRENT_USER\Software.
    if (inner.find(u'\0') != std::u16string_view::npos) return Fail(lineNo, "NUL character in a key name");
    std::u16string rootName;
    if (!ParseKeyPath(inner, &op.root, &rootName, &op.subKey))
      return Fail(lineNo, "unknown root key in \"" + Utf16ToUtf8(inner) + "\"");
    // Values after a `[-key]` line have no key to go to, so ValueLine rejects them.
    inKey = !remove;
    ops.push_back(std::move(op));
    return true;
  }

  bool ValueLine(std::u16string_view line, size_t lineNo) {
    if (!inKey) return Fail(lineNo, "value outside a key");
    Operation op{Operation::kSetValue, lineNo, nullptr, {}, {}, 0, {}};
    size_t i = 0;
    if (line[0] == u'@') {
      i = 1;
    } else if (!ReadQuoted(line, i, &op.name)) {
      return Fail(lineNo, "unterminated value name");
    }
    if (op.name.find(u'\0') != std::u16string::npos) return Fail(lineNo, "NUL character in a value name");
    i = SkipBlanks(line, i);
    if (i == line.size() || line[i] != u'=') return Fail(lineNo, "expected '=' after the value name");
    i = SkipBlanks(line, i + 1);
    // The data form is chosen by its prefix. "-" deletes the value, a quote gives REG_SZ, "dword:"
    // gives REG_DWORD, and "hex:" or "hex(n):" gives binary or type n. The prefix keywords are
    // matched case-insensitively.
    std::u16string_view rest = line.substr(i);
    if (rest == u"-") {
      op.kind = Operation::kDeleteValue;
    } else if (!rest.empty() && rest[0] == u'"') {
      std::u16string text;
      size_t j = 0;
      if (!ReadQuoted(rest, j, &text) || SkipBlanks(rest, j) != rest.size())
        return Fail(lineNo, "malformed string value");
      // Stored like the registry keeps strings: UTF-16 units plus one terminating zero unit, so
      // "ab" becomes 6 bytes.
      text.push_back(u'\0');
      op.type = REG_SZ;
      op.data.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    } else if (rest.size() >= 6 && CompareNoCase(rest.substr(0, 6), u"dword:") == 0) {
      std::u16string_view digits = rest.substr(6);
      while (!digits.empty() && (digits.back() == u' ' || digits.back() == u'\t')) digits.remove_suffix(1);
      if (digits.empty() || digits.size() > 8) return Fail(lineNo, "dword needs 1 to 8 hexadecimal digits");
      uint32_t v = 0;
      for (char16_t c : digits) {
        int d = HexDigit(c);
        if (d < 0) return Fail(lineNo, "dword needs 1 to 8 hexadecimal digits");
        v = v << 4 | uint32_t(d);
      }
      op.type = REG_DWORD;
      // The value is stored little-endian, the reverse of the byte assembly in FormatValue. For
      // example, dword:12345678 gives the bytes 78 56 34 12.
      for (int k = 0; k < 4; ++k) op.data.push_back(char((v >> (8 * k)) & 0xFF));
    } else if (rest.size() >= 3 && CompareNoCase(rest.substr(0, 3), u"hex") == 0) {
      size_t j = 3;
      op.type = REG_BINARY;
      if (j < rest.size() && rest[j] == u'(') {
        size_t close = rest.find(u')', j);
        // The type needs 1 to 8 hex digits between the parentheses. Both "hex():" and a type wider
        // than 32 bits are rejected.
        if (close == std::u16string_view::npos || close == j + 1 || close - j - 1 > 8)
          return Fail(lineNo, "malformed hex(type)");
        uint32_t t = 0;
        for (size_t k = j + 1; k < close; ++k) {
          int d = HexDigit(rest[k]);
          if (d < 0) return Fail(lineNo, "malformed hex(type)");
          t = t << 4 | uint32_t(d);
        }
        op.type = t;
        j = close + 1;
      }
      if (j >= rest.size() || rest[j] != u':') return Fail(lineNo, "expected ':' after hex");
      if (!ParseHexBytes(rest.substr(j + 1), &op.data)) return Fail(lineNo, "malformed hex data");
      // In a REGEDIT4 file, string-type hex data holds ANSI bytes and is converted to UTF-16 here.
      // Version 5 data is taken byte for byte.
      if (ansi && (op.type == REG_SZ || op.type == REG_EXPAND_SZ || op.type == REG_MULTI_SZ)) {
        std::u16string text = AnsiToUtf16(op.data);
        op.data.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
      }
    } else {
      return Fail(lineNo, "unrecognised value data");
    }
    ops.push_back(std::move(op));
    return true;
  }

  bool Parse(std::u16string_view text) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    // The text is split on LF only, and the CR of a CRLF is removed by TrimRight. Using <= means a
    // final newline yields one trailing empty line, and empty text yields a single empty line that
    // ends as "empty file".
    while (start <= text.size()) {
      size_t end = text.find(u'\n', start);
      if (end == std::u16string_view::npos) end = text.size();
      lines.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
    size_t n = 0;
    while (n < lines.size()) {
      TrimRight(lines[n]);
      if (!lines[n].empty()) break;
      ++n;
    }
    if (n == lines.size()) return Fail(1, "empty file");
    // Blank lines may come before the header. A REGEDIT4 header switches string hex data to ANSI,
    // even when the bytes were decoded as UTF-16 or UTF-8.
    if (lines[n] == kHeader4) {
      ansi = true;
    } else if (lines[n] != kHeader5) {
      return Fail(n + 1, "not a registry file (no header line)");
    }
    for (++n; n < lines.size(); ++n) {
      // Line numbers in errors are 1-based. A joined value reports the number of its first line.
      size_t lineNo = n + 1;
      std::u16string line = lines[n];
      TrimRight(line);
      size_t first = SkipBlanks(line, 0);
      // A ';' starts a comment only as the first non-blank character of a line. Key lines are
      // never joined with a following line.
      if (first == line.size() || line[first] == u';') continue;
      line.erase(0, first);
      if (line[0] == u'[') {
        if (!KeyLine(line, lineNo)) return false;
        continue;
      }
      if (line[0] != u'"' && line[0] != u'@') return Fail(lineNo, "unrecognised line");
      // A value line ending in a backslash continues on the next line.
      while (!line.empty() && line.back() == u'\\' && n + 1 < lines.size()) {
        line.pop_back();
        std::u16string next = lines[++n];
        TrimRight(next);
        line += next.substr(SkipBlanks(next, 0));
      }
      if (!ValueLine(line, lineNo)) return false;
    }
    return true;
  }
};

// Decodes the bytes of a registry file to text.
std::u16string DecodeFile(std::string_view bytes, bool* ansi) {
  *ansi = false;
  // A UTF-16LE byte-order mark means the rest is copied as raw units. An odd final byte is dropped
  // by the division.
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return text;
  }
  if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF)
    return Utf8ToUtf16(bytes.substr(3));
  // Without a byte-order mark, the text is taken as ANSI only when the file starts with REGEDIT4.
  // Every other file is read as UTF-8.
  std::string_view head = bytes.substr(0, 8);
  if (head == "REGEDIT4") {
    *ansi = true;
    return AnsiToUtf16(bytes);
  }
  return Utf8ToUtf16(bytes);  // version 5 text without a byte-order mark, as the machine tool prints it
}

}  // namespace

// Splits at the first backslash. The remainder, which may be empty or hold further backslashes,
// becomes `subKey`. On failure, the output parameters are left untouched.
bool ParseKeyPath(std::u16string_view path, HKEY* root, std::u16string* rootName, std::u16string* subKey) {
  size_t slash = path.find(u'\\');
  std::u16string_view head = path.substr(0, slash);
  for (const RootKeyName& r : kRootKeyNames) {
    if (CompareNoCase(head, r.name) == 0) {
      *root = r.key;
      *rootName = r.name;
      *subKey = slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(slash + 1));
      return true;
    }
  }
  return false;
}

LONG ExportRegistryText(std::u16string_view keyPath, std::u16string* text) {
  HKEY root = nullptr;
  std::u16string rootName, subKey;
  // An unknown root gives ERROR_BAD_PATHNAME. Errors from opening the key come back unchanged.
  if (!ParseKeyPath(keyPath, &root, &rootName, &subKey)) return ERROR_BAD_PATHNAME;
  HKEY key = nullptr;
  LONG err = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key);
  if (err != ERROR_SUCCESS) return err;
  std::u16string path = rootName;
  if (!subKey.empty()) {
    while (!subKey.empty() && subKey.back() == u'\\') subKey.pop_back();
    path += u"\\" + subKey;
  }
  *text = std::u16string(kHeader5) + u"\r\n\r\n";
  err = ExportTree(key, path, text);
  RegCloseKey(key);
  return err;
}

// Produces UTF-16LE with a byte-order mark, the form DecodeFile reads back through its first
// branch.
std::string EncodeRegistryFile(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return bytes;
}

// Nothing is changed unless the whole text parses. The operations then run in file order and stop
// at the first failure, leaving the earlier ones applied. `error` may be null.
LONG ImportRegistryText(std::string_view bytes, RegistryTextError* error) {
  Parser parser;
  std::u16string text = DecodeFile(bytes, &parser.ansi);
  if (!parser.Parse(text)) {
    if (error) *error = parser.error;
    return ERROR_INVALID_DATA;
  }
  HKEY current = nullptr;
  LONG result = ERROR_SUCCESS;
  // Records the operation's line and the error code in `error`, and sets `result`, which ends the
  // loop after the current operation.
  auto fail = [&](const Operation& op, const char* what, LONG err) {
    if (error) {
      error->line = op.line;
      error->message = std::string(what) + " (error " + std::to_string(err) + ")";
    }
    result = err;
  };
  for (const Operation& op : parser.ops) {
    LONG err = ERROR_SUCCESS;
    switch (op.kind) {
      case Operation::kCreateKey:
        if (current) RegCloseKey(current);
        current = nullptr;
        // Each key section closes the previous section's handle and opens its own, creating
        // missing keys along the path. The following value lines write through this handle.
        err = RegCreateKeyExW(op.root, op.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &current, nullptr);
        if (err != ERROR_SUCCESS) fail(op, "cannot create the key", err);
        break;
      case Operation::kDeleteKey:
        if (current) RegCloseKey(current);
        current = nullptr;
        err = RegDeleteTreeW(op.root, op.subKey.c_str());
        // Deleting a key or value that is already absent counts as success.
        if (err == ERROR_FILE_NOT_FOUND) err = ERROR_SUCCESS;
        if (err != ERROR_SUCCESS) fail(op, "cannot delete the key", err);
        break;
      case Operation::kSetValue:
        err = RegSetValueExW(current, op.name.c_str(), 0, op.type, reinterpret_cast<const BYTE*>(op.data.data()),
                             DWORD(op.data.size()));
        if (err != ERROR_SUCCESS) fail(op, "cannot set the value", err);
        break;
      case Operation::kDeleteValue:
        err = RegDeleteValueW(current, op.name.c_str());
        if (err == ERROR_FILE_NOT_FOUND) err = ERROR_SUCCESS;
        if (err != ERROR_SUCCESS) fail(op, "cannot delete the value", err);
        break;
    }
    if (result != ERROR_SUCCESS) break;
  }
  if (current) RegCloseKey(current);
  return result;
}

LONG ImportRegistryFile(const std::filesystem::path& file, RegistryTextError* error) {
  // The whole file is read into memory. EINTR retries the read, and the loop stops at end of file
  // or on another read error.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  char buffer[65536];
  ssize_t n = 0;
  while (fd >= 0 && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) bytes.append(buffer, size_t(n));
  if (fd >= 0) ::close(fd);
  if (fd < 0 || n < 0) {
    if (error) *error = {0, "cannot read " + file.string()};
    return ERROR_FILE_NOT_FOUND;
  }
  return ImportRegistryText(bytes, error);
}

}  // namespace platform::registry
