// Compiles as a user of the imaging library would: the public header only.
#include "ImagePipeline.h"

WORD ImagingHeaderProbePublic() { return ipDestroy(nullptr); }
