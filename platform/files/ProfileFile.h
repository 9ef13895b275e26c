// The text of one private-profile (INI) file: its lines, sections and keys, read and edited the
// way the platform's private-profile functions read and edit them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

class ProfileFile {
 public:
  enum class Encoding { Ansi, Utf16Le, Utf8 };

  // Decodes file bytes: UTF-16LE after its byte-order mark, UTF-8 after its mark, else the
  // machine's ANSI code page. Lines end in CR LF, LF or CR.
  static ProfileFile Parse(std::string_view bytes);
  // The file's bytes: lines joined with CR LF, in the encoding the file was read in (a new file: ANSI).
  std::string Serialize() const;

  // Names of the sections in file order.
  std::vector<std::u16string> SectionNames() const;
  // Key names of the first section of that name (case ignored); false when there is none.
  bool KeyNames(std::u16string_view section, std::vector<std::u16string>& out) const;
  // The section's entries as "key=value" (or "key" for a line without '='); false when there is none.
  bool SectionEntries(std::u16string_view section, std::vector<std::u16string>& out) const;
  // The value of a key (blanks around it removed, quotes kept); false when the section or key is
  // missing or the key's line has no '='.
  bool Value(std::u16string_view section, std::u16string_view key, std::u16string& out) const;

  // Writes "key=value": replaces the key's line or adds one after the section's last key, adding
  // the section at the end of the file when it is missing. Returns true when the text changed.
  bool SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  // Removes the section's header and all its lines.
  bool DeleteSection(std::u16string_view section);
  // Replaces every line of the section with the given "key=value" lines (adding the section when
  // it is missing).
  bool ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& lines);

 private:
  enum class Kind { Blank, Comment, Section, Entry };
  struct Line {
    Kind kind = Kind::Blank;
    std::u16string text;   // the line as written
    std::u16string name;   // section or key name
    std::u16string value;  // entry value
    bool hasValue = false;  // the entry line has '='
  };
  static Line ParseLine(std::u16string text);
  static Line EntryLine(std::u16string_view key, std::u16string_view value);
  // Index of the header of the first section of that name, or npos.
  size_t FindSection(std::u16string_view section) const;
  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const;
  size_t FindKey(size_t header, std::u16string_view key) const;

  std::vector<Line> m_lines;
  Encoding m_encoding = Encoding::Ansi;
};

}  // namespace platform::files
