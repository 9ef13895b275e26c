// The scan of a printer driver's dependent files for a named file, a configuration file (".cfg")
// and an export-only configuration file (".exp").
#pragma once

#include "platform/Platform.h"

struct DependentFileScan {
  BOOL found = FALSE;        // an entry whose file name is the wanted one, and whose path fits `path`
  BOOL configFile = FALSE;   // an entry ending in ".cfg"
  BOOL exportFile = FALSE;   // an entry ending in ".exp"
  WCHAR path[256] = {};      // the wanted entry's whole path
  WCHAR exportPath[260] = {};  // the first ".exp" entry whose path fits, else empty
};

// Walks the multi-string `list` (at most `units` UTF-16 units, ended by an empty string or by that
// bound). File names and extensions compare without case. A path that does not fit its buffer
// with its terminator is refused: the entry is not taken as found (its extension still counts).
void ScanDependentFiles(LPCWSTR list, size_t units, LPCWSTR fileName, DependentFileScan* scan);
