// Fuzzing entry for the helper XML rule engine, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Loads the bytes as the printer's helper XML through the platform's DOM, reads every section with
// its reader, runs every event, rule, macro, feature's macros and pop-up of the file against the
// core driver's document tree, and aborts when a reader's output leaves its bound or a macro run
// leaves the nesting counter raised.
void HelperXmlFuzzOne(const uint8_t* data, size_t size);
