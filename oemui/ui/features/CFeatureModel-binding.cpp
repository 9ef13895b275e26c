// CFeatureModel: the binding of core-driver features to dialog controls, hiding the items the
// pages own, and the one-feature readers that go with them.
#include "CFeatureModel.h"

int CFeatureModel::BindFeatureToComboBox(BYTE, LPCWSTR, HWND, DWORD*, DWORD, DWORD, DWORD, int, int* helpIndex) {
  if (helpIndex) *helpIndex = -1;
  return HR_BAD_ARGUMENT;
}
BOOL CFeatureModel::DrawOptionComboItem(LPCWSTR, BYTE, const DRAWITEMSTRUCT*, HWND) { return FALSE; }
void CFeatureModel::FillTintwiseNode(POPTITEM, LPCWSTR, WCHAR**, DWORD, TintwiseNode*, DWORD, int) {}
int CFeatureModel::HideTabOwnedItems(const SheetSettings*) { return 0; }
int CFeatureModel::HidePagesPerSheetItem() { return 0; }
void CFeatureModel::HideDeviceSettingsItems() {}
int CFeatureModel::IsEconoModeOn() { return 1; }
void CFeatureModel::PublishCombinedMediaStatus() {}
BOOL CFeatureModel::IsScaleFromLargePaperInstalled() { return FALSE; }
BOOL CFeatureModel::HasTintwise() { return FALSE; }
