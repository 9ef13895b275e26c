// Recursive-descent evaluation of script and #if expressions.
#include "RcExpression.h"

namespace qxrc {

namespace {

// Evaluates while it parses: each precedence level calls the next tighter one, so values are
// computed as tokens are consumed and no tree is built. A level loops while its operator follows,
// which makes every binary operator left-associative: 10 - 3 - 2 gives (10 - 3) - 2 = 5.
class Evaluator {
 public:
  // pos is held by reference, so every token consumed here also advances the caller's position.
  Evaluator(const std::vector<RcToken>& tokens, size_t& pos, RcExpression::Mode mode)
      : m_tokens(tokens), m_pos(pos), m_mode(mode) {}

  // Levels from loosest to tightest binding.
  RcValue LogicalOr() {
    // Both operands are always evaluated, and the result is 1 or 0 as in C: 2 || 0 gives 1.
    RcValue v = LogicalAnd();
    while (Accept("||")) v = Combine(v, LogicalAnd(), [](int64_t a, int64_t b) { return int64_t(a || b); });
    return v;
  }
  RcValue LogicalAnd() {
    RcValue v = BitOr();
    while (Accept("&&")) v = Combine(v, BitOr(), [](int64_t a, int64_t b) { return int64_t(a && b); });
    return v;
  }
  RcValue BitOr() {
    RcValue v = BitXor();
    while (Accept("|")) v = Combine(v, BitXor(), [](int64_t a, int64_t b) { return a | b; });
    return v;
  }
  RcValue BitXor() {
    RcValue v = BitAnd();
    while (Accept("^")) v = Combine(v, BitAnd(), [](int64_t a, int64_t b) { return a ^ b; });
    return v;
  }
  RcValue BitAnd() {
    RcValue v = Equality();
    while (Accept("&")) v = Combine(v, Equality(), [](int64_t a, int64_t b) { return a & b; });
    return v;
  }
  RcValue Equality() {
    RcValue v = Relational();
    for (;;) {
      if (Accept("==")) v = Combine(v, Relational(), [](int64_t a, int64_t b) { return int64_t(a == b); });
      else if (Accept("!=")) v = Combine(v, Relational(), [](int64_t a, int64_t b) { return int64_t(a != b); });
      else return v;
    }
  }
  RcValue Relational() {
    RcValue v = Shift();
    for (;;) {
      if (Accept("<=")) v = Combine(v, Shift(), [](int64_t a, int64_t b) { return int64_t(a <= b); });
      else if (Accept(">=")) v = Combine(v, Shift(), [](int64_t a, int64_t b) { return int64_t(a >= b); });
      else if (Accept("<")) v = Combine(v, Shift(), [](int64_t a, int64_t b) { return int64_t(a < b); });
      else if (Accept(">")) v = Combine(v, Shift(), [](int64_t a, int64_t b) { return int64_t(a > b); });
      else return v;
    }
  }
  RcValue Shift() {
    RcValue v = Additive();
    for (;;) {
      // The shift count is masked to 0..63, so 1 << 65 gives 2. The left shift is done on the
      // unsigned value to avoid signed overflow.
      if (Accept("<<")) v = Combine(v, Additive(), [](int64_t a, int64_t b) { return int64_t(uint64_t(a) << (b & 63)); });
      else if (Accept(">>")) v = Combine(v, Additive(), [](int64_t a, int64_t b) { return a >> (b & 63); });
      else return v;
    }
  }
  RcValue Additive() {
    RcValue v = Multiplicative();
    for (;;) {
      if (Accept("+")) v = Combine(v, Multiplicative(), [](int64_t a, int64_t b) { return a + b; });
      else if (Accept("-")) v = Combine(v, Multiplicative(), [](int64_t a, int64_t b) { return a - b; });
      else return v;
    }
  }
  RcValue Multiplicative() {
    RcValue v = Unary();
    for (;;) {
      // Read before Accept moves past the operator, so op is the operator token itself. Its text
      // decides between / and %, and its location marks a division by zero.
      const RcToken& op = Current();
      if (Accept("*")) {
        v = Combine(v, Unary(), [](int64_t a, int64_t b) { return a * b; });
      } else if (Accept("/") || Accept("%")) {
        bool divide = op.text == "/";
        RcValue r = Unary();
        // Checked before combining, so both 5 / 0 and 5 % 0 fail at the operator's location
        // instead of trapping.
        if (r.value == 0) throw RcError(op.where, "division by zero");
        v = Combine(v, r, [divide](int64_t a, int64_t b) { return divide ? a / b : a % b; });
      } else {
        return v;
      }
    }
  }
  RcValue Unary() {
    if (Accept("-")) return Negate(Unary(), [](int64_t a) { return -a; });
    if (Accept("+")) return Unary();
    // The complement is cut to 32 bits, so ~0 gives 0xFFFFFFFF (4294967295) rather than -1.
    if (Accept("~")) return Negate(Unary(), [](int64_t a) { return int64_t(~uint64_t(a) & 0xFFFFFFFFull); });
    if (Accept("!")) return Negate(Unary(), [](int64_t a) { return int64_t(!a); });
    return Primary();
  }
  RcValue Primary() {
    const RcToken& t = Current();
    if (t.kind == RcTokenKind::Number) {
      ++m_pos;
      return RcValue{t.value, t.isLong};
    }
    if (t.IsPunct("(")) {
      ++m_pos;
      RcValue v = LogicalOr();
      if (!Accept(")")) throw RcError(Current().where, "')' expected");
      return v;
    }
    // In #if mode, an identifier still present here had no macro expansion, so it counts as 0 with
    // isLong false. In statement mode it is an error.
    if (t.kind == RcTokenKind::Identifier) {
      if (m_mode == RcExpression::Mode::Condition) {
        ++m_pos;
        return RcValue{};
      }
      throw RcError(t.where, "undefined symbol '" + t.text + "'");
    }
    if (t.kind == RcTokenKind::End) throw RcError(t.where, "expression expected at the end of the line");
    throw RcError(t.where, "expression expected before '" + Spelling(t) + "'");
  }

