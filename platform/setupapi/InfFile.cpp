// INF reader: decoding, logical lines (quotes, comments, continuations), fields and %strings%.
#include "InfFile.h"

#include <map>

#include "platform/SetupApi.h"
#include "platform/Text.h"

namespace platform::setupapi {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

struct RawField {
  std::u16string text;
  bool quoted = false;  // some part of it was in quotes (blanks kept there)
};

struct RawLine {
  UINT number = 0;  // 1-based physical line where the logical line starts
  std::u16string text;
  bool header = false;
};

// Cuts the text into logical lines: comments dropped, continuations joined, quotes kept as they are
// so that the field splitter sees them. Fails on a line longer than the bound.
DWORD SplitLines(std::u16string_view text, std::vector<RawLine>& lines, UINT& errorLine) {
  size_t pos = 0;
  UINT number = 1;
  RawLine current;
  bool open = false;
  while (pos < text.size()) {
    // One physical line.
    size_t end = pos;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' && text[end] != 0x1A) ++end;
    std::u16string_view physical = text.substr(pos, end - pos);
    bool eof = end < text.size() && text[end] == 0x1A;
    // Drop the comment (a ';' outside quotes) and find a continuation mark.
    bool inQuotes = false;
    size_t cut = physical.size();
    for (size_t i = 0; i < physical.size(); ++i) {
      if (physical[i] == u'"') inQuotes = !inQuotes;
      else if (physical[i] == u';' && !inQuotes) {
        cut = i;
        break;
      }
    }
    std::u16string_view body = physical.substr(0, cut);
    while (!body.empty() && IsBlank(body.back())) body.remove_suffix(1);
    bool continues = false;
    if (!inQuotes && !body.empty() && body.back() == u'\\') {
      continues = true;
      body.remove_suffix(1);
    }
    if (!open) {
      current = RawLine{};
      current.number = number;
      open = true;
    }
    if (current.text.size() + body.size() > kMaxLineText) {
      errorLine = current.number;
      return ERROR_GENERAL_SYNTAX;
    }
    current.text.append(body);
    if (!continues) {
      lines.push_back(std::move(current));
      open = false;
    }
    if (eof) break;
    // One line end: CR LF, CR or LF.
    if (end >= text.size()) break;
    pos = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    ++number;
  }
  if (open) lines.push_back(std::move(current));
  return 0;
}

// Splits a logical line into the key (when a '=' outside quotes comes before any ',') and fields.
DWORD SplitFields(std::u16string_view text, bool& hasKey, RawField& key, std::vector<RawField>& fields) {
  hasKey = false;
  fields.clear();
  RawField field;
  std::u16string pendingBlanks;  // blanks after text, kept only when more text follows
  bool inQuotes = false;
  bool started = false;
  auto finish = [&](std::vector<RawField>& into) {
    into.push_back(std::move(field));
    field = RawField{};
    pendingBlanks.clear();
    started = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (inQuotes) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          field.text += u'"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        field.text += c;
      }
    } else if (c == u'"') {
      field.text += pendingBlanks;
      pendingBlanks.clear();
      inQuotes = true;
      field.quoted = true;
      started = true;
    } else if (c == u',') {
      finish(fields);
    } else if (c == u'=' && !hasKey && fields.empty()) {
      hasKey = true;
      key = std::move(field);
      field = RawField{};
      pendingBlanks.clear();
      started = false;
    } else if (IsBlank(c)) {
      if (started) pendingBlanks += c;
    } else {
      field.text += pendingBlanks;
      pendingBlanks.clear();
      field.text += c;
      started = true;
    }
    if (field.text.size() > kMaxFieldText) return ERROR_GENERAL_SYNTAX;
    if (fields.size() >= kMaxFieldsPerLine) return ERROR_GENERAL_SYNTAX;
  }
  // An unclosed quote runs to the end of the line.
  fields.push_back(std::move(field));
  return 0;
}

bool IsStringsSection(std::u16string_view name) {
  if (name.size() < 7 || CompareNoCase(name.substr(0, 7), u"Strings") != 0) return false;
  return name.size() == 7 || name[7] == u'.';
}

std::u16string Hex4(unsigned value) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string s(4, u'0');
  for (int i = 3; i >= 0; --i) {
    s[i] = digits[value & 15];
    value >>= 4;
  }
  return s;
}

