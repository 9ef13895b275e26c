// Fuzzing entry for the QXCleaningFilesData texts, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as UTF-16LE option texts separated by U+000A and reads each as the test job's
// text and as a level's (three numbers). Aborts when a number leaves 0..65535, more slots are
// written than allowed, or the numbers differ from a plain reading of the same text. Returns 0.
int CleaningJobFuzzOne(const uint8_t* data, size_t size);