  // Past the last token, this returns an end token placed at the last token's location, so errors
  // at the end of a line name that line. When there are no tokens at all, it returns a
  // default-constructed token.
  const RcToken& Current() const {
    static const RcToken kEnd;
    if (m_pos < m_tokens.size()) return m_tokens[m_pos];
    if (!m_tokens.empty()) {
      m_end.where = m_tokens.back().where;
      return m_end;
    }
    return kEnd;
  }

 private:
  bool Accept(const char* punct) {
    if (m_pos < m_tokens.size() && m_tokens[m_pos].IsPunct(punct)) {
      ++m_pos;
      return true;
    }
    return false;
  }
  template <class F>
  static RcValue Combine(RcValue a, RcValue b, F f) {
    // The result is long when either operand is long, so 1L + 2 is long.
    return RcValue{f(a.value, b.value), a.isLong || b.isLong};
  }
  template <class F>
  static RcValue Negate(RcValue a, F f) {
    return RcValue{f(a.value), a.isLong};
  }
  static std::string Spelling(const RcToken& t) {
    if (t.kind == RcTokenKind::String) return "string";
    return t.text;
  }

  const std::vector<RcToken>& m_tokens;
  size_t& m_pos;
  RcExpression::Mode m_mode;
  // Mutable because Current is const yet updates this token's location.
  mutable RcToken m_end;
};

}  // namespace

RcValue RcExpression::Parse(const std::vector<RcToken>& tokens, size_t& pos, Mode mode) {
  Evaluator e(tokens, pos, mode);
  return e.LogicalOr();
}

// Starting at BitXor leaves a top-level | to the caller, which can then read style terms separated
// by |. The term still takes & and ^.
RcValue RcExpression::ParseTerm(const std::vector<RcToken>& tokens, size_t& pos, Mode mode) {
  Evaluator e(tokens, pos, mode);
  return e.BitXor();
}

// Matches the first tokens that Unary and Primary accept, except identifiers, which are never
// reported as a start.
bool RcExpression::CanStart(const RcToken& token) {
  if (token.kind == RcTokenKind::Number) return true;
  if (token.kind != RcTokenKind::Punct) return false;
  return token.text == "(" || token.text == "-" || token.text == "+" || token.text == "~" || token.text == "!";
}

}  // namespace qxrc
