// The device's IEEE 1284 device ID and its status field: finding the fields, decoding the
// hexadecimal and dollar status forms, and what they mean for the spooler's port status and the
// bidirectional answers.
#pragma once

#include <cstddef>

#include "platform/Types.h"

// Size of the device-ID buffers; a read takes at most kDeviceIdBufferSize - 1 bytes so that the
// text always ends within the buffer.
constexpr DWORD kDeviceIdBufferSize = 1300;

struct PenStatus {
  DWORD dwPenClass;
  DWORD dwPenType;
  DWORD dwPenKind;
  DWORD dwPenState;
  DWORD dwPenSubState;
  DWORD dwPenFlag;
  DWORD dwPenAux;
  DWORD dwPenLevel;
};

// The decoded status field (79 32-bit words).
struct DeviceStatusRecord {
  DWORD dwVersion;
  DWORD dwNibble[12];  // N1 to N12
  DWORD dwDeviceState;
  DWORD dwPenCount;
  PenStatus Pens[8];
};
static_assert(sizeof(DeviceStatusRecord) == 79 * sizeof(DWORD));

// Where the device ID text starts in what the port monitor returned: after the two-byte length
// when the first byte is not a letter or digit. Sets *pcbText to the text's length.
const BYTE* DeviceIdText(const BYTE* pData, DWORD cbData, DWORD* pcbText);

// Splits the terminated text in place into its fields (each ";" becomes a terminator) and returns
// the value of the last "VSTATUS:" or "S:" field, or null; *ppszModel receives the "MDL:" or
// "MODEL:" value when asked for.
char* ParseDeviceId(char* pszText, char** ppszModel = nullptr);

// Decode a status value into a zero-filled record; the result is the number of pens described
// by the dollar form (1 or 2), and 1 for the hexadecimal form.
int DecodeHexStatus(const char* pszStatus, DeviceStatusRecord* pRecord);
int DecodeDollarStatus(const char* pszStatus, DeviceStatusRecord* pRecord);
// Decodes a status value by its form into the zero-filled record.
void DecodeStatus(const char* pszStatus, DeviceStatusRecord* pRecord);

// The device state code of a dollar-form word ("IDLE", "PAJM" ...); 0 for any other word.
DWORD DeviceStateOfWord(const char* pszWord);

// The port status the record stands for: PORT_STATUS_* code (0 for none) and severity.
struct PortStatusCode {
  DWORD dwCode;
  DWORD dwSeverity;
};
PortStatusCode PortStatusOf(const DeviceStatusRecord& record);

// Answers of the bidirectional schema from a decoded record.
LONG DuplexUnitOf(const DeviceStatusRecord& record);
LONG InputBinOf(const DeviceStatusRecord& record);
LONG PenStatusOf(const DeviceStatusRecord& record);
LONG CombinePenTypes(const DeviceStatusRecord& record);
