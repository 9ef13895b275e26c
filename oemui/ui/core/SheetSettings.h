// SheetSettings: the plug-in object's settings snapshot shared by all tabs (port, print processor,
// help path, server, attributes and the capability lists of papers, bins and media types).
#pragma once

#include "platform/Platform.h"

struct SheetSettings {
  WCHAR portName[256];
  WCHAR printProcessor[256];  // the print processor's file name: its name followed by ".dll"
  WCHAR helpPath[256];        // the compiled help file
  WCHAR serverName[256];      // empty for a local printer
  DWORD attributes;           // PRINTER_INFO_2 Attributes
  WORD* papers;
  LONG* paperSizes;  // width, height pairs in tenths of a millimetre, index for index with papers
  WCHAR* paperNames;
  WORD* bins;
  WCHAR* binNames;
  DWORD* mediaTypes;
  DWORD paperCount;
  DWORD binCount;        // entries of bins and binNames (24 characters each)
  DWORD mediaTypeCount;  // entries of mediaTypes
  WCHAR* mediaTypeNames;  // 64 characters each, index for index with mediaTypes
  DWORD statusVersionMS;  // the status text module's file version (0 when unknown)
  DWORD statusVersionLS;
  WCHAR printProcessorName[256];
};
