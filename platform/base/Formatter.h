// The printf-style conversions shared by wsprintf and the inserts of FormatMessage.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One conversion: %[flags][width][.precision][size]type.
struct FormatSpec {
  bool left = false;   // '-'
  bool zero = false;   // '0'
  bool alt = false;    // '#': 0x/0X before hexadecimal numbers
  bool plus = false;   // '+' (FormatMessage inserts only)
  bool space = false;  // ' ' (FormatMessage inserts only)
  int width = -1;
  bool widthFromArgument = false;  // '*'
  int precision = -1;
  bool precisionFromArgument = false;
  enum Size { Default, Short, Long, Int64 } size = Default;
  char16_t type = 0;  // c C d i u x X o s S p
  bool literal = false;  // an unknown type: written as it stands, takes no argument
};

// What a conversion takes from the arguments.
enum class ArgKind { None, Int32, Int64, Pointer };

// Parses a conversion that starts after '%' at text[0..length). `printfFlags` (FormatMessage
// inserts) also accepts the flags '+' and ' ', '*' for width and precision, and the 'o' type. Returns the characters consumed (0 when the text ends first).
template <class Char>
size_t ParseFormatSpec(const Char* text, size_t length, bool printfFlags, FormatSpec& spec);

ArgKind ArgumentKind(const FormatSpec& spec);

// Appends one converted argument. `wideFamily` is true for the W functions, where %s and %c
// take wide text and %S and %C narrow text. Narrow text is taken in the ANSI code page.
template <class Char>
void AppendConversion(const FormatSpec& spec, uint64_t value, bool wideFamily, std::basic_string<Char>& out);

}  // namespace platform
