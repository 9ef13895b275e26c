// UTF-8/UTF-16 conversion, invariant case mapping and character classes used throughout the stand-in.
#include "platform/Text.h"

#include "Utf8Codec.h"

namespace platform {

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Every UTF-16 unit yields at least one byte, so the string's length is a lower bound for the
  // result.
  out.reserve(text.size());
  EncodeUtf8(text.data(), text.size(), false, out);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Every byte yields at most one UTF-16 unit, so this reserve is enough for the whole result.
  out.reserve(text.size());
  DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false, out);
  return out;
}

// A null pointer gives 0. Otherwise it counts units up to the first null one.
size_t WideLength(const WCHAR* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

namespace {

// Code units whose simple case mapping is a neighbour (pairs of upper-case letter and lower-case
// letter one apart) that do not fall into the regular ranges below.
bool InRange(char16_t c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// Ranges where upper-case letters sit at even values and their lower-case forms right after.
bool EvenUpperPairRange(char16_t c) {
  // Example: U+0100 is upper case and U+0101 is its lower-case form.
  return InRange(c, 0x100, 0x12F) || InRange(c, 0x132, 0x137) || InRange(c, 0x14A, 0x177) ||
         InRange(c, 0x1DE, 0x1EF) || InRange(c, 0x1F8, 0x21F) || InRange(c, 0x222, 0x233) ||
         InRange(c, 0x3D8, 0x3EF) || InRange(c, 0x460, 0x481) || InRange(c, 0x48A, 0x4BF) ||
         InRange(c, 0x4D0, 0x52F) || InRange(c, 0x1E00, 0x1E95) || InRange(c, 0x1EA0, 0x1EFF);
}

// Ranges where upper-case letters sit at odd values and their lower-case forms right after.
bool OddUpperPairRange(char16_t c) {
  // Example: U+0139 is upper case and U+013A is its lower-case form.
  return InRange(c, 0x139, 0x148) || InRange(c, 0x179, 0x17E) || InRange(c, 0x1CD, 0x1DC) ||
         InRange(c, 0x4C1, 0x4CE);
}

// Single upper-case letters of Latin Extended-B whose lower-case form is the next code unit.
bool SingleUpperWithNext(char16_t c) {
  // The listed values are the upper-case units; the lower-case form of each is c + 1.
  switch (c) {
    case 0x182: case 0x184: case 0x187: case 0x18B: case 0x191: case 0x198: case 0x1A0:
    case 0x1A2: case 0x1A4: case 0x1A7: case 0x1AC: case 0x1AF: case 0x1B3: case 0x1B5:
    case 0x1B8: case 0x1BC: case 0x1F4:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Maps by code unit with no locale. Example: 0xE9 minus 0x20 gives 0xC9. 0xDF and 0xB5 are below
// 0xE0, so they stay unchanged, and 0xF7 is not a letter, so it is skipped.
char16_t UpperChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (c < 0x100) {
    if (c >= 0xE0 && c != 0xF7 && c != 0xFF) return char16_t(c - 0x20);
    return c == 0xFF ? char16_t(0x178) : c;
  }
  // Dotless i and long s map to plain ASCII capitals.
  if (c == 0x131) return u'I';
  if (c == 0x17F) return u'S';
  // Example: 0x101 is odd, so it gives 0x100. Even values are already upper case and are returned
  // unchanged.
  if (EvenUpperPairRange(c)) return (c & 1) ? char16_t(c - 1) : c;
  if (OddUpperPairRange(c)) return (c & 1) ? c : char16_t(c - 1);
  if (c >= 0x180 && c < 0x250) {
    // Checks the unit before c. For example, 0x183 gives 0x182 because 0x182 is in the list.
    if (SingleUpperWithNext(char16_t(c - 1))) return char16_t(c - 1);
    switch (c) {
      // Both the title-case form and the lower-case form map to the upper-case form.
      case 0x1C5: case 0x1C6: return 0x1C4;
      case 0x1C8: case 0x1C9: return 0x1C7;
      case 0x1CB: case 0x1CC: return 0x1CA;
      case 0x1F2: case 0x1F3: return 0x1F1;
      default: return c;
    }
  }
  if (c >= 0x370 && c < 0x400) {
    if (c == 0x3AC) return 0x386;
    if (InRange(c, 0x3AD, 0x3AF)) return char16_t(c - 0x25);
    // This is checked before the range below, which would otherwise map 0x3C2 to 0x3A2.
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (InRange(c, 0x3B1, 0x3CB)) return char16_t(c - 0x20);
    if (c == 0x3CC) return 0x38C;
    // Example: 0x3CD - 0x3F = 0x38E.
    if (InRange(c, 0x3CD, 0x3CE)) return char16_t(c - 0x3F);
    return c;
  }
  if (InRange(c, 0x430, 0x44F)) return char16_t(c - 0x20);
  // Example: 0x451 - 0x50 = 0x401.
  if (InRange(c, 0x450, 0x45F)) return char16_t(c - 0x50);
  if (c == 0x4CF) return 0x4C0;
  if (InRange(c, 0x561, 0x586)) return char16_t(c - 0x30);
  if (InRange(c, 0xFF41, 0xFF5A)) return char16_t(c - 0x20);
  return c;
}

// Mirrors UpperChar, but the two are not exact inverses. Here 0x130 gives 'i', yet UpperChar('i')
// gives 'I'.
char16_t LowerChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  // Maps 0xC0 to 0xDE, skipping 0xD7, up by 0x20. For example, 0xC9 gives 0xE9.
  if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? char16_t(c + 0x20) : c;
  if (c == 0x130) return u'i';
  if (c == 0x178) return 0xFF;
  if (EvenUpperPairRange(c)) return (c & 1) ? c : char16_t(c + 1);
  if (OddUpperPairRange(c)) return (c & 1) ? char16_t(c + 1) : c;
  if (c >= 0x180 && c < 0x250) {
    if (SingleUpperWithNext(c)) return char16_t(c + 1);
    switch (c) {
      case 0x1C4: case 0x1C5: return 0x1C6;
      case 0x1C7: case 0x1C8: return 0x1C9;
      case 0x1CA: case 0x1CB: return 0x1CC;
      case 0x1F1: case 0x1F2: return 0x1F3;
      default: return c;
    }
  }
  if (c >= 0x370 && c < 0x400) {
    if (c == 0x386) return 0x3AC;
    if (InRange(c, 0x388, 0x38A)) return char16_t(c + 0x25);
    if (c == 0x38C) return 0x3CC;
    if (InRange(c, 0x38E, 0x38F)) return char16_t(c + 0x3F);
    if (InRange(c, 0x391, 0x3A1) || InRange(c, 0x3A3, 0x3AB)) return char16_t(c + 0x20);
    return c;
  }
  if (InRange(c, 0x400, 0x40F)) return char16_t(c + 0x50);
  if (InRange(c, 0x410, 0x42F)) return char16_t(c + 0x20);
  if (c == 0x4C0) return 0x4CF;
  if (InRange(c, 0x531, 0x556)) return char16_t(c + 0x30);
  if (InRange(c, 0xFF21, 0xFF3A)) return char16_t(c + 0x20);
  return c;
}

// Accepts ASCII digits, the superscripts ², ³ and ¹, and a few other scripts' digit blocks,
// including full-width ones.
bool IsDigitChar(char16_t c) {
  return InRange(c, u'0', u'9') || c == 0xB2 || c == 0xB3 || c == 0xB9 || InRange(c, 0x660, 0x669) ||
         InRange(c, 0x6F0, 0x6F9) || InRange(c, 0x966, 0x96F) || InRange(c, 0xFF10, 0xFF19);
}

bool IsAlphaChar(char16_t c) {
  if (c < 0x80) return InRange(c, u'A', u'Z') || InRange(c, u'a', u'z');
  if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
  // Every unit from 0x100 up to 0x2AF counts as a letter.
  if (c < 0x2B0) return true;  // Latin Extended-A/B and IPA letters
  if (c >= 0x370 && c < 0x400)
    return c == 0x386 || InRange(c, 0x388, 0x38A) || c == 0x38C || InRange(c, 0x38E, 0x3A1) ||
           (InRange(c, 0x3A3, 0x3FF) && c != 0x3F6);
  return InRange(c, 0x400, 0x481) || InRange(c, 0x48A, 0x52F) || InRange(c, 0x531, 0x556) ||
         InRange(c, 0x561, 0x587) || InRange(c, 0x5D0, 0x5EA) || InRange(c, 0x5F0, 0x5F2) ||
         InRange(c, 0x620, 0x64A) || InRange(c, 0x66E, 0x66F) || InRange(c, 0x671, 0x6D3) ||
         c == 0x6D5 || InRange(c, 0x6FA, 0x6FC) || InRange(c, 0x905, 0x939) ||
         InRange(c, 0xE01, 0xE30) || InRange(c, 0xE32, 0xE33) || InRange(c, 0xE40, 0xE46) ||
         InRange(c, 0x1E00, 0x1FBC) || InRange(c, 0x3041, 0x3096) || InRange(c, 0x309D, 0x309F) ||
         InRange(c, 0x30A1, 0x30FA) || InRange(c, 0x30FC, 0x30FF) || InRange(c, 0x3105, 0x312F) ||
         InRange(c, 0x3131, 0x318E) || InRange(c, 0x3400, 0x4DBF) || InRange(c, 0x4E00, 0x9FFF) ||
         InRange(c, 0xAC00, 0xD7A3) || InRange(c, 0xF900, 0xFAFF) || InRange(c, 0xFF21, 0xFF3A) ||
         InRange(c, 0xFF41, 0xFF5A) || InRange(c, 0xFF66, 0xFFDC);
}

std::u16string ToUpper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = UpperChar(c);
  return out;
}

std::u16string ToLower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = LowerChar(c);
  return out;
}

// Compares upper-cased code units, not by locale. A shorter string that is a prefix of the other
// sorts first. Example: "ab" against "ABC" gives -1. A final sigma equals a capital sigma, because
// both upper-case to 0x3A3.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperChar(a[i]), y = UpperChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // Reached only when the shared prefix matches; the length alone then decides the order.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
