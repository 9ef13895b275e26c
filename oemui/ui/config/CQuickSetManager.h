// CQuickSetManager: Print Task Quick Sets: the manager the plug-in object holds (its operations come with the stored configuration).
#pragma once

#include "platform/Platform.h"

class CQuickSetManager {
 public:
  CQuickSetManager();
  ~CQuickSetManager();
  CQuickSetManager(const CQuickSetManager&) = delete;
  CQuickSetManager& operator=(const CQuickSetManager&) = delete;
};
