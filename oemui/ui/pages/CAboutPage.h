// CAboutPage: The About tab object of the device sheet (its page comes with the document pages).
#pragma once

#include "CTabData.h"

class CAboutPage : public CTabData {
 public:
  CAboutPage();
  ~CAboutPage();
  CAboutPage(const CAboutPage&) = delete;
  CAboutPage& operator=(const CAboutPage&) = delete;
};
