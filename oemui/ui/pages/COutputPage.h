// COutputPage: The Output tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"

class COutputPage : public CTabData {
 public:
  COutputPage();
  ~COutputPage();
  COutputPage(const COutputPage&) = delete;
  COutputPage& operator=(const COutputPage&) = delete;
};
