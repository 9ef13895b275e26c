// Fuzzing entry for the JPEG decoding transform: drives the slots like the pipeline and checks them.
#include "JpegDecodeFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImagePipeline.h"

namespace {

// Aborts instead of returning, so the fuzzer records each broken contract as a crash, with the
// reason on stderr.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "JPEG decoder contract broken: %s\n", what);
  abort();
}

// Result of one run: header is what getActualTraits returned, last is the final convert result (it
// stays 0 when the header fails), and out holds every produced byte in order.
struct Outcome {
  WORD header = 0;
  WORD last = 0;
  std::vector<uint8_t> out;
};

// One decode, input offered in chunks of chunk bytes, the way the pipeline drives a first transform.
Outcome Run(const uint8_t* data, size_t size, size_t chunk, DWORD raw, DWORD strict) {
  Outcome o;
  IP_XFORM_FUNCS& f = ipXformJpegDecode;
  IP_XFORM_HANDLE h = nullptr;
  if (f.openXform(&h) != IP_DONE) Fail("create");
  IP_IMAGE_FORMAT in{};
  DWORD_OR_PVOID opts[IP_XFORM_OPTIONS] = {};
  opts[0].dword = raw;
  opts[1].dword = strict;
  DWORD headerSize = 0;
  f.setDefaultInputTraits(h, &in);
  f.setXformSpec(h, opts);
  // Asked after the options are set, so the header size can depend on them.
  f.getHeaderBufSize(h, &headerSize);
  // Every buffer is a copy of exactly the bytes given, so that the sanitizers see any over-read.
  size_t first = size < headerSize ? size : headerSize;
  std::vector<uint8_t> header(data, data + first);
  DWORD used = 0, next = 0;
  IP_IMAGE_FORMAT a{}, b{};
  // Only up to the header size is offered. For example, with a 100-byte input and a header size of
  // 4096, first is 100.
  o.header = f.getActualTraits(h, static_cast<DWORD>(first), header.empty() ? nullptr : header.data(), &used,
                               &next, &a, &b);
  // Any result other than done-and-ready ends the run before convert is ever called.
  if (o.header != (IP_DONE | IP_READY_FOR_DATA)) {
    f.closeXform(h);
    return o;
  }
  if (used > first) Fail("header used more than given");
  DWORD minIn = 0, minOut = 0;
  if (f.getActualBufSizes(h, &minIn, &minOut) != IP_DONE || minOut == 0) Fail("buffer sizes");
  std::vector<uint8_t> out(minOut);
  // Conversion resumes behind the bytes that the header step consumed.
  size_t pos = used;
  bool ready = true;
  // The call limit grows with the input. For 1000 bytes it is 1000 + 64000 + 262144 = 327144
  // calls.
  const size_t budget = 1000 + 64 * size + 4 * 65536;
  for (size_t calls = 0;; ++calls) {
    if (calls > budget) Fail("no end within the call budget");
    // Input ends only once all bytes have been offered and the transform is ready. While it is not
    // ready, calls offer 0 bytes with a non-null pointer, because a null pointer means end of
    // input.
    bool final = pos >= size && ready;
    size_t n = 0;
    std::vector<uint8_t> piece;
    if (!final && ready) {
      n = size - pos < chunk ? size - pos : chunk;
      piece.assign(data + pos, data + pos + n);
    }
    // The non-null pointer used for zero-byte calls that are not final.
    uint8_t none = 0;
    DWORD produced = 0, outPos = 0;
    used = 0;
    WORD r = f.convert(h, static_cast<DWORD>(n), final ? nullptr : (piece.empty() ? &none : piece.data()), &used,
                       &next, static_cast<DWORD>(out.size()), out.data(), &produced, &outPos);
    if (used > n) Fail("used more input than given");
    if (produced > out.size()) Fail("produced more than the room");
    o.out.insert(o.out.end(), out.begin(), out.begin() + produced);
    o.last = r;
    pos += used;
    if (r & (IP_FATAL_ERROR | IP_DONE)) break;
    ready = (r & IP_READY_FOR_DATA) != 0;
    // A transform that neither wants input nor produces output would be called forever.
    if (!ready && produced == 0) Fail("neither ready nor producing");
  }
  if (f.closeXform(h) != IP_DONE) Fail("destroy");
  return o;
}

