// CDocCentricPage: The Printing Shortcuts tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"

class CDocCentricPage : public CTabData {
 public:
  CDocCentricPage();
  ~CDocCentricPage();
  CDocCentricPage(const CDocCentricPage&) = delete;
  CDocCentricPage& operator=(const CDocCentricPage&) = delete;
};
