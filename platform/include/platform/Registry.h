// Registry area of the platform stand-in (declarations filled in by the area).
#pragma once

#include "platform/Errors.h"
#include "platform/Types.h"
