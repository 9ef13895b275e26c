// CMyProgressCtrl: the progress bar of the copy and install pages, with its percentage centred and
// drawn in the opposite colour over the done part.
#pragma once

#include "AfxControls.h"

class CMyProgressCtrl : public CProgressCtrl {
 public:
  CMyProgressCtrl();
  // The done share in percent as drawn (0 for an empty range).
  int GetPercent() const;

  COLORREF m_crRemaining, m_crDone, m_crTextOverDone, m_crTextOverRemaining;

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};
