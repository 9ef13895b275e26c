// CMyResultList: the result list of the install page: one row per item being installed, with an
// animated icon while it runs and a success or failure icon afterwards.
#pragma once

#include "AfxControls.h"

class CMyResultList : public CListCtrl {
 public:
  static constexpr UINT_PTR kAnimationTimer = 1584;

  bool Init();
  // Adds a row with the waiting image; it becomes the current row. Its index, or -1.
  int AddRow(const char* text);
  // Sets the row's text and its success (5) or failure (6) image; -1 is the current row.
  void SetRowResult(const char* text, bool success, int index = -1);

  CImageList m_ImageList;
  int m_nCurrent = -1;
  int m_nCounter = 0;
  bool m_bInitialised = false;

 protected:
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()
};
