// CHelperXmlRules: construction and destruction.
#include "CHelperXmlRules.h"

CHelperXmlRules::CHelperXmlRules() = default;
CHelperXmlRules::~CHelperXmlRules() = default;
