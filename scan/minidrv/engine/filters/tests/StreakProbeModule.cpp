// A module that links the destreak filter, so a test can load it from one folder while the program
// stands in another and see which settings file the filter reads.
#include "CDestreakFilter.h"
#include "platform/Platform.h"

extern "C" int ProbeStreakSettings() {
  CDestreakFilter filter(nullptr);
  return filter.restrictionRule * 10 + filter.meanSize;
}
