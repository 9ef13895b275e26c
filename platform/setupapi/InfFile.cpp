// INF reader: decoding, logical lines (quotes, comments, continuations), fields and %strings%.
#include "InfFile.h"

#include <map>

#include "platform/SetupApi.h"
#include "platform/Text.h"

namespace platform::setupapi {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Cuts the text into logical lines (comments dropped, continuations joined, quotes kept as they
// are so that the field splitter sees them) and hands each to `onLine(number, text)` with the
// 1-based physical line where it starts; a nonzero result of onLine stops the walk and is returned.
// A line longer than the bound fails with ERROR_GENERAL_SYNTAX. A line without continuation is
// handed on as a view of `text`; continued ones are joined in `joined`.
template <class OnLine>
DWORD SplitLines(std::u16string_view text, UINT& errorLine, std::u16string& joined, OnLine&& onLine) {
  size_t pos = 0;
  UINT number = 1;
  UINT start = 0;  // where the open logical line starts
  bool open = false;
  joined.clear();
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
      start = number;
      open = true;
      joined.clear();
    }
    if (joined.size() + body.size() > kMaxLineText) {
      errorLine = start;
      return ERROR_GENERAL_SYNTAX;
    }
    if (continues) {
      joined.append(body);
    } else {
      open = false;
      DWORD rc = 0;
      if (joined.empty()) {
        rc = onLine(start, body);
      } else {
        joined.append(body);
        rc = onLine(start, std::u16string_view(joined));
      }
      if (rc) return rc;
    }
    if (eof) break;
    // One line end: CR LF, CR or LF.
    if (end >= text.size()) break;
    pos = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    ++number;
  }
  if (open) return onLine(start, std::u16string_view(joined));
  return 0;
}

