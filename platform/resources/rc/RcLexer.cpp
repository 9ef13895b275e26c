// Tokenizer of resource-script lines: identifiers, numbers, strings with escapes, punctuators.
#include "RcLexer.h"

#include <cctype>

#include "platform/Text.h"

namespace qxrc {

// Compares without regard to case and requires equal length, so "Dialog" matches "DIALOG" but
// "DIALOGEX" does not.
bool RcToken::IsKeyword(const char* keyword) const {
  if (kind != RcTokenKind::Identifier) return false;
  size_t i = 0;
  for (; keyword[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(keyword[i])))
      return false;
  }
  return i == text.size();
}

// Narrow strings are held as bytes and converted from UTF-8 on each call. Wide strings are
// returned as they were read.
std::u16string RcToken::WideText() const { return isWide ? wide : platform::Utf8ToUtf16(bytes); }

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a string literal starting at the opening quote; `pos` ends behind the closing quote.
void ReadString(const std::string& line, size_t& pos, RcToken& token) {
  ++pos;  // opening quote
  std::u16string wide;
  std::string bytes;
  // A narrow string keeps only the low byte of a unit, so the octal escape \777 (511) stores 0xFF.
  auto putUnit = [&](uint32_t v) {
    if (token.isWide) wide.push_back(static_cast<char16_t>(v));
    else bytes.push_back(static_cast<char>(v & 0xFF));
  };
  for (;;) {
    if (pos >= line.size()) throw RcError(token.where, "unterminated string");
    char c = line[pos];
    if (c == '"') {
      if (pos + 1 < line.size() && line[pos + 1] == '"') {  // "" stands for one quote
        putUnit('"');
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    if (c != '\\') {
      if (token.isWide) {
        // Copy one UTF-8 sequence as UTF-16.
        size_t start = pos++;
        while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) ++pos;
        wide += platform::Utf8ToUtf16(std::string_view(line).substr(start, pos - start));
      } else {
        bytes.push_back(c);
        ++pos;
      }
      continue;
    }
    ++pos;
    if (pos >= line.size()) throw RcError(token.where, "unterminated string");
    char e = line[pos++];
    switch (e) {
      case 'n': putUnit('\n'); break;
      case 't': putUnit('\t'); break;
      case 'r': putUnit('\r'); break;
      case 'a': putUnit('\a'); break;
      case 'b': putUnit('\b'); break;
      case 'f': putUnit('\f'); break;
      case 'v': putUnit('\v'); break;
      case '\\': putUnit('\\'); break;
      case '"': putUnit('"'); break;
      case '\'': putUnit('\''); break;
      case 'x':
      case 'X': {
        // Narrow escapes read at most two hex digits and wide ones at most four. So "\x41B" gives
        // 'A' then 'B', while L"\x41B" gives the single unit 0x041B.
        size_t maxDigits = token.isWide ? 4 : 2;
        uint32_t v = 0;
        size_t n = 0;
        while (n < maxDigits && pos < line.size() && HexValue(line[pos]) >= 0) v = v * 16 + HexValue(line[pos++]), ++n;
        if (n == 0) throw RcError(token.where, "\\x escape without hexadecimal digits");
        putUnit(v);
        break;
      }
      default:
        // At most three octal digits, counting e as the first. So "\101" gives 'A' (65), and
        // "\1018" gives 'A' then '8'.
        if (e >= '0' && e <= '7') {
          uint32_t v = static_cast<uint32_t>(e - '0');
          size_t n = 1;
          while (n < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7') v = v * 8 + (line[pos++] - '0'), ++n;
          putUnit(v);
        } else {
          // Unknown escapes keep the backslash, as the platform's compiler does.
          putUnit('\\');
          // Steps back so the character after the backslash is read again as an ordinary
          // character: "\q" yields a backslash and then q.
          --pos;
        }
        break;
    }
  }
  token.wide = std::move(wide);
  token.bytes = std::move(bytes);
}

}  // namespace

std::vector<RcToken> RcLexer::Tokenize(const std::string& line, const RcLocation& where) {
  std::vector<RcToken> tokens;
  size_t pos = 0;
  while (pos < line.size()) {
    char c = line[pos];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++pos;
      continue;
    }
    RcToken token;
    token.where = where;
    // Tested before identifiers, because an L or l followed by a quote would otherwise lex as an
    // identifier plus a separate string.
    if ((c == 'L' || c == 'l') && pos + 1 < line.size() && line[pos + 1] == '"') {
      token.kind = RcTokenKind::String;
      token.isWide = true;
      ++pos;
      ReadString(line, pos, token);
    } else if (c == '"') {
      token.kind = RcTokenKind::String;
      ReadString(line, pos, token);
    } else if (IsIdentStart(c)) {
      size_t start = pos;
      while (pos < line.size() && IsIdentChar(line[pos])) ++pos;
      token.kind = RcTokenKind::Identifier;
      token.text = line.substr(start, pos - start);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t start = pos;
      uint64_t v = 0;
      if (c == '0' && pos + 1 < line.size() && (line[pos + 1] == 'x' || line[pos + 1] == 'X')) {
        pos += 2;
        size_t digits = 0;
        while (pos < line.size() && HexValue(line[pos]) >= 0) v = (v * 16 + HexValue(line[pos++])) & 0xFFFFFFFFFFull, ++digits;
        if (digits == 0) throw RcError(where, "bad hexadecimal number");
      } else {
        while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])))
          v = (v * 10 + (line[pos++] - '0')) & 0xFFFFFFFFFFull;
      }
      // Any mix of L and U suffixes is skipped, and only L or l marks the number as long.
      while (pos < line.size() && (line[pos] == 'L' || line[pos] == 'l' || line[pos] == 'U' || line[pos] == 'u')) {
        if (line[pos] == 'L' || line[pos] == 'l') token.isLong = true;
        ++pos;
      }
      // A letter, digit or underscore right after the number, as in 12ab, is an error. The error
      // text includes the first offending character.
      if (pos < line.size() && IsIdentChar(line[pos]))
        throw RcError(where, "bad number '" + line.substr(start, pos + 1 - start) + "'");
      if (v > 0xFFFFFFFFull) throw RcError(where, "number too large: " + line.substr(start, pos - start));
      token.kind = RcTokenKind::Number;
      token.value = static_cast<int64_t>(v);
      token.text = line.substr(start, pos - start);
    } else {
      // Two-character operators are tried first, so << becomes one token rather than two < tokens.
      static const char* const kTwo[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
      token.kind = RcTokenKind::Punct;
      for (const char* two : kTwo) {
        if (line.compare(pos, 2, two) == 0) {
          token.text = two;
          break;
        }
      }
      if (token.text.empty()) {
        // Only these single characters are punctuators. Anything else, such as @ or ;, is an
        // error.
        if (std::string(",|+-()~&*/%^!<>={}#?:").find(c) == std::string::npos)
          throw RcError(where, std::string("unexpected character '") + c + "'");
        token.text = std::string(1, c);
      }
      // Advances by one or two characters, the length of the matched punctuator.
      pos += token.text.size();
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

}  // namespace qxrc
