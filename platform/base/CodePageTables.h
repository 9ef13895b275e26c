// Tables of the single-byte code pages the stand-in converts.
#pragma once

#include "platform/Types.h"

namespace platform {

// A single-byte code page: bytes 0x00-0x7F are ASCII; high[b - 0x80] is the UTF-16 value of a
// byte from 0x80, or 0xFFFF when the page leaves that byte undefined.
struct SingleByteTable {
  UINT codePage;
  const char16_t* high;
};

// The table of a code page (1250-1257, 437, 850), or null.
const SingleByteTable* FindSingleByteTable(UINT codePage);

}  // namespace platform
