// A module without DllGetClassObject, registered by the COM tests as a broken in-process server.
#include "platform/Types.h"

extern "C" PLATFORM_EXPORT DWORD ComEmptyVersion() { return 1; }
