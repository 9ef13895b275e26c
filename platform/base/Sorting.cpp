// Linguistic comparison of texts: CompareStringW/A and the lstrcmp family.
#include <string>
#include <vector>

#include "LocaleTable.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Base letters of Latin-1 (from 0xC0) and Latin Extended-A; '*' marks a letter of its own.
constexpr char kLatin1Base[] = "AAAAAA*CEEEEIIII*NOOOOO*OUUUUY**aaaaaa*ceeeeiiii*nooooo*ouuuuy*y";
// One character for each code point from U+0100 to U+017F, with the same meaning as the Latin-1
// table.
constexpr char kLatinExtABase[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKk*LlLlLlL"
    "lLlNnNnNnn**OoOoOo**RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// The letter a character is written with, without its accent.
char16_t BaseLetter(char16_t c) {
  if (c >= 0xC0 && c <= 0xFF) {
    char b = kLatin1Base[c - 0xC0];
    return b == '*' ? c : char16_t(b);
  }
  if (c >= 0x100 && c <= 0x17F) {
    char b = kLatinExtABase[c - 0x100];
    return b == '*' ? c : char16_t(b);
  }
  switch (c) {
    case 0x386: return 0x391;
    case 0x388: return 0x395;
    case 0x389: return 0x397;
    case 0x38A: case 0x3AA: return 0x399;
    case 0x38C: return 0x39F;
    case 0x38E: case 0x3AB: return 0x3A5;
    case 0x38F: return 0x3A9;
    case 0x3AC: return 0x3B1;
    case 0x3AD: return 0x3B5;
    case 0x3AE: return 0x3B7;
    case 0x3AF: case 0x3CA: case 0x390: return 0x3B9;
    case 0x3CC: return 0x3BF;
    case 0x3CD: case 0x3CB: case 0x3B0: return 0x3C5;
    case 0x3CE: return 0x3C9;
    case 0x401: return 0x415;
    case 0x451: return 0x435;
    default: return c;
  }
}

// Four levels compared in order: primary, then accents, then case, then hyphens and apostrophes.
// The primary, accents and cases lists hold one entry per weighted character.
struct SortKey {
  std::vector<uint32_t> primary;
  std::vector<uint16_t> accents;
  std::vector<uint8_t> cases;
  std::vector<uint32_t> special;  // (position << 16) | character of hyphens and apostrophes
};

// Example: "e" and "é" get the same primary weight, (3 << 16) | UpperChar('e'), but their accent
// weights differ: 0 for "e" and UpperChar of the accented letter for "é". The order between them
// is therefore decided at the accent level.
SortKey MakeKey(const char16_t* s, size_t n, DWORD flags) {
  const bool stringSort = (flags & SORT_STRINGSORT) != 0;
  const bool ignoreSymbols = (flags & NORM_IGNORESYMBOLS) != 0;
  SortKey key;
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    if (c == 0) continue;  // no weight
    if (flags & NORM_IGNOREWIDTH) {
      if (c >= 0xFF01 && c <= 0xFF5E) c = char16_t(c - 0xFF01 + 0x21);
      else if (c == 0x3000) c = u' ';
    }
    if ((flags & NORM_IGNOREKANATYPE) && c >= 0x30A1 && c <= 0x30F6) c = char16_t(c - 0x60);
    if (c >= 0x300 && c <= 0x36F) {
      // A combining accent weighs on the character before it.
      if (!key.accents.empty()) key.accents.back() = uint16_t(key.accents.back() + c);
      continue;
    }
    if (!stringSort && (c == u'-' || c == u'\'')) {
      // The position is the number of primary weights before the mark, so "co-op" and "coop"
      // differ only at this last level.
      key.special.push_back(uint32_t(key.primary.size() << 16) | c);
      continue;
    }
    const bool alpha = IsAlphaChar(c), digit = IsDigitChar(c);
    if (ignoreSymbols && !alpha && !digit) continue;
    char16_t base = BaseLetter(c);
    uint32_t group = alpha ? 3 : digit ? 2 : 1;  // symbols, then digits, then letters
    key.primary.push_back((group << 16) | UpperChar(base));
    key.accents.push_back(base == c ? 0 : UpperChar(c));
    // A character that differs from its lower-case form weighs 1, so lower case sorts first.
    key.cases.push_back(LowerChar(c) != c ? 1 : 0);  // lower case first
  }
  return key;
}