// Splits a logical line into the key (when a '=' outside quotes comes before any ',') and fields,
// as written (%strings% are replaced later). `lastQuoted`: some part of the last field was in
// quotes. `pendingBlanks` is room the caller keeps from line to line.
DWORD SplitFields(std::u16string_view text, InfLine& line, bool& lastQuoted, std::u16string& pendingBlanks) {
  line.hasKey = false;
  line.values.clear();
  // Room for every field at once: one more than the commas outside quotes (a doubled quote
  // inside quotes turns twice).
  size_t commas = 0;
  bool quotes = false;
  for (char16_t c : text) {
    if (c == u'"') quotes = !quotes;
    else if (c == u',' && !quotes) ++commas;
  }
  line.values.reserve(commas < kMaxFieldsPerLine ? commas + 1 : kMaxFieldsPerLine + 1);
  std::u16string field;
  bool quoted = false;  // some part of the field was in quotes (blanks kept there)
  pendingBlanks.clear();  // blanks after text, kept only when more text follows
  bool inQuotes = false;
  bool started = false;
  auto reset = [&] {
    field.clear();
    quoted = false;
    pendingBlanks.clear();
    started = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (inQuotes) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          field += u'"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        // The quoted run up to the next quote at once.
        size_t stop = text.find(u'"', i);
        if (stop == std::u16string_view::npos) stop = text.size();
        field.append(text.substr(i, stop - i));
        i = stop - 1;
      }
    } else if (c == u'"') {
      field += pendingBlanks;
      pendingBlanks.clear();
      inQuotes = true;
      quoted = true;
      started = true;
    } else if (c == u',') {
      line.values.push_back(std::move(field));
      reset();
    } else if (c == u'=' && !line.hasKey && line.values.empty()) {
      line.hasKey = true;
      line.key = std::move(field);
      reset();
    } else if (IsBlank(c)) {
      if (started) pendingBlanks += c;
    } else {
      field += pendingBlanks;
      pendingBlanks.clear();
      // The run of plain characters at once ('=' ends it, for the case that it splits the key).
      size_t stop = i + 1;
      while (stop < text.size() && text[stop] != u'"' && text[stop] != u',' && text[stop] != u'=' &&
             !IsBlank(text[stop])) {
        ++stop;
      }
      field.append(text.substr(i, stop - i));
      i = stop - 1;
      started = true;
    }
    if (field.size() > kMaxFieldText) return ERROR_GENERAL_SYNTAX;
    if (line.values.size() >= kMaxFieldsPerLine) return ERROR_GENERAL_SYNTAX;
  }
  // An unclosed quote runs to the end of the line.
  line.values.push_back(std::move(field));
  lastQuoted = quoted;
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
  // Replaces the references in `text` (a text without '%' stays as it is).
  void ExpandInPlace(std::u16string& text) const {
    if (text.find(u'%') != std::u16string::npos) text = Expand(text);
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
  if (!sections.empty() && indexed == sections.size()) return IndexedSection(name, NameHash(name));
  for (size_t i = 0; i < sections.size(); ++i) {
    if (CompareNoCase(sections[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

size_t InfFile::NameHash(std::u16string_view name) {
  // FNV-1a over the upper-cased name: names equal without regard to case hash alike.
  uint64_t hash = 14695981039346656037ull;
  for (char16_t c : name) {
    hash = (hash ^ UpperChar(c)) * 1099511628211ull;
  }
  return static_cast<size_t>(hash ^ (hash >> 29));
}

int InfFile::IndexedSection(std::u16string_view name, size_t hash) const {
  if (index.empty()) return -1;
  const size_t mask = index.size() - 1;
  for (size_t i = hash & mask; index[i].position >= 0; i = (i + 1) & mask) {
    const IndexSlot& slot = index[i];
    if (slot.hash == hash && static_cast<size_t>(slot.position) < sections.size() &&
        CompareNoCase(sections[slot.position].name, name) == 0) {
      return slot.position;
    }
  }
  return -1;
}

void InfFile::IndexSection(size_t hash, int position) {
  if ((indexed + 1) * 2 > index.size()) {
    size_t size = 16;
    while ((indexed + 1) * 2 > size) size *= 2;
    std::vector<IndexSlot> old(size);
    old.swap(index);
    indexed = 0;
    for (const IndexSlot& slot : old) {
      if (slot.position >= 0) IndexSection(slot.hash, slot.position);
    }
  }
  const size_t mask = index.size() - 1;
  size_t i = hash & mask;
  while (index[i].position >= 0) i = (i + 1) & mask;
  index[i] = IndexSlot{hash, position};
  ++indexed;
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
  std::u16string joined;
  // A line beyond the bound fails the file before anything else in it is looked at; the walk also
  // counts the section headers, for the room of the sections.
  size_t headers = 0;
  DWORD rc = SplitLines(text, errorLine, joined, [&](UINT, std::u16string_view t) -> DWORD {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    headers += !t.empty() && t.front() == u'[';
    return 0;
  });
  if (rc) return rc;

  // First pass: sections and their lines with the fields as written. A section named again
  // continues the first one of that name (compared without regard to case), which keeps its place
  // and its first spelling.
  InfFile file;
  std::vector<InfSection>& sections = file.sections;
  sections.reserve(headers);
  // The lines of one field that was not quoted: they carry no values when it comes out empty.
  std::vector<std::pair<int, size_t>> single;
  std::u16string pendingBlanks;
  int current = -1;
  rc = SplitLines(text, errorLine, joined, [&](UINT number, std::u16string_view t) -> DWORD {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    if (t.empty()) return 0;
    if (t.front() == u'[') {
      size_t close = t.find(u']');
      if (close == std::u16string_view::npos) {
        errorLine = number;
        return ERROR_BAD_SECTION_NAME_LINE;
      }
      std::u16string_view name = t.substr(1, close - 1);
      while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
      while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
      if (name.size() > kMaxSectionName) {
        errorLine = number;
        return ERROR_SECTION_NAME_TOO_LONG;
      }
      size_t hash = InfFile::NameHash(name);
      current = file.IndexedSection(name, hash);
      if (current < 0) {
        current = static_cast<int>(sections.size());
        sections.emplace_back().name = name;
        file.IndexSection(hash, current);
      }
      return 0;
    }
    if (current < 0) {
      errorLine = number;
      return ERROR_EXPECTED_SECTION_NAME;
    }
    std::vector<InfLine>& lines = sections[current].lines;
    InfLine& line = lines.emplace_back();
    bool lastQuoted = false;
    if (SplitFields(t, line, lastQuoted, pendingBlanks) != 0) {
      errorLine = number;
      return ERROR_GENERAL_SYNTAX;
    }
    if (line.values.size() == 1 && !lastQuoted) single.emplace_back(current, lines.size() - 1);
    return 0;
  });
  if (rc) return rc;

  // The string table: the language's own section first, then its primary language, then [Strings].
  StringTable strings;
  std::u16string full = u"Strings." + Hex4(uiLanguage);
  std::u16string primary = u"Strings." + Hex4(uiLanguage & 0x3FF);
  for (const InfSection& section : sections) {
    if (!IsStringsSection(section.name)) continue;
    const std::u16string& name = section.name;
    int rank = CompareNoCase(name, full) == 0 ? 0 : CompareNoCase(name, primary) == 0 ? 1
               : name.size() == 7 ? 2 : -1;
    if (rank < 0) continue;
    for (const InfLine& line : section.lines) {
      if (!line.hasKey || line.values.empty()) continue;
      strings.Add(line.key, line.values[0], rank);
    }
  }

  // The references replaced, in the fields of every section but the string sections.
  for (InfSection& section : sections) {
    if (IsStringsSection(section.name)) continue;
    for (InfLine& line : section.lines) {
      if (line.hasKey) strings.ExpandInPlace(line.key);
      for (std::u16string& value : line.values) strings.ExpandInPlace(value);
    }
  }
  // A line of one empty field ("key =" aside) carries no values.
  for (const auto& [s, l] : single) {
    InfLine& line = sections[s].lines[l];
    if (line.values[0].empty()) line.values.clear();
  }

  out.sections = std::move(sections);
  out.index = std::move(file.index);
  out.indexed = file.indexed;
  return 0;
}

}  // namespace platform::setupapi
