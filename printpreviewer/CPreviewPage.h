// CPreviewPage: one page of the preview document, sized from its page info.
#pragma once

#include "PreviewModule.h"

struct CPreviewPage {
  int nWidth = 0;   // 1/600 inch
  int nHeight = 0;  // 1/600 inch
  DWORD dwResolutionX = 300;
  DWORD dwResolutionY = 300;
  PreviewJobRecord* pJob = nullptr;
  PreviewPaperRecord* pPaper = nullptr;
  int nTurnAngle = 0;
  int nOffsetX = 0;
  int nOffsetY = 0;
};
