// CQuickSetManager: Print Task Quick Sets: the manager the plug-in object holds (its operations come with the stored configuration).
#pragma once

#include "platform/Platform.h"
#include "platform/PrintOemUI.h"

class CQuickSetManager {
 public:
  CQuickSetManager();
  ~CQuickSetManager();
  CQuickSetManager(const CQuickSetManager&) = delete;
  CQuickSetManager& operator=(const CQuickSetManager&) = delete;
  // The first stored quick set with a predefined name; the stored quick sets come with the stored
  // configuration, so none is found yet.
  const void* FindPredefinedQuickSet() const { return nullptr; }
  // Copies the option that a quick set gives a feature; leaves `option` as it is when the feature is
  // not listed (always, until quick sets are stored).
  void FindFeatureOption(const void* quickSet, LPCWSTR feature, WCHAR* option) const {
    (void)quickSet;
    (void)feature;
    (void)option;
  }
  // Takes the tree parameters and the string module of the document sheet.
  void SetSheet(POEMCUIPPARAM param, HMODULE stringModule) {
    m_param = param;
    m_stringModule = stringModule;
  }
  // The working copy of the private devmode the quick sets compare with.
  void SetWorkingDevmode(BYTE* workingDevmode) { m_workingDevmode = workingDevmode; }
  // Refreshes the installed-cartridge value of the stored quick sets (none stored yet).
  void UpdateInstalledCartridges() {}
  // First-run set-up of the built-in quick sets from the helper XML (none yet).
  void FirstRunSetup(const void* rules, BYTE* workingDevmode) {
    (void)rules;
    (void)workingDevmode;
  }
  // Copies the quick set's watermark from the pool (nothing to copy yet).
  void ApplyWatermark(const void* watermarks, BYTE* workingDevmode) {
    (void)watermarks;
    (void)workingDevmode;
  }
  // Nonzero when the settings differ from the quick set in use (none in use yet).
  DWORD IsModified(const BYTE* workingDevmode) const {
    (void)workingDevmode;
    return 0;
  }
  // The current quick-set name (at most 82 characters) into `name`; empty while none is in use.
  void CopyCurrentName(WCHAR* name) const {
    if (name) name[0] = 0;
  }
  // Keeps the pending quick-set name while it names a stored quick set (none is stored yet).
  void ConfirmSelection() const {}

 private:
  POEMCUIPPARAM m_param = nullptr;
  HMODULE m_stringModule = nullptr;
  BYTE* m_workingDevmode = nullptr;
};
