// SheetSettings: the plug-in object's settings snapshot shared by all tabs (port, print processor,
// help path, server, attributes and the capability lists of papers, bins and media types).
#pragma once

#include "platform/Platform.h"

struct SheetSettings {
  WCHAR portName[256];
  WCHAR printProcessor[256];
  WCHAR helpPath[256];
  WCHAR serverName[256];
  DWORD attributes;
  WORD* papers;
  LONG* paperSizes;  // width, height pairs in tenths of a millimetre, index for index with papers
  WCHAR* paperNames;
  WORD* bins;
  WCHAR* binNames;
  DWORD* mediaTypes;
  DWORD paperCount;
  DWORD binCount;        // entries of bins and binNames (24 characters each)
  DWORD mediaTypeCount;  // entries of mediaTypes
};
