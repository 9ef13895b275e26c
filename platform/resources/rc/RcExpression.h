// Integer expressions of resource scripts and of #if lines.
#pragma once

#include <cstdint>
#include <vector>

#include "RcToken.h"

namespace qxrc {

// A value and whether any operand was a long (L-suffixed) number.
struct RcValue {
  int64_t value = 0;
  bool isLong = false;
};

// C-style integer expressions with the usual precedence: unary - + ~ !, * / %, + -, << >>,
// comparisons, & ^ |, && ||, parentheses. In statement mode an identifier is an error (every
// symbol must be a defined macro); in #if mode an identifier left after expansion is 0.
class RcExpression {
 public:
  enum class Mode { Statement, Condition };

  // Parses one expression at `pos` and advances behind it. Stops at the first token that cannot
  // continue the expression (a comma, a string, a keyword ...). Throws RcError when there is none.
  static RcValue Parse(const std::vector<RcToken>& tokens, size_t& pos, Mode mode);
  // The same without the top-level '|', '||' and '&&' operators (a term of a style expression).
  static RcValue ParseTerm(const std::vector<RcToken>& tokens, size_t& pos, Mode mode);
  // Whether the token can start an expression.
  static bool CanStart(const RcToken& token);
};

}  // namespace qxrc
