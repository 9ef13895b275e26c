// The resources a script defines, collected and laid out as the module's resource blob.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "RcError.h"

namespace qxrc {

// A resource type or name: a 16-bit number or an upper-case name.
struct RcResourceId {
  bool isName = false;
  uint16_t id = 0;
  std::u16string name;

  static RcResourceId Number(uint16_t id) { return RcResourceId{false, id, {}}; }
  static RcResourceId Name(const std::u16string& name);  // upper-cases
  std::string Describe() const;
  // The platform's directory order: names (by code unit) before numbers (ascending).
  bool operator<(const RcResourceId& other) const;
  bool operator==(const RcResourceId& other) const { return isName == other.isName && id == other.id && name == other.name; }
};

struct RcResource {
  RcResourceId type;
  RcResourceId name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
  RcLocation where;
};

class RcResourceSet {
 public:
  // Adds a resource; a second resource of the same type, name and language is an error.
  void Add(RcResource resource);
  // Adds one string of a STRINGTABLE; the same id twice in one language is an error.
  void AddString(uint16_t language, uint16_t id, const std::u16string& text, const RcLocation& where);
  // Next free id for the individual images of icons and cursors.
  uint16_t NextImageId() { return m_nextImageId++; }

  // Folds the strings into blocks of 16 (block id = string id / 16 + 1; each entry a 16-bit
  // length and that many units, 0 for a missing string), sorts everything in directory order and
  // writes the blob described in platform/internal/ResourceFormat.h.
  std::vector<uint8_t> BuildBlob() const;

  const std::vector<RcResource>& Resources() const { return m_resources; }

 private:
  struct StringEntry {
    std::u16string text;
    RcLocation where;
  };
  std::vector<RcResource> m_resources;
  std::map<std::tuple<RcResourceId, RcResourceId, uint16_t>, RcLocation> m_keys;
  std::map<std::pair<uint16_t, uint16_t>, StringEntry> m_strings;  // (language, id)
  uint16_t m_nextImageId = 1;
};

}  // namespace qxrc
