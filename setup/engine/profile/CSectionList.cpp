// CSectionList: sections and lines of a text profile, their lookups, edits and the saved form.
#include "CSectionList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AnsiText.h"
#include "platform/Files.h"

namespace {

// Section names lose blanks, tabs, quotes and brackets at both ends.
std::string_view SectionName(std::string_view n) {
  while (!n.empty() && std::string_view(" \t\"[").find(n.front()) != std::string_view::npos) n.remove_prefix(1);
  while (!n.empty() && std::string_view(" \t\"]").find(n.back()) != std::string_view::npos) n.remove_suffix(1);
  return n;
}


// The whole text of one section goes out in a single WriteFile call at the file's current
// position, so sections land in the order they are written.
void WriteText(HANDLE file, const std::string& text) {
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

CSectionList::CSectionList() : m_pSectionHead(nullptr) {}

// ClearAll drops the index and frees every block of records. The lists need no walk because all
// their records live in m_records.
CSectionList::~CSectionList() { ClearAll(); }

void CSectionList::ClearSectionList(SECTION_LIST* section) {
  // A section has room for its own name only.
  std::memset(static_cast<void*>(section), 0, offsetof(SECTION_LIST, szSection) + 1);
  // The memset zeroed every header field and the name's first byte, which leaves an empty name.
  // The type is set back to 1, the mark of a section record.
  section->nType = 1;
}

void CSectionList::ClearLineList(LINE_LIST* line) {
  // A line has room for its own value only.
  DWORD room = line->cbValue;
  std::memset(static_cast<void*>(line), 0, offsetof(LINE_LIST, szValue) + room);
  line->cbValue = room;
}

SECTION_LIST* CSectionList::AddSection(const char* name, const char* after) {
  if (IsEmptyText(name)) return nullptr;
  // Names longer than the record holds are cut (and trimmed again, so the section is found by the
  // name it keeps); a name that trims to nothing ("[]", "[ \"\" ]") makes no section.
  std::string_view kept = SectionName(SectionName(name).substr(0, sizeof(SECTION_LIST::szSection) - 1));
  if (kept.empty()) return nullptr;
  size_t hash = NameHash(kept);
  if (const IndexSlot* found = FindSlot(kept, hash)) return found->section;
  // The record holds only the header plus the name and its terminator. "Setup" takes
  // offsetof(SECTION_LIST, szSection) + 6 bytes, so nothing may touch szSection past its
  // terminator.
  auto* section =
      static_cast<SECTION_LIST*>(m_records.Allocate(offsetof(SECTION_LIST, szSection) + kept.size() + 1));
  if (!section) return nullptr;
  section->nType = 1;
  section->pPrev = section->pNext = nullptr;
  section->pFirstLine = section->pLastLine = nullptr;
  section->dwReserved = 0;
  CopyBounded(section->szSection, kept.size() + 1, kept);
  // An `after` that names no section falls back to the tail, so the new section then goes at the
  // end.
  SECTION_LIST* prev = IsEmptyText(after) ? nullptr : FindSection(after);
  if (!prev) prev = m_pSectionTail;
  IndexSection(section, hash);
  if (!prev) {
    m_pSectionHead = m_pSectionTail = section;
    return section;
  }
  section->pPrev = prev;
  section->pNext = prev->pNext;
  if (prev->pNext) prev->pNext->pPrev = section;
  prev->pNext = section;
  // Only an insert after the tail moves the tail, which keeps appending free of any walk.
  if (prev == m_pSectionTail) m_pSectionTail = section;
  return section;
}

LINE_LIST* CSectionList::AddLine(const char* section, const char* text, bool replace, const char* afterKey) {
  // A missing section is not made here: unlike SetValue, this only adds to an existing section.
  if (IsEmptyText(section) || IsEmptyText(text)) return nullptr;
  SECTION_LIST* s = FindSection(section);
  if (!s) return nullptr;
  return AddLine(s, text, replace, afterKey);
}

LINE_LIST* CSectionList::AddLine(SECTION_LIST* section, const char* text, bool replace, const char* afterKey) {
  if (!section || IsEmptyText(text)) return nullptr;
  std::string_view t(text);
  // The split is at the first '=', so "Path = C:\a=b" gives key "Path" and value "C:\a=b". A text
  // with no '=' gives a key-only line with an empty value.
  size_t eq = t.find('=');
  std::string_view key = TrimChars(t.substr(0, eq), " \t");
  std::string_view value = eq == std::string_view::npos ? std::string_view() : TrimChars(t.substr(eq + 1), " \t");
  if (replace) {
    // The key is copied so FindKey gets a terminated string. Only the first line with that key
    // (index 0) is replaced, and the record returned may be a new one.
    std::string keyText(key);
    if (LINE_LIST* existing = FindKey(section, keyText.c_str(), 0)) return ReplaceValue(existing, value);
  }
  LINE_LIST* line = NewLine(section, key, value);
  if (!line) return nullptr;
  LINE_LIST* last = section->pLastLine;
  // An afterKey that no line carries falls back to the last line, so the line is appended.
  LINE_LIST* prev = IsEmptyText(afterKey) ? nullptr : FindKey(section, afterKey, 0);
  if (!prev) prev = last;
  if (!prev) {
    section->pFirstLine = line;
    SetLastLine(section, line);
    return line;
  }
  line->pPrev = prev;
  line->pNext = prev->pNext;
  if (prev->pNext) prev->pNext->pPrev = line;
  prev->pNext = line;
  if (prev == last) SetLastLine(section, line);
  return line;
}

LINE_LIST* CSectionList::NewLine(SECTION_LIST* section, std::string_view key, std::string_view value) {
  constexpr size_t kRoom = sizeof(LINE_LIST::szValue);
  // Room is the value plus its terminator, capped at the whole array. "abc" gets 4 bytes, and a
  // 5000-character value gets 4096.
  size_t room = value.size() + 1 < kRoom ? value.size() + 1 : kRoom;
  auto* line = static_cast<LINE_LIST*>(m_records.Allocate(offsetof(LINE_LIST, szValue) + room));
  if (!line) return nullptr;
  line->nType = 0;
  line->pSection = section;
  line->pPrev = line->pNext = nullptr;
  line->cbValue = static_cast<DWORD>(room);
  CopyBounded(line->szKey, sizeof line->szKey, key);
  CopyBounded(line->szValue, room, value);
  return line;
}

LINE_LIST* CSectionList::ReplaceValue(LINE_LIST* line, std::string_view value) {
  // A value fits only when it is shorter than the room, which leaves a byte for the terminator.
  // With cbValue 4, "abc" is written in place but "abcd" needs a new record.
  if (value.size() < line->cbValue) {
    CopyBounded(line->szValue, line->cbValue, value);
    return line;
  }
  // The old record is only unlinked, since the arena frees nothing singly. Callers must keep the
  // returned pointer and drop the old one.
  LINE_LIST* fresh = NewLine(line->pSection, line->szKey, value);
  if (!fresh) return nullptr;
  fresh->pPrev = line->pPrev;
  fresh->pNext = line->pNext;
  // With no line before it, the new record becomes the section's first line; with no line after
  // it, it becomes the last.
  if (line->pPrev) line->pPrev->pNext = fresh;
  else if (line->pSection && line->pSection->pFirstLine == line) line->pSection->pFirstLine = fresh;
  if (line->pNext) line->pNext->pPrev = fresh;
  else if (line->pSection) SetLastLine(line->pSection, fresh);
  return fresh;
}

bool CSectionList::DeleteSection(const char* name) {
  if (IsEmptyText(name)) return false;
  SECTION_LIST* s = FindSection(name);
  if (!s) return false;
  if (s->pPrev) s->pPrev->pNext = s->pNext;
  else m_pSectionHead = s->pNext;
  if (s->pNext) s->pNext->pPrev = s->pPrev;
  else m_pSectionTail = s->pPrev;
  DeleteLineList(s->pFirstLine);
  // Marking the index slot removed hides the name from FindSection, so AddSection can make a fresh
  // section under it. The records stay in the arena until ClearAll.
  ForgetSection(s);
  return true;
}

bool CSectionList::DeleteLine(const char* section, const char* key) {
  if (IsEmptyText(section) || IsEmptyText(key)) return false;
  SECTION_LIST* s = FindSection(section);
  // Only the first line with that key is unlinked; later lines with the same key stay.
  LINE_LIST* line = s ? FindKey(s, key, 0) : nullptr;
  if (!line) return false;
  if (line->pPrev) line->pPrev->pNext = line->pNext;
  else s->pFirstLine = line->pNext;
  if (line->pNext) line->pNext->pPrev = line->pPrev;
  else SetLastLine(s, line->pPrev);
  return true;
}

bool CSectionList::DeleteAllLines(const char* section) {
  SECTION_LIST* s = IsEmptyText(section) ? nullptr : FindSection(section);
  if (!s) return false;
  DeleteLineList(s->pFirstLine);
  s->pFirstLine = nullptr;
  SetLastLine(s, nullptr);
  return true;
}

SECTION_LIST* CSectionList::FindSection(const char* name) const {
  if (!name) return m_pSectionHead;
  // The name is trimmed as AddSection trims it, so "[Setup]" and " Setup " both find section
  // "Setup".
  std::string_view n = SectionName(name);
  const IndexSlot* found = FindSlot(n, NameHash(n));
  return found ? found->section : nullptr;
}

size_t CSectionList::NameHash(std::string_view name) {
  // FNV-1a over the upper-cased name: names equal without regard to case hash alike.
  uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(UpperAnsi(c));
    hash *= 1099511628211ull;
  }
  // Slots are picked by the low bits (hash & mask), so the high bits are folded down to make them
  // count.
  return static_cast<size_t>(hash ^ (hash >> 29));
}

const CSectionList::IndexSlot* CSectionList::FindSlot(std::string_view name, size_t hash) const {
  if (m_index.empty()) return nullptr;
  // Names compare letter by letter without regard to case, as their upper-cased forms do.
  const size_t mask = m_index.size() - 1;
  // Linear probing: with 16 slots the mask is 15, and a hash ending in 0x23 starts at slot 3, then
  // tries 4, 5 and so on, wrapping to 0. Removed slots are passed over, since a name placed after
  // them may lie further on. The walk stops at a slot that is free and was never removed, and one
  // always exists because at most three quarters are taken.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const IndexSlot& slot = m_index[i];
    if (!slot.section && !slot.removed) return nullptr;
    if (slot.section && slot.hash == hash && EqualNoCaseAnsi(slot.section->szSection, name)) return &slot;
  }
}

