// The text of one private-profile (INI) file: its lines, sections and keys, read and edited the
// way the platform's private-profile functions read and edit them.
#include "ProfileFile.h"

#include "FileSupport.h"
#include "platform/Text.h"

namespace platform::files {

namespace {

constexpr size_t npos = std::u16string::npos;

// Besides spaces, tabs and line breaks, the character 0x1A counts as blank, so Trim strips it from
// both ends of a line like whitespace.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x1A; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Builds each character from a low byte followed by a high byte; a final odd byte has no partner
// and is dropped, so the bytes "A", 0, "B" decode to just "A".
std::u16string DecodeUtf16Le(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return out;
}

std::u16string SectionHeader(std::u16string_view section) {
  std::u16string header(u"[");
  header.append(section).push_back(u']');
  return header;
}

}  // namespace

// The first non-blank character decides the kind, and text keeps the line exactly as written so
// that Serialize writes untouched lines back unchanged; for example "  Color = red  " becomes an
// Entry named "Color" with value "red", while "  Color  " becomes an Entry named "Color" with no
// value.
ProfileFile::Line ProfileFile::ParseLine(std::u16string text) {
  Line line;
  line.text = std::move(text);
  std::u16string_view s = Trim(line.text);
  if (s.empty()) {
    line.kind = Kind::Blank;
  } else if (s.front() == u'[') {
    // The name runs to the last ']' of the line; a header without one names the rest of the line.
    line.kind = Kind::Section;
    size_t close = s.rfind(u']');
    // The name is not trimmed, so "[ x ]" is named " x " and a lookup for "x" will not find it.
    line.name = std::u16string(close == npos ? s.substr(1) : s.substr(1, close - 1));
  } else if (s.front() == u';') {
    line.kind = Kind::Comment;
  } else {
    line.kind = Kind::Entry;
    size_t eq = s.find(u'=');
    if (eq == npos) {
      line.name = std::u16string(s);
    } else {
      line.name = std::u16string(Trim(s.substr(0, eq)));
      line.value = std::u16string(Trim(s.substr(eq + 1)));
      line.hasValue = true;
    }
  }
  return line;
}

// The text is written as "key=value" with no blanks around '='; re-parsing it gives the new line
// the same trimmed name and value that a line read from the file would have.
ProfileFile::Line ProfileFile::EntryLine(std::u16string_view key, std::u16string_view value) {
  std::u16string text(key);
  text.push_back(u'=');
  text += value;
  return ParseLine(std::move(text));
}

ProfileFile ProfileFile::Parse(std::string_view bytes) {
  ProfileFile file;
  std::u16string text;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    file.m_encoding = Encoding::Utf16Le;
    text = DecodeUtf16Le(bytes.substr(2));
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    file.m_encoding = Encoding::Utf8;
    text = Utf8ToUtf16(bytes.substr(3));
  } else {
    text = AnsiToUtf16(bytes);
  }
  // Splits on CR, LF or a CR LF pair; a final line break adds no empty line, so "a\r\nb\n\nc\n"
  // gives the lines "a", "b", "" and "c".
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != u'\r' && text[j] != u'\n') ++j;
    file.m_lines.push_back(ParseLine(text.substr(i, j - i)));
    // A CR directly followed by LF ends one line rather than two, so the LF is skipped here.
    if (j < text.size() && text[j] == u'\r' && j + 1 < text.size() && text[j + 1] == u'\n') ++j;
    i = j + 1;
  }
  return file;
}

std::string ProfileFile::Serialize() const {
  std::u16string text;
  // Every line, including the last, is followed by CR LF, so LF endings and a missing final break
  // come back as CR LF.
  for (const Line& line : m_lines) {
    text += line.text;
    text += u"\r\n";
  }
  switch (m_encoding) {
    case Encoding::Utf16Le: {
      std::string out = "\xFF\xFE";
      for (char16_t c : text) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
      }
      return out;
    }
    case Encoding::Utf8:
      return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
    case Encoding::Ansi:
    default:
      return Utf16ToAnsi(text);
  }
}

size_t ProfileFile::FindSection(std::u16string_view section) const {
  // Only the first header that matches is ever found, so later sections with the same name are
  // listed by SectionNames but never read or edited.
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].kind == Kind::Section && CompareNoCase(m_lines[i].name, section) == 0) return i;
  return npos;
}

size_t ProfileFile::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < m_lines.size() && m_lines[i].kind != Kind::Section) ++i;
  return i;
}