// Lexicographic comparison, where a proper prefix sorts first; the result is -1, 0 or 1.
template <class T>
int CompareLists(const std::vector<T>& a, const std::vector<T>& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The ignore flags skip the accent or case level, while the hyphen and apostrophe level is
// compared regardless of flags.
int Compare(const char16_t* a, size_t na, const char16_t* b, size_t nb, DWORD flags) {
  SortKey ka = MakeKey(a, na, flags), kb = MakeKey(b, nb, flags);
  if (int r = CompareLists(ka.primary, kb.primary)) return r;
  if (!(flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC)))
    if (int r = CompareLists(ka.accents, kb.accents)) return r;
  if (!(flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)))
    if (int r = CompareLists(ka.cases, kb.cases)) return r;
  return CompareLists(ka.special, kb.special);
}

// Every flag CompareStringW accepts; any other bit fails with ERROR_INVALID_FLAGS.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | LINGUISTIC_IGNORECASE |
                                LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT | NORM_IGNOREKANATYPE |
                                NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

}  // namespace

}  // namespace platform

using namespace platform;

PLATFORM_API int CompareStringW(LCID Locale, DWORD dwCmpFlags, PCWSTR lpString1, int cchCount1, PCWSTR lpString2,
                                int cchCount2) try {
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwCmpFlags & ~kCompareFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // The locale is only checked for existence; it does not change the ordering.
  if (!FindLocale(Locale, CurrentProfileOrDefault())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n1 = cchCount1 < 0 ? WideLength(lpString1) : size_t(cchCount1);
  size_t n2 = cchCount2 < 0 ? WideLength(lpString2) : size_t(cchCount2);
  // Adding 2 maps -1, 0 and 1 onto CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN.
  return Compare(lpString1, n1, lpString2, n2, dwCmpFlags) + 2;
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                                int cchCount2) try {
  if (!lpString1 || !lpString2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LocaleData* l = FindLocale(Locale, CurrentProfileOrDefault());
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view s1 = cchCount1 < 0 ? std::string_view(lpString1) : std::string_view(lpString1, size_t(cchCount1));
  std::string_view s2 = cchCount2 < 0 ? std::string_view(lpString2) : std::string_view(lpString2, size_t(cchCount2));
  // The texts are in the locale's ANSI page, or the machine's when the stand-in has no table for it.
  bool ok = false;
  std::u16string w1 = MultiByteToUtf16(s1, l->ansiCodePage, &ok);
  std::u16string w2 = ok ? MultiByteToUtf16(s2, l->ansiCodePage) : MultiByteToUtf16(s2, CP_ACP);
  if (!ok) w1 = MultiByteToUtf16(s1, CP_ACP);
  return CompareStringW(Locale, dwCmpFlags, w1.data(), int(w1.size()), w2.data(), int(w2.size()));
} catch (...) {
  return platform::FailedWith<int>(0);
}

namespace {

int LstrCompare(LPCWSTR a, LPCWSTR b, DWORD flags) {
  // Two null pointers are equal, and a null pointer sorts before any text.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  // Subtracting 2 turns the CSTR_ values back into -1, 0 and 1.
  return CompareStringW(LOCALE_USER_DEFAULT, flags, a, -1, b, -1) - 2;
}

}  // namespace

PLATFORM_API int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) try {
  return LstrCompare(lpString1, lpString2, 0);
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) try {
  return LstrCompare(lpString1, lpString2, NORM_IGNORECASE);
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) try {
  // The same null rule as LstrCompare: two nulls are equal, and a null sorts before any text.
  if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : (lpString1 ? 1 : -1);
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, lpString1, -1, lpString2, -1) - 2;
} catch (...) {
  return platform::FailedWith<int>(0);
}
