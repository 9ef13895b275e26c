// Fuzzing entry for the conversion of descriptor text: every accepted descriptor is walked within its block.
#include "SddlFuzzEntry.h"

#include <cstdlib>
#include <string>

#include "platform/Base.h"

namespace {

// These are little-endian reads. The top byte is widened to DWORD before its shift, so a byte of
// 0x80 or more does not shift into the int sign bit.
DWORD Dword(const BYTE* p) { return DWORD(p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24); }
WORD Word(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

void Require(bool ok) {
  if (!ok) std::abort();
}

// The SID at `offset` lies within `size` bytes; returns its length.
size_t CheckSid(const BYTE* sd, size_t size, size_t offset) {
  // The first byte must be 1, and the second, a count of 4-byte entries, at most 15. A count of 2
  // gives a length of 8 + 8 = 16.
  Require(offset + 8 <= size);
  Require(sd[offset] == 1 && sd[offset + 1] <= 15);
  size_t length = 8 + 4 * size_t(sd[offset + 1]);
  Require(offset + length <= size);
  return length;
}

void CheckAcl(const BYTE* sd, size_t size, size_t offset) {
  Require(offset + 8 <= size);
  size_t aclSize = Word(sd + offset + 2);
  Require(aclSize >= 8 && offset + aclSize <= size);
  size_t at = offset + 8;
  // The entry count comes from bytes 4 and 5 of the list, and each entry's length from bytes 2 and
  // 3 of its header.
  for (WORD i = 0; i < Word(sd + offset + 4); ++i) {
    Require(at + 8 <= offset + aclSize);
    size_t aceSize = Word(sd + at + 2);
    Require(aceSize >= 8 && at + aceSize <= offset + aclSize);
    // Passing the entry's end as the size confines the SID to the entry, and the SID must fill the
    // entry exactly after its 8-byte header.
    Require(8 + CheckSid(sd, at + aceSize, at + 8) == aceSize);
    at += aceSize;
  }
  // The entries must fill the list exactly, leaving no slack at its end.
  Require(at == offset + aclSize);
}

}  // namespace

int SddlFuzzOne(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The converter takes a C string, so the data is cut at its first NUL.
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG length = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, &descriptor, &length)) {
    Require(descriptor == nullptr);
    Require(GetLastError() == ERROR_INVALID_PARAMETER || GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const BYTE* sd = static_cast<const BYTE*>(descriptor);
  Require(length >= 20 && LocalSize(descriptor) == length);
  Require(sd[0] == 1 && (Word(sd + 2) & 0x8000));
  // A zero offset means the part is absent, and it is not checked.
  if (DWORD owner = Dword(sd + 4)) CheckSid(sd, length, owner);
  if (DWORD group = Dword(sd + 8)) CheckSid(sd, length, group);
  if (DWORD sacl = Dword(sd + 12)) CheckAcl(sd, length, sacl);
  if (DWORD dacl = Dword(sd + 16)) CheckAcl(sd, length, dacl);
  LocalFree(descriptor);
  return 0;
}