// The same bytes through the pipeline's public calls, the decoder alone; fails on a stall.
Outcome RunPipeline(const uint8_t* data, size_t size, size_t chunk, DWORD raw, DWORD strict) {
  Outcome o;
  IP_XFORM_ITEM item = {};
  item.eXform = X_JPG_DECODE;
  item.aXformInfo[0].dword = raw;
  item.aXformInfo[1].dword = strict;
  IP_HANDLE job = nullptr;
  IP_IMAGE_FORMAT format{};
  // The format is left zeroed, so the decoder takes its traits from the stream.
  if (ipCreate(1, &item, 0, &job) != IP_DONE || ipSetInputFormat(job, &format) != IP_DONE) Fail("pipeline set-up");
  // Rows wider than 1000 bytes come out over several calls.
  std::vector<uint8_t> out(1000);
  size_t pos = 0, idle = 0;
  const size_t budget = 1000 + 64 * size + 4 * 65536;
  for (size_t calls = 0;; ++calls) {
    if (calls > budget) Fail("pipeline: no end within the call budget");
    bool final = pos >= size;
    size_t n = final ? 0 : (size - pos < chunk ? size - pos : chunk);
    std::vector<uint8_t> piece(data + pos, data + pos + n);
    DWORD used = 0, next = 0, produced = 0, outPos = 0;
    WORD r = ipConvert(job, static_cast<DWORD>(n), final ? nullptr : piece.data(), &used, &next,
                       static_cast<DWORD>(out.size()), out.data(), &produced, &outPos);
    if (used > n || produced > out.size()) Fail("pipeline: counts beyond the buffers");
    o.out.insert(o.out.end(), out.begin(), out.begin() + produced);
    o.last = r;
    pos += used;
    if (r & (IP_FATAL_ERROR | IP_DONE)) break;
    // Counts consecutive calls that neither took input nor gave output. The fourth such call in a
    // row aborts.
    idle = (used || produced) ? 0 : idle + 1;
    if (idle > 3) Fail("pipeline: calls without progress");
  }
  ipDestroy(job);
  return o;
}

// FNV-1a over the bytes: picks the options of a run from the data itself, so that plain JPEG files
// serve as seeds.
uint32_t Hash(const uint8_t* data, size_t size) {
  // FNV-1a 32-bit offset basis, with the FNV prime on the next line.
  uint32_t x = 2166136261u;
  for (size_t i = 0; i < size; ++i) x = (x ^ data[i]) * 16777619u;
  return x;
}

}  // namespace

int JpegDecodeFuzzOne(const uint8_t* data, size_t size) {
  // Empty inputs and inputs over 1 MiB are skipped.
  if (size == 0 || size > (1u << 20)) return 0;
  uint32_t hash = Hash(data, size);
  // Bit 0 picks raw and bit 1 picks strict. The remaining bits give a chunk size from 1 to 3000;
  // for example, hash >> 2 equal to 5999 gives 5999 % 3000 + 1 = 3000.
  DWORD raw = hash & 1;
  DWORD strict = (hash >> 1) & 1;
  size_t chunk = 1 + ((hash >> 2) % 3000);
  // The whole input is offered in one call, as the reference run.
  Outcome whole = Run(data, size, size, raw, strict);
  Outcome pieces = Run(data, size, chunk, raw, strict);
  // Chunking must not change the header result, the failure, or the output.
  if (whole.header != pieces.header) Fail("header result depends on chunking");
  const WORD headerOk = IP_DONE | IP_READY_FOR_DATA;
  bool wholeFailed = whole.header != headerOk || (whole.last & IP_FATAL_ERROR) != 0;
  bool piecesFailed = pieces.header != headerOk || (pieces.last & IP_FATAL_ERROR) != 0;
  if (wholeFailed != piecesFailed) Fail("outcome depends on chunking");
  if (!wholeFailed && whole.out != pieces.out) Fail("output depends on chunking");
  Outcome pipe = RunPipeline(data, size, chunk, raw, strict);
  // The pipeline run is judged only by its fatal flag and its output, because it has no separate
  // header result.
  if (((pipe.last & IP_FATAL_ERROR) != 0) != wholeFailed) Fail("pipeline outcome differs from the transform's");
  if (!wholeFailed && pipe.out != whole.out) Fail("pipeline output differs from the transform's");
  return 0;
}
