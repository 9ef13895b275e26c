// Fuzzing entries of the installer engine's readers, shared by the libFuzzer targets and the
// corpus tests. Each writes the bytes to a file on a scratch machine, reads it through the
// engine's class and walks everything it answers; it aborts when a bound is broken. Returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

// A text profile (the first half of the data) with a string file (the second half).
int ProfileFuzzOne(const uint8_t* data, size_t size);
// A registry text file loaded with CRegistry::LoadFromFile.
int RegistryTextFuzzOne(const uint8_t* data, size_t size);
// One command-section line split into a command record, and its value split as a registry
// section's VALUE line and as a copy-file line.
int CommandLineFuzzOne(const uint8_t* data, size_t size);
// The readers of what network devices report (device list, discovery texts, description).
int NetDeviceFuzzOne(const uint8_t* data, size_t size);
