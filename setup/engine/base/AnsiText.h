// Helpers for the installer's 8-bit text in the machine's ANSI code page.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/Types.h"

// Upper case of one character of the ANSI code page.
// A null or empty text.
inline bool IsEmptyText(const char* text) { return !text || !*text; }

char UpperAnsi(char c);
std::string ToUpperAnsi(std::string_view text);
// Compares without regard to case, character by character: <0, 0, >0.
int CompareNoCaseAnsi(std::string_view a, std::string_view b);
bool EqualNoCaseAnsi(std::string_view a, std::string_view b);
// Copies text into a buffer of `size` bytes, cut to size - 1 and terminated; nothing for size 0.
void CopyBounded(char* buffer, size_t size, std::string_view text);
// Removes the given characters from both ends.
std::string_view TrimChars(std::string_view text, std::string_view chars);
// printf into a string (no length limit).
std::string FormatAnsi(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatAnsiV(const char* format, va_list args);
// Replaces every occurrence of `from` (case-sensitive).
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// The installer's one reading of a number in configuration text, upper-cased first: with "0X"
// anywhere, every "0X" is dropped and the last (at most eight) characters are hexadecimal digits,
// read from the last one back, a character that is none counting as 0. Otherwise decimal: with
// `signedDecimal` leading blanks and tabs are skipped and a sign may follow (the 32-bit result
// taken as unsigned, -1 giving 0xFFFFFFFF); without it the leading digits alone. No digits give 0.
DWORD ParseNumberText(const char* text, bool signedDecimal);