// %name% references, looked up in the language's [Strings.LLLL], its primary language's, then
// [Strings]; "%%" is one percent sign; an unknown or unclosed name stays as written. The result is
// cut at the field bound, so no expansion can grow without end (values are not expanded again).
class StringTable {
 public:
  void Add(const std::u16string& key, const std::u16string& value, int rank) {
    std::u16string upper = ToUpper(key);
    auto it = m_values.find(upper);
    if (it == m_values.end() || rank < it->second.first) m_values[upper] = {rank, value};
  }
  std::u16string Expand(std::u16string_view text) const {
    if (text.find(u'%') == std::u16string_view::npos) return std::u16string(text);
    std::u16string out;
    size_t i = 0;
    while (i < text.size() && out.size() <= kMaxFieldText) {
      if (text[i] != u'%') {
        out += text[i++];
        continue;
      }
      size_t close = text.find(u'%', i + 1);
      if (close == std::u16string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      if (close == i + 1) {
        out += u'%';
        i = close + 1;
        continue;
      }
      std::u16string name = ToUpper(text.substr(i + 1, close - i - 1));
      auto it = m_values.find(name);
      if (it == m_values.end()) {
        out.append(text.substr(i, close - i + 1));
      } else {
        out += it->second.second;
      }
      i = close + 1;
    }
    if (out.size() > kMaxFieldText) out.resize(kMaxFieldText);
    return out;
  }

 private:
  std::map<std::u16string, std::pair<int, std::u16string>> m_values;
};

}  // namespace

int InfFile::FindSection(std::u16string_view name) const {
  if (!sections.empty() && index.size() == sections.size()) {
    auto it = index.find(ToUpper(name));
    return it == index.end() ? -1 : it->second;
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    if (CompareNoCase(sections[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

const std::u16string* InfFile::Field(const InfLine& line, size_t index) {
  if (index == 0) {
    if (line.hasKey) return &line.key;
    return line.values.empty() ? nullptr : &line.values[0];
  }
  if (index > line.values.size()) return nullptr;
  return &line.values[index - 1];
}

std::u16string DecodeInfText(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    std::u16string text;
    text.reserve((size - 2) / 2);
    for (size_t i = 2; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return text;
  }
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
  }
  return AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
}

DWORD ParseInf(std::u16string_view text, LANGID uiLanguage, InfFile& out, UINT& errorLine) {
  errorLine = 0;
  std::vector<RawLine> lines;
  DWORD rc = SplitLines(text, lines, errorLine);
  if (rc) return rc;

  // First pass: sections and raw fields.
  struct Pending {
    bool hasKey;
    RawField key;
    std::vector<RawField> fields;
  };
  std::vector<std::pair<std::u16string, std::vector<Pending>>> raw;
  // A section named again continues the first one of that name (compared without regard to case),
  // which keeps its place and its first spelling.
  std::unordered_map<std::u16string, int> index;
  int current = -1;
  for (const RawLine& line : lines) {
    std::u16string_view t = line.text;
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    if (t.empty()) continue;
    if (t.front() == u'[') {
      size_t close = t.find(u']');
      if (close == std::u16string_view::npos) {
        errorLine = line.number;
        return ERROR_BAD_SECTION_NAME_LINE;
      }
      std::u16string_view name = t.substr(1, close - 1);
      while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
      while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
      if (name.size() > kMaxSectionName) {
        errorLine = line.number;
        return ERROR_SECTION_NAME_TOO_LONG;
      }
      auto [it, added] = index.try_emplace(ToUpper(name), static_cast<int>(raw.size()));
      if (added) raw.emplace_back(std::u16string(name), std::vector<Pending>{});
      current = it->second;
      continue;
    }
    if (current < 0) {
      errorLine = line.number;
      return ERROR_EXPECTED_SECTION_NAME;
    }
    Pending p;
    if (SplitFields(t, p.hasKey, p.key, p.fields) != 0) {
      errorLine = line.number;
      return ERROR_GENERAL_SYNTAX;
    }
    raw[current].second.push_back(std::move(p));
  }

  // The string table: the language's own section first, then its primary language, then [Strings].
  StringTable strings;
  std::u16string full = u"Strings." + Hex4(uiLanguage);
  std::u16string primary = u"Strings." + Hex4(uiLanguage & 0x3FF);
  for (auto& [name, entries] : raw) {
    if (!IsStringsSection(name)) continue;
    int rank = CompareNoCase(name, full) == 0 ? 0 : CompareNoCase(name, primary) == 0 ? 1
               : name.size() == 7 ? 2 : -1;
    if (rank < 0) continue;
    for (const Pending& p : entries) {
      if (!p.hasKey || p.fields.empty()) continue;
      strings.Add(p.key.text, p.fields[0].text, rank);
    }
  }

  out.sections.clear();
  out.sections.reserve(raw.size());
  for (auto& [name, entries] : raw) {
    InfSection section;
    section.name = name;
    bool literal = IsStringsSection(name);
    for (Pending& p : entries) {
      InfLine line;
      line.hasKey = p.hasKey;
      if (p.hasKey) line.key = literal ? std::move(p.key.text) : strings.Expand(p.key.text);
      for (RawField& f : p.fields) line.values.push_back(literal ? std::move(f.text) : strings.Expand(f.text));
      // A line of one empty field ("key =" aside) carries no values.
      if (line.values.size() == 1 && line.values[0].empty() && !p.fields[0].quoted) line.values.clear();
      section.lines.push_back(std::move(line));
    }
    out.sections.push_back(std::move(section));
  }
  out.index = std::move(index);
  return 0;
}

}  // namespace platform::setupapi
