// UTF-16 <-> ANSI code page conversions used by the registry's A functions and text import.
#include "AnsiText.h"

#include "platform/Machine.h"
#include "platform/Text.h"

namespace platform::registry {

namespace {

constexpr UINT kUtf8CodePage = 65001;

// Windows-1252 0x80..0x9F; 0 marks the five bytes the code page leaves undefined (they map to
// the C1 control of the same value, as the platform's converter does).
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t Cp1252ToWide(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) {
    char16_t w = kCp1252High[c - 0x80];
    return w ? w : char16_t(c);
  }
  return char16_t(c);
}

int WideToCp1252(char16_t w) {
  if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) return int(w);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == w) return 0x80 + i;
    if (kCp1252High[i] == 0 && w == char16_t(0x80 + i)) return 0x80 + i;
  }
  return -1;
}

}  // namespace

UINT AnsiCodePage() {
  std::shared_ptr<Machine> machine = CurrentMachine();
  return machine ? machine->Profile().ansiCodePage : 1252;
}

std::u16string AnsiToWide(std::string_view text, UINT codePage) {
  if (codePage == kUtf8CodePage) return Utf8ToUtf16(text);
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(Cp1252ToWide(static_cast<unsigned char>(c)));
  return out;
}

std::string WideToAnsi(std::u16string_view text, UINT codePage) {
  if (codePage == kUtf8CodePage) return Utf16ToUtf8(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t w = text[i];
    // A surrogate pair is one character: one replacement, not two.
    if (w >= 0xD800 && w <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    int c = WideToCp1252(w);
    out.push_back(c < 0 ? '?' : char(c));
  }
  return out;
}

}  // namespace platform::registry
