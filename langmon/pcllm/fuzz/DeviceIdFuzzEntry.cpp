// The device-ID path of the status watch on arbitrary device bytes.
#include "DeviceIdFuzzEntry.h"

#include <cstring>

#include "DeviceStatus.h"

int DeviceIdFuzzOne(const uint8_t* data, size_t size) {
  // What the port monitor can hand back: at most one byte short of the buffer.
  BYTE raw[kDeviceIdBufferSize] = {};
  DWORD n = static_cast<DWORD>(size < kDeviceIdBufferSize - 1 ? size : kDeviceIdBufferSize - 1);
  if (n) std::memcpy(raw, data, n);
  DWORD length = 0;
  const BYTE* text = DeviceIdText(raw, n, &length);
  char buffer[kDeviceIdBufferSize] = {};
  std::memcpy(buffer, text, length);
  char* model = nullptr;
  char* status = ParseDeviceId(buffer, &model);
  if (!status) return 0;
  DeviceStatusRecord record;
  DecodeHexStatus(status, &record);
  DecodeDollarStatus(status, &record);
  DecodeStatus(status, &record);
  volatile LONG sink = PenStatusOf(record) + DuplexUnitOf(record) + InputBinOf(record);
  volatile DWORD code = PortStatusOf(record).dwCode;
  (void)sink;
  (void)code;
  return 0;
}
