// Fuzzing entry for the configuration import's walk over an outside library's trees.
#pragma once

#include <cstddef>
#include <cstdint>

// Walks a tree that a table of harness entry points serves from `data`: every answer, token, value,
// list and attribute comes from the bytes, texts of any length with or without a terminator within
// the caller's buffer. Aborts when the walk hands its store a text that does not end within 256
// units.
void ConfigImportFuzzOne(const uint8_t* data, size_t size);
