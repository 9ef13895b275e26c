// The scanner control language's command table: per command id its set template and inquiry suffix.
#pragma once

#include <cstdint>

enum SclCommandId : int32_t {
  SL_RESET = 0,
  SL_CLEAR_ERRORS = 1,
  SL_SCAN_START = 2,
  SL_X_RESOLUTION = 9,
  SL_Y_RESOLUTION = 10,
  SL_XPOS_PIXEL = 17,
  SL_YPOS_PIXEL = 18,
  SL_XEXT_PIXEL = 19,
  SL_YEXT_PIXEL = 20,
  SL_DATA_TYPE = 26,
  SL_BITS_PER_PIXEL = 27,
  SL_TONEMAP = 29,
  SL_DOWNLOAD_TYPE = 30,
  SL_DOWNLOAD_LENGTH = 31,
  SL_LAMP = 33,
  SL_ADF_UNLOAD = 38,
  SL_ADF_LOAD = 39,
  SL_ADF_STATUS = 44,
  SL_ADF_PRESENT = 45,
  SL_ERROR_COUNT = 50,
  SL_OLDEST_ERROR = 52,
  SL_PIXELS_PER_LINE = 53,
  SL_BYTES_PER_LINE = 54,
  SL_LINES_PER_SCAN = 55,
  SL_ADF_READY = 56,
  SL_MODEL_BASE = 91,
  SL_MODEL_21 = 92,
  SL_MODEL_QUOV = 93,
  SL_SPF_DATA = 94,
  SL_SCANNER_VENDOR = 99,
  SL_COMPRESSION = 103,
  SL_DEVLOCK = 108,
  SL_DEVLOCK_TIMEOUT = 109,
  SL_DEVLOCK_ID = 110,
  SL_SCAN_TRANSFER_TYPE = 130,
  SL_JPEG_COMPRESSION = 131,
  SL_URS_STATE = 132,
  SL_SCANTYPE = 133,
  SL_SCANTO_SETTINGS = 134,
  SL_URS_VARIABLE = 135,
  SL_X_RESOLUTION_FLAT = 139,
  SL_Y_RESOLUTION_FLAT = 140,
  SL_YEXT_PIXEL_FLAT = 144,
  SL_X_RESOLUTION_ADF = 145,
  SL_Y_RESOLUTION_ADF = 146,
  SL_YEXT_PIXEL_ADF = 150,
  SL_X_RESOLUTION_DUPLEX = 157,
  SL_Y_RESOLUTION_DUPLEX = 158,
  SL_XEXT_PIXEL_DUPLEX = 159,
  SL_YEXT_PIXEL_DUPLEX = 160,
  SL_DUPLEX_SUPPORTED = 161,
  SL_DUPLEX = 164,
  SL_DUPLEX_VFLIP = 165,
  SL_DUPLEX_HFLIP = 166,
  SL_DUPLEX_MODE = 167,
  SL_SPF_SIZE = 168,
};

inline constexpr int SCL_COMMAND_COUNT = 169;

// Transfer types and compressions.
enum : int32_t { SL_RAW = 0, SL_PACKETIZED2 = 2, SL_JPEG = 2 };

// One row: 12 bytes of constant data.
struct SclCommand {
  char szSet[5];      // after ESC; '#' stands for the value
  char szInquire[7];  // after ESC "*s"; 'R' stands for the kind of the inquiry
};
static_assert(sizeof(SclCommand) == 12);

extern const SclCommand g_SclCommands[SCL_COMMAND_COUNT];
