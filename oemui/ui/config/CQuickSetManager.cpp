// CQuickSetManager: construction, destruction and the sheet binding.
#include "CQuickSetManager.h"

CQuickSetManager::CQuickSetManager() = default;
CQuickSetManager::~CQuickSetManager() = default;

void CQuickSetManager::SetSheet(POEMCUIPPARAM param, HMODULE stringModule) {
  m_param = param;
  if (stringModule) SetStringModule(stringModule);
}

// Stubs until the operations land.
void CQuickSetManager::FirstRunSetup(CHelperXmlRules*, BYTE*) {}
void CQuickSetManager::RebuildPool(CHelperXmlRules*) {}
int CQuickSetManager::LoadPool(CHelperXmlRules*) { return 0; }
void CQuickSetManager::EnumerateStore() {}
BOOL CQuickSetManager::WriteToStore(QuickSetEntry*, BOOL) { return FALSE; }
BOOL CQuickSetManager::DeleteFromStore(const QuickSetEntry*) { return FALSE; }
BOOL CQuickSetManager::WriteMaxIndex() { return FALSE; }
void CQuickSetManager::ReadMaxIndex() {}
int CQuickSetManager::WriteBlob(BYTE** out, QuickSetEntry*) {
  if (out) *out = nullptr;
  return 0;
}
int CQuickSetManager::ReadBlob(const BYTE*, DWORD, QuickSetEntry*) { return 0; }
void CQuickSetManager::ApplyStoredSettings(BYTE*, QuickSetSettings*, int) {}
void CQuickSetManager::BuildFromPreset(QuickSetEntry*, WCHAR**, DWORD) {}
QuickSetEntry* CQuickSetManager::FindByName(LPCWSTR) const { return nullptr; }
BOOL CQuickSetManager::SplitFeatureList(const FeatureOptionPair*, WCHAR***, WCHAR***, DWORD*, DWORD*) { return FALSE; }
BOOL CQuickSetManager::AddFeatureOption(FeatureOptionPair**, LPCWSTR, LPCWSTR) { return FALSE; }
BOOL CQuickSetManager::SetFeatureOption(FeatureOptionPair*, LPCWSTR, LPCWSTR) { return FALSE; }
void CQuickSetManager::FreeFeatureList(FeatureOptionPair**) {}
BOOL CQuickSetManager::IsDefaultName(LPCWSTR) const { return FALSE; }
BOOL CQuickSetManager::IsPlaceholderName(LPCWSTR) const { return FALSE; }
int CQuickSetManager::CompareWithSettings(const QuickSetEntry*) { return 0; }
int CQuickSetManager::CompareOrientationDuplex(const BYTE*, const QuickSetEntry*) const { return 0; }
int CQuickSetManager::CompareColor(const BYTE*, const QuickSetEntry*) const { return 0; }
int CQuickSetManager::CompareJobStorage(const BYTE*, const QuickSetEntry*) const { return 0; }
int CQuickSetManager::CompareFinishing(const BYTE*, const QuickSetEntry*) const { return 0; }
int CQuickSetManager::CompareEffects(const BYTE*, const QuickSetEntry*) { return 0; }
int CQuickSetManager::ComparePaper(const BYTE*, const QuickSetEntry*) { return 0; }
int CQuickSetManager::CompareAccountId(const BYTE*, const QuickSetEntry*) const { return 0; }
DWORD CQuickSetManager::IsModifiedOnSubPage(const BYTE*, int) { return 0; }
DWORD CQuickSetManager::IsModified(const BYTE*) { return 0; }
BOOL CQuickSetManager::MatchesAllPages(const BYTE*, const QuickSetEntry*) { return TRUE; }
void CQuickSetManager::DropForbiddenSettings(QuickSetEntry*) {}
const QuickSetEntry* CQuickSetManager::FindPredefinedQuickSet() const { return nullptr; }
const FeatureOptionPair* CQuickSetManager::FindFeatureOption(const FeatureOptionPair*, LPCWSTR, WCHAR*) {
  return nullptr;
}
void CQuickSetManager::FindFeatureOption(const QuickSetEntry*, LPCWSTR, WCHAR*) const {}
void CQuickSetManager::CopyDefaultToPending() {}
void CQuickSetManager::ApplyQuickSetToSettings(BYTE*) {}
int CQuickSetManager::UpdateInstalledCartridges() { return 1; }
void CQuickSetManager::SetBarTexts(HWND, HWND* group, HWND* combo, HWND* save, HWND* del) {
  if (group) *group = nullptr;
  if (combo) *combo = nullptr;
  if (save) *save = nullptr;
  if (del) *del = nullptr;
}
void CQuickSetManager::FillComboBox(HWND, HWND, HWND) {}
void CQuickSetManager::UpdateBarButtons(HWND, HWND) {}
void CQuickSetManager::OnNameEdited(HWND, HWND, HWND) {}
void CQuickSetManager::OnSave(HWND, HWND, HWND, HWND, BYTE*, DWORD) {}
void CQuickSetManager::OnDelete(HWND, HWND, HWND, HWND) {}
void CQuickSetManager::OnSelect(HWND, HWND, HWND, HWND, CUIPlugin*) {}
void CQuickSetManager::SyncSelection(const BYTE*, HWND, HWND, HWND, int) {}
void CQuickSetManager::ResetBar(HWND, HWND, HWND) {}
int CQuickSetManager::MarkSettingsChanged(HWND) {
  m_settingsChanged = 1;
  return 1;
}
void CQuickSetManager::ResetPendingName() {}
void CQuickSetManager::ConfirmSelection() {}
void CQuickSetManager::CopyCurrentName(WCHAR* name) {
  if (name) name[0] = 0;
}
void CQuickSetManager::ApplyWatermark(CWaterMarkManager*, BYTE*) {}
INT_PTR CALLBACK CQuickSetManager::NameDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
void CQuickSetManager::ApplyFeatureList(const FeatureOptionPair*) {}
void CQuickSetManager::UpdateMediaTypeHistory(BYTE*, const DWORD*, DWORD) {}
