// Fuzzing entry for the device status string: FindStatusField and DecodeStatusDigits on the bytes
// exactly as large as the value (a copy, so that the sanitizers see every read beyond it).
#include "StatusStringFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CFeatureModel.h"

void StatusStringFuzzOne(const uint8_t* data, size_t size) {
  std::vector<BYTE> value(data, data + size);
  const char* field = nullptr;
  DWORD length = 0;
  if (!CFeatureModel::FindStatusField(value.data(), DWORD(value.size()), &field, &length)) return;
  const char* begin = reinterpret_cast<const char*>(value.data());
  if (field < begin || field + length > begin + value.size()) std::abort();
  int values[13];
  CFeatureModel::DecodeStatusDigits(field, length, values);
  for (int v : values) {
    if (v < 0 || v > 255) std::abort();
  }
}
