// Public records and calls of the streaming image pipeline and the transform interface.
#pragma once

#include "platform/Types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Result bits of every pipeline call and every transform slot (a 16-bit word).
#define IP_READY_FOR_DATA 0x0001
#define IP_CONSUMED_ROW 0x0004
#define IP_PRODUCED_ROW 0x0008
#define IP_INPUT_ERROR 0x0010
#define IP_FATAL_ERROR 0x0020
#define IP_NEW_OUTPUT_PAGE 0x0080
#define IP_DONE 0x0200

// Tags checked by every entry point.
#define IP_PIPELINE_TAG 0xACEC0DE4u
#define IP_TAG_DECODE_SCALE 0x1CE5CA7Eu  // JPEG decoder and scaler
#define IP_TAG_ROW_XFORM 0x4BA1DACEu     // colour space, tone map, row reversal

#define IP_MAX_XFORMS 8
#define IP_XFORM_OPTIONS 8
#define IP_BUILTIN_XFORMS 20

// Built-in transform numbers (only these have tables).
enum {
  X_JPG_DECODE = 7,
  X_SCALE = 9,
  X_CNV_COLOR_SPACE = 12,
  X_TONEMAP = 16,
  X_ROW_REVERSE = 18,
};

// Tone-map modes (option 0 of ipXformToneMap).
enum {
  IP_TONEMAP_TABLE = 0,        // one 8-bit table of 256 entries at the address in option 1
  IP_TONEMAP_IDENTITY = 1,     // rows copied
  IP_TONEMAP_GAMMA = 2,        // option 1: gamma in 16.16, above 0 and below 10
  IP_TONEMAP_THRESHOLD = 3,    // option 1: threshold 1 to 255
  IP_TONEMAP_BIT_REVERSE = 4,  // every byte's bits reversed
  IP_TONEMAP_TABLES3 = 5,      // three 8-bit tables at the addresses in options 1 to 3
  IP_TONEMAP_STRETCH = 6,      // option 1: low count in the high half, high count in the low half
  IP_TONEMAP_TABLE16 = 7,      // one 16-bit table of 4096 entries at the address in option 1
  IP_TONEMAP_TABLES16_3 = 8,   // three 16-bit tables at the addresses in options 1 to 3
};

// Colour-space modes (option 0 of ipXformColorSpace).
enum {
  IP_CNV_YCC_TO_LAB = 0,
  IP_CNV_LAB_TO_YCC = 1,
  IP_CNV_YCC_TO_RGB = 2,
  IP_CNV_RGB_TO_YCC = 3,
  IP_CNV_HSL_TO_RGB = 4,
  IP_CNV_RGB_TO_HSL = 5,
  IP_CNV_RGB_TO_BGR = 100,
};

// Scaling options (ipXformScale): options 0 and 1 are the horizontal and vertical factors in 8.24,
// option 2 a flag.
#define IP_SCALE_FACTOR_ONE 0x01000000u  // 1.0 in 8.24
#define IP_SCALE_SIMPLE 1u               // option 2: replication (bilevel) or nearest pixel and dropped rows

// Row-reversal options (ipXformRowReverse): option 0 mirror each row, option 1 keep the page and
// hand its rows out last first, option 2 the row count (0: unlimited, not with option 1).

// Image format: eight signed 32-bit fields. Resolutions are dots per inch in 16.16 fixed point.
typedef struct {
  int32_t iPixelsPerRow;
  int32_t iBitsPerPixel;
  int32_t iComponentsPerPixel;
  int32_t lHorizDPI;
  int32_t lVertDPI;
  int32_t lNumRows;
  int32_t iNumPages;
  int32_t iPageNum;  // -1 when not given
} IP_IMAGE_FORMAT, *PIP_IMAGE_FORMAT;

// One option value of a transform item: 8 bytes. Numeric options are read from the low 32 bits;
// options that carry a table address use the full pointer.
typedef union {
  DWORD dword;
  PVOID pvoid;
  uint64_t qword;
} DWORD_OR_PVOID;

typedef void* IP_XFORM_HANDLE;
typedef void* IP_HANDLE;
typedef IP_HANDLE* PIP_HANDLE;

// Peek callbacks: (pipeline, the transform's format, byte count, bytes, stream position, context).
typedef WORD (*PIP_PEEK_FUNC)(IP_HANDLE hJob, PIP_IMAGE_FORMAT pTraits, DWORD dwNumBytes, PBYTE pbBuf,
                              DWORD dwStreamPos, PVOID pUserData);

