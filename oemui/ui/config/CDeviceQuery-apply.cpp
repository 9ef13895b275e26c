// The device query's appliers: placeholders that ask for the device's values, and the stored
// answers turned into the installable options of the Device Settings tree.
#include "CDeviceQuery.h"

#include "platform/Platform.h"

BOOL CDeviceQuery::ApplyModelName(int, WCHAR** copy) {
  if (copy) *copy = nullptr;
  return FALSE;
}
void CDeviceQuery::ApplySerialNumber(int) {}
void CDeviceQuery::ApplyMemory(int) {}
void CDeviceQuery::ApplyDuplexUnit(int) {}
void CDeviceQuery::ApplyHardDisk(int) {}
void CDeviceQuery::ApplyPaperHandlingDevices(int) {}
void CDeviceQuery::ApplyFinisherOptions(int) {}
void CDeviceQuery::ApplyCollation(int) {}
void CDeviceQuery::ApplyQueryResults() {}
void CDeviceQuery::SelectMemoryOption(DWORD) {}
void CDeviceQuery::SetInstalledFlag(LPCWSTR, BOOL) {}
int CDeviceQuery::SelectTreeOption(POEMCUIPPARAM, LPCWSTR, DWORD, DWORD) { return 5; }
void CDeviceQuery::ApplyAccessoryOutputBins(WCHAR**) {}
BOOL CDeviceQuery::ApplyOutputAccessories(WCHAR**, LPCWSTR) { return FALSE; }
void CDeviceQuery::ApplyMailboxMode(int) {}
void CDeviceQuery::ApplyPunchAndInserter(WCHAR**, DWORD) {}
BOOL CDeviceQuery::ApplyFinisher(WCHAR**, LPCWSTR, DWORD) { return FALSE; }
void CDeviceQuery::FreeDeviceLists() {}
void CDeviceQuery::ApplyJobRetention() {}
void CDeviceQuery::CycleEnabledOptions(POPTITEM) {}
void CDeviceQuery::HideHelperFeatures() {}
WCHAR* CDeviceQuery::SplitOptionList(LPCWSTR) { return nullptr; }
BOOL CDeviceQuery::GetModelKeyword(WCHAR*) { return FALSE; }
void CDeviceQuery::ReadInstallableKeywords() {}
