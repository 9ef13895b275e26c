// The callbacks of the core driver's trees: the document tree (Advanced options of printing
// preferences) and the Device Settings tree of printer properties.
#pragma once

#include "platform/PrintOemUI.h"

// Both build a temporary feature model over the callback's OEMCUIPPARAM; they answer a
// CPSUICB_ACTION value.
LONG APIENTRY DocumentTreeCallback(PCPSUICBPARAM callback, POEMCUIPPARAM param);
LONG APIENTRY DeviceSettingsTreeCallback(PCPSUICBPARAM callback, POEMCUIPPARAM param);
