// CEffectsPage: The Effects tab object (its page comes with the layout tabs).
#pragma once

#include "CTabData.h"

class CEffectsPage : public CTabData {
 public:
  CEffectsPage();
  ~CEffectsPage();
  CEffectsPage(const CEffectsPage&) = delete;
  CEffectsPage& operator=(const CEffectsPage&) = delete;
};
