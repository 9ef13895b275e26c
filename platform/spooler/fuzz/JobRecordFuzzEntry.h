// Fuzzing entry for the spooler's stored records, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Stores the data as the record of job 1 of a printer on a machine made once for the process, and
// as the spooler's pending printer change, then lists, reads and changes the job through the
// spooler. Aborts when an answer breaks its contract: a listed job other than job 1, a job that
// a change of its own loses or renames, a printer that a pending change leaves half made. Returns 0.
int JobRecordFuzzOne(const uint8_t* data, size_t size);
