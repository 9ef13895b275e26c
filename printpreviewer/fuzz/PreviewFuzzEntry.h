// Fuzzing entry for the preview's outside input, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: 116 bytes of request words (page count to the last layout flag), a count of page entries
// (at most 8), per entry 24 bytes (paper value, width, height, two margins, orientation) and a link
// byte (the index of the next entry, 0xFF for none), then the bytes of a page file. The request is
// built from them with small bounds on the counts that only limit the run time, the page file is
// written as the job's files 1 to 3, and the document is built, painted into a memory bitmap with
// outlines and rings, and its files deleted. Returns 0.
int PreviewFuzzOne(const uint8_t* data, size_t size);
