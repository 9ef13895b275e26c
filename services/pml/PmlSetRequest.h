// PmlSetRequest: PML set-request frames (each wrapped in the PCL escape ESC&b<n>W), the device
// objects of the maintenance service codes, and the sending of a frame buffer as one raw job.
#pragma once

#include "platform/Platform.h"

// Value data types of a set request (the byte on the wire is the type shifted left by 2).
enum PmlValueType : int {
  PML_TYPE_ENUMERATION = 1,
  PML_TYPE_SIGNED_INTEGER = 2,
};

// Service codes that EncodeServiceCode understands.
enum PmlServiceCode : int {
  PML_CODE_CLEAN = 101,        // 1.4.1.5.1.1 := enumeration 100
  PML_CODE_PRIME = 102,        // 1.4.1.5.1.1 := enumeration 200
  PML_CODE_ALIGN_SET_2 = 103,  // objects 1, 4, 7 := values[1..3]
  PML_CODE_ALIGN_SET_3 = 104,  // objects 2, 5, 8 := values[1..3]
  PML_CODE_ALIGN_SET_1 = 105,  // objects 0, 3, 6, 9 := values[0..3]
  PML_CODE_ALIGN_SET_1B = 112, // as 105
};

// An object-identifier record: a length byte and the identifier's bytes, 8 bytes in all.
struct PmlObjectRecord {
  BYTE length;
  BYTE id[7];
};

// Number of records in the table of the maintenance objects (indexes 0 to 10).
inline constexpr int kPmlObjectCount = 11;
// The record of object `index` of the table, or null outside 0..10.
const PmlObjectRecord* PmlObject(int index);
// The record of 1.4.1.5.1.1, the maintenance command object.
const PmlObjectRecord* PmlCommandObject();

// Appends one frame for `record` := the `size`-byte value (a little-endian integer in memory,
// size 1 to 4) of data type `type` at *position and moves the position behind it. FALSE, and
// nothing written, when an argument is missing, the position is not before `end`, or the frame
// does not fit (position + payload + 10 must lie before `end`).
BOOL BuildPmlSetRequest(const PmlObjectRecord* record, int type, const void* value, DWORD size, BYTE** position,
                        BYTE* end);

// One signed-integer frame for each of the first min(count, 4) entries of `objects` (indexes into
// the table) with values[first + i]. FALSE without objects or values, for an index outside the
// table, or when a frame does not fit (frames written before it stay).
BOOL EncodeAlignObjects(int first, int count, const int* objects, const LONG* values, BYTE** position, BYTE* end);

// The frames of one service code (PmlServiceCode); `values` holds at least `count` entries (may be
// null when the low 16 bits of count are 0). FALSE for an unknown code, missing arguments or too
// little room.
BOOL EncodeServiceCode(int code, const LONG* values, int count, BYTE** position, BYTE* end);

// Builds the frame of code 101 or 102 in a 64-byte buffer and sends it as one raw job named `name`.
BOOL SendPmlCommand(LPCWSTR printerName, int code, LPCWSTR name);

// Sends the bytes [first, end) to the printer as one RAW document named `name` ("Printer Service"
// when null) with one WritePrinter. TRUE when every byte was written.
BOOL SendServiceBuffer(LPCWSTR printerName, const BYTE* first, const BYTE* end, LPCWSTR name);
