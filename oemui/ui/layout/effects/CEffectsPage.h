// CEffectsPage: The Effects tab object with its watermark manager (its page comes with the layout
// tabs).
#pragma once

#include "CTabData.h"
#include "CWaterMarkManager.h"

struct TabPageContext;

class CEffectsPage : public CTabData {
 public:
  CEffectsPage();
  ~CEffectsPage();
  CEffectsPage(const CEffectsPage&) = delete;
  CEffectsPage& operator=(const CEffectsPage&) = delete;

  // Prepares the page's watermark list outside the sheet.
  void InitWatermarks(BYTE* privateDevmode, POEMCUIPPARAM param, DWORD perUser);
  // Resets the selected watermark when its name is not in the list (before the sheet opens).
  void CheckWatermarkSelection(TabPageContext* context);
  // Frees the watermark manager's two entry lists.
  void FreeWatermarkLists();

  // The stored watermarks: the one manager of the plug-in object.
  CWaterMarkManager m_watermarks;
  // Set when the page changed the watermark list; the commit then stores it.
  DWORD m_watermarkListChanged = 0;
};
