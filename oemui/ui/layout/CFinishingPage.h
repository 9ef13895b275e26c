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
};
