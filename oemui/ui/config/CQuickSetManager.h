// CQuickSetManager: Print Task Quick Sets: the manager the plug-in object holds (its operations come with the stored configuration).
#pragma once

#include "platform/Platform.h"

struct SheetSettings;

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
  // Puts the current quick-set name into the settings record for the commit; there is no current
  // quick set until quick sets are stored.
  void CopyCurrentName(SheetSettings* settings) const { (void)settings; }
  // Keeps the pending quick-set name while it names a stored quick set (none is stored yet).
  void ConfirmSelection() const {}
};
