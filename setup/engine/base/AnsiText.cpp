// Helpers for the installer's 8-bit text in the machine's ANSI code page.
#include "AnsiText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"

// Non-ASCII bytes go through UTF-16 and back so that the code page's own case mapping applies. A
// byte that does not convert to exactly one character, or whose upper case has no single-byte form
// (it comes back as '?'), is returned unchanged.
char UpperAnsi(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<char>(u - 32) : c;
  std::u16string wide = platform::AnsiToUtf16(std::string_view(&c, 1));
  if (wide.size() != 1) return c;
  std::string back = platform::Utf16ToAnsi(std::u16string(1, platform::UpperChar(wide[0])));
  return back.size() == 1 && back[0] != '?' ? back[0] : c;
}

std::string ToUpperAnsi(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAnsi(c);
  return out;
}

int CompareNoCaseAnsi(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned after upper-casing, so characters at 0x80 and above sort
    // after ASCII. When one text is a prefix of the other, the shorter one sorts first.
    unsigned char x = static_cast<unsigned char>(UpperAnsi(a[i])), y = static_cast<unsigned char>(UpperAnsi(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCaseAnsi(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCaseAnsi(a, b) == 0;
}

void CopyBounded(char* buffer, size_t size, std::string_view text) {
  if (!buffer || size == 0) return;
  // One byte is kept for the terminator: with size 5, "abcdefg" is copied as "abcd".
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n) std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

std::string_view TrimChars(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

std::string FormatAnsiV(const char* format, va_list args) {
  va_list copy;
  // The argument list is walked twice, once to measure and once to write, so the measuring pass
  // uses a copy. A format error (a negative count) or empty output gives an empty string.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string FormatAnsi(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatAnsiV(format, args);
  va_end(args);
  return out;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // The search resumes after the inserted text, so that text is never searched again: replacing
    // "a" with "aa" in "aa" gives "aaaa" and stops.
    pos += to.size();
  }
}

DWORD ParseNumberText(const char* text, bool signedDecimal) {
  if (!text) return 0;
  std::string t = ToUpperAnsi(text);
  if (t.find("0X") != std::string::npos) {
    ReplaceAll(t, "0X", "");
    DWORD value = 0, weight = 1;
    size_t digits = 0;
    // For "0x1F", the remaining "1F" is read from the end: 15 + 1 * 16 = 31. "0x1G" gives 16,
    // because G counts as 0 but still takes a place. Stopping at eight digits keeps weight from
    // shifting out.
    for (size_t i = t.size(); i > 0 && digits < 8; --i, ++digits) {
      char c = t[i - 1];
      DWORD d = (c >= '0' && c <= '9')   ? static_cast<DWORD>(c - '0')
                : (c >= 'A' && c <= 'F') ? static_cast<DWORD>(c - 'A' + 10)
                                         : 0;
      value += d * weight;
      weight <<= 4;
    }
    return value;
  }
  size_t i = 0;
  bool negative = false;
  if (signedDecimal) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  }
  uint32_t value = 0;
  // Reading stops at the first non-digit, so without signedDecimal a leading blank gives 0. Values
  // too large for 32 bits wrap modulo 2^32.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(t[i] - '0');
  return negative ? 0u - value : value;
}
