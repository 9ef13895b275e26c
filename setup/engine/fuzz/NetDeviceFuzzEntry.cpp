// Fuzzing entry of the readers of what network devices report through the helper libraries: the
// set-IP device list with the count the helper claims, the texts of a discovery answer and a
// device description that fills its whole buffer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NetDeviceReaders.h"
#include "SetupFuzzEntries.h"

namespace {

void Check(bool bound) {
  if (!bound) std::abort();
}

void CheckFields(const NET_PRINTER_ITEM& item) {
  for (const char* field : {item.szName, item.szIPAddress, item.szMacAddress, item.szDeviceID, item.szSubnetMask,
                            item.szGateway, item.szIPv6Address, item.szHostName}) {
    Check(strnlen(field, kNetText) < kNetText);
  }
}

}  // namespace

int NetDeviceFuzzOne(const uint8_t* data, size_t size) {
  // The device list: the first four bytes are the count the helper reports, the rest its buffer
  // (a copy of exactly that size, so that a read past it is seen).
  int reported = 0;
  if (size >= 4) std::memcpy(&reported, data, 4);
  std::vector<BYTE> list(data + (size >= 4 ? 4 : size), data + size);
  int count = BoundedDeviceCount(reported, list.size());
  Check(count >= 0 && static_cast<size_t>(count) * kNetDeviceEntrySize <= list.size());
  for (int i = 0; i < count; ++i) {
    NET_PRINTER_ITEM item;
    std::string line;
    Check(ReadNetDeviceEntry(list.data(), list.size(), i, &item, &line));
    CheckFields(item);
    Check(std::strlen(item.szName) <= kNetDeviceNameChars);
  }
  NET_PRINTER_ITEM beyond;
  Check(!ReadNetDeviceEntry(list.data(), list.size(), static_cast<int>(list.size() / kNetDeviceEntrySize), &beyond,
                            nullptr));

  // A discovery answer: the bytes split at line breaks into the five texts.
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string fields[5];
  for (size_t i = 0, at = 0; i < 5 && at <= text.size(); ++i) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    fields[i] = text.substr(at, end - at);
    at = end + 1;
  }
  const char* strings[] = {"ZX-410", "zx410", ""};
  NET_PRINTER_ITEM found;
  FillDiscoveryRecord(&found, fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(),
                      fields[4].c_str(), strings, 3);
  CheckFields(found);

  // A description that fills the helper's whole buffer without an end.
  std::vector<char> description(16384, 'x');
  std::memcpy(description.data(), data, size < description.size() ? size : description.size());
  int missing = FindMissingDeviceString(description.data(), description.size(), strings, 3);
  Check(missing >= -1 && missing < 3);
  return 0;
}
