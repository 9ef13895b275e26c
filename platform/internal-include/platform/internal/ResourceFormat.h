// Layout of the resource section (".qxrsrc") that the resource compiler writes into a module.
#pragma once

#include <cstdint>

namespace platform {

// A module's resources are one blob in the ELF section kResourceSectionName: a header, a table of
// entries sorted in the platform's directory order, then names and data. All offsets are from the
// start of the blob, all numbers little-endian. Names are stored upper-case as a 16-bit count of
// UTF-16 units followed by the units (no terminator).
//
// Directory order (what FindResource searches and EnumResource* reports):
//   types:     named types first, by upper-case name (code-unit order), then numeric ids ascending;
//   names:     the same rule within a type;
//   languages: ascending language ids within a name.
inline constexpr const char kResourceSectionName[] = ".qxrsrc";
inline constexpr uint32_t kResourceMagic = 0x53525851;  // "QXRS"
inline constexpr uint16_t kResourceVersion = 1;
inline constexpr uint32_t kResourceDataAlignment = 8;

struct ResourceBlobHeader {
  uint32_t magic;        // kResourceMagic
  uint16_t version;      // kResourceVersion
  uint16_t reserved;     // 0
  uint32_t entryCount;   // entries directly after the header
  uint32_t totalSize;    // bytes of the whole blob
};

struct ResourceBlobEntry {
  uint32_t typeId;          // numeric type when typeNameOffset is 0
  uint32_t typeNameOffset;  // offset of the type's name, or 0
  uint32_t nameId;          // numeric name when nameNameOffset is 0
  uint32_t nameNameOffset;  // offset of the resource's name, or 0
  uint32_t language;        // LANGID
  uint32_t dataOffset;      // aligned to kResourceDataAlignment
  uint32_t dataSize;
};

static_assert(sizeof(ResourceBlobHeader) == 16, "blob header layout");
static_assert(sizeof(ResourceBlobEntry) == 28, "blob entry layout");

}  // namespace platform