// The ten slots every transform provides. Every slot first checks the tag word of its instance and
// returns IP_FATAL_ERROR for a wrong one. Set-up slots return IP_DONE on success.
//
// Convert, as the core calls it:
// - pbInputBuf is null only when the transform's input has ended (flushing): it then hands out what
//   it still holds, one call at a time, and returns IP_DONE when nothing is left. Every flush call
//   must produce something or return IP_DONE.
// - A first transform that reported output still to give (no IP_READY_FOR_DATA) is called again
//   with its gathered bytes and a count of 0.
// - Used and produced counts never exceed the input count and the output room; the output position
//   is the stream position of the first byte produced, and the next input position the stream
//   position of the first byte the transform wants next.
// - A first transform may use nothing when the bytes given are not enough (for example a block of
//   compressed data that is not complete); it then gets more input, or, at the end of the data,
//   the unusable rest is dropped and it is flushed. It must progress whenever it is given as many
//   bytes as its gather buffer holds (at least its minimum input and 1000 bytes).
typedef struct {
  WORD (*openXform)(IP_XFORM_HANDLE* pXform);
  WORD (*setDefaultInputTraits)(IP_XFORM_HANDLE hXform, PIP_IMAGE_FORMAT pTraits);
  WORD (*setXformSpec)(IP_XFORM_HANDLE hXform, DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS]);
  WORD (*getHeaderBufSize)(IP_XFORM_HANDLE hXform, PDWORD pdwInBufLen);
  WORD (*getActualTraits)(IP_XFORM_HANDLE hXform, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
                          PDWORD pdwInputNextPos, PIP_IMAGE_FORMAT pInTraits, PIP_IMAGE_FORMAT pOutTraits);
  WORD (*getActualBufSizes)(IP_XFORM_HANDLE hXform, PDWORD pdwMinInBufLen, PDWORD pdwMinOutBufLen);
  WORD (*convert)(IP_XFORM_HANDLE hXform, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed,
                  PDWORD pdwInputNextPos, DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed,
                  PDWORD pdwOutputThisPos);
  WORD (*newPage)(IP_XFORM_HANDLE hXform);
  WORD (*insertedData)(IP_XFORM_HANDLE hXform, DWORD dwNumBytes);
  WORD (*closeXform)(IP_XFORM_HANDLE hXform);
} IP_XFORM_FUNCS, *PIP_XFORM_FUNCS;

// One item of a pipeline description: 100 bytes, fields back to back.
#pragma pack(push, 1)
typedef struct {
  PIP_XFORM_FUNCS pXform;  // the transform's table, or null to use eXform
  int32_t eXform;          // built-in transform number
  PIP_PEEK_FUNC pfReadPeek;
  PIP_PEEK_FUNC pfWritePeek;
  PVOID pUserData;
  DWORD_OR_PVOID aXformInfo[IP_XFORM_OPTIONS];
} IP_XFORM_ITEM, *PIP_XFORM_ITEM;
#pragma pack(pop)

// Built-in transform tables.
extern IP_XFORM_FUNCS ipXformJpegDecode;  // 7: JPEG decoding
extern IP_XFORM_FUNCS ipXformScale;       // 9: options 0 and 1 the factors in 8.24, option 2 IP_SCALE_SIMPLE
extern IP_XFORM_FUNCS ipXformColorSpace;  // 12: option 0 an IP_CNV_ mode, option 1 the gamma in 16.16
extern IP_XFORM_FUNCS ipXformToneMap;     // 16: option 0 an IP_TONEMAP_ mode, options 1 to 3 a value or table addresses
extern IP_XFORM_FUNCS ipXformRowReverse;  // 18: options: mirror, keep the page, row count

// Pipeline calls. Set-up calls return IP_DONE on success and IP_FATAL_ERROR on failure.

// Creates a pipeline of wNumXforms (1 to 8) items, each with its own table or a built-in number from
// 0 to 19 that has a table, with iClientDataSize (not negative) bytes of client data after the
// instance. The handle is stored before the items are read: after a failure with a handle, the
// caller frees it with ipDestroy.
WORD ipCreate(WORD wNumXforms, PIP_XFORM_ITEM pXforms, int32_t iClientDataSize, PIP_HANDLE phJob);

// Sets the format of the incoming image; refused once the first transform has started. A resolution
// below 1.0 in 16.16 is taken as whole dots per inch.
WORD ipSetInputFormat(IP_HANDLE hJob, PIP_IMAGE_FORMAT pTraits);

// Hands the pipeline up to dwInputAvail bytes (pbInputBuf null: the end of the data) and takes up to
// dwOutputAvail bytes of output (pbOutputBuf null: the output is discarded and the two output
// counters may be null). Reports the input bytes used, the stream position of the input it wants
// next, the output bytes produced and the stream position of the first of them. Returns IP_DONE
// when every transform has finished (further input is then reported used and dropped),
// IP_FATAL_ERROR on any failure, else 0: call again with more input, with an emptied output buffer,
// or without input at the end of the data. It returns 0 as soon as the first transform can make no
// progress with all the input given so far; it never loops on a transform that makes no progress.
WORD ipConvert(IP_HANDLE hJob, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed, PDWORD pdwInputNextPos,
               DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed, PDWORD pdwOutputThisPos);

// Stores a 32-bit value (zero-extended) as option iOption (0 to 7) of transform iXform.
WORD ipSetXformOption(int32_t iXform, int32_t iOption, DWORD dwValue, IP_HANDLE hJob);

// Hands transform iXform its stored options again and returns what it answers; a transform that has
// not started yet takes them when it starts (IP_DONE).
WORD ipApplyXformOptions(int32_t iXform, IP_HANDLE hJob);

// Frees the pipeline, its buffers and its transforms.
WORD ipDestroy(IP_HANDLE hJob);

#ifdef __cplusplus
}
#endif

static_assert(sizeof(IP_IMAGE_FORMAT) == 32, "IP_IMAGE_FORMAT is 32 bytes");
static_assert(sizeof(IP_XFORM_ITEM) == 100, "IP_XFORM_ITEM is 100 bytes");
static_assert(sizeof(DWORD_OR_PVOID) == 8, "option values are 8 bytes");
