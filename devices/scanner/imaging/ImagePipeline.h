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

// The ten slots every transform provides.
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
extern IP_XFORM_FUNCS ipXformJpegDecode;
extern IP_XFORM_FUNCS ipXformScale;
extern IP_XFORM_FUNCS ipXformColorSpace;
extern IP_XFORM_FUNCS ipXformToneMap;
extern IP_XFORM_FUNCS ipXformRowReverse;

// Pipeline calls. Set-up calls return IP_DONE on success and IP_FATAL_ERROR on failure.
WORD ipCreate(WORD wNumXforms, PIP_XFORM_ITEM pXforms, int32_t iClientDataSize, PIP_HANDLE phJob);
WORD ipSetInputFormat(IP_HANDLE hJob, PIP_IMAGE_FORMAT pTraits);
WORD ipConvert(IP_HANDLE hJob, DWORD dwInputAvail, PBYTE pbInputBuf, PDWORD pdwInputUsed, PDWORD pdwInputNextPos,
               DWORD dwOutputAvail, PBYTE pbOutputBuf, PDWORD pdwOutputUsed, PDWORD pdwOutputThisPos);
WORD ipSetXformOption(int32_t iXform, int32_t iOption, DWORD dwValue, IP_HANDLE hJob);
WORD ipApplyXformOptions(int32_t iXform, IP_HANDLE hJob);
WORD ipDestroy(IP_HANDLE hJob);

#ifdef __cplusplus
}
#endif

static_assert(sizeof(IP_IMAGE_FORMAT) == 32, "IP_IMAGE_FORMAT is 32 bytes");
static_assert(sizeof(IP_XFORM_ITEM) == 100, "IP_XFORM_ITEM is 100 bytes");
static_assert(sizeof(DWORD_OR_PVOID) == 8, "option values are 8 bytes");
