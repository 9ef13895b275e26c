// CMyLangCombo: the language box of LANG. objects. Its entries come from a data section (language
// code = message name); choosing one posts CT_CHANGE_LANG with its code.
#pragma once

#include "AfxControls.h"
#include "CSkinHelper.h"

class CMyLangCombo : public CComboBox, public CSkinHelper {
 public:
  CMyLangCombo();
  ~CMyLangCombo() override;

  bool SetTooltip(const char* text);
  // Posts CT_CHANGE_LANG with the selected entry's code (nothing without a selection).
  void PostLanguageChange();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  static constexpr int kMaxEntries = 50;
  HFONT m_hFont = nullptr;
  CToolTipCtrl m_ToolTip;
  bool m_bToolTipCreated = false;
  // Set when the space key chose an entry, so that the selection's end does not post it again.
  bool m_bSelectionPosted = false;
  int m_nPostedIndex = -1;
  char m_szCodes[kMaxEntries][16] = {};
  CString m_cstrDataSection;

 protected:
  int OnCreate(LPCREATESTRUCTW cs);
  void OnSelEndOk();
  void OnSetFocusReflect();
  DECLARE_MESSAGE_MAP()
};
