// Scanner profile records: fixed little-endian layouts shared by the profile, the front end's
// private item properties and the image engine.
#pragma once

#include <cstdint>

#pragma pack(push, 1)

// Nine doubles with no present flag, 72 bytes in all. Without a profile the getters fill the FB
// and max-pixel matrices with the identity.
struct SpfMatrix3x3 {
  double s[9];
};

struct SpfNegMatrix6x3 {
  double s[18];
};

// One flag byte and seven reserved bytes put c at offset 8. pack(1) adds no padding of its own, so
// every gap in these records is an explicit reserved field.
struct SpfCoefficients {
  uint8_t present;
  uint8_t reserved[7];
  double c[10];
};

struct SpfGrayWeights {
  uint8_t present;
  uint8_t reserved[7];
  double g[6];
};

struct SpfDarkValues {
  uint8_t present;
  uint8_t reserved[3];
  int32_t d[8];
  uint8_t reserved2[4];
  double level;
};

// The first 48 bytes match SpfDarkValues, so this record cut after level reads as one. e adds
// bytes 48 to 63 and stays zero when the profile gives none.
struct SpfDarkValues2 {
  uint8_t present;
  uint8_t reserved[3];
  int32_t d[8];
  uint8_t reserved2[4];
  double level;
  int32_t e[4];
};

struct SpfDefaults {
  uint8_t present;
  uint8_t reserved[3];
  int32_t defaultPhotoResolution;
  int32_t defaultXPAResolution;
  // Byte fields keep only the low eight bits of a profile value, so 300 is stored as 44 (300 -
  // 256).
  uint8_t negativeCapable;
  uint8_t XPAneedsAutoMirror;
  uint8_t reserved2[2];
  int32_t grayChannel;
  int32_t defaultHighlight;
  int32_t defaultShadowADF;
  uint8_t scannerGammaFixed;
  uint8_t enhancedColorByDefault;
  uint8_t reserved3[2];
  int32_t lidColor;
  int32_t adfLidColor;
};

struct SpfSharpSmooth {
  uint8_t present;
  uint8_t reserved[3];
  int32_t s0to4[5];
  // s5 takes the profile's sixth value and s6 its seventh, yet s6 comes first in memory: s6 is at
  // offset 24, s5 at 28.
  int32_t s6;
  int32_t s5;
  uint8_t s7;
  uint8_t reserved2[3];
};

struct SpfSharpSmooth2 {
  uint8_t present;
  uint8_t s0;
  uint8_t s1;
  uint8_t reserved[5];
  // The fourteen doubles start at offset 8, after two byte values and five reserved bytes. s16
  // sits at offset 120.
  double s2to15[14];
  uint8_t s16;
  uint8_t reserved2[7];
};

struct SpfSoftenCenter {
  uint8_t present;
  uint8_t reserved[3];
  int32_t s[5];
};

struct SpfDefaultSelection {
  uint32_t s[4];
};

struct SpfExclusionArea {
  int32_t a[5];
};

struct SpfJpegQFactorEntry {
  int32_t resolutionLimit;
  int32_t compress;
  int32_t qFactor;
};

struct SpfDestreakEntry {
  int32_t v[5];
};

struct SpfDustScratchEntry {
  int32_t v[4];
};

#pragma pack(pop)

// These totals pin the byte layouts that the profile, front end and image engine share, so a
// changed field must keep them.
static_assert(sizeof(SpfMatrix3x3) == 72);
static_assert(sizeof(SpfNegMatrix6x3) == 144);
static_assert(sizeof(SpfCoefficients) == 88);
static_assert(sizeof(SpfGrayWeights) == 56);
static_assert(sizeof(SpfDarkValues) == 48);
static_assert(sizeof(SpfDarkValues2) == 64);
static_assert(sizeof(SpfDefaults) == 40);
static_assert(sizeof(SpfSharpSmooth) == 36);
static_assert(sizeof(SpfSharpSmooth2) == 128);
static_assert(sizeof(SpfSoftenCenter) == 24);
static_assert(sizeof(SpfDefaultSelection) == 16);
static_assert(sizeof(SpfExclusionArea) == 20);
static_assert(sizeof(SpfJpegQFactorEntry) == 12);
static_assert(sizeof(SpfDestreakEntry) == 20);
static_assert(sizeof(SpfDustScratchEntry) == 16);
