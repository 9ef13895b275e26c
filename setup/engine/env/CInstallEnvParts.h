// The parts of the install environment, and the bound on values read into fixed path buffers.
#pragma once

#include "CDataFileInfo.h"
#include "COptionInfo.h"
#include "CProgramInfo.h"
#include "CRegRootInfo.h"
#include "CString.h"
#include "CSystemDirInfo.h"

// Values read into the fixed 260-character buffers of the installer are cut to 259 characters.
CString CutPath(const CString& text);
