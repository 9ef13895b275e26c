// CFinishingPage: The Finishing tab object (its page comes with the layout tabs).
#pragma once

#include "CTabData.h"

class CFinishingPage : public CTabData {
 public:
  CFinishingPage();
  ~CFinishingPage();
  CFinishingPage(const CFinishingPage&) = delete;
  CFinishingPage& operator=(const CFinishingPage&) = delete;

  // Set by CommonUIProp: poster printing possible, switched on by the device description, and the
  // poster option code (1 to 3, else 0).
  DWORD m_posterPossible = 0;
  DWORD m_posterOn = 0;
  DWORD m_posterCode = 0;

  // Brings the layout controls in line with the feature model (they come with the tab's page).
  void RefreshLayoutControls() {}
  // 1 when the poster row of the layout list is selected (never, until the tab's page comes).
  BOOL IsPosterRowSelected() const { return FALSE; }
  // The poster control of the tab's page (null while the page is not shown).
  HWND m_posterControl = nullptr;
  // Cleared when the paper lies outside its form's custom range.
  DWORD m_customRangeFlag = 0;
};
