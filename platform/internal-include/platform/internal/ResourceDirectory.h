// The resources of one module, read from its resource section, with the platform's search order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {

// A resource type or name: a 16-bit id, or a name (kept upper-case, compared as stored).
struct ResourceKey {
  bool isName = false;
  WORD id = 0;
  std::u16string name;

  // From a function argument: an integer resource (MAKEINTRESOURCE), "#123" for id 123, or a
  // name. False for a null pointer or an empty name.
  static bool FromArgument(LPCWSTR argument, ResourceKey& key);
  bool operator==(const ResourceKey& other) const {
    return isName == other.isName && (isName ? name == other.name : id == other.id);
  }
};

class ResourceDirectory {
 public:
  struct Entry {
    ResourceKey type;
    ResourceKey name;
    WORD language = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
  };

  // Checks and indexes a resource blob (platform/internal/ResourceFormat.h). The bytes are not
  // copied: they must stay valid while the directory lives. Null when the blob is malformed
  // (every offset, size and name is bounded by the blob; the order must be the directory order).
  static std::unique_ptr<ResourceDirectory> Parse(const BYTE* blob, size_t size);

  // Finds a resource of `type` and `name` in the first of `languages` present; when none is and
  // `anyLanguage` is set, the first language of that name in directory order. Null with `error`
  // ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND.
  const Entry* Find(const ResourceKey& type, const ResourceKey& name, const std::vector<WORD>& languages,
                    bool anyLanguage, DWORD& error) const;

  // Enumeration in directory order: types, names of a type, languages of a name.
  std::vector<const ResourceKey*> Types() const;
  std::vector<const ResourceKey*> Names(const ResourceKey& type) const;
  std::vector<WORD> Languages(const ResourceKey& type, const ResourceKey& name) const;

  // Whether `entry` is one of this directory's entries (validates HRSRC values).
  bool Owns(const Entry* entry) const;

 private:
  std::vector<Entry> m_entries;  // directory order
};

}  // namespace platform
