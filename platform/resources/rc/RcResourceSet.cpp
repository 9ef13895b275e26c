// Collecting resources and writing the resource blob in directory order.
#include "RcResourceSet.h"

#include <algorithm>

#include "RcByteWriter.h"
#include "platform/Text.h"
#include "platform/internal/ResourceFormat.h"

namespace qxrc {

// Upper-casing makes names case-insensitive keys, so "Logo" and "LOGO" are the same resource name.
RcResourceId RcResourceId::Name(const std::u16string& name) { return RcResourceId{true, 0, platform::ToUpper(name)}; }

std::string RcResourceId::Describe() const { return isName ? platform::Utf16ToUtf8(name) : std::to_string(id); }

bool RcResourceId::operator<(const RcResourceId& other) const {
  // A name sorts before any number. Names compare by UTF-16 code units and numbers ascend, so
  // "ABC" < 1 < 5.
  if (isName != other.isName) return isName;
  if (isName) return name < other.name;
  return id < other.id;
}

void RcResourceSet::Add(RcResource resource) {
  auto key = std::make_tuple(resource.type, resource.name, resource.language);
  auto it = m_keys.find(key);
  if (it != m_keys.end()) {
    // The first definition is shown as file:line, or as "?" when its location has no file.
    std::string first = it->second.file ? *it->second.file + ":" + std::to_string(it->second.line) : "?";
    throw RcError(resource.where, "duplicate resource: type " + resource.type.Describe() + ", name " +
                                      resource.name.Describe() + " (first defined at " + first + ")");
  }
  m_keys.emplace(key, resource.where);
  m_resources.push_back(std::move(resource));
}

void RcResourceSet::AddString(uint16_t language, uint16_t id, const std::u16string& text, const RcLocation& where) {
  // The length must fit the 16-bit count that BuildBlob writes before each string.
  if (text.size() > 0xFFFF) throw RcError(where, "string too long");
  auto [it, inserted] = m_strings.emplace(std::make_pair(language, id), StringEntry{text, where});
  if (!inserted) {
    throw RcError(where, "duplicate string id " + std::to_string(id) + " (first defined at line " +
                             std::to_string(it->second.where.line) + ")");
  }
}

std::vector<uint8_t> RcResourceSet::BuildBlob() const {
  std::vector<RcResource> all = m_resources;
  // String blocks: language -> block id -> 16 slots.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<const StringEntry*>> blocks;
  for (const auto& [key, entry] : m_strings) {
    // The block id is id / 16 + 1 and the slot is id % 16. String 17 goes to block 2, slot 1, and
    // string 1 goes to block 1, slot 1.
    auto& slots = blocks[{key.first, static_cast<uint16_t>(key.second / 16 + 1)}];
    if (slots.empty()) slots.resize(16, nullptr);
    slots[key.second % 16] = &entry;
  }
  for (const auto& [key, slots] : blocks) {
    RcByteWriter w;
    // Each block always holds 16 entries. An empty slot is a zero length; a filled slot is its
    // length followed by that many units.
    for (const StringEntry* e : slots) {
      if (!e) {
        w.U16(0);
        continue;
      }
      w.U16(static_cast<uint32_t>(e->text.size()));
      w.Wide(e->text, false);
    }
    RcResource r;
    r.type = RcResourceId::Number(6);
    r.name = RcResourceId::Number(key.second);
    r.language = key.first;
    r.data = w.Take();
    // Every block was created for at least one string, so find_if always finds a slot to
    // dereference.
    const StringEntry* first = *std::find_if(slots.begin(), slots.end(), [](const StringEntry* e) { return e; });
    r.where = first->where;
    // A raw resource of type 6 with the same block id and language would take the same directory
    // key as the generated block.
    if (m_keys.count(std::make_tuple(r.type, r.name, r.language)))
      throw RcError(r.where, "string block " + std::to_string(key.second) + " is also defined as a raw resource");
    all.push_back(std::move(r));
  }
  std::sort(all.begin(), all.end(), [](const RcResource& a, const RcResource& b) {
    if (!(a.type == b.type)) return a.type < b.type;
    if (!(a.name == b.name)) return a.name < b.name;
    return a.language < b.language;
  });

  // Header and entries first, names next, then the data.
  RcByteWriter w;
  w.U32(platform::kResourceMagic);
  w.U16(platform::kResourceVersion);
  w.U16(0);
  w.U32(static_cast<uint32_t>(all.size()));
  size_t totalSizeAt = w.Size();
  // This is a placeholder for the total size, patched at the end once the final size is known.
  w.U32(0);
  size_t entriesAt = w.Size();
  for (size_t i = 0; i < all.size(); ++i) {
    // Each entry is reserved as seven zero 32-bit fields. The loop below fills them in once the
    // name and data offsets exist.
    for (int f = 0; f < 7; ++f) w.U32(0);
  }
  auto writeName = [&w](const RcResourceId& id) -> uint32_t {
    // Numbers get offset 0. A name never starts at 0 because the header comes first, so a non-zero
    // offset marks a name.
    if (!id.isName) return 0;
    w.Align(2);
    uint32_t at = static_cast<uint32_t>(w.Size());
    w.U16(static_cast<uint32_t>(id.name.size()));
    w.Wide(id.name, false);
    return at;
  };
  std::vector<uint32_t> typeNames, names;
  for (const RcResource& r : all) {
    typeNames.push_back(writeName(r.type));
    names.push_back(writeName(r.name));
  }
  for (size_t i = 0; i < all.size(); ++i) {
    const RcResource& r = all[i];
    // Each data block starts at a multiple of kResourceDataAlignment, and the total size includes
    // the final padding.
    w.Align(platform::kResourceDataAlignment);
    uint32_t dataAt = static_cast<uint32_t>(w.Size());
    w.Bytes(r.data);
    size_t e = entriesAt + i * sizeof(platform::ResourceBlobEntry);
    w.PatchU32(e + 0, r.type.id);
    w.PatchU32(e + 4, typeNames[i]);
    w.PatchU32(e + 8, r.name.id);
    w.PatchU32(e + 12, names[i]);
    w.PatchU32(e + 16, r.language);
    w.PatchU32(e + 20, dataAt);
    w.PatchU32(e + 24, static_cast<uint32_t>(r.data.size()));
  }
  w.Align(platform::kResourceDataAlignment);
  w.PatchU32(totalSizeAt, static_cast<uint32_t>(w.Size()));
  return w.Take();
}

}  // namespace qxrc
