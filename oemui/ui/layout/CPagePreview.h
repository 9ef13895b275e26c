// CPagePreview: The page preview shared by the tabs (its drawing comes with the layout tabs).
#pragma once

#include "platform/Platform.h"

class CPagePreview {
 public:
  CPagePreview();
  ~CPagePreview();
  CPagePreview(const CPagePreview&) = delete;
  CPagePreview& operator=(const CPagePreview&) = delete;
};
