// Compiled as a component is: it links qxplatform and includes an internal header, which the
// build must refuse.
#include "platform/internal/Paths.h"

bool LayerProbeInternal() { return platform::PlatformPathFromHost("/").empty(); }