void CSectionList::IndexSection(SECTION_LIST* section, size_t hash) {
  // At most three slots in four are taken (removed ones count), so that every probe ends.
  if ((m_indexTaken + 1) * 4 > m_index.size() * 3) {
    size_t live = 0;
    for (const IndexSlot& slot : m_index) live += slot.section != nullptr;
    size_t size = 16;
    while ((live + 1) * 2 > size) size *= 2;
    std::vector<IndexSlot> old(size);
    old.swap(m_index);
    m_indexTaken = 0;
    for (const IndexSlot& slot : old) {
      if (slot.section) IndexSection(slot.section, slot.hash);
    }
  }
  const size_t mask = m_index.size() - 1;
  size_t i = hash & mask;
  while (m_index[i].section || m_index[i].removed) i = (i + 1) & mask;
  m_index[i] = IndexSlot{hash, section, false};
  ++m_indexTaken;
}

void CSectionList::ForgetSection(const SECTION_LIST* section) {
  std::string_view name(section->szSection);
  auto* named = const_cast<IndexSlot*>(FindSlot(name, NameHash(name)));
  // The slot is cleared only when it holds this very record. It is marked removed rather than
  // freed, so probes for other names that passed it keep going.
  if (named && named->section == section) {
    named->section = nullptr;
    named->removed = true;
  }
}

