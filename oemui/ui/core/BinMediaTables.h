// The bin and media tables drvpanel publishes in printer data (TrayInfoRecord and MediaInfoRecord
// lists) and the readers of the values others write that DeviceCapabilities answers from. Every
// reader stays within the bytes it is given.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace bintables {

constexpr size_t kTrayRecordBytes = 52;    // the value holds (n + 1) records of this size
constexpr size_t kMediaRecordBytes = 132;  // the value holds (m + 1) records of this size
constexpr size_t kTrayNameChars = 24;
constexpr size_t kMediaNameChars = 64;

struct TableRecord {
  std::u16string name;
  DWORD id = 0;
};

// A table value: the records packed one after another (name, three zero bytes, 32-bit id), then
// zero bytes up to (count + 1) × `recordBytes`. Names are cut so that no record passes the value's
// end; the size and the count stay.
std::vector<BYTE> EncodeTable(const std::vector<TableRecord>& records, size_t recordBytes, size_t nameChars);
// Up to `count` records of a table value of `bytes`; decoding ends at a record that does not lie
// whole within the value. Names are cut to `keepChars` characters.
std::vector<TableRecord> DecodeTable(const BYTE* data, size_t bytes, DWORD count, size_t nameChars, size_t keepChars);

// The tray names of TrayFormTable (after the leading word of the PostScript form) and the closing
// empty entry: the entry count DeviceCapabilities reports is their number.
std::vector<std::u16string> TrayFormTrays(const BYTE* data, size_t bytes, bool postScript);

// The display name QXMInputSlotHCIMap and InputSlotDisplayNames give a tray keyword (the walk
// stops at the first empty entry of either list), else the keyword itself.
std::u16string DisplayNameOfTray(const std::u16string& tray, const BYTE* map, size_t mapBytes, const BYTE* names,
                                 size_t namesBytes);

// The media offered as extra bins: every record not named " " (without case), and a " "
// placeholder while user-defined names remain, taking the next one; `count` is the number of
// records not named " " plus the number of user-defined names.
struct CombinedMedia {
  std::vector<TableRecord> offered;
  DWORD count = 0;
};
CombinedMedia CombineMedia(const std::vector<TableRecord>& media, const std::vector<std::u16string>& userNames);

// The entries of a multi-string value of `bytes`.
std::vector<std::u16string> MultiStringEntries(const BYTE* data, size_t bytes);

}  // namespace bintables
