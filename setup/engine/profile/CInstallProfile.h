// CInstallProfile: one of the installer's four profiles, with @NAME@ messages, $VAR$ variables
// and the most specific variant of a section.
#pragma once

#include <vector>

#include "CProfile.h"
#include "CString.h"

class CInstallProfile {
 public:
  CInstallProfile();
  virtual ~CInstallProfile();

  // Reads the main file (and the message file when named), both with `stringFile` for %NAME%.
  // Returns whether a main file was named (a file that cannot be read still counts).
  bool Create(const char* mainFile, const char* stringFile, const char* messageFile, bool convertEscapes);
  // The value of `key` with %NAME% strings, escapes, @NAME@ messages and (unless remote-install
  // mode is on or applyVariables is false) $VAR$ variables resolved. False when missing.
  bool GetString(const char* section, const char* key, CString& out, bool applyVariables = true, WORD langId = 0,
                 const char* langAbbr = nullptr, const char* langDir = nullptr);
  bool GetDword(const char* section, const char* key, DWORD* value);
  bool GetSize(const char* section, const char* key, SIZE* size);
  bool GetPoint(const char* section, const char* key, POINT* point);
  bool GetDwordList(const char* section, const char* key, COLORREF* colour);
  bool GetRect(const char* section, const char* key, RECT* rect);
  // The lines of a section ("key = value" entries, key-only lines as the key), each resolved like
  // GetString. False when the section is missing or larger than the work buffer.
  bool GetAllKey(const char* section, std::vector<CString>& lines, bool applyVariables = true, WORD langId = 0,
                 const char* langAbbr = nullptr, const char* langDir = nullptr);
  // Resolves @NAME@ messages of the message file's [MESSAGES] in place.
  void ConvertMessage(CString& text);
  bool SetMessageFile(const char* file);
  bool ReloadMain(const char* file);
  bool GetSectionNames(char* buffer, DWORD size);
  bool HasSection(const char* name) const;
  // The most specific existing variant of `name` (OS, language, NETWORK, USB suffixes), upper-cased.
  bool FindSpecificSection(const char* name, CString& out) const;
  static bool IsSectionInList(const char* list, const char* name);

  CProfile& MainProfile() { return m_MainProfile; }

 private:
  CProfile m_MainProfile;
  CProfile m_MessageProfile;
  CString m_cstrMainFile;
  CString m_cstrMessageFile;
  CString m_cstrStringFile;
  bool m_bCreated;
  bool m_bMessage;
  bool m_bConvertEscapes;
};