LINE_LIST* CSectionList::FindKey(const SECTION_LIST* section, const char* key, int index) const {
  if (!section || IsEmptyText(key) || index < 0) return nullptr;
  for (LINE_LIST* line = section->pFirstLine; line; line = line->pNext) {
    // `index--` runs only for matching keys because && stops it otherwise, so index counts only
    // lines with that key. For keys A, B, a and key "a", index 1 gives the third line.
    if (EqualNoCaseAnsi(line->szKey, key) && index-- == 0) return line;
  }
  return nullptr;
}

LINE_LIST* CSectionList::FindKey(const SECTION_LIST* section, int index) const {
  if (!section || index < 0) return nullptr;
  for (LINE_LIST* line = section->pFirstLine; line; line = line->pNext) {
    if (index-- == 0) return line;
  }
  return nullptr;
}

bool CSectionList::GetValue(const char* section, const char* key, char* buffer, DWORD size, int index) const {
  // A missing section or key leaves the buffer untouched and returns false.
  if (!section) return false;
  LINE_LIST* line = FindKey(FindSection(section), key, index);
  if (!line) return false;
  CopyBounded(buffer, size, line->szValue);
  return true;
}

bool CSectionList::SetValue(const char* section, const char* key, const char* value, int index) {
  if (IsEmptyText(section) || IsEmptyText(key)) return false;
  SECTION_LIST* s = FindSection(section);
  if (!s) s = AddSection(section, nullptr);
  if (!s) return false;
  if (LINE_LIST* line = FindKey(s, key, index)) return ReplaceValue(line, value ? value : "") != nullptr;
  // With no line at that index, the text is added with replace set. An index past the matching
  // lines therefore changes the first line with that key: with one "Name" line and index 2, that
  // line takes the value. An empty value gives a key-only line.
  std::string text = IsEmptyText(value) ? std::string(key) : std::string(key) + " = " + value;
  AddLine(s, text.c_str(), true, nullptr);
  return true;
}

