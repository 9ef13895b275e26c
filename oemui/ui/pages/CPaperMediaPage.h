// CPaperMediaPage: The Paper/Quality tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"

class CPaperMediaPage : public CTabData {
 public:
  CPaperMediaPage();
  ~CPaperMediaPage();
  CPaperMediaPage(const CPaperMediaPage&) = delete;
  CPaperMediaPage& operator=(const CPaperMediaPage&) = delete;
};
