// The nodes of a text profile in memory: one record per section and one per line.
#pragma once

#include "platform/Types.h"

struct LINE_LIST;

// One section, owned by its CSectionList. A section is made with room for its name only: szSection
// holds the name and its terminator, the rest of the array is not there.
struct SECTION_LIST {
  DWORD nType;  // always 1
  SECTION_LIST* pPrev;
  SECTION_LIST* pNext;
  LINE_LIST* pFirstLine;
  LINE_LIST* pLastLine;  // kept by the list's edits, so that appending does not walk the lines
  DWORD dwReserved;
  char szSection[256];
};

// One line of a section, owned by its section's list. A line is made with room for its value
// only: szValue holds cbValue bytes (at most 4096), the rest of the array is not there.
struct LINE_LIST {
  DWORD nType;  // always 0
  SECTION_LIST* pSection;
  LINE_LIST* pPrev;
  LINE_LIST* pNext;
  char szKey[256];
  DWORD cbValue;
  char szValue[4096];
};

// Profile results: 0, or one of these platform codes.
inline constexpr DWORD PROFILE_OK = 0;
inline constexpr DWORD PROFILE_MISSING = 13;       // ERROR_INVALID_DATA
inline constexpr DWORD PROFILE_TOO_SMALL = 14;     // ERROR_OUTOFMEMORY
inline constexpr DWORD PROFILE_BAD_ARGUMENT = 87;  // ERROR_INVALID_PARAMETER