DWORD CSectionList::GetAllKey(const char* section, char* buffer, DWORD* size, int* count) const {
  if (!section || !buffer || !size) return PROFILE_BAD_ARGUMENT;
  SECTION_LIST* s = FindSection(section);
  if (!s) return PROFILE_MISSING;
  DWORD capacity = *size;
  // Keys are copied without terminators, so the zeros between and after them come from this fill.
  if (capacity) std::memset(buffer, 0, capacity);
  DWORD total = 0;
  int copied = 0;
  bool full = false;
  for (LINE_LIST* line = s->pFirstLine; line; line = line->pNext) {
    DWORD length = static_cast<DWORD>(std::strlen(line->szKey));
    DWORD at = total;
    // total counts every key and its zero even after the buffer is full, so *size tells the caller
    // the room the whole list needs.
    total += length + 1;
    if (full) continue;
    // The strict < keeps a byte for the closing zero. With capacity 10 and keys "Ab" and "Cde",
    // totals 3 and 7 fit, giving "Ab\0Cde\0\0\0\0" and *size 7. With capacity 7 the second total
    // does not fit, so the buffer is cleared, count becomes 0 and 14 is returned.
    if (total < capacity) {
      std::memcpy(buffer + at, line->szKey, length);
      ++copied;
    } else {
      full = true;
      if (capacity) std::memset(buffer, 0, capacity);
      copied = 0;
    }
  }
  if (count) *count = copied;
  *size = total;
  return full ? PROFILE_TOO_SMALL : PROFILE_OK;
}

DWORD CSectionList::SaveFile(HANDLE file) const {
  for (SECTION_LIST* s = m_pSectionHead; s; s = s->pNext) WriteSection(file, s);
  return PROFILE_OK;
}

void CSectionList::WriteSection(HANDLE file, const SECTION_LIST* section) const {
  if (!section) return;
  // The saved form is "[name]", then one "key = value" per line (or just "key" for an empty
  // value), each ending in CRLF, with a blank line after each section.
  std::string text = std::string("[") + section->szSection + "]\r\n";
  for (LINE_LIST* line = section->pFirstLine; line; line = line->pNext) {
    text += line->szKey;
    if (line->szValue[0]) text += std::string(" = ") + line->szValue;
    text += "\r\n";
  }
  text += "\r\n";
  WriteText(file, text);
}

void CSectionList::DeleteLineList(LINE_LIST* line) {
  if (!line) return;
  // The chain is only cut at `line`: it and every later line become unreachable, and the line
  // before becomes the last. Starting from the first line empties the section.
  if (line->pPrev) line->pPrev->pNext = nullptr;
  else if (line->pSection && line->pSection->pFirstLine == line) line->pSection->pFirstLine = nullptr;
  if (line->pSection) SetLastLine(line->pSection, line->pPrev);
  // The records' room comes back when the list is cleared.
}

void CSectionList::DeleteSectionList(SECTION_LIST* section) {
  if (!section) return;
  // The chain of sections is cut at `section` the same way. It and every later section are
  // dropped, and the tail becomes the one before.
  if (section->pPrev) section->pPrev->pNext = nullptr;
  else if (m_pSectionHead == section) m_pSectionHead = nullptr;
  m_pSectionTail = section->pPrev;
  while (section) {
    SECTION_LIST* next = section->pNext;
    DeleteLineList(section->pFirstLine);
    ForgetSection(section);
    section = next;
  }
}

void CSectionList::ClearAll() {
  // Nothing of the list is left: the index and the records' room go too, so no record needs to be
  // unlinked first.
  m_pSectionHead = m_pSectionTail = nullptr;
  // Swapping with an empty vector releases the slots' memory, which clear() would keep.
  std::vector<IndexSlot>().swap(m_index);
  m_indexTaken = 0;
  m_records.Release();
}

void CSectionList::Delete() { ClearAll(); }
