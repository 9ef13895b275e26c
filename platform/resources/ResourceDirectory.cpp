// Checking, indexing and searching a module's resource blob.
#include "platform/internal/ResourceDirectory.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "platform/internal/ResourceFormat.h"

namespace platform {

namespace {

// Directory order: names (by code unit) before ids (ascending).
int CompareKeys(const ResourceKey& a, const ResourceKey& b) {
  if (a.isName != b.isName) return a.isName ? -1 : 1;
  // Names are compared unit by unit and exactly. FromArgument upper-cases names, so a name stored
  // in the blob matches only when its units equal the upper-cased argument.
  if (a.isName) return a.name.compare(b.name) < 0 ? -1 : (a.name == b.name ? 0 : 1);
  return a.id < b.id ? -1 : (a.id == b.id ? 0 : 1);
}

template <class T>
T ReadAt(const BYTE* p) {
  T v;
  // memcpy reads unaligned fields from the blob without alignment faults or aliasing problems.
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Reads the key of an entry: a name at `nameOffset`, or the id.
bool ReadKey(const BYTE* blob, uint64_t total, uint32_t id, uint32_t nameOffset, ResourceKey& key) {
  // A zero name offset marks an integer key. Any id above 0xFFFF makes the whole blob invalid.
  if (nameOffset == 0) {
    if (id > 0xFFFF) return false;
    key.isName = false;
    key.id = static_cast<WORD>(id);
    return true;
  }
  // A name is a 16-bit count followed by that many UTF-16 units, all within `total`. The
  // arithmetic is 64-bit so that offsets near the 32-bit limit cannot wrap.
  if (uint64_t(nameOffset) + 2 > total) return false;
  uint16_t count = ReadAt<uint16_t>(blob + nameOffset);
  // Zero-length names are rejected.
  if (count == 0 || uint64_t(nameOffset) + 2 + 2 * uint64_t(count) > total) return false;
  key.isName = true;
  key.name.resize(count);
  std::memcpy(key.name.data(), blob + nameOffset + 2, 2 * size_t(count));
  return true;
}

}  // namespace

bool ResourceKey::FromArgument(LPCWSTR argument, ResourceKey& key) {
  if (!argument) return false;
  uintptr_t value = reinterpret_cast<uintptr_t>(argument);
  // A pointer value with nothing above the low 16 bits is an integer id in MAKEINTRESOURCE form.
  // Zero never gets here, because null was rejected above.
  if ((value >> 16) == 0) {
    key.isName = false;
    key.id = static_cast<WORD>(value);
    key.name.clear();
    return true;
  }
  std::u16string text(argument, WideLength(argument));
  if (text.empty()) return false;
  // "#" followed by 1 to 5 digits, with a value of at most 0xFFFF, becomes an integer id. For
  // example, "#65535" becomes id 65535, while "#65536" or "#12a" fall through and become the names
  // "#65536" and "#12A". The length limit keeps `id` from overflowing.
  if (text[0] == u'#' && text.size() > 1 && text.size() <= 6) {
    uint32_t id = 0;
    bool digits = true;
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9') {
        digits = false;
        break;
      }
      id = id * 10 + (text[i] - u'0');
    }
    if (digits && id <= 0xFFFF) {
      key.isName = false;
      key.id = static_cast<WORD>(id);
      key.name.clear();
      return true;
    }
  }
  key.isName = true;
  key.id = 0;
  key.name = ToUpper(text);
  return true;
}

std::unique_ptr<ResourceDirectory> ResourceDirectory::Parse(const BYTE* blob, size_t size) {
  if (!blob || size < sizeof(ResourceBlobHeader)) return nullptr;
  auto header = ReadAt<ResourceBlobHeader>(blob);
  if (header.magic != kResourceMagic || header.version != kResourceVersion) return nullptr;
  uint64_t total = header.totalSize;
  // Bytes past `totalSize` are ignored, and every later bounds check is made against `total`.
  if (total > size || total < sizeof(ResourceBlobHeader)) return nullptr;
  // Computed in 64 bits so that a huge entryCount cannot wrap around past the check.
  uint64_t entriesEnd = sizeof(ResourceBlobHeader) + uint64_t(header.entryCount) * sizeof(ResourceBlobEntry);
  if (entriesEnd > total) return nullptr;

  std::unique_ptr<ResourceDirectory> directory(new ResourceDirectory);
  directory->m_entries.reserve(header.entryCount);
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    auto raw = ReadAt<ResourceBlobEntry>(blob + sizeof(ResourceBlobHeader) + size_t(i) * sizeof(ResourceBlobEntry));
    Entry e;
    if (!ReadKey(blob, total, raw.typeId, raw.typeNameOffset, e.type)) return nullptr;
    if (!ReadKey(blob, total, raw.nameId, raw.nameNameOffset, e.name)) return nullptr;
    if (raw.language > 0xFFFF) return nullptr;
    // Data may be empty, but it must lie within `total` and start on a kResourceDataAlignment
    // boundary.
    if (uint64_t(raw.dataOffset) + raw.dataSize > total || raw.dataOffset % kResourceDataAlignment != 0) return nullptr;
    e.language = static_cast<WORD>(raw.language);
    // Entries point into `blob`, so the blob must outlive the directory.
    e.data = blob + raw.dataOffset;
    e.size = raw.dataSize;
    // Entries must be strictly increasing by type, then name, then language. A duplicate or
    // out-of-order entry rejects the whole blob. This ordering is what makes Find's binary
    // searches correct and lets Types and Names drop duplicates by comparing only with the last
    // key they added.
    if (!directory->m_entries.empty()) {
      const Entry& prev = directory->m_entries.back();
      int t = CompareKeys(prev.type, e.type);
      int n = t == 0 ? CompareKeys(prev.name, e.name) : 0;
      bool ordered = t < 0 || (t == 0 && (n < 0 || (n == 0 && prev.language < e.language)));
      if (!ordered) return nullptr;
    }
    directory->m_entries.push_back(std::move(e));
  }
  return directory;
}

