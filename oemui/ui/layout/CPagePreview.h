// CPagePreview: The page preview shared by the tabs (its drawing comes with the layout tabs).
#pragma once

#include "platform/Platform.h"

class CPagePreview {
 public:
  CPagePreview();
  ~CPagePreview();
  CPagePreview(const CPagePreview&) = delete;
  CPagePreview& operator=(const CPagePreview&) = delete;

  // The roll limits of a large-format printer, texts of inches in this order: minimum and maximum
  // page width, roll width, minimum and maximum page length (a text without a number gives 0).
  void SetRollSizes(LPCWSTR minWidth, LPCWSTR maxWidth, LPCWSTR rollWidth, LPCWSTR minLength, LPCWSTR maxLength);

  double dMinPageWidth = 0;
  double dMaxPageWidth = 0;
  double dRollWidth = 0;
  double dRollWidthShown = 0;
  double dMinPageLength = 0;
  double dMaxPageLength = 0;
};
