// The bound on values read into the installer's fixed path buffers.
#include "CInstallEnvParts.h"

CString CutPath(const CString& text) { return text.size() < 260 ? text : CString(text.substr(0, 259)); }
