// CLangInfo: the installer's current, original and system languages with their abbreviations and folders.
#pragma once

#include "CInstallProfile.h"
#include "CString.h"

class CLangInfo {
 public:
  CLangInfo();
  virtual ~CLangInfo() {}

  bool Init(CInstallProfile* profile);
  // False (nothing changed) for a non-zero identifier equal to the original one without `force`.
  bool SetLanguage(CInstallProfile* profile, WORD langId, bool force);
  WORD ResolveLanguage(WORD langId);
  WORD MapCountryLanguage(WORD langId);
  bool IsSupported(WORD& langId);
  bool GetLangValue(WORD langId, CString& out, const char* section);
  static CString GetDefaultAbbr(WORD langId);

  WORD m_wLangID;
  WORD m_wSysLangID;
  WORD m_wOrgLangID;
  CString m_cstrLangAbbr;
  CString m_cstrSysLangAbbr;
  CString m_cstrOrgLangAbbr;
  CString m_cstrLangDir;
  CString m_cstrOrgLangDir;
  CInstallProfile* m_pProfile;
};
