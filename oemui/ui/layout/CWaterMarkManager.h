// CWaterMarkManager: The stored watermarks: the manager the plug-in object holds (its operations come with the layout tabs).
#pragma once

#include "platform/Platform.h"

class CWaterMarkManager {
 public:
  CWaterMarkManager();
  ~CWaterMarkManager();
  CWaterMarkManager(const CWaterMarkManager&) = delete;
  CWaterMarkManager& operator=(const CWaterMarkManager&) = delete;
};
