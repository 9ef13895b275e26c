// Directive handling, comment removal and macro expansion of resource scripts.
#include "RcPreprocessor.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "RcExpression.h"
#include "RcLexer.h"
#include "RcPredefined.h"
#include "platform/Text.h"

namespace qxrc {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxIncludeDepth = 32;
// Expand compares the output size with this (65536) before each macro use. Once a line's output
// has passed that size, no further macro on the line is expanded.
constexpr size_t kMaxExpansion = 1 << 16;  // tokens one line may grow to

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The extension is lower-cased first, so "Ids.H" counts like "ids.h" while "dialogs.rc" does not.
// Include passes the result as directivesOnly.
bool HasCExtension(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".h" || ext == ".hpp" || ext == ".hh" || ext == ".c" || ext == ".cpp";
}

// Script text to UTF-8: strips a UTF-8 byte-order mark, converts UTF-16LE with its mark.
std::string NormalizeEncoding(const std::string& raw) {
  // The UTF-8 mark is tested first. Text with neither mark, including UTF-16 without one, is
  // returned unchanged and read as UTF-8.
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return raw.substr(3);
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE) {
    std::u16string units;
    // Units are little-endian byte pairs after the two mark bytes, so FF FE 41 00 gives u"A". A
    // trailing odd byte is not read.
    for (size_t i = 2; i + 1 < raw.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8)));
    return platform::Utf16ToUtf8(units);
  }
  return raw;
}

// Splits text into physical lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  // Only '\n' ends a line, and a '\r' just before it is dropped, so "a\r\nb" gives {"a", "b"}. A
  // final newline adds no empty line, but "a\n\n" gives {"a", ""}.
  for (char c : text) {
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) {
    if (current.back() == '\r') current.pop_back();
    lines.push_back(std::move(current));
  }
  return lines;
}

// Removes comments from one logical line; `inComment` carries a /* comment across lines.
std::string StripComments(const std::string& line, bool& inComment) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    if (inComment) {
      size_t end = line.find("*/", i);
      if (end == std::string::npos) return out;
      inComment = false;
      i = end + 2;
      out.push_back(' ');
      continue;
    }
    char c = line[i];
    if (c == '"') {
      // Copy the string literal as it stands: "" and \x escapes do not end it.
      out.push_back(c);
      ++i;
      while (i < line.size()) {
        char s = line[i];
        out.push_back(s);
        ++i;
        // A backslash copies the following character too, so \" stays inside the literal. A
        // literal still open at the line end is copied to the end and left for the lexer to
        // report.
        if (s == '\\' && i < line.size()) {
          out.push_back(line[i++]);
        } else if (s == '"') {
          if (i < line.size() && line[i] == '"') {
            out.push_back(line[i++]);
          } else {
            break;
          }
        }
      }
      continue;
    }
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') return out;
    if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
      inComment = true;
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

RcLocation MakeLocation(const std::shared_ptr<const std::string>& file, int line) {
  RcLocation where;
  where.file = file;
  where.line = line;
  return where;
}

}  // namespace

RcPreprocessor::RcPreprocessor(Options options) : m_options(std::move(options)) {}

std::vector<RcToken> RcPreprocessor::Run(const fs::path& script) {
  RcLocation none;
  std::string text = ReadFile(script, none);
  return RunText(text, script.string());
}

std::vector<RcToken> RcPreprocessor::RunText(const std::string& text, const std::string& name) {
  m_output.clear();
  if (!m_builtinsLoaded) {
    m_builtinsLoaded = true;
    // The predefined text runs once per object and in directives-only mode, so only its #define
    // lines take effect.
    ProcessText(std::string(PredefinedHeaderText()), "<built-in>", true, 0);
    // Command-line definitions come after the built-ins and overwrite any built-in of the same
    // name. An empty value becomes "1", so -DX= defines X as 1.
    for (const auto& [macro, value] : m_options.defines) {
      auto where = MakeLocation(std::make_shared<const std::string>("<command line>"), 0);
      m_macros[macro] = Macro{RcLexer::Tokenize(value.empty() ? "1" : value, where), false, {}};
    }
  }
  ProcessText(NormalizeEncoding(text), name, false, 0);
  if (!m_conditionals.empty()) throw RcError(m_conditionals.back().where, "#if without #endif");
  return std::move(m_output);
}

std::string RcPreprocessor::ReadFile(const fs::path& path, const RcLocation& where) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RcError(where, "cannot open '" + path.string() + "'");
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  m_dependencies.insert(ec ? path : absolute.lexically_normal());
  return buffer.str();
}

