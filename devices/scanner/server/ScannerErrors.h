// Scanner toolkit error codes (TERR) that every scanner interface method reports, and their names.
#pragma once

#include <cstdint>

// One row per code, in the order of the name table: X(identifier, code, name).
#define QX_TERR_CODES(X)                                                     \
  X(TERR_NONE, 0, "none")                                                    \
  X(TERR_INVALID_SESSION, 1, "TERR_INVALID_SESSION")                         \
  X(TERR_INVALID_PARAMETER, 2, "TERR_INVALID_PARAMETER")                     \
  X(TERR_SCANNER_NOT_FOUND, 3, "TERR_SCANNER_NOT_FOUND")                     \
  X(TERR_SCANNER_NOT_LOCKED, 4, "TERR_SCANNER_NOT_LOCKED")                   \
  X(TERR_SCANNER_LOCK_FAILED, 5, "TERR_SCANNER_LOCK_FAILED")                 \
  X(TERR_SCANNER_LAMP_OFF, 6, "TERR_SCANNER_LAMP_OFF")                       \
  X(TERR_CALIBRATION_FAILED, 7, "TERR_CALIBRATION_FAILED")                   \
  X(TERR_OUT_OF_MEMORY, 8, "TERR_OUT_OF_MEMORY")                             \
  X(TERR_UNKNOWN, 9, "TERR_UNKNOWN")                                         \
  X(TERR_NOT_IMPLEMENTED, 10, "TERR_NOT_IMPLEMENTED")                        \
  X(TERR_SCANNER_HOME_FAILED, 11, "TERR_SCANNER_HOME_FAILED")                \
  X(TERR_SCANNER_COMMUNICATION_FAILED, 12, "TERR_SCANNER_COMMUNICATION_FAILED") \
  X(TERR_INVALID_TOOLKIT, 13, "TERR_INVALID_TOOLKIT")                        \
  X(TERR_INVALID_PROPERTY, 14, "TERR_INVALID_PROPERTY")                      \
  X(TERR_SCANNER_END_OF_PAGE, 15, "TERR_SCANNER_END_OF_PAGE")                \
  X(TERR_CANCEL_PRESSED, 16, "TERR_CANCEL_PRESSED")                          \
  X(TERR_SCANNER_LAMP_FAILED, 17, "TERR_SCANNER_LAMP_FAILED")                \
  X(TERR_ADF_JAMMED, 100, "TERR_ADF_JAMMED")                                 \
  X(TERR_ADF_EMPTY, 101, "TERR_ADF_EMPTY")                                   \
  X(TERR_ADF_END_OF_PAGE, 102, "TERR_ADF_END_OF_PAGE")                       \
  X(TERR_ADF_HATCH_OPEN, 103, "TERR_ADF_HATCH_OPEN")                         \
  X(TERR_APF_JAMMED, 104, "TERR_APF_JAMMED")                                 \
  X(TERR_APF_GENERAL_ERROR, 105, "TERR_APF_GENERAL_ERROR")                   \
  X(DTERR_ADF_DUPLEX_PAGE_TOO_SHORT, 106, "DTERR_ADF_DUPLEX_PAGE_TOO_SHORT") \
  X(DTERR_ADF_DUPLEX_PAGE_TOO_LONG, 107, "DTERR_ADF_DUPLEX_PAGE_TOO_LONG")   \
  X(TERR_ADF_PICK_FAILED, 108, "TERR_ADF_PICK_FAILED")                       \
  X(TERR_ADF_DPD, 109, "TERR_ADF_DPD")                                       \
  X(TERR_JAM_INPUT_TRAY, 130, "TERR_JAM_INPUT_TRAY")                         \
  X(TERR_JAM_OUTPUT_TRAY, 131, "TERR_JAM_OUTPUT_TRAY")                       \
  X(TERR_JAM_CLEANOUT, 132, "TERR_JAM_CLEANOUT")                             \
  X(TERR_DIAG_NO_ADF, 120, "TERR_DIAG_NO_ADF")                               \
  X(TERR_DIAG_MOVE_FAILED, 121, "TERR_DIAG_MOVE_FAILED")                     \
  X(TERR_STRINGTABLE_NO_RESDLL, 200, "TERR_STRINGTABLE_NO_RESDLL")           \
  X(TERR_STRINGTABLE_NO_STRINGS, 201, "TERR_STRINGTABLE_NO_STRINGS")         \
  X(TERR_XPA_LAMP_FAILED, 300, "TERR_XPA_LAMP_FAILED")                       \
  X(TERR_BACKING_NOT_REMOVED, 320, "TERR_BACKING_NOT_REMOVED (TMA)")         \
  X(TERR_TEMPLATE, 321, "TERR_TEMPLATE (TMA)")                               \
  X(TERR_UNPLUGGED, 322, "TERR_UNPLUGGED (TMA)")                             \
  X(TERR_BUSY, 323, "TERR_BUSY (TMA)")                                       \
  X(TERR_RESERVE_BUSY, 400, "TERR_RESERVE_BUSY")                             \
  X(TERR_RESERVE_FAILED, 401, "TERR_RESERVE_FAILED")                         \
  X(TERR_SPF_NOT_SUPPORTED, 500, "TERR_SPF_NOT_SUPPORTED")                   \
  X(TERR_NO_DESTINATIONS, 600, "TERR_NO_DESTINATIONS")

// The base is unsigned long so that these values can be compared directly with the unsigned long
// codes the interfaces write through pdwErrorCode.
enum : unsigned long {
#define QX_TERR_ENUM(id, code, name) id = code,
  // The rows are not in numeric order: 130 to 132 come before 120 and 121. TerrName searches
  // linearly, so the order has no effect on lookup.
  QX_TERR_CODES(QX_TERR_ENUM)
#undef QX_TERR_ENUM
  // Outside the name table: the transport's connection was denied (another host uses the device).
  TERR_DEVICE_BUSY = 18,
};

// One row of the name table; the table ends with the row {0xFFFF, ""}.
struct TerrNameRow {
  // TerrName compares the code against this field. The value 0xFFFF is taken by the terminating
  // row, so no real code may use it; every code listed here is far below it.
  uint32_t dwCode;
  // Usually the identifier spelled out. Code 0 maps to "none", and the adapter rows 320 to 323
  // carry a " (TMA)" suffix.
  const char* pszName;
};
// The array is declared without a size, so callers must stop at the 0xFFFF row rather than count
// rows. TERR_DEVICE_BUSY (18) has no row, so TerrName(18) returns "error string not defined".
extern const TerrNameRow g_TerrNames[];

// The name of a code from the table, or "error string not defined".
const char* TerrName(uint32_t code);
