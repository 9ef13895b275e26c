// CHelperXmlRules: The helper XML document and rule engine the plug-in object embeds (its rules come with the feature model).
#pragma once

#include "platform/Platform.h"

class CHelperXmlRules {
 public:
  CHelperXmlRules();
  ~CHelperXmlRules();
  CHelperXmlRules(const CHelperXmlRules&) = delete;
  CHelperXmlRules& operator=(const CHelperXmlRules&) = delete;
};
