// CWaterMarkManager: the stored watermarks: the manager the plug-in object holds (its list and pool
// come with the layout tabs).
#pragma once

#include "CTabData.h"

class CWaterMarkManager : public CTabData {
 public:
  CWaterMarkManager();
  ~CWaterMarkManager();
  CWaterMarkManager(const CWaterMarkManager&) = delete;
  CWaterMarkManager& operator=(const CWaterMarkManager&) = delete;

  // The default watermark face name of the user's language into `out` (256 characters): the
  // system message font for Chinese, Korean and Thai, "MS UI Gothic" for Japanese, else string 881
  // ("Arial" when it is missing).
  void GetDefaultFontName(WCHAR* out);
};