void RcPreprocessor::ProcessText(const std::string& text, const std::string& fileName, bool directivesOnly, int depth) {
  auto file = std::make_shared<const std::string>(fileName);
  std::vector<std::string> lines = SplitLines(text);
  // This is the stack height at entry, so every group this file opens must be closed by the end of
  // the file, as the check after the loop requires.
  size_t conditionalDepth = m_conditionals.size();
  bool inComment = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    int lineNumber = static_cast<int>(i) + 1;
    std::string logical = lines[i];
    // Backslash-newline joins lines (used by long #define lines).
    while (!logical.empty() && logical.back() == '\\' && i + 1 < lines.size()) {
      logical.pop_back();
      logical += lines[++i];
    }
    bool commentAtStart = inComment;
    std::string code = StripComments(logical, inComment);
    RcLocation where = MakeLocation(file, lineNumber);
    std::string trimmed = Trim(code);
    if (!commentAtStart && !trimmed.empty() && trimmed[0] == '#') {
      Directive(Trim(trimmed.substr(1)), where, fileName, depth);
      continue;
    }
    // Built-in text and headers with a C extension contribute no tokens. Skipped and blank lines
    // contribute none either.
    if (directivesOnly || !Active() || trimmed.empty()) continue;
    // Each line is tokenised and expanded on its own with an empty active list, so a macro use
    // never spans two lines.
    std::vector<RcToken> raw = RcLexer::Tokenize(code, where);
    std::vector<RcToken> expanded;
    std::vector<std::string> active;
    Expand(raw, expanded, active, where);
    m_output.insert(m_output.end(), std::make_move_iterator(expanded.begin()), std::make_move_iterator(expanded.end()));
  }
  if (m_conditionals.size() > conditionalDepth)
    throw RcError(m_conditionals.back().where, "#if without #endif in this file");
}

void RcPreprocessor::Directive(const std::string& line, const RcLocation& where, const std::string& fileName, int depth) {
  size_t nameEnd = 0;
  while (nameEnd < line.size() && (std::isalnum(static_cast<unsigned char>(line[nameEnd])) || line[nameEnd] == '_')) ++nameEnd;
  std::string name = line.substr(0, nameEnd);
  std::string rest = Trim(line.substr(nameEnd));

  // Conditionals are tracked in skipped regions too.
  if (name == "if" || name == "ifdef" || name == "ifndef") {
    Conditional c;
    c.where = where;
    c.parentActive = Active();
    // Inside a skipped group the condition is not evaluated and active stays false, so an
    // undefined name or a malformed expression there is not an error.
    if (c.parentActive) {
      if (name == "if") {
        c.active = EvaluateCondition(rest, where);
      } else {
        std::vector<RcToken> t = RcLexer::Tokenize(rest, where);
        if (t.size() != 1 || t[0].kind != RcTokenKind::Identifier) throw RcError(where, "#" + name + " needs one name");
        bool defined = m_macros.count(t[0].text) != 0;
        c.active = name == "ifdef" ? defined : !defined;
      }
    }
    c.anyTaken = c.active;
    m_conditionals.push_back(c);
    return;
  }
  if (name == "elif" || name == "else") {
    if (m_conditionals.empty()) throw RcError(where, "#" + name + " without #if");
    Conditional& c = m_conditionals.back();
    if (c.sawElse) throw RcError(where, "#" + name + " after #else");
    if (name == "else") {
      c.sawElse = true;
      c.active = c.parentActive && !c.anyTaken;
    } else {
      // The && order means the #elif expression is parsed only while no branch has been taken.
      // After a true "#if 1", a broken #elif expression is never read.
      c.active = c.parentActive && !c.anyTaken && EvaluateCondition(rest, where);
    }
    c.anyTaken = c.anyTaken || c.active;
    return;
  }
  if (name == "endif") {
    if (m_conditionals.empty()) throw RcError(where, "#endif without #if");
    m_conditionals.pop_back();
    return;
  }
  // Every directive below, including #include and #error, is ignored inside a skipped group.
  if (!Active()) return;

  if (name == "define") {
    size_t end = 0;
    while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])) || rest[end] == '_')) ++end;
    if (end == 0 || std::isdigit(static_cast<unsigned char>(rest[0]))) throw RcError(where, "#define needs a name");
    std::string macro = rest.substr(0, end);
    Macro m;
    // Only a '(' directly after the name makes a macro function-like. "#define F (x)" is
    // object-like, with a body that starts with '('.
    if (end < rest.size() && rest[end] == '(') {
      m.functionLike = true;  // kept so that #ifdef sees it; using it in a script is an error
    } else {
      // Headers shared with C code may define things a script cannot use ('x', 1.5): such a
      // definition is an error only where a script uses it.
      try {
        m.body = RcLexer::Tokenize(rest.substr(end), where);
      } catch (const RcError& error) {
        m.invalid = error.what();
      }
    }
    // A repeated #define replaces the earlier one without a message. An empty body, as in "#define
    // A", expands to nothing, while #ifdef A still sees A as defined.
    m_macros[macro] = std::move(m);
    return;
  }
  if (name == "undef") {
    m_macros.erase(rest);
    return;
  }
  if (name == "include") {
    Include(rest, where, fileName, depth);
    return;
  }
  if (name == "error") throw RcError(where, "#error " + rest);
  if (name == "pragma") {
    // The mark is keyed by fileName, which for an included file is the normalised path that
    // Include checks before reading. A second #include of that file is therefore skipped.
    if (rest == "once") m_onceFiles.insert(fileName);
    return;  // code_page and other pragmas do not change how this compiler reads a script
  }
  if (name == "line" || name.empty()) return;
  throw RcError(where, "unknown directive #" + name);
}

