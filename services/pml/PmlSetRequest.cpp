// PmlSetRequest: the frame encoder, the maintenance objects and service codes, and their sending.
#include "PmlSetRequest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CMemBlock.h"
#include "CRawJob.h"

namespace {

// The alignment and maintenance objects, 1.4.1.5.3.x.y and 1.4.1.5.1.1.
const PmlObjectRecord kPmlObjects[kPmlObjectCount] = {
    {7, {1, 4, 1, 5, 3, 1, 7}}, {7, {1, 4, 1, 5, 3, 2, 5}}, {7, {1, 4, 1, 5, 3, 2, 6}}, {7, {1, 4, 1, 5, 3, 2, 7}},
    {7, {1, 4, 1, 5, 3, 3, 5}}, {7, {1, 4, 1, 5, 3, 3, 6}}, {7, {1, 4, 1, 5, 3, 3, 7}}, {7, {1, 4, 1, 5, 3, 4, 5}},
    {7, {1, 4, 1, 5, 3, 4, 6}}, {7, {1, 4, 1, 5, 3, 4, 7}}, {6, {1, 4, 1, 5, 1, 1, 0}},
};
const PmlObjectRecord kPmlCommandObject = {6, {1, 4, 1, 5, 1, 1, 0}};

constexpr BYTE kSetRequest = 0x04;
constexpr BYTE kObjectIdentifierType = 0x00;  // type 0 shifted left by 2
constexpr DWORD kMaxPayload = 64;

// Appends the value bytes, most significant first, without the leading bytes that carry no
// information; answers the number of bytes written.
DWORD PutPmlValue(int type, const BYTE* value, DWORD size, BYTE* out) {
  BYTE big[4] = {};
  for (DWORD i = 0; i < size; ++i) big[i] = value[size - 1 - i];
  DWORD start = 0;
  bool negative = type == PML_TYPE_SIGNED_INTEGER && (big[0] & 0x80);
  if (negative) {
    // One 0xFF stays where the next byte would otherwise read as positive.
    while (start + 1 < size && big[start] == 0xFF && (big[start + 1] & 0x80)) ++start;
  } else {
    while (start < size && big[start] == 0x00) ++start;
    // A signed integer keeps one 0x00 in front of a byte with the high bit set.
    if (type == PML_TYPE_SIGNED_INTEGER && start < size && (big[start] & 0x80)) --start;
  }
  DWORD count = size - start;
  std::memcpy(out, big + start, count);
  return count;
}

}  // namespace

const PmlObjectRecord* PmlObject(int index) {
  return index >= 0 && index < kPmlObjectCount ? &kPmlObjects[index] : nullptr;
}

const PmlObjectRecord* PmlCommandObject() { return &kPmlCommandObject; }

BOOL BuildPmlSetRequest(const PmlObjectRecord* record, int type, const void* value, DWORD size, BYTE** position,
                        BYTE* end) {
  if (!record || !value || !position || !*position || !end || *position >= end) return FALSE;
  if ((type != PML_TYPE_ENUMERATION && type != PML_TYPE_SIGNED_INTEGER) || size < 1 || size > 4) return FALSE;
  if (record->length > sizeof record->id) return FALSE;
  // Payload: set request, identifier type, identifier, value type, value length, value.
  DWORD scratchSize = (record->length + 1u) + size + 4u;
  CMemBlock scratch(scratchSize, 1);
  BYTE* payload = static_cast<BYTE*>(scratch.Lock());
  if (!payload) return FALSE;
  DWORD length = 0;
  payload[length++] = kSetRequest;
  payload[length++] = kObjectIdentifierType;
  payload[length++] = record->length;
  std::memcpy(payload + length, record->id, record->length);
  length += record->length;
  payload[length++] = static_cast<BYTE>(type << 2);
  BYTE* valueLength = payload + length++;
  *valueLength = static_cast<BYTE>(PutPmlValue(type, static_cast<const BYTE*>(value), size, payload + length));
  length += *valueLength;
  // At most 5 + 7 + 4 bytes: the 64-byte payload limit of the device is never reached.
  static_assert(5 + sizeof record->id + 4 <= kMaxPayload);

  BOOL ok = FALSE;
  if (static_cast<size_t>(end - *position) > length + 10u) {
    char header[16];
    int headerLength = std::snprintf(header, sizeof header, "\x1B&b%uWPML ", static_cast<unsigned>(length + 4));
    BYTE* out = *position;
    std::memcpy(out, header, static_cast<size_t>(headerLength));
    out += headerLength;
    for (DWORD i = 0; i < length && out < end; ++i) *out++ = payload[i];
    *position = out;
    ok = TRUE;
  }
  scratch.Unlock();
  return ok;
}

BOOL EncodeAlignObjects(int first, int count, const int* objects, const LONG* values, BYTE** position, BYTE* end) {
  if (!objects || !values) return FALSE;
  for (int i = 0; i < 4 && i < count; ++i) {
    const PmlObjectRecord* record = PmlObject(objects[i]);
    if (!record) return FALSE;
    if (!BuildPmlSetRequest(record, PML_TYPE_SIGNED_INTEGER, &values[first + i], sizeof(LONG), position, end)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL EncodeServiceCode(int code, const LONG* values, int count, BYTE** position, BYTE* end) {
  try {
    if ((!values && (count & 0xFFFF) != 0) || !position || !*position || !end || *position >= end) return FALSE;
    static const int kSet2[] = {1, 4, 7};
    static const int kSet3[] = {2, 5, 8};
    static const int kSet1[] = {0, 3, 6, 9};
    switch (code) {
      case PML_CODE_CLEAN:
      case PML_CODE_PRIME: {
        LONG command = code == PML_CODE_CLEAN ? 100 : 200;
        return BuildPmlSetRequest(PmlCommandObject(), PML_TYPE_ENUMERATION, &command, sizeof command, position, end);
      }
      // Three objects in these lists: never more frames than objects, whatever the count.
      case PML_CODE_ALIGN_SET_2:
        return EncodeAlignObjects(1, std::clamp(count, 1, 4) - 1, kSet2, values, position, end);
      case PML_CODE_ALIGN_SET_3:
        return EncodeAlignObjects(1, std::clamp(count, 1, 4) - 1, kSet3, values, position, end);
      case PML_CODE_ALIGN_SET_1:
      case PML_CODE_ALIGN_SET_1B:
        return EncodeAlignObjects(0, count, kSet1, values, position, end);
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

BOOL SendPmlCommand(LPCWSTR printerName, int code, LPCWSTR name) {
  if (!printerName || (code != PML_CODE_CLEAN && code != PML_CODE_PRIME)) return FALSE;
  constexpr DWORD kBufferSize = 64;
  CMemBlock buffer(kBufferSize, 1);
  BYTE* start = static_cast<BYTE*>(buffer.Lock());
  if (!start) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  BYTE* position = start;
  BOOL ok = EncodeServiceCode(code, nullptr, 0, &position, start + kBufferSize);
  if (position < start || position > start + kBufferSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    ok = FALSE;
  } else if (ok) {
    ok = SendServiceBuffer(printerName, start, position, name);
  }
  buffer.Unlock();
  return ok;
}

BOOL SendServiceBuffer(LPCWSTR printerName, const BYTE* first, const BYTE* end, LPCWSTR name) {
  if (!printerName || !first || !end || first >= end) return FALSE;
  try {
    CRawJob job;
    if (!job.Start(printerName, name ? name : u"Printer Service")) return FALSE;
    return job.Write(first, static_cast<DWORD>(end - first));
  } catch (...) {
    return FALSE;  // the job's destructor has ended the page and the document and closed the printer
  }
}
