// Fuzzing entry for the bin and media table readers: the input's first byte chooses the record
// form and the PostScript lead word, the next two give the record count, the rest is the value
// (and, split in half, the input-slot map and its display names).
#include "BinTableFuzzEntry.h"

#include <cstdlib>
#include <vector>

#include "BinMediaTables.h"

void BinTableFuzzOne(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const bool media = data[0] & 1;
  const bool postScript = data[0] & 2;
  const DWORD count = static_cast<DWORD>(data[1] | (data[2] << 8));
  // Printer data arrives in aligned buffers: the value is copied into one.
  const std::vector<BYTE> copy(data + 3, data + size);
  const BYTE* value = copy.data();
  const size_t bytes = copy.size();
  const size_t recordBytes = media ? bintables::kMediaRecordBytes : bintables::kTrayRecordBytes;
  const size_t nameChars = media ? bintables::kMediaNameChars : bintables::kTrayNameChars;

  std::vector<bintables::TableRecord> records = bintables::DecodeTable(value, bytes, count, nameChars, 23);
  std::vector<std::u16string> trays = bintables::TrayFormTrays(value, bytes, postScript);
  std::vector<std::u16string> names = bintables::MultiStringEntries(value, bytes);
  const size_t half = bytes / 4 * 2;
  for (const std::u16string& tray : trays) {
    bintables::DisplayNameOfTray(tray, value, half, value + half, bytes - half);
  }
  bintables::CombinedMedia combined = bintables::CombineMedia(records, names);
  if (combined.offered.size() > records.size()) std::abort();
  // What was read is written again whole within its (count + 1) records.
  std::vector<BYTE> again = bintables::EncodeTable(records, recordBytes, nameChars);
  if (again.size() != (records.size() + 1) * recordBytes) std::abort();
  if (bintables::DecodeTable(again.data(), again.size(), static_cast<DWORD>(records.size()), nameChars, nameChars)
          .size() != records.size()) {
    std::abort();
  }
}
