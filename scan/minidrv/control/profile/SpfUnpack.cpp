// Unpacking of packed scanner profile blobs (magic "!@#$%", header words, node records, bit stream).
#include "SpfUnpack.h"

#include <cstring>

#include "platform/Base.h"
#include "platform/Files.h"

namespace {

// One source of bytes: reads report how many bytes arrived and whether the source failed.
struct ByteSource {
  virtual ~ByteSource() = default;
  // Returns how many bytes arrived, which may be fewer than asked. Both shown sources only ever
  // set failed, never clear it, so one flag gathers every failure of a run.
  virtual uint32_t Read(void* into, uint32_t size, bool* failed) = 0;
};

struct FileSource : ByteSource {
  HANDLE file;
  explicit FileSource(HANDLE f) : file(f) {}
  uint32_t Read(void* into, uint32_t size, bool* failed) override {
    DWORD got = 0;
    // A failed ReadFile still reports the bytes it got, and the flag carries the failure to the
    // check after the node records.
    if (!ReadFile(file, into, size, &got, nullptr)) *failed = true;
    return got;
  }
};

struct StreamSource : ByteSource {
  IStream* stream;
  explicit StreamSource(IStream* s) : stream(s) {}
  uint32_t Read(void* into, uint32_t size, bool* failed) override {
    ULONG got = 0;
    if (!stream || FAILED(stream->Read(into, size, &got))) *failed = true;
    return got;
  }
};

// int64_t lets signed node links and the unsigned root id be tested without wrapping: a root id of
// 0xFFFFFFFF stays large and fails.
bool ValidId(int64_t id) { return id >= 0 && id < kSpfNodeTableSize; }

int32_t Unpack(SpfNode* table, ByteSource& in, bool isFile, char* output, uint32_t outputSize) {
  uint32_t written = 0;
  auto finish = [&](int32_t code) {
    // The NUL goes right after the last decoded byte, or into the last slot if written reached
    // outputSize. For example, length 9999 in a 10000-byte area puts it at output[9999].
    if (output && outputSize) output[written < outputSize ? written : outputSize - 1] = '\0';
    return code;
  };
  if (!table || !output || outputSize == 0) return finish(SPF_UNPACK_BAD_TREE);
  // Ids that no record names keep {0, 0}.
  std::memset(table, 0, sizeof(SpfNode) * kSpfNodeTableSize);
  bool failed = false;

  char magic[6];
  // Six bytes are read, but only the first five are compared.
  if (in.Read(magic, 6, &failed) != 6 || std::memcmp(magic, "!@#$%", 5) != 0) return finish(SPF_UNPACK_BAD_HEADER);
  uint32_t words[3];
  for (uint32_t& w : words)
    if (in.Read(&w, 4, &failed) != 4) return finish(SPF_UNPACK_BAD_HEADER);
  // Example: rootId 300 and leafCount 256 give 300 + 256 - 255 = 301 records of three int32 values
  // each.
  const uint32_t rootId = words[0], leafCount = words[1], length = words[2];

  // Counted wide: a table of 511 entries holds at most 511 node records.
  const int64_t records = static_cast<int64_t>(rootId) + leafCount - 255;
  if (records > kSpfNodeTableSize) return finish(SPF_UNPACK_BAD_TREE);
  uint32_t lastRead = 12;
  for (int64_t i = 0; i < records; ++i) {
    int32_t record[3] = {0, 0, 0};
    lastRead = in.Read(record, 12, &failed);
    // A short record is not stored; whether the run fails is decided after the loop.
    if (lastRead != 12) continue;
    if (!ValidId(record[0])) return finish(SPF_UNPACK_BAD_TREE);
    table[record[0]] = SpfNode{record[1], record[2]};
  }
  // A file fails on any read error during the records. A stream fails only when the last record
  // read came up short.
  if (isFile ? failed : (records > 0 && lastRead != 12)) return finish(SPF_UNPACK_BAD_NODES);
  if (!ValidId(rootId)) return finish(SPF_UNPACK_BAD_TREE);
  // Checked so the text and its NUL fit: with outputSize 10000, length 9999 passes and 10000 is
  // rejected.
  if (length >= outputSize) return finish(SPF_UNPACK_BAD_TREE);

  uint8_t byte = 0;
  uint8_t mask = 0;
  // Each character walks from the root one bit at a time, most significant bit first, until it
  // reaches a node with left = -1. byte and mask carry over between characters, so a code may
  // start mid-byte.
  for (uint32_t n = 0; n < length; ++n) {
    int32_t node = static_cast<int32_t>(rootId);
    for (;;) {
      if (mask == 0) {
        if (in.Read(&byte, 1, &failed) != 1) return finish(SPF_UNPACK_TRUNCATED);
        mask = 0x80;
      }
      const bool bit = (byte & mask) != 0;
      mask >>= 1;
      node = bit ? table[node].right : table[node].left;
      if (!ValidId(node)) return finish(SPF_UNPACK_BAD_TREE);
      if (table[node].left == -1) break;
    }
    // The leaf's id, cut to its low eight bits, is the output byte; id 300 would give 44.
    output[written++] = static_cast<char>(node & 0xFF);
  }
  return finish(SPF_UNPACK_OK);
}

}  // namespace

const char* SpfUnpackResultText(int32_t result) {
  switch (result) {
#define SPF_TEXT(name, value, text) \
  case value: return text;
    // Each entry of the result list becomes a case that returns its text.
    SPF_UNPACK_RESULTS(SPF_TEXT)
#undef SPF_TEXT
    default: return "unknown result";
  }
}

int32_t UnpackSPFFile(SpfNode* nodeTable, HANDLE file, char* output, uint32_t outputSize) {
  FileSource source(file);
  int32_t result = Unpack(nodeTable, source, true, output, outputSize);
  // The handle is closed on every outcome, including rejection before any read. Null and
  // INVALID_HANDLE_VALUE are not closed.
  if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return result;
}

int32_t UnpackSPFStream(SpfNode* nodeTable, IStream* stream, char* output, uint32_t outputSize) {
  StreamSource source(stream);
  // The stream is not released here; the caller does that.
  return Unpack(nodeTable, source, false, output, outputSize);
}
