// The parsed form of one INF file: sections of lines of fields, with %strings% already replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::setupapi {

// Bounds of the reader (every length read from a file is checked against one of these).
inline constexpr size_t kMaxInfFileBytes = 16u << 20;
inline constexpr size_t kMaxSectionName = 255;
inline constexpr size_t kMaxLineText = 4095;  // a logical line, continuations joined
inline constexpr size_t kMaxFieldText = 4095;
inline constexpr size_t kMaxFieldsPerLine = 1024;

struct InfLine {
  bool hasKey = false;
  std::u16string key;                 // field 0 when hasKey
  std::vector<std::u16string> values;  // fields 1 .. n
};

struct InfSection {
  std::u16string name;
  std::vector<InfLine> lines;
};

struct InfFile {
  std::u16string path;  // platform path the file was read from (empty when parsed from memory)
  std::vector<InfSection> sections;
  // Position of each section by its name without regard to case (names are unique so): open
  // addressing over the hashes of the upper-cased names, so that a section costs no allocation of
  // its own. ParseInf fills it; a file whose sections were built otherwise is searched name by name.
  struct IndexSlot {
    size_t hash = 0;
    int position = -1;  // -1: free
  };
  std::vector<IndexSlot> index;  // empty, or a power of two of slots
  size_t indexed = 0;            // sections in the index

  // Index of the section with that name (without regard to case), or -1.
  int FindSection(std::u16string_view name) const;
  // The hash of the upper-cased name.
  static size_t NameHash(std::u16string_view name);
  // Through the index alone: the position of the section of that name and hash, or -1.
  int IndexedSection(std::u16string_view name, size_t hash) const;
  // Puts the section at `position` (its name of that hash) into the index, which grows to keep at
  // most half of its slots taken.
  void IndexSection(size_t hash, int position);
  // Field `index` of a line: 0 is the key (the first value of a line without key). Null when the
  // line has no such field.
  static const std::u16string* Field(const InfLine& line, size_t index);
  static size_t FieldCount(const InfLine& line) { return line.values.size(); }
};

// Decodes the bytes of an INF file: UTF-16LE after its byte-order mark, UTF-8 after its mark,
// otherwise the machine's ANSI code page.
std::u16string DecodeInfText(const uint8_t* data, size_t size);

// Parses INF text. `uiLanguage` selects the [Strings.<LLLL>] sections consulted before [Strings].
// Returns 0 or an error code (ERROR_GENERAL_SYNTAX, ERROR_EXPECTED_SECTION_NAME,
// ERROR_BAD_SECTION_NAME_LINE, ERROR_SECTION_NAME_TOO_LONG) with the 1-based line in errorLine.
DWORD ParseInf(std::u16string_view text, LANGID uiLanguage, InfFile& out, UINT& errorLine);

}  // namespace platform::setupapi
