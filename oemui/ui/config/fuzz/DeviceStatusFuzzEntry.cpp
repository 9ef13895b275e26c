// Fuzzing entry for the device status string: the answers of every query type on the bytes of a
// stored value, and the decoder on a field exactly as long as the input (a copy, so that the
// sanitizers see every read beyond it).
#include "DeviceStatusFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DeviceStatusRecord.h"

namespace {

// The answers each query type may give.
bool DeviceStatusAnswerAllowed(int type, int answer) {
  static const int kCombinations[] = {-1, 40, 50, 60, 70, 80, 90, 100, 110, 120, 180, 190, 200};
  static const int kPenStates[] = {1, 80, 120, 130, 140, 150, 170, 300, 310, 320, 330, 340};
  if (answer == -1) return true;
  if (type == 30) return std::find(std::begin(kCombinations), std::end(kCombinations), answer) != std::end(kCombinations);
  if (type >= 1 && type <= 6) return std::find(std::begin(kPenStates), std::end(kPenStates), answer) != std::end(kPenStates);
  if (type == 10 || type == 20) return answer >= 0 && answer <= 15;
  return answer == 1;
}

}  // namespace

void DeviceStatusFuzzOne(const uint8_t* data, size_t size) {
  std::vector<BYTE> value(data, data + size);
  for (int type : {30, 10, 20, 1, 2, 3, 4, 5, 6, 0, 7}) {
    if (!DeviceStatusAnswerAllowed(type, AnswerDeviceStatus(value.data(), DWORD(value.size()), type))) std::abort();
  }
  std::vector<char> field(data, data + std::min<size_t>(size, 4096));
  DeviceStatusRecord record;
  if (DecodeStatusString(field.data(), DWORD(field.size()), &record)) {
    if (record.version < 0 || record.version > 4 || record.penCount < 0 || record.penCount > 15) std::abort();
    for (const auto& pen : record.pens) {
      if (pen[PEN_FIELD_KIND] < 0 || pen[PEN_FIELD_KIND] > 63) std::abort();
    }
  }
}
