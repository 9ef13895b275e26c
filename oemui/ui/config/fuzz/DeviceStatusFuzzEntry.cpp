// Fuzzing entry for the device status string: the answers of every query type on the bytes of a
// stored value, and the decoder on a field exactly as long as the input (a copy, so that the
// sanitizers see every read beyond it); and the device query's decoding of an answer, also on a copy
// exactly as long as the answer.
#include "DeviceStatusFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "CDeviceQuery.h"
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

// Decodes the answer the input describes and checks what would be stored.
void DecodeDeviceAnswerOnce(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const BYTE typeCode = data[0];
  const bool storedAsText = data[1] & 1;
  const char16_t* name = (data[1] & 2) ? u"MEDIA-NAMES-AVAILABLE" : u"prtInputName1";
  std::vector<BYTE> answer(data + 2, data + size);
  DecodedDeviceAnswer decoded = CDeviceQuery::DecodeAnswer(name, answer.empty() ? nullptr : answer.data(),
                                                           DWORD(answer.size()), typeCode, storedAsText);
  if (!decoded.store) return;
  switch (decoded.type) {
    case REG_DWORD:
      if (decoded.bytes.size() != 4) std::abort();
      break;
    case REG_BINARY:
      if (decoded.bytes != answer) std::abort();
      break;
    case REG_SZ: {
      // One terminated text, never longer than the answer's bytes widened.
      const size_t units = decoded.bytes.size() / 2;
      if (decoded.bytes.size() % 2 || units == 0 || units > answer.size() + 1) std::abort();
      for (size_t i = 0; i < units; ++i) {
        bool zero = decoded.bytes[2 * i] == 0 && decoded.bytes[2 * i + 1] == 0;
        if (zero != (i + 1 == units)) std::abort();
      }
      break;
    }
    default: std::abort();
  }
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
  DecodeDeviceAnswerOnce(data, size);
}
