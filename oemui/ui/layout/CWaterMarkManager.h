// CWaterMarkManager: the stored watermarks: the manager the plug-in object holds (its list and pool
// come with the layout tabs).
#pragma once

#include "CTabData.h"
#include "platform/PrintOemUI.h"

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

  // When the private devmode's watermark text is the " [none]" text of any language, writes the
  // current language's text into its watermark text and font fields.
  void NormalizeNoneName(BYTE* privateDevmode);
  // Builds the watermark list: the none entry, the built-in and the stored watermarks.
  void BuildList(POEMCUIPPARAM param, DWORD perUser);
  // Deletes the legacy printer-data watermark values.
  void RemoveLegacyWatermarks(POEMCUIPPARAM param);
  // Rewrites or deletes the stored watermark values to match the list.
  void SyncUserPool(POEMCUIPPARAM param);
};
