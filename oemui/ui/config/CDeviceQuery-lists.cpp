// The device query's list appliers: input slots and their names, the device's media and
// output-bin names, and the roll media of large-format printers.
#include "CDeviceQuery.h"

#include "platform/Platform.h"

void CDeviceQuery::ApplyInputModels(int) {}
void CDeviceQuery::ApplyTrayCapacities(int) {}
void CDeviceQuery::ApplyInputTrays() {}
void CDeviceQuery::ApplyMediaNames(int) {}
void CDeviceQuery::ApplyOutputBinNames(int) {}
void CDeviceQuery::ApplyTrayMedia() {}
BOOL CDeviceQuery::UpdateRollMedia() { return FALSE; }
void CDeviceQuery::ApplyInstalledRolls() {}
void CDeviceQuery::ApplyRolls() {}
