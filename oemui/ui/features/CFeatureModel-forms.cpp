// CFeatureModel: forms, bins, custom ranges, duplex and manual-duplex availability.
#include "CFeatureModel.h"

void CFeatureModel::ParseActualCustomRange(DWORD*, DWORD*) {}
FORM_INFO_1W* CFeatureModel::EnumSpoolerForms(HANDLE, DWORD, DWORD* count) {
  if (count) *count = 0;
  return nullptr;
}
void CFeatureModel::HideOversizeTrayForms() {}
BOOL CFeatureModel::IsPaperOutsideCustomRange(const SheetSettings*) { return FALSE; }
WCHAR* CFeatureModel::MatchPaperSizeName() { return nullptr; }
void CFeatureModel::FindSpoolerFormForPaper() {}
void CFeatureModel::PublishCustomRange() {}
BOOL CFeatureModel::FindMediaTypeIndex(LPCWSTR, const DWORD*, const WCHAR*, DWORD, DWORD*) { return FALSE; }
BOOL CFeatureModel::FindInputBinIndex(LPCWSTR, const WORD*, const WCHAR*, DWORD, WORD*) { return FALSE; }
BOOL CFeatureModel::IsDuplexUnitAvailable(DWORD) { return FALSE; }
BOOL CFeatureModel::IsManualDuplexAvailable() { return FALSE; }
int CFeatureModel::SetDuplexItem(SHORT) { return HR_BAD_ARGUMENT; }
void CFeatureModel::ApplyManualDuplexRules() {}
void CFeatureModel::SelectManualDuplex(BOOL) {}
BOOL CFeatureModel::LoadManualDuplexDialogItems() { return FALSE; }
int CFeatureModel::ParseManualDuplexItemKeyword(WCHAR**, DWORD, WCHAR*) { return 0; }
void CFeatureModel::StoreManualDuplexItemNumbers(WCHAR**, BYTE*, DWORD, int, LPCWSTR) {}
BOOL CFeatureModel::GetManualFeedOrientation() { return FALSE; }
LPCWSTR CFeatureModel::ManualDuplexFeature() const { return u"QXPrintOnBothSidesManually"; }
int CFeatureModel::LoadStringList(const DWORD* const*, DWORD, WCHAR*** texts) {
  if (texts) *texts = nullptr;
  return 0;
}
int CFeatureModel::FindNameInList(LPCWSTR, WCHAR**, DWORD) { return 0; }
BOOL CFeatureModel::IsDecimalText(LPCWSTR) { return FALSE; }
