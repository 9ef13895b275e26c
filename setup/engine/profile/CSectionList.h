// CSectionList: the in-memory model of one text profile, an ordered list of sections of lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "RecordArena.h"
#include "ProfileRecords.h"

class CSectionList {
 public:
  CSectionList();
  virtual ~CSectionList();
  CSectionList(const CSectionList&) = delete;
  CSectionList& operator=(const CSectionList&) = delete;

  // Adds a section after `after` (else at the end) and returns it; an existing section of that
  // (trimmed) name is returned unchanged. Null for a null or empty name.
  SECTION_LIST* AddSection(const char* name, const char* after);
  // Adds a line "key = value" (split at the first '='). With `replace`, the first line with that
  // key takes the new value. Otherwise the line goes after the first line with key `afterKey`, or
  // at the end. Null for bad arguments or a missing section.
  LINE_LIST* AddLine(const char* section, const char* text, bool replace, const char* afterKey);
  LINE_LIST* AddLine(SECTION_LIST* section, const char* text, bool replace, const char* afterKey);
  bool DeleteSection(const char* name);
  bool DeleteLine(const char* section, const char* key);
  bool DeleteAllLines(const char* section);
  // The section of that name (trimmed); a null name gives the first section.
  SECTION_LIST* FindSection(const char* name) const;
  // The index-th line (from 0) whose key is `key`, or the index-th line of the section.
  LINE_LIST* FindKey(const SECTION_LIST* section, const char* key, int index) const;
  LINE_LIST* FindKey(const SECTION_LIST* section, int index) const;
  // Copies the value of the index-th line with `key` into buffer (at most size bytes, terminated).
  bool GetValue(const char* section, const char* key, char* buffer, DWORD size, int index) const;
  // Sets the value of the index-th line with `key`, else of the first, else appends a line.
  bool SetValue(const char* section, const char* key, const char* value, int index);
  // Lists the keys of a section, each with a zero byte. *size in: buffer size, out: bytes needed
  // without the final zero. 87, 13, 14 or 0.
  DWORD GetAllKey(const char* section, char* buffer, DWORD* size, int* count) const;
  // Writes every section in the saved form to an open file; 0.
  DWORD SaveFile(HANDLE file) const;
  void WriteSection(HANDLE file, const SECTION_LIST* section) const;
  void ClearAll();
  void Delete();
  void DeleteLineList(LINE_LIST* line);

  SECTION_LIST* m_pSectionHead;

 protected:
  void DeleteSectionList(SECTION_LIST* section);
  static void ClearSectionList(SECTION_LIST* section);
  static void ClearLineList(LINE_LIST* line);

 private:
  // Records `line` (null: none) as the last line of a section.
  static void SetLastLine(SECTION_LIST* section, LINE_LIST* line) { section->pLastLine = line; }
  void ForgetSection(const SECTION_LIST* section);

  // Lookups that keep reading linear in the size of a file: each section by its name without
  // regard to case, and the last section (the last line of a section is kept in its record).
  // The index is open addressing over the hashes of the upper-cased names, so that a section
  // costs no allocation of its own and a lookup touches one run of slots.
  struct IndexSlot {
    size_t hash = 0;
    SECTION_LIST* section = nullptr;  // null: free (or removed)
    bool removed = false;
  };
  static size_t NameHash(std::string_view name);
  // The slot of the section of that name (compared without regard to case), or null.
  const IndexSlot* FindSlot(std::string_view name, size_t hash) const;
  void IndexSection(SECTION_LIST* section, size_t hash);
  std::vector<IndexSlot> m_index;  // empty, or a power of two of slots
  size_t m_indexTaken = 0;          // slots holding a section or marked removed
  SECTION_LIST* m_pSectionTail = nullptr;
  // A line record of the section with room for a value of that length and its terminator, its
  // links clear; null when memory runs out.
  LINE_LIST* NewLine(SECTION_LIST* section, std::string_view key, std::string_view value);
  // Puts a value into a line: in place when it fits, else into a new record that takes the old
  // one's place in its section. The line that holds it (null when memory runs out).
  LINE_LIST* ReplaceValue(LINE_LIST* line, std::string_view value);

  // The records themselves: taken in blocks, given back when the list is cleared.
  RecordArena m_records;
};
