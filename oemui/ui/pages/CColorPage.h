// CColorPage: The Color tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"
#include "color/CAdvColorSettingDlg.h"

class CColorPage : public CTabData {
 public:
  CColorPage();
  ~CColorPage();
  CColorPage(const CColorPage&) = delete;
  CColorPage& operator=(const CColorPage&) = delete;

  DWORD m_colorDisabled = 0;
  WCHAR m_title[50] = {};
  DWORD m_position = 0;
  // The Advanced Color Settings dialog of button 741.
  CAdvColorSettingDlg m_advancedDlg;
};
