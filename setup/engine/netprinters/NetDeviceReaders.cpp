// Readers of the texts and entries that devices report through the helper libraries.
#include "NetDeviceReaders.h"

#include <cstdio>
#include <cstring>

#include "AnsiText.h"

// Copies at most room - 1 characters, so a 300-character text into a 260-byte field keeps 259 and
// still ends with a terminator; a null field or zero room writes nothing at all.
void CopyDeviceText(char* field, size_t room, const char* text) {
  if (!field || room == 0) return;
  size_t length = text ? strnlen(text, room - 1) : 0;
  if (length) std::memcpy(field, text, length);
  field[length] = '\0';
}

void ClearNetPrinterItem(NET_PRINTER_ITEM* item) {
  if (!item) return;
  // Zeroing the whole record empties every text and sets every flag, bMergedIP included, to 0.
  std::memset(item, 0, sizeof *item);
}

void FillDiscoveryRecord(NET_PRINTER_ITEM* item, const char* name, const char* deviceId, const char* mac,
                         const char* ipv4, const char* ipv6, const char* const* deviceStrings, int stringCount) {
  ClearNetPrinterItem(item);
  CopyDeviceText(item->szName, kNetText, name);
  CopyDeviceText(item->szDeviceID, kNetText, deviceId);
  CopyDeviceText(item->szMacAddress, kNetText, mac);
  CopyDeviceText(item->szIPAddress, kNetText, ipv4);
  CopyDeviceText(item->szIPv6Address, kNetText, ipv6);
  item->bNetwork = 1;
  // The device ID and each device string are upper-cased, so matching ignores case; the loop stops
  // at the first string the ID lacks. With strings "ABC" and "XYZ" and ID "abc-100", "XYZ" is
  // missing and bMatched is 0.
  std::string id = ToUpperAnsi(item->szDeviceID);
  bool all = true;
  for (int i = 0; i < stringCount && all; ++i) {
    all = id.find(ToUpperAnsi(deviceStrings[i])) != std::string::npos;
  }
  item->bMatched = all ? 1 : 0;
}

int BoundedDeviceCount(int reported, size_t bufferSize) {
  if (reported <= 0) return 0;
  // Example: 650 bytes hold 650 / 65 = 10 entries, so a reported 12 becomes 10 and a reported 3
  // stays 3.
  size_t fit = bufferSize / kNetDeviceEntrySize;
  return static_cast<size_t>(reported) > fit ? static_cast<int>(fit) : reported;
}

bool ReadNetDeviceEntry(const BYTE* buffer, size_t bufferSize, int index, NET_PRINTER_ITEM* item, std::string* logLine) {
  if (!buffer || index < 0 || !item) return false;
  size_t at = static_cast<size_t>(index) * kNetDeviceEntrySize;
  // With 650 bytes, index 9 starts at 585 and ends exactly at 650, so it is read; index 10 would
  // end at 715 and is refused.
  if (at + kNetDeviceEntrySize > bufferSize) return false;
  const BYTE* entry = buffer + at;
  // The name field holds 40 bytes; the installer takes at most 20 characters of it.
  char name[kNetDeviceNameChars + 1] = {};
  size_t length = strnlen(reinterpret_cast<const char*>(entry + 7), kNetDeviceNameField);
  if (length > kNetDeviceNameChars) length = kNetDeviceNameChars;
  std::memcpy(name, entry + 7, length);
  // The fields follow the 40-byte name at offset 7: 6 MAC bytes at 47, then 4 bytes each for
  // address, mask and gateway at 53, 57 and 61, ending at 65, the entry size.
  const BYTE* mac = entry + 47;
  const BYTE* ip = entry + 53;
  const BYTE* mask = entry + 57;
  const BYTE* gateway = entry + 61;
  ClearNetPrinterItem(item);
  CopyDeviceText(item->szName, kNetText, name);
  // The MAC becomes 12 upper-case hex digits with no separators.
  std::snprintf(item->szMacAddress, kNetText, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  std::snprintf(item->szIPAddress, kNetText, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
  std::snprintf(item->szSubnetMask, kNetText, "%d.%d.%d.%d", mask[0], mask[1], mask[2], mask[3]);
  std::snprintf(item->szGateway, kNetText, "%d.%d.%d.%d", gateway[0], gateway[1], gateway[2], gateway[3]);
  item->bNetwork = 1;
  // Set-IP records carry bMergedIP 1 and bMatched 0, unlike the discovery records of
  // FillDiscoveryRecord.
  item->bMergedIP = 1;
  item->bMatched = 0;
  if (logLine) {
    *logLine = FormatAnsi(
        "Main ==> Printer %02d = %20s,(%02X%02X%02X%02X%02X%02X),(%3d.%3d.%3d.%3d),(%3d.%3d.%3d.%3d),(%3d,%3d,%3d,%3d)",
        index, name, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], ip[0], ip[1], ip[2], ip[3], mask[0], mask[1],
        mask[2], mask[3], gateway[0], gateway[1], gateway[2], gateway[3]);
  }
  return true;
}

int FindMissingDeviceString(char* description, size_t size, const char* const* deviceStrings, int stringCount) {
  // A missing or empty buffer counts as lacking the first string when there are any, otherwise as
  // holding all of them.
  if (!description || size == 0) return stringCount > 0 ? 0 : -1;
  // The last byte is forced to a terminator, so a helper's buffer without one is still read only
  // within its size; this writes into the caller's buffer.
  description[size - 1] = '\0';
  std::string upper = ToUpperAnsi(description);
  for (int i = 0; i < stringCount; ++i) {
    if (upper.find(ToUpperAnsi(deviceStrings[i])) == std::string::npos) return i;
  }
  return -1;
}