const ResourceDirectory::Entry* ResourceDirectory::Find(const ResourceKey& type, const ResourceKey& name,
                                                        const std::vector<WORD>& languages, bool anyLanguage,
                                                        DWORD& error) const {
  // Two binary searches narrow the range to the type's entries, then two more narrow it to the
  // name's entries inside that range.
  auto typeBegin = std::lower_bound(m_entries.begin(), m_entries.end(), type,
                                    [](const Entry& e, const ResourceKey& k) { return CompareKeys(e.type, k) < 0; });
  if (typeBegin == m_entries.end() || CompareKeys(typeBegin->type, type) != 0) {
    error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
  }
  auto typeEnd = std::upper_bound(typeBegin, m_entries.end(), type,
                                  [](const ResourceKey& k, const Entry& e) { return CompareKeys(k, e.type) < 0; });
  auto nameBegin = std::lower_bound(typeBegin, typeEnd, name,
                                    [](const Entry& e, const ResourceKey& k) { return CompareKeys(e.name, k) < 0; });
  if (nameBegin == typeEnd || CompareKeys(nameBegin->name, name) != 0) {
    error = ERROR_RESOURCE_NAME_NOT_FOUND;
    return nullptr;
  }
  auto nameEnd = std::upper_bound(nameBegin, typeEnd, name,
                                  [](const ResourceKey& k, const Entry& e) { return CompareKeys(k, e.name) < 0; });
  // Languages are tried in the caller's order, and the first present wins. Each is checked by a
  // linear scan over the name's entries.
  for (WORD language : languages) {
    for (auto it = nameBegin; it != nameEnd; ++it) {
      if (it->language == language) return &*it;
    }
  }
  // The fallback is the name's first entry, which is its lowest language.
  if (anyLanguage) return &*nameBegin;
  error = ERROR_RESOURCE_LANG_NOT_FOUND;
  return nullptr;
}

std::vector<const ResourceKey*> ResourceDirectory::Types() const {
  std::vector<const ResourceKey*> types;
  for (const Entry& e : m_entries) {
    // Equal types are adjacent because of the sort, so comparing with the last key kept is enough.
    // The pointers stay valid as long as the directory lives.
    if (types.empty() || !(*types.back() == e.type)) types.push_back(&e.type);
  }
  return types;
}

std::vector<const ResourceKey*> ResourceDirectory::Names(const ResourceKey& type) const {
  std::vector<const ResourceKey*> names;
  for (const Entry& e : m_entries) {
    if (!(e.type == type)) continue;
    // Names of one type are adjacent, so the same last-key check drops duplicates.
    if (names.empty() || !(*names.back() == e.name)) names.push_back(&e.name);
  }
  return names;
}

std::vector<WORD> ResourceDirectory::Languages(const ResourceKey& type, const ResourceKey& name) const {
  std::vector<WORD> languages;
  for (const Entry& e : m_entries) {
    if (e.type == type && e.name == name) languages.push_back(e.language);
  }
  return languages;
}

bool ResourceDirectory::Owns(const Entry* entry) const {
  if (m_entries.empty() || !entry) return false;
  const Entry* first = m_entries.data();
  const Entry* last = first + m_entries.size();
  // std::less and std::less_equal give a total order even for unrelated pointers, so any handle
  // value can be range-checked without undefined behaviour.
  if (!std::less_equal<const Entry*>()(first, entry) || !std::less<const Entry*>()(entry, last)) return false;
  // The handle must also sit exactly on an entry boundary, not part way into an entry.
  return (reinterpret_cast<uintptr_t>(entry) - reinterpret_cast<uintptr_t>(first)) % sizeof(Entry) == 0;
}

}  // namespace platform
