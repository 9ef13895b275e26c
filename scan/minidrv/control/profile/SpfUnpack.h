// Unpacking of packed scanner profile blobs: a prefix code whose tree travels inside the blob.
#pragma once

#include <cstdint>

#include "platform/Com.h"

// Result codes of the unpackers, with their texts.
#define SPF_UNPACK_RESULTS(X)                                                          \
  X(SPF_UNPACK_OK, 0, "the text was decoded in full")                                  \
  X(SPF_UNPACK_BAD_HEADER, 1, "the magic or a header word is wrong or missing")        \
  X(SPF_UNPACK_BAD_NODES, 2, "the node records could not be read")                     \
  X(SPF_UNPACK_TRUNCATED, 3, "the input ended inside the bit stream")                  \
  X(SPF_UNPACK_BAD_TREE, 4, "a node id lies outside the node table, or the text does not fit")

enum SpfUnpackResult : int32_t {
#define SPF_ENUM(name, value, text) name = value,
  SPF_UNPACK_RESULTS(SPF_ENUM)
#undef SPF_ENUM
};

const char* SpfUnpackResultText(int32_t result);

// One entry of the node table (ids 0 to 510): a leaf has left = -1.
struct SpfNode {
  int32_t left;
  int32_t right;
};
constexpr int32_t kSpfNodeTableSize = 511;

// Decodes the blob into output (at most outputSize bytes including the terminating NUL, which is
// always written). The file variant reads an open file handle and closes it on every path; the
// stream variant leaves the stream open.
int32_t UnpackSPFFile(SpfNode* nodeTable, HANDLE file, char* output, uint32_t outputSize);
int32_t UnpackSPFStream(SpfNode* nodeTable, IStream* stream, char* output, uint32_t outputSize);
