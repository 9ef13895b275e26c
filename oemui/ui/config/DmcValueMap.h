// A row of the driver-data translation tables: a stored text, the core driver's option keyword (or
// "NULL" where a row has none) and the number kept in the private devmode.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

struct DmcValueMapRow {
  WCHAR source[80];
  WCHAR target[80];
  std::int32_t value;
};
static_assert(sizeof(DmcValueMapRow) == 324);

// The accessory rows of the device tables (the first is NotInstalled), shared by the readers of
// the Physical store and the export of the device settings.
extern const DmcValueMapRow kAccessoryRows[21];
