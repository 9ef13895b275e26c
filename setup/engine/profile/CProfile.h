// CProfile: reads a text profile (and its string file) and answers typed queries; setters write
// through the private-profile writer into the profile's file.
#pragma once

#include <string>

#include "CSectionList.h"

class CProfile {
 public:
  CProfile();
  CProfile(const char* profileFile, const char* stringFile);
  virtual ~CProfile();
  CProfile(const CProfile&) = delete;
  CProfile& operator=(const CProfile&) = delete;

  // Reads the profile file and, when that worked, the string file. Always 0: success shows in
  // m_bLoaded / m_bStringLoaded.
  DWORD Create(const char* profileFile, const char* stringFile, bool unused = false);
  DWORD Reload(const char* profileFile, const char* stringFile);

  // The first value of `key` with %NAME% expanded (escapes converted on request): 13 or 0.
  DWORD GetString(const char* section, const char* key, char* buffer, DWORD size, bool convertEscapes);
  DWORD GetDword(const char* section, const char* key, DWORD* value);
  DWORD GetControl(const char* section, const char* key, SIZE* size);
  DWORD GetControl(const char* section, const char* key, POINT* point);
  DWORD GetControl(const char* section, const char* key, COLORREF* colour);
  DWORD GetControl(const char* section, const char* key, RECT* rect);
  // All section names, zero-separated (two zeros at the end) or blank-separated.
  DWORD GetSectionName(char* buffer, DWORD size, bool zeroSeparated);
  // The lines of a section as "key = value" entries (expanded), each with a zero byte.
  DWORD GetAllKey(const char* section, char* buffer, DWORD size, bool skipKeyOnly);

  DWORD SetValue(const char* section, const char* key, const char* text);
  DWORD SetValue(const char* section, const char* key, DWORD value);
  DWORD SetValue(const char* section, const char* key, const POINT* point);
  DWORD SetValue(const char* section, const char* key, const SIZE* size);
  DWORD SetValue(const char* section, const char* key, COLORREF* colour);
  DWORD SetValue(const char* section, const char* key, const RECT* rect);

  // The section list of the profile file (read-only use by the install profiles).
  const CSectionList& Sections() const { return m_SectionList; }
  bool IsLoaded() const { return m_bLoaded; }

  // Number forms: "0X" anywhere means hexadecimal (last eight digits), else signed decimal.
  static DWORD StringToDword(const char* text);

 protected:
  DWORD LoadFile(const char* path, CSectionList& list);
  void ProcessData(const std::string& in, std::string& out);
  DWORD ReadOneLine(const std::string& text, size_t& pos, std::string& line);
  void Parsing(const std::string& text, CSectionList& list, const char* path);
  static bool IsSection(const std::string& line);
  DWORD GetStringValue(const char* name, char* buffer, DWORD size);
  DWORD ConvertDefinedString(char* buffer, DWORD size, bool convertEscapes);
  DWORD SetData(const char* section, const char* key, const char* value);
  DWORD WriteData(const char*, DWORD, int, DWORD*) { return 0; }

  CSectionList m_SectionList;
  CSectionList m_StringList;
  bool m_bLoaded;
  bool m_bStringLoaded;
  char m_szFileName[520];
};
