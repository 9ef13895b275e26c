// Compiled as a component is: it links qxplatform and includes a public header.
#include "platform/Files.h"

DWORD LayerProbePublic() { return GetFileAttributesW(u"C:\\"); }
