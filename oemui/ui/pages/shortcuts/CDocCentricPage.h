// CDocCentricPage: The Printing Shortcuts tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"

struct TabPageContext;

class CDocCentricPage : public CTabData {
 public:
  CDocCentricPage();
  ~CDocCentricPage();
  CDocCentricPage(const CDocCentricPage&) = delete;
  CDocCentricPage& operator=(const CDocCentricPage&) = delete;

  // Picks the task matching the current settings into the private devmode (the tasks come with
  // the page).
  void InitTaskSelection(TabPageContext* context);
};
