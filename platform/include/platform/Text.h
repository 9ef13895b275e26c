// UTF-8/UTF-16 conversions, case mapping, character classes and ANSI conversions for the stand-in's own C++ code.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16. Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Length of a zero-terminated UTF-16 string (0 for null).
size_t WideLength(const WCHAR* text);
// Case-insensitive comparison of UTF-16 text as the platform's registry and file names compare
// (simple upper-casing of each code unit, invariant culture).
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// Upper- and lower-cases one UTF-16 code unit the way CharUpperW/CharLowerW do for single
// characters. The tables are the stand-in's own (Latin-1, Latin Extended-A/B and Additional,
// Greek, Cyrillic, Armenian, full-width Latin) and never depend on the process locale.
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);
// Character classes as IsCharAlphaW and the C1_DIGIT class answer them.
bool IsAlphaChar(char16_t c);
bool IsDigitChar(char16_t c);

// Text in an 8-bit code page (CP_ACP, CP_OEMCP, CP_UTF8 or a supported single-byte page) to
// UTF-16 and back, as MultiByteToWideChar/WideCharToMultiByte without flags convert it.
// Bytes the page does not define become U+FFFD; characters it cannot hold become '?' and set
// *usedDefault. An unsupported code page gives an empty result and sets *ok to false.
std::u16string MultiByteToUtf16(std::string_view text, UINT codePage = 0, bool* ok = nullptr);
std::string Utf16ToMultiByte(std::u16string_view text, UINT codePage = 0, bool* usedDefault = nullptr,
                             bool* ok = nullptr);

// Text of the stand-in's own A functions (files, registry, kernel objects, modules, resources,
// version and debug output): MultiByteToUtf16/Utf16ToMultiByte with CP_ACP, except that a machine
// page the stand-in cannot convert (the double-byte pages) is read as Windows-1252, which keeps every
// byte (ANSI -> UTF-16 -> ANSI gives the bytes back) instead of turning names into empty strings. As everywhere, each
// UTF-16 unit the page cannot hold becomes one '?', so a character outside the BMP becomes two.
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);

}  // namespace platform
