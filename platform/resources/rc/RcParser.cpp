// Resource-script statements: dispatch, values, string tables, raw data and data files.
#include "RcParser.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/Text.h"

namespace qxrc {

namespace fs = std::filesystem;

namespace {

// Type numbers that Statement passes to Data for the built-in data statements.
constexpr uint16_t kRtFont = 8, kRtRcData = 10, kRtMessageTable = 11, kRtHtml = 23;

// SkipMemoryOptions accepts and discards these in any order and number.
const char* const kMemoryOptions[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                      "PURE",    "IMPURE",     "SHARED", "NONSHARED"};

}  // namespace

RcParser::RcParser(std::vector<RcToken> tokens, RcResourceSet& output, std::vector<fs::path> includeDirs)
    : m_tokens(std::move(tokens)), m_output(output), m_includeDirs(std::move(includeDirs)) {
  // Errors reported at the end of the script use the last real token's location.
  if (!m_tokens.empty()) m_endToken.where = m_tokens.back().where;
}

// Terms are applied left to right, so order matters. Example: base 0x10 with `0x3 | NOT 0x1` gives
// 0x13, then 0x12.
uint32_t RcParser::Style::Apply(uint32_t base) const {
  for (const auto& [isNot, bits] : terms) base = isNot ? (base & ~bits) : (base | bits);
  return base;
}

// ---- tokens ----

const RcToken& RcParser::Peek(size_t ahead) const {
  // Past the last token this returns m_endToken, so lookahead never indexes out of range.
  return m_pos + ahead < m_tokens.size() ? m_tokens[m_pos + ahead] : m_endToken;
}

const RcToken& RcParser::Next() {
  const RcToken& t = Peek();
  // Next does not move past the end; at the end it keeps returning m_endToken.
  if (m_pos < m_tokens.size()) ++m_pos;
  return t;
}

bool RcParser::AcceptPunct(const char* punct) {
  // On no match the position is left unchanged, so callers can try alternatives in turn.
  if (!Peek().IsPunct(punct)) return false;
  ++m_pos;
  return true;
}

void RcParser::ExpectPunct(const char* punct, const char* context) {
  if (!AcceptPunct(punct)) Fail(std::string("'") + punct + "' expected " + context);
}

bool RcParser::AcceptKeyword(const char* keyword) {
  if (!Peek().IsKeyword(keyword)) return false;
  ++m_pos;
  return true;
}

// BEGIN and { are interchangeable, as are END and }, so one can close a block the other opened.
bool RcParser::AtBegin() const { return Peek().IsKeyword("BEGIN") || Peek().IsPunct("{"); }
bool RcParser::AtEndKeyword() const { return Peek().IsKeyword("END") || Peek().IsPunct("}"); }

void RcParser::ExpectBegin(const char* context) {
  if (!AtBegin()) Fail(std::string("BEGIN expected ") + context);
  Next();
}

void RcParser::Fail(const std::string& message) const { Fail(Peek(), message); }

// Always throws. The message names what was actually found, for example "'{' expected after X
// (found 'foo')".
void RcParser::Fail(const RcToken& at, const std::string& message) const {
  std::string found;
  switch (at.kind) {
    case RcTokenKind::End: found = "the end of the script"; break;
    case RcTokenKind::String: found = "a string"; break;
    default: found = "'" + at.text + "'"; break;
  }
  throw RcError(at.where, message + " (found " + found + ")");
}

// ---- values ----

RcValue RcParser::Expression() {
  if (!RcExpression::CanStart(Peek())) {
    // An identifier still present here cannot start an expression, so it is reported as an
    // undefined symbol rather than as a generic error.
    if (Peek().kind == RcTokenKind::Identifier) throw RcError(Peek().where, "undefined symbol '" + Peek().text + "'");
    Fail("number expected");
  }
  // Parse moves m_pos forward past the expression it consumes.
  return RcExpression::Parse(m_tokens, m_pos, RcExpression::Mode::Statement);
}

int64_t RcParser::Number(int64_t min, int64_t max, const char* what) {
  const RcToken& at = Peek();
  int64_t v = Expression().value;
  // The range is checked after the full evaluation, and the error points at the expression's first
  // token.
  if (v < min || v > max) throw RcError(at.where, std::string(what) + " out of range: " + std::to_string(v));
  return v;
}

RcParser::Style RcParser::ParseStyle() {
  Style style;
  do {
    bool isNot = AcceptKeyword("NOT");
    if (!RcExpression::CanStart(Peek())) {
      if (Peek().kind == RcTokenKind::Identifier) throw RcError(Peek().where, "undefined symbol '" + Peek().text + "'");
      Fail("style expected");
    }
    // Only a single term is parsed, so a | is left for this loop to split on. NOT applies to that
    // one term.
    RcValue v = RcExpression::ParseTerm(m_tokens, m_pos, RcExpression::Mode::Statement);
    style.terms.emplace_back(isNot, static_cast<uint32_t>(v.value));
  } while (AcceptPunct("|"));
  return style;
}

std::u16string RcParser::StringLiteral(const char* what) {
  if (Peek().kind != RcTokenKind::String) Fail(std::string(what) + " expected");
  std::u16string text;
  while (Peek().kind == RcTokenKind::String) text += Next().WideText();  // adjacent strings join
  return text;
}

RcResourceId RcParser::ResourceName() {
  const RcToken& t = Peek();
  // A string or a bare identifier gives a named resource. The identifier keeps its spelling here,
  // whereas ParseNameOrOrdinal uppercases it.
  if (t.kind == RcTokenKind::String) return RcResourceId::Name(StringLiteral("name"));
  if (t.kind == RcTokenKind::Identifier) {
    Next();
    return RcResourceId::Name(platform::Utf8ToUtf16(t.text));
  }
  return RcResourceId::Number(static_cast<uint16_t>(Number(0, 0xFFFF, "resource id")));
}

RcParser::NameOrOrdinal RcParser::ParseNameOrOrdinal(const char* what, bool allowIdentifier) {
  NameOrOrdinal v;
  const RcToken& t = Peek();
  if (t.kind == RcTokenKind::String) {
    v.kind = NameOrOrdinal::Kind::Text;
    v.text = StringLiteral(what);
  } else if (t.kind == RcTokenKind::Identifier && allowIdentifier) {
    Next();
    v.kind = NameOrOrdinal::Kind::Text;
    v.text = platform::ToUpper(platform::Utf8ToUtf16(t.text));
  } else {
    v.kind = NameOrOrdinal::Kind::Ordinal;
    // Negative ordinals wrap: -1 becomes 0xFFFF.
    v.ordinal = static_cast<uint16_t>(Number(-32768, 0xFFFF, what));
  }
  return v;
}

uint16_t RcParser::ParseLanguage() {
  int64_t primary = Number(0, 0x3FF, "primary language");
  ExpectPunct(",", "between the primary language and the sublanguage");
  int64_t sub = Number(0, 0x3F, "sublanguage");
  // The sublanguage goes in bits 10-15 and the primary language in bits 0-9. Example: LANGUAGE
  // 0x09, 0x01 gives 0x0409.
  return static_cast<uint16_t>((sub << 10) | primary);
}

void RcParser::SkipMemoryOptions() {
  for (;;) {
    bool skipped = false;
    for (const char* option : kMemoryOptions) {
      if (AcceptKeyword(option)) {
        skipped = true;
        break;
      }
    }
    if (!skipped) return;
  }
}

uint16_t RcParser::OptionalStatements() {
  // A LANGUAGE here applies only to this resource, and the last one wins. CHARACTERISTICS and
  // VERSION values are range-checked and then discarded.
  uint16_t language = m_language;
  for (;;) {
    if (AcceptKeyword("LANGUAGE")) {
      language = ParseLanguage();
    } else if (AcceptKeyword("CHARACTERISTICS") || AcceptKeyword("VERSION")) {
      Number(0, 0xFFFFFFFFll, "value");
    } else {
      return language;
    }
  }
}

// ---- statements ----

void RcParser::Parse() {
  while (!AtEnd()) Statement();
}

void RcParser::Statement() {
  const RcToken& first = Peek();
  if (AcceptKeyword("LANGUAGE")) {
    // A top-level LANGUAGE changes the default for every resource that follows it.
    m_language = ParseLanguage();
    return;
  }
  if (AcceptKeyword("STRINGTABLE")) {
    StringTable();
    return;
  }
  if (AcceptKeyword("VERSION") || AcceptKeyword("CHARACTERISTICS")) {
    // Top-level VERSION and CHARACTERISTICS values are range-checked and dropped.
    Number(0, 0xFFFFFFFFll, "value");
    return;
  }
  // Punctuation that cannot start an expression cannot be a name. Punctuation that can start one
  // falls through to a numeric name.
  if (first.kind == RcTokenKind::Punct && !RcExpression::CanStart(first)) Fail("resource statement expected");
  RcLocation where = first.where;
  RcResourceId name = ResourceName();

  const RcToken& type = Peek();
  if (type.kind == RcTokenKind::End) Fail("resource type expected after the name");
  if (AcceptKeyword("DIALOG")) return Dialog(name, false, where);
  if (AcceptKeyword("DIALOGEX")) return Dialog(name, true, where);
  if (AcceptKeyword("MENU")) return Menu(name, false, where);
  if (AcceptKeyword("MENUEX")) return Menu(name, true, where);
  if (AcceptKeyword("VERSIONINFO")) return VersionInfo(name, where);
  if (AcceptKeyword("BITMAP")) return Bitmap(name, where);
  if (AcceptKeyword("ICON")) return IconOrCursor(name, false, where);
  if (AcceptKeyword("CURSOR")) return IconOrCursor(name, true, where);
  if (AcceptKeyword("RCDATA")) return Data(name, RcResourceId::Number(kRtRcData), where);
  if (AcceptKeyword("HTML")) return Data(name, RcResourceId::Number(kRtHtml), where);
  if (AcceptKeyword("MESSAGETABLE")) return Data(name, RcResourceId::Number(kRtMessageTable), where);
  if (AcceptKeyword("FONT")) return Data(name, RcResourceId::Number(kRtFont), where);
  // These keywords are matched without being consumed, so Fail reports the type token itself.
  if (type.IsKeyword("ACCELERATORS") || type.IsKeyword("TOOLBAR") || type.IsKeyword("DLGINCLUDE"))
    Fail(type, "resource type " + type.text + " is not supported");
  // Any other identifier becomes a custom type name, spelled as written.
  if (type.kind == RcTokenKind::Identifier) {
    Next();
    return Data(name, RcResourceId::Name(platform::Utf8ToUtf16(type.text)), where);
  }
  if (type.kind == RcTokenKind::String) {
    return Data(name, RcResourceId::Name(StringLiteral("type")), where);
  }
  // A numeric type must be at least 1.
  RcResourceId typeId = RcResourceId::Number(static_cast<uint16_t>(Number(1, 0xFFFF, "resource type")));
  Data(name, typeId, where);
}

void RcParser::StringTable() {
  SkipMemoryOptions();
  uint16_t language = OptionalStatements();
  ExpectBegin("after STRINGTABLE");
  while (!AtEndKeyword()) {
    if (AtEnd()) Fail("END expected to close the STRINGTABLE");
    const RcToken& at = Peek();
    // Each entry is an id, an optional comma and one or more joined strings. The entry's language
    // is that of the table.
    uint16_t id = static_cast<uint16_t>(Number(0, 0xFFFF, "string id"));
    AcceptPunct(",");
    std::u16string text = StringLiteral("string");
    m_output.AddString(language, id, text, at.where);
  }
  Next();
}

void RcParser::Data(const RcResourceId& name, const RcResourceId& type, const RcLocation& where) {
  SkipMemoryOptions();
  uint16_t language = OptionalStatements();
  // A string after the options names a file; anything else must be an inline BEGIN block.
  if (Peek().kind == RcTokenKind::String) {
    RcLocation fileAt = Peek().where;
    std::u16string file = StringLiteral("file name");
    AddResource(type, name, language, ReadDataFile(file, fileAt), where);
    return;
  }
  RcByteWriter w;
  DataBlock(w);
  AddResource(type, name, language, w.Take(), where);
}

void RcParser::DataBlock(RcByteWriter& w) {
  ExpectBegin("before the data (or a file name)");
  while (!AtEndKeyword()) {
    const RcToken& t = Peek();
    if (t.kind == RcTokenKind::End) Fail("END expected to close the data");
    // Strings are written as their raw token data, wide or narrow. Numbers take 2 bytes, or 4 when
    // long. Commas between items are optional.
    if (t.kind == RcTokenKind::String) {
      Next();
      if (t.isWide) w.Wide(t.wide, false);
      else w.Bytes(t.bytes.data(), t.bytes.size());
    } else {
      RcValue v = Expression();
      if (v.isLong) w.U32(static_cast<uint32_t>(v.value));
      else w.U16(static_cast<uint32_t>(v.value));
    }
    AcceptPunct(",");
  }
  Next();
}

std::vector<uint8_t> RcParser::ReadDataFile(const std::u16string& name, const RcLocation& where) {
  std::string portable = platform::Utf16ToUtf8(name);
  // Backslashes become slashes, so a name `res\logo.bin` is looked up as res/logo.bin.
  std::replace(portable.begin(), portable.end(), '\\', '/');
  std::vector<fs::path> candidates;
  fs::path relative(portable);
  // An absolute path is tried alone. A relative one is tried against the script's folder first,
  // then against each include folder in order, and the first regular file wins.
  if (relative.is_absolute()) {
    candidates.push_back(relative);
  } else {
    if (where.file) candidates.push_back(fs::path(*where.file).parent_path() / relative);
    for (const fs::path& dir : m_includeDirs) candidates.push_back(dir / relative);
  }
  for (const fs::path& candidate : candidates) {
    std::error_code ec;
    // The error_code overload makes a missing or inaccessible candidate be skipped instead of
    // throwing.
    if (!fs::is_regular_file(candidate, ec)) continue;
    std::ifstream in(candidate, std::ios::binary);
    if (!in) throw RcError(where, "cannot read '" + candidate.string() + "'");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::path absolute = fs::absolute(candidate, ec);
    // The path is recorded absolute and normalised, or as the candidate when that fails; the set
    // removes duplicates.
    m_dependencies.insert(ec ? candidate : absolute.lexically_normal());
    return bytes;
  }
  // The message shows the name as the script spelled it.
  throw RcError(where, "cannot find file '" + platform::Utf16ToUtf8(name) + "'");
}

void RcParser::AddResource(const RcResourceId& type, const RcResourceId& name, uint16_t language,
                           std::vector<uint8_t> data, const RcLocation& where) {
  RcResource r;
  r.type = type;
  r.name = name;
  r.language = language;
  r.data = std::move(data);
  r.where = where;
  m_output.Add(std::move(r));
}

void RcParser::WriteNameOrOrdinal(RcByteWriter& w, const NameOrOrdinal& value) {
  switch (value.kind) {
    // None writes a single zero word. Ordinal writes the 0xFFFF marker and then the number. Text
    // writes the wide string.
    case NameOrOrdinal::Kind::None: w.U16(0); break;
    case NameOrOrdinal::Kind::Ordinal:
      w.U16(0xFFFF);
      w.U16(value.ordinal);
      break;
    case NameOrOrdinal::Kind::Text: w.Wide(value.text); break;
  }
}

}  // namespace qxrc
