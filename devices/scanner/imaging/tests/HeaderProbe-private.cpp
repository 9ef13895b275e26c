// Compiles as a user of the imaging library that reaches for a private header: must not build.
#include "JpegDecode.h"

int ImagingHeaderProbePrivate() { return jpegdecode::kEobStep; }
