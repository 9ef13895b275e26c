// CMyEdit: the read-only text box of EDIT. objects, showing a text file of the media.
#pragma once

#include <string>

#include "AfxControls.h"
#include "CSkinHelper.h"

class CMyEdit : public CEdit, public CSkinHelper {
 public:
  CMyEdit();
  ~CMyEdit() override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

  std::string m_Buffer;  // the file's text (empty until loaded)
  HFONT m_hFont = nullptr;
  CString m_cstrTextFile;

 protected:
  // Fails the creation (-1) when the file is missing or empty.
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
