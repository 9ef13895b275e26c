// Records the spooler keeps as text: escaped "Key=value" lines.
#include "RecordText.h"

#include "platform/Text.h"

namespace platform::spooler {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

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

void RecordText::AddText(std::string_view key, std::u16string_view text) { Add(key, Utf16ToUtf8(text)); }

void RecordText::AddNumber(std::string_view key, ULONGLONG number) { Add(key, std::to_string(number)); }

bool RecordText::Parse(std::string_view text) {
  m_fields.clear();
  if (text.size() > kMaxRecordBytes) return false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string value;
    value.reserve(line.size() - eq - 1);
    for (size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] != '\\') {
        value += line[i];
        continue;
      }
      if (i + 3 >= line.size() || line[i + 1] != 'x') return false;
      int h = HexDigit(line[i + 2]), l = HexDigit(line[i + 3]);
      if (h < 0 || l < 0) return false;
      value += static_cast<char>(h * 16 + l);
      i += 3;
    }
    if (!m_fields.emplace(std::string(line.substr(0, eq)), std::move(value)).second) return false;
  }
  return true;
}

std::string RecordText::Bytes(const std::string& key) const {
  auto it = m_fields.find(key);
  return it == m_fields.end() ? std::string() : it->second;
}

std::u16string RecordText::Text(const std::string& key) const { return Utf8ToUtf16(Bytes(key)); }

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
