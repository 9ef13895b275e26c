// The name table of the scanner toolkit error codes.
#include "ScannerErrors.h"

const TerrNameRow g_TerrNames[] = {
#define QX_TERR_ROW(id, code, name) {code, name},
    QX_TERR_CODES(QX_TERR_ROW)
#undef QX_TERR_ROW
    {0xFFFF, ""},
};

const char* TerrName(uint32_t code) {
  for (const TerrNameRow* row = g_TerrNames; row->dwCode != 0xFFFF; ++row)
    if (row->dwCode == code) return row->pszName;
  return "error string not defined";
}
