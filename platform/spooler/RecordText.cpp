// Records the spooler keeps as text: escaped "Key=value" lines.
#include "RecordText.h"

#include <cstdint>

#include "platform/Text.h"

namespace platform::spooler {

namespace {

// Returns the value of one hex digit in either case, or -1 so that Parse rejects the escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Text as UTF-8, but a lone surrogate (which a name from an application may hold) is kept as the
// three-byte form of its code unit rather than replaced, so that every name reads back as written.
std::string ToStoredText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Writes the three-byte form of a code unit from 0x800 to 0xFFFF; e.g. U+20AC becomes E2 82 AC.
  auto put3 = [&out](uint32_t c) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      put3(c);  // also a lone surrogate
    }
  }
  return out;
}

// The reverse of ToStoredText; a byte sequence that is not one of its forms reads as U+FFFD.
std::u16string FromStoredText(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // cont also checks bounds, so a sequence cut off at the end fails its branch and only its lead
  // byte reads as U+FFFD.
  auto cont = [&bytes](size_t at) { return at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
  auto byte = [&bytes](size_t at) { return uint32_t(static_cast<unsigned char>(bytes[at])); };
  for (size_t i = 0; i < bytes.size();) {
    uint32_t b = byte(i);
    if (b < 0x80) {
      out += char16_t(b);
      ++i;
    } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
      out += char16_t(((b & 0x1F) << 6) | (byte(i + 1) & 0x3F));
      i += 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
      uint32_t c = ((b & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
      // Encoded surrogates are accepted here, which is how lone surrogates written by ToStoredText
      // come back.
      out += c < 0x800 ? u'\uFFFD' : char16_t(c);  // overlong forms are not ours
      i += 3;
    } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      uint32_t cp = ((b & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
      // Values below 0x10000 are overlong and those above 0x10FFFF are out of range; all four
      // bytes are consumed either way.
      if (cp < 0x10000 || cp > 0x10FFFF) {
        out += u'\uFFFD';
      } else {
        out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      i += 4;
    } else {
      // A stray continuation byte, a bad lead byte or a truncated sequence consumes one byte.
      out += u'\uFFFD';
      ++i;
    }
  }
  return out;
}

}  // namespace

// Bytes below 0x20, 0x7F and the backslash become \xHH with uppercase hex, e.g. "a\nb" becomes
// "a\x0Ab", so each value stays on one line. Keys are written unescaped, so they must hold no '='
// or newline to read back.
void RecordText::Add(std::string_view key, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  m_text.append(key);
  m_text += '=';
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == '\\') {
      m_text += "\\x";
      m_text += kHex[b >> 4];
      m_text += kHex[b & 15];
    } else {
      m_text += c;
    }
  }
  m_text += '\n';
}

void RecordText::AddText(std::string_view key, std::u16string_view text) { Add(key, ToStoredText(text)); }

// Numbers are stored as decimal text, which Number reads back.
void RecordText::AddNumber(std::string_view key, ULONGLONG number) { Add(key, std::to_string(number)); }

bool RecordText::Parse(std::string_view text) {
  // Fields from an earlier parse are cleared first; on failure the fields from lines before the
  // bad one remain.
  m_fields.clear();
  if (text.size() > kMaxRecordBytes) return false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines, including the empty tail after the final newline, are skipped.
    if (line.empty()) continue;
    size_t eq = line.find('=');
    // A line needs a non-empty key before its first '='; any later '=' belongs to the value.
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string value;
    value.reserve(line.size() - eq - 1);
    for (size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] != '\\') {
        value += line[i];
        continue;
      }
      // Only the \xHH form is accepted; a backslash without 'x' and two hex digits after it fails
      // the whole parse.
      if (i + 3 >= line.size() || line[i + 1] != 'x') return false;
      int h = HexDigit(line[i + 2]), l = HexDigit(line[i + 3]);
      if (h < 0 || l < 0) return false;
      value += static_cast<char>(h * 16 + l);
      i += 3;
    }
    // A repeated key fails the parse.
    if (!m_fields.emplace(std::string(line.substr(0, eq)), std::move(value)).second) return false;
  }
  return true;
}

std::string RecordText::Bytes(const std::string& key) const {
  auto it = m_fields.find(key);
  // A missing key reads as empty, just like a key stored with an empty value.
  return it == m_fields.end() ? std::string() : it->second;
}

std::u16string RecordText::Text(const std::string& key) const { return FromStoredText(Bytes(key)); }

// Returns 0 for a missing or empty value, a non-digit, more than 20 digits, or overflow, so 0 also
// means failure. Example: 18446744073709551615 reads back, but 18446744073709551616 wraps, fails
// the division check and gives 0.
ULONGLONG RecordText::Number(const std::string& key) const {
  std::string digits = Bytes(key);
  if (digits.empty() || digits.size() > 20) return 0;
  ULONGLONG n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    ULONGLONG next = n * 10 + ULONGLONG(c - '0');
    if (next / 10 != n) return 0;  // past 64 bits
    n = next;
  }
  return n;
}

}  // namespace platform::spooler
