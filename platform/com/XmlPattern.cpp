// Translation of the DOM's selection patterns into XPath 1.0 expressions.
#include "XmlPattern.h"

namespace platform::com {

namespace {

constexpr std::string_view kIeq = "$ieq$";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsLiteral(std::string_view text) {
  return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front() &&
         text.find(text.front(), 1) == text.size() - 1;
}

std::string Folded(std::string_view operand) {
  return "translate(normalize-space(" + std::string(operand) +
         "),'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')";
}

// Finds the end of the bracketed part that starts at `open` ('['), or npos when it does not close.
// Records where a `$op$` operator stands at the top level of the part.
size_t ScanPredicate(std::string_view text, size_t open, size_t& opAt, int& operators) {
  int depth = 0;
  char quote = 0;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) return i;
    } else if (c == '$' && depth == 1) {
      size_t close = text.find('$', i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      ++operators;
      opAt = i;
      i = close;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> TranslatePattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 64);
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      out += c;
      continue;
    }
    if (c == '$' || c == ']') return std::nullopt;  // an operator or a bracket outside a predicate
    if (c != '[') {
      out += c;
      continue;
    }
    size_t opAt = std::string_view::npos;
    int operators = 0;
    size_t close = ScanPredicate(pattern, i, opAt, operators);
    if (close == std::string_view::npos || operators > 1) return std::nullopt;
    std::string_view inner = pattern.substr(i + 1, close - i - 1);
    if (operators == 0) {
      auto nested = TranslatePattern(inner);
      if (!nested) return std::nullopt;
      out += '[' + *nested + ']';
    } else {
      if (pattern.substr(opAt, kIeq.size()) != kIeq) return std::nullopt;
      std::string_view lhs = Trim(pattern.substr(i + 1, opAt - i - 1));
      std::string_view rhs = Trim(pattern.substr(opAt + kIeq.size(), close - opAt - kIeq.size()));
      auto left = TranslatePattern(lhs);
      auto right = TranslatePattern(rhs);
      if (lhs.empty() || rhs.empty() || !left || !right) return std::nullopt;
      if (IsLiteral(rhs) && lhs != ".") {
        // Any node of the left path with that text, as the pattern language compares node sets.
        out += '[' + *left + '[' + Folded(".") + '=' + Folded(*right) + "]]";
      } else {
        out += '[' + Folded(*left) + '=' + Folded(*right) + ']';
      }
    }
    i = close;
  }
  if (quote) return std::nullopt;
  return out;
}

}  // namespace platform::com
