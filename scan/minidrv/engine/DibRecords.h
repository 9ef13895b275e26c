// The device-independent bitmap records as stored in a bitmap file (little-endian, packed): the
// platform's own definitions.
#pragma once

#include "platform/Drawing.h"
