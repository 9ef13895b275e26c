// Translation of the DOM's selection patterns into XPath 1.0 expressions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

// Translates a selection pattern (UTF-8) into the XPath 1.0 expression that gives the same nodes.
// Paths and plain predicates stand as they are; a predicate `lhs $ieq$ rhs` compares the two
// texts (white space at both ends removed) without regard to the case of A-Z: with a literal on
// the right it holds when any node of `lhs` has that text. Any other `$op$` operator, an operator
// outside a predicate, a second operator in one predicate and unbalanced brackets or quotes give
// no translation.
std::optional<std::string> TranslatePattern(std::string_view pattern);

}  // namespace platform::com
