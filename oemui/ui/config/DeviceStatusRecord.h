// DeviceStatusRecord: the decoded status field of the device status string (printer data
// QXSTSSTR), its decoder and the answers drvpanel gives from it.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

// One pen entry: eight fields, the second the pen kind.
enum PenField : int { PEN_FIELD_KIND = 1, PEN_FIELD_COUNT = 8 };
constexpr int kStatusPenCount = 8;

struct DeviceStatusRecord {
  int32_t version;
  int32_t headerDigits1[5];  // positions 2 to 6
  int32_t headerChar;        // position 7, its character code (sign-extended)
  int32_t headerDigits6[6];  // positions 8 to 13
  int32_t deviceState;       // 11: the device gives no information
  int32_t penCount;
  int32_t pens[kStatusPenCount][PEN_FIELD_COUNT];
};
static_assert(sizeof(DeviceStatusRecord) == 79 * sizeof(int32_t));

// Decodes a status value of `length` characters (hexadecimal digits after the status key, the
// characters beyond `length` never read) into `record`. 1 on success; 0 when the length is 0 or
// the version is not 0 to 4.
int DecodeStatusString(const char* value, DWORD length, DeviceStatusRecord* record);

// The answer of GetDeviceStatus for the bytes of a status string as read from the printer data:
// at most 512 bytes are taken and their last byte is replaced by the end of the text (the monitor
// stores the device ID followed by one zero byte). Query types: 30 the installed pen combination,
// 10 and 20 header digits 4 and 3, 1 to 6 the state of that pen, any other 1. -1 when there is no
// status pair or it does not decode.
int AnswerDeviceStatus(const BYTE* value, DWORD size, int queryType);
