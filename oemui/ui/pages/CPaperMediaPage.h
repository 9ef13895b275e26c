// CPaperMediaPage: The Paper/Quality tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"

struct TabPageContext;

class CPaperMediaPage : public CTabData {
 public:
  CPaperMediaPage();
  ~CPaperMediaPage();
  CPaperMediaPage(const CPaperMediaPage&) = delete;
  CPaperMediaPage& operator=(const CPaperMediaPage&) = delete;

  // For a roll input slot, sets the roll paper-size fields and the page limits (the rolls come
  // with the page).
  void ApplyRollPaperSize(TabPageContext* context);
};
