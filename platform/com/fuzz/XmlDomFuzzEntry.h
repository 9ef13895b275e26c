// Fuzzing entry for the XML DOM's parser, shared by the libFuzzer target and the corpus test.
#pragma once

#include <cstddef>
#include <cstdint>

// Parses data as a document with the DOM's settings, selects through it and reads every text;
// aborts when an accepted tree breaks the DOM's bounds or keeps a whitespace-only text node.
// Returns 0.
int XmlDomFuzzOne(const uint8_t* data, size_t size);
