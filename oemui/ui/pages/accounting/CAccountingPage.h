// CAccountingPage: The Accounting tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"

class CAccountingPage : public CTabData {
 public:
  CAccountingPage();
  ~CAccountingPage();
  CAccountingPage(const CAccountingPage&) = delete;
  CAccountingPage& operator=(const CAccountingPage&) = delete;
};
