// CleaningJobText: one option text of the driver feature QXCleaningFilesData, a label and decimal
// job numbers joined by "_" ("Level1_1002_1003_1004").
#pragma once

#include "platform/Platform.h"

// Reads the numbers after the label of `text` (at most 260 characters of it are read), each kept
// as an unsigned 16-bit value. With `lastOnly` every number replaces numbers[0] (one slot);
// otherwise the first `capacity` numbers fill numbers[0..capacity) and further ones are ignored.
// Returns how many slots were written.
int ReadCleaningJobText(LPCWSTR text, int* numbers, int capacity, bool lastOnly);
