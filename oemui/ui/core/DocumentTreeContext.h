// DocumentTreeContext: the record in pOEMUserData of the document tree (on the core driver's OEM heap,
// freed with it).
#pragma once

#include "platform/Platform.h"

class CFeatureModel;
class CHelperXmlRules;
struct SheetSettings;

struct DocumentTreeContext {
  CFeatureModel* model;
  SheetSettings* settings;
  CHelperXmlRules* rules;
  BYTE* workingDevmode;
  void* plugin;
};
