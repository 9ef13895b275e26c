// Splits one logical line of a resource script into tokens.
#pragma once

#include <string>
#include <vector>

#include "RcToken.h"

namespace qxrc {

class RcLexer {
 public:
  // Tokenizes `line` (comments already removed). Strings keep their escapes resolved; numbers
  // are decimal or 0x hexadecimal with optional L/U suffixes. Throws RcError on a bad token.
  static std::vector<RcToken> Tokenize(const std::string& line, const RcLocation& where);
};

}  // namespace qxrc
