// The bin and media tables: packing, bounded decoding, the tray-to-form table and the combined media.
#include "BinMediaTables.h"

#include <cstring>

#include "../features/MultiSzWalk.h"

namespace bintables {

namespace {

// The match is exact against one space, so an empty name or two spaces counts as a named record
// and is offered as it stands.
bool IsBlankMediaName(const std::u16string& name) { return name == u" "; }

}  // namespace

std::vector<BYTE> EncodeTable(const std::vector<TableRecord>& records, size_t recordBytes, size_t nameChars) {
  // The size is fixed by the record count, not by the names. For example, two tray records at 52
  // bytes give 3 × 52 = 156 bytes, and the unused tail stays zero.
  std::vector<BYTE> value((records.size() + 1) * recordBytes, 0);
  size_t pos = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    // Room for this record: what is left, less the smallest record (empty name, terminator, id) for
    // each record after it.
    size_t later = (records.size() - i - 1) * 7;
    // Even a record with an empty name no longer fits here, so this record and all later ones are
    // dropped while the value keeps its full size.
    if (pos + later + 7 > value.size()) break;
    size_t room = value.size() - pos - later;
    size_t chars = std::min(records[i].name.size(), nameChars);
    // Halving what is left after the 7 fixed bytes keeps the name from using the room held back
    // for its own terminator and id.
    chars = std::min(chars, (room - 7) / 2);
    std::memcpy(value.data() + pos, records[i].name.data(), chars * 2);
    pos += chars * 2 + 3;  // the 16-bit terminator and one more zero byte
    std::memcpy(value.data() + pos, &records[i].id, 4);
    pos += 4;
  }
  return value;
}

std::vector<TableRecord> DecodeTable(const BYTE* data, size_t bytes, DWORD count, size_t nameChars, size_t keepChars) {
  std::vector<TableRecord> records;
  size_t pos = 0;
  // A null `data` gives an empty list whatever `count` says.
  for (DWORD i = 0; data && i < count; ++i) {
    size_t chars = 0;
    // The name ends at a 16-bit zero within the value and within the name's room.
    while (pos + chars * 2 + 1 < bytes && chars <= nameChars &&
           (data[pos + chars * 2] != 0 || data[pos + chars * 2 + 1] != 0)) {
      ++chars;
    }
    // The scan can run to nameChars + 1 units, so a name with no zero unit within its room ends
    // decoding. With nameChars 24, 25 nonzero units stop here, as does an id that would pass
    // `bytes`.
    if (chars > nameChars || pos + chars * 2 + 3 + 4 > bytes) break;
    TableRecord record;
    record.name.resize(chars);
    std::memcpy(record.name.data(), data + pos, chars * 2);
    if (record.name.size() > keepChars) record.name.resize(keepChars);
    pos += chars * 2 + 3;
    std::memcpy(&record.id, data + pos, 4);
    pos += 4;
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<std::u16string> TrayFormTrays(const BYTE* data, size_t bytes, bool postScript) {
  std::vector<std::u16string> trays;
  for (const featuremodel::TrayFormEntry& e : featuremodel::ReadTrayFormTable(data, bytes, postScript)) {
    trays.emplace_back(e.tray);
  }
  // The empty entry is counted, so a table with three trays gives four entries.
  trays.emplace_back();  // the closing entry
  return trays;
}

std::u16string DisplayNameOfTray(const std::u16string& tray, const BYTE* map, size_t mapBytes, const BYTE* names,
                                 size_t namesBytes) {
  featuremodel::MultiSzWalk keys(map, mapBytes), shown(names, namesBytes);
  std::u16string_view key, name;
  // The two lists are paired by position and walked in step. A shorter list, or an empty entry in
  // either, ends the search and the keyword comes back unchanged.
  while (keys.Next(&key) && shown.Next(&name) && !key.empty() && !name.empty()) {
    if (key == tray) return std::u16string(name);
  }
  return tray;
}

CombinedMedia CombineMedia(const std::vector<TableRecord>& media, const std::vector<std::u16string>& userNames) {
  CombinedMedia result;
  size_t nextUser = 0;
  for (const TableRecord& record : media) {
    if (!IsBlankMediaName(record.name)) {
      result.offered.push_back(record);
      ++result.count;
    } else if (nextUser < userNames.size()) {
      // Each placeholder takes the next unused user name and keeps its own id. Placeholders beyond
      // the names are dropped, yet `count` below still adds every user name. For example, media
      // {A, " "} with names {X, Y, Z} gives offered {A, X} and count 1 + 3 = 4.
      result.offered.push_back(TableRecord{userNames[nextUser++], record.id});
    }
  }
  result.count += static_cast<DWORD>(userNames.size());
  return result;
}

std::vector<std::u16string> MultiStringEntries(const BYTE* data, size_t bytes) {
  std::vector<std::u16string> entries;
  featuremodel::MultiSzWalk walk(data, bytes);
  std::u16string_view entry;
  while (walk.Next(&entry)) entries.emplace_back(entry);
  return entries;
}

}  // namespace bintables