void RcPreprocessor::Include(const std::string& rest, const RcLocation& where, const std::string& fileName, int depth) {
  if (rest.size() < 2) throw RcError(where, "#include needs a file name");
  bool angle = rest[0] == '<';
  char close = angle ? '>' : '"';
  if (!angle && rest[0] != '"') throw RcError(where, "#include needs \"file\" or <file>");
  size_t end = rest.find(close, 1);
  if (end == std::string::npos) throw RcError(where, "unterminated #include file name");
  std::string name = rest.substr(1, end - 1);
  if (depth >= kMaxIncludeDepth) throw RcError(where, "#include nested too deeply");

  std::string portable = name;
  std::replace(portable.begin(), portable.end(), '\\', '/');
  std::vector<fs::path> candidates;
  // Only the quoted form looks beside the including file first. The angle form searches the
  // include folders alone, in the order given.
  if (!angle) candidates.push_back(fs::path(fileName).parent_path() / portable);
  for (const fs::path& dir : m_options.includeDirs) candidates.push_back(dir / portable);
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    // A missing path, a directory or a path that cannot be checked is skipped. The first regular
    // file found wins.
    if (!fs::is_regular_file(candidate, ec)) continue;
    std::string key = candidate.lexically_normal().string();
    if (m_onceFiles.count(key)) return;
    std::string text = NormalizeEncoding(ReadFile(candidate, where));
    ProcessText(text, key, HasCExtension(key), depth + 1);
    return;
  }
  // The built-in fallback applies only when no real file matched, and only the last path component
  // is compared.
  if (IsPlatformHeader(fs::path(portable).filename().string())) return;  // built in
  throw RcError(where, "cannot find include file '" + name + "'");
}

bool RcPreprocessor::EvaluateCondition(const std::string& rest, const RcLocation& where) {
  std::vector<RcToken> raw = RcLexer::Tokenize(rest, where);
  // Resolve defined(X) before expansion.
  std::vector<RcToken> resolved;
  // defined is replaced by a 1 or 0 number token before expansion, so "defined X" tests the name X
  // itself and not its body. Both "defined X" and "defined(X)" are accepted.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].kind == RcTokenKind::Identifier && raw[i].text == "defined") {
      size_t j = i + 1;
      bool paren = j < raw.size() && raw[j].IsPunct("(");
      if (paren) ++j;
      if (j >= raw.size() || raw[j].kind != RcTokenKind::Identifier) throw RcError(where, "defined needs a name");
      RcToken number;
      number.kind = RcTokenKind::Number;
      number.where = where;
      number.value = m_macros.count(raw[j].text) ? 1 : 0;
      number.text = std::string(1, number.value ? '1' : '0');
      if (paren) {
        ++j;
        if (j >= raw.size() || !raw[j].IsPunct(")")) throw RcError(where, "')' expected after defined(name");
      }
      resolved.push_back(number);
      i = j;
      continue;
    }
    resolved.push_back(raw[i]);
  }
  std::vector<RcToken> expanded;
  std::vector<std::string> active;
  Expand(resolved, expanded, active, where);
  if (expanded.empty()) throw RcError(where, "#if needs an expression");
  size_t pos = 0;
  RcValue v = RcExpression::Parse(expanded, pos, RcExpression::Mode::Condition);
  if (pos != expanded.size()) throw RcError(where, "unexpected text after the #if expression");
  return v.value != 0;
}

// Expansion is recursive: each macro body is expanded again with the macro's name on the active
// list. A body naming its own macro, as in "#define A A + 1", therefore leaves the inner A as an
// identifier and yields "A + 1".
void RcPreprocessor::Expand(const std::vector<RcToken>& in, std::vector<RcToken>& out, std::vector<std::string>& active,
                            const RcLocation& useSite) {
  for (const RcToken& token : in) {
    if (token.kind == RcTokenKind::Identifier) {
      auto it = m_macros.find(token.text);
      if (it != m_macros.end() && std::find(active.begin(), active.end(), token.text) == active.end()) {
        // Function-like and unusable definitions fail only here, at a use, so headers holding them
        // can still be included.
        if (it->second.functionLike)
          throw RcError(useSite, "function-like macro '" + token.text + "' cannot be used in a resource script");
        if (!it->second.invalid.empty())
          throw RcError(useSite, "macro '" + token.text + "' is not usable here: " + it->second.invalid);
        if (out.size() > kMaxExpansion) throw RcError(useSite, "macro expansion too large");
        std::vector<RcToken> body = it->second.body;
        for (RcToken& b : body) b.where = useSite;
        active.push_back(token.text);
        Expand(body, out, active, useSite);
        active.pop_back();
        continue;
      }
    }
    out.push_back(token);
  }
}

}  // namespace qxrc
