// Fuzzing entry for the command-line rules, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the bytes as a UTF-16LE command line, finds the program names and splits the arguments,
// and checks what they must hold. Returns 0.
int CommandLineFuzzOne(const uint8_t* data, size_t size);