size_t ProfileFile::FindKey(size_t header, std::u16string_view key) const {
  size_t end = SectionEnd(header);
  // The file's keys lost their blanks when read; so does the name a caller asks for.
  std::u16string_view wanted = Trim(key);
  for (size_t i = header + 1; i < end; ++i)
    if (m_lines[i].kind == Kind::Entry && CompareNoCase(m_lines[i].name, wanted) == 0) return i;
  return npos;
}

std::vector<std::u16string> ProfileFile::SectionNames() const {
  std::vector<std::u16string> names;
  for (const Line& line : m_lines)
    if (line.kind == Kind::Section) names.push_back(line.name);
  return names;
}

bool ProfileFile::KeyNames(std::u16string_view section, std::vector<std::u16string>& out) const {
  out.clear();
  size_t header = FindSection(section);
  if (header == npos) return false;
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i)
    if (m_lines[i].kind == Kind::Entry) out.push_back(m_lines[i].name);
  return true;
}

bool ProfileFile::SectionEntries(std::u16string_view section, std::vector<std::u16string>& out) const {
  out.clear();
  size_t header = FindSection(section);
  if (header == npos) return false;
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    const Line& line = m_lines[i];
    if (line.kind != Kind::Entry) continue;
    std::u16string entry = line.name;
    // Rebuilt from the trimmed name and value rather than from the text, so a line "  a = b " is
    // returned as "a=b".
    if (line.hasValue) entry.append(u"=").append(line.value);
    out.push_back(std::move(entry));
  }
  return true;
}

bool ProfileFile::Value(std::u16string_view section, std::u16string_view key, std::u16string& out) const {
  size_t header = FindSection(section);
  if (header == npos) return false;
  size_t at = FindKey(header, key);
  // A line holding only a key name is found but reported as missing.
  if (at == npos || !m_lines[at].hasValue) return false;
  out = m_lines[at].value;
  return true;
}

bool ProfileFile::SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  size_t header = FindSection(section);
  if (header == npos) {
    // A missing section is appended at the end of the file, with no blank line before its header.
    m_lines.push_back(ParseLine(SectionHeader(section)));
    m_lines.push_back(EntryLine(key, value));
    return true;
  }
  size_t at = FindKey(header, key);
  if (at != npos) {
    Line line = EntryLine(m_lines[at].name, value);  // the key keeps its spelling
    // Nothing changes when the rewritten line matches the old one; an existing "a = b" set to "b"
    // is still rewritten as "a=b" and counts as a change.
    if (line.text == m_lines[at].text) return false;
    m_lines[at] = line;
    return true;
  }
  // After the last key of the section, before the blank lines and comments that follow it.
  size_t end = SectionEnd(header);
  // With no key in the section, the new line goes right after the header, ahead of any comments.
  size_t insert = header + 1;
  for (size_t i = header + 1; i < end; ++i)
    if (m_lines[i].kind == Kind::Entry) insert = i + 1;
  // For example, with the lines "[s]", "a=1", "" and ";c", end is 4, insert is 2, and the new key
  // goes before the blank line.
  m_lines.insert(m_lines.begin() + insert, EntryLine(key, value));
  return true;
}

bool ProfileFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  size_t header = FindSection(section);
  if (header == npos) return false;
  size_t at = FindKey(header, key);
  if (at == npos) return false;
  // Only the first line with that key is removed; any later duplicate then becomes the one that is
  // found.
  m_lines.erase(m_lines.begin() + at);
  return true;
}

bool ProfileFile::DeleteSection(std::u16string_view section) {
  size_t header = FindSection(section);
  if (header == npos) return false;
  m_lines.erase(m_lines.begin() + header, m_lines.begin() + SectionEnd(header));
  return true;
}

bool ProfileFile::ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& lines) {
  size_t header = FindSection(section);
  if (header == npos) {
    // The index is taken before the push, so it points at the new header.
    header = m_lines.size();
    m_lines.push_back(ParseLine(SectionHeader(section)));
  } else {
    // The header line and its spelling are kept; only the section's body is erased.
    m_lines.erase(m_lines.begin() + header + 1, m_lines.begin() + SectionEnd(header));
  }
  size_t at = header + 1;
  for (const std::u16string& text : lines) {
    Line line = ParseLine(text);
    // Blank and comment lines among the given lines are kept in the given order.
    if (line.kind == Kind::Section) continue;  // a line cannot open another section here
    m_lines.insert(m_lines.begin() + at++, line);
  }
  return true;
}

}  // namespace platform::files
