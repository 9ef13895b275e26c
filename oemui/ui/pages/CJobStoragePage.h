// CJobStoragePage: The Job Storage tab object (its page comes with the document pages).
#pragma once

#include "CTabData.h"

class CJobStoragePage : public CTabData {
 public:
  CJobStoragePage();
  ~CJobStoragePage();
  CJobStoragePage(const CJobStoragePage&) = delete;
  CJobStoragePage& operator=(const CJobStoragePage&) = delete;

  WCHAR m_title[50] = {};
  DWORD m_position = 0;
};
