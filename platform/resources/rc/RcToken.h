// One token of a resource script after preprocessing.
#pragma once

#include <cstdint>
#include <string>

#include "RcError.h"

namespace qxrc {

enum class RcTokenKind { Identifier, Number, String, Punct, End };

struct RcToken {
  RcTokenKind kind = RcTokenKind::End;
  std::string text;        // identifier or punctuator text; the source spelling of a number
  int64_t value = 0;       // numbers: the value (32-bit arithmetic is applied by the users)
  bool isLong = false;     // numbers: written with an L suffix (a 32-bit item in data blocks)
  bool isWide = false;     // strings: written L"..."
  std::string bytes;       // narrow strings: the bytes after escapes (UTF-8 text of the script)
  std::u16string wide;     // wide strings: the UTF-16 units after escapes
  RcLocation where;

  bool Is(RcTokenKind k, const char* t) const { return kind == k && text == t; }
  bool IsPunct(const char* t) const { return Is(RcTokenKind::Punct, t); }
  // Identifier equal to `keyword` regardless of case (statement keywords are case-insensitive).
  bool IsKeyword(const char* keyword) const;
  // The string's text as UTF-16: wide strings as written, narrow strings decoded from UTF-8.
  std::u16string WideText() const;
};

}  // namespace qxrc
