// The preview's cover flags, one cover section at a time, for the suites of the document tabs whose
// previews read the working devmode's cover sections.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "PreviewState.h"
#include "PrivateDevmode.h"

namespace qxtest {

struct CoverRow {
  const char* name;
  DWORD sections;  // Use Different Paper/Covers
  size_t flag;     // the one section flag set; 0: all four
  int frontFromFeeder, front, back, backFromFeeder;
};

inline constexpr CoverRow kCoverRows[] = {
    {"front cover", 1, 5660, 0, 1, 0, 0},
    {"front cover from the feeder", 1, 5664, 1, 0, 0, 0},
    {"back cover", 1, PrivateDevmode::kOffBackCover, 0, 0, 1, 0},
    {"back cover from the feeder", 1, 5656, 0, 0, 0, 1},
    {"every cover without the sections", 0, 0, 0, 0, 0, 0},
};

// Writes the row's sections and flags into the working devmode.
inline void WriteCoverRow(BYTE* work, const CoverRow& row) {
  const DWORD one = 1, zero = 0;
  std::memcpy(work + PrivateDevmode::kOffDiffFirstPage, &row.sections, 4);
  for (size_t at : {size_t(PrivateDevmode::kOffBackCover), size_t(5656), size_t(5660), size_t(5664)}) {
    std::memcpy(work + at, row.flag == 0 || row.flag == at ? &one : &zero, 4);
  }
}

inline void ExpectCovers(const PreviewState& s, const CoverRow& row) {
  EXPECT_EQ(s.bFrontCoverFromFeeder, row.frontFromFeeder);
  EXPECT_EQ(s.bFrontCover, row.front);
  EXPECT_EQ(s.bBackCover, row.back);
  EXPECT_EQ(s.bBackCoverFromFeeder, row.backFromFeeder);
}

}  // namespace qxtest
