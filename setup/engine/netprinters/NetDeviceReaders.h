// Readers of what devices report through the helper libraries: discovery texts, the set-IP
// device entries and device descriptions. Every copy is bounded by its field; nothing is read
// past the buffer a helper filled.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Types.h"

constexpr size_t kNetText = 260;

// One device found on the network or connected locally.
struct NET_PRINTER_ITEM {
  char szName[kNetText];
  char szIPAddress[kNetText];
  char szMacAddress[kNetText];
  char szDeviceID[kNetText];
  char szSubnetMask[kNetText];
  char szGateway[kNetText];
  char szIPv6Address[kNetText];
  char szHostName[kNetText];
  BYTE bNetwork;
  BYTE bMergedIP;
  BYTE bMatched;
};
static_assert(sizeof(NET_PRINTER_ITEM) == 2083, "NET_PRINTER_ITEM layout");

// Entries of the IP-setting helper's device list.
constexpr size_t kNetDeviceEntrySize = 65;
constexpr size_t kNetDeviceNameField = 40;
constexpr size_t kNetDeviceNameChars = 20;

// Copies a helper's text into a field of `room` bytes: at most room - 1 characters, never reading
// further than that (a text without terminator is cut); null gives an empty text.
void CopyDeviceText(char* field, size_t room, const char* text);
// Clears a record: texts empty, bNetwork and bMatched 0.
void ClearNetPrinterItem(NET_PRINTER_ITEM* item);
// A record of an SNMP answer (bNetwork 1); bMatched when the upper-cased device ID holds every
// upper-cased device string (with none, every device matches).
void FillDiscoveryRecord(NET_PRINTER_ITEM* item, const char* name, const char* deviceId, const char* mac,
                         const char* ipv4, const char* ipv6, const char* const* deviceStrings, int stringCount);
// The number of entries the list holds: the count the helper wrote, bounded by the entries that
// fit into the buffer (0 for a negative count).
int BoundedDeviceCount(int reported, size_t bufferSize);
// Entry `index` of the list as a set-IP record and its log line; false when the entry does not lie
// whole within the buffer.
bool ReadNetDeviceEntry(const BYTE* buffer, size_t bufferSize, int index, NET_PRINTER_ITEM* item, std::string* logLine);
// Ends a description buffer of `size` bytes inside itself and answers the first device string
// the upper-cased description lacks (its index), or -1 when it holds all of them.
int FindMissingDeviceString(char* description, size_t size, const char* const* deviceStrings, int stringCount);
