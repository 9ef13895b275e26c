// DocumentTreeContext and DeviceTreeContext: the records in pOEMUserData of the document tree and of
// the Device Settings tree (on the core driver's OEM heap, freed with it).
#pragma once

#include "platform/Platform.h"

class CFeatureModel;
class CHelperXmlRules;
class CUIPlugin;
struct SheetSettings;

struct DocumentTreeContext {
  CFeatureModel* model;
  SheetSettings* settings;
  CHelperXmlRules* rules;
  BYTE* workingDevmode;
  void* plugin;
};

struct DeviceTreeContext {
  HMODULE stringModule;  // the status text module
  WCHAR helpPath[256];   // the compiled help path of the sheet settings
  WCHAR printerName[256];
  CFeatureModel* model;
  CUIPlugin* plugin;
};
