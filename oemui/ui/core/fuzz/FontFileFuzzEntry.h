// Fuzzing entry for the font installer's reading of outside files: the bytes as a PFM, as a PCM
// and as an installed external font file, for both PDLs; each PFM also converted into the room its
// estimate reserves, and the installed file read again by a rewrite.
#pragma once

#include <cstddef>
#include <cstdint>

int FontFileFuzzOne(const uint8_t* data, size_t size);
