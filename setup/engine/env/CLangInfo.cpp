// CLangInfo: mapping, support check, abbreviations and folders of the installer's languages.
#include "CLangInfo.h"

#include "AnsiText.h"
#include "CInstallEnvParts.h"
#include "CLog.h"
#include "platform/Base.h"

namespace {

struct DefaultAbbr {
  WORD primary;
  const char* abbr;
};
// Maps a primary language to its built-in abbreviation; only GetDefaultAbbr reads it.
const DefaultAbbr kDefaults[] = {
    {1, "AB"},  {5, "CZ"},  {6, "DN"},  {7, "GR"},  {8, "GK"},  {10, "SP"}, {11, "FI"}, {12, "FN"},
    {13, "HB"}, {14, "HU"}, {16, "IT"}, {17, "JP"}, {18, "KR"}, {19, "DT"}, {20, "NR"}, {21, "PO"},
    {25, "RU"}, {29, "SW"}, {30, "TI"}, {31, "TK"}, {33, "IN"},
};

}  // namespace

// Until SetLanguage runs, the current and original languages are 9 with "EN"; only the system
// identifier comes from the machine.
CLangInfo::CLangInfo()
    : m_wLangID(9),
      m_wSysLangID(GetSystemDefaultLangID()),
      m_wOrgLangID(9),
      m_cstrLangAbbr("EN"),
      m_cstrSysLangAbbr("EN"),
      m_cstrOrgLangAbbr("EN"),
      m_pProfile(nullptr) {}

bool CLangInfo::Init(CInstallProfile* profile) {
  m_pProfile = profile;
  // The resolve here only serves the system abbreviation, but it also sets m_wOrgLangID as a side
  // effect.
  WORD resolved = ResolveLanguage(m_wSysLangID);
  GetLangValue(resolved, m_cstrSysLangAbbr, "LANGUAGE_ABBR");
  return true;
}

CString CLangInfo::GetDefaultAbbr(WORD langId) {
  // In the standard LANGID layout the low 10 bits are the primary language and the high 6 bits the
  // sublanguage. 0x0404 gives primary 4, sub 1, so "CT"; 0x0804 gives sub 2, so "CP".
  WORD primary = langId & 0x3FF, sub = langId >> 10;
  if (primary == 4) return sub == 1 ? "CT" : "CP";
  // Portuguese without Brazil (1) or Portugal (2) takes the language's default, Brazilian.
  if (primary == 22) return sub == 2 ? "PT" : "BP";
  // Any primary language missing from the table, 9 included, falls through to "EN".
  for (const DefaultAbbr& d : kDefaults) {
    if (d.primary == primary) return d.abbr;
  }
  return "EN";
}

WORD CLangInfo::MapCountryLanguage(WORD langId) {
  if (!m_pProfile) return langId;
  DWORD mapped = 0;
  // The exact identifier is tried before its primary part: for 0x0412 the keys are "0X0412", then
  // "0X0012". The mapped value is cut to 16 bits.
  if (m_pProfile->GetDword("COUNTRY_LANG_CODE", FormatAnsi("0X%04X", langId).c_str(), &mapped) ||
      m_pProfile->GetDword("COUNTRY_LANG_CODE", FormatAnsi("0X%04X", langId & 0x3FF).c_str(), &mapped)) {
    return static_cast<WORD>(mapped);
  }
  return langId;
}

bool CLangInfo::IsSupported(WORD& langId) {
  if (!m_pProfile) return false;
  std::vector<CString> lines;
  if (!m_pProfile->GetAllKey("PROGRAM_LANG_INFO", lines)) return false;
  for (const CString& line : lines) {
    size_t eq = line.find('=');
    // A line without '=' is taken whole as the key, and StringToDword turns its text into a
    // number.
    std::string key(TrimChars(std::string_view(line).substr(0, eq), " \t"));
    WORD listed = static_cast<WORD>(CProfile::StringToDword(key.c_str()) & 0xFFFF);
    // A primary-only entry matches any sublanguage, and the listed value is written back. So
    // 0x0C0A matched against an entry 0x000A becomes 0x000A.
    if (listed == langId || listed == (langId & 0x3FF)) {
      langId = listed;
      return true;
    }
  }
  return false;
}

WORD CLangInfo::ResolveLanguage(WORD langId) {
  // The mapped identifier becomes the current language. The unmapped one, checked on its own,
  // becomes the original. Either falls back to 9 when the data file does not list it.
  WORD mapped = MapCountryLanguage(langId);
  if (!IsSupported(mapped)) mapped = 9;
  WORD original = langId;
  if (!IsSupported(original)) original = 9;
  m_wOrgLangID = original;
  return mapped;
}

bool CLangInfo::GetLangValue(WORD langId, CString& out, const char* section) {
  if (m_pProfile && (m_pProfile->GetString(section, FormatAnsi("0X%04X", langId).c_str(), out) ||
                     m_pProfile->GetString(section, FormatAnsi("0X%04X", langId & 0x3FF).c_str(), out))) {
    out = CutPath(out);
    return true;
  }
  // The built-in abbreviation is used as the fallback even for LANGUAGE_DIR, so the folder name
  // then equals the abbreviation. The answer is always true.
  out = GetDefaultAbbr(langId);
  return true;
}

bool CLangInfo::SetLanguage(CInstallProfile* profile, WORD langId, bool force) {
  m_pProfile = profile;
  // The comparison is with the original language, not the current one.
  if (langId != 0 && !force && langId == m_wOrgLangID) return false;
  // Zero picks the system language captured at construction.
  if (langId == 0) langId = m_wSysLangID;
  m_wLangID = ResolveLanguage(langId);
  GetLangValue(m_wLangID, m_cstrLangAbbr, "LANGUAGE_ABBR");
  GetLangValue(m_wOrgLangID, m_cstrOrgLangAbbr, "LANGUAGE_ABBR");
  GetLangValue(m_wLangID, m_cstrLangDir, "LANGUAGE_DIR");
  GetLangValue(m_wOrgLangID, m_cstrOrgLangDir, "LANGUAGE_DIR");
  CLog& log = GetLog();
  log.WriteLog("Set Language : Language ID\t\t= 0X%04X", m_wLangID);
  log.WriteLog("Set Language : Language Abbr\t\t= %s", m_cstrLangAbbr.c_str());
  log.WriteLog("Set Language : System Language ID\t= 0X%04X", m_wSysLangID);
  log.WriteLog("Set Language : System Language Abbr = %s", m_cstrSysLangAbbr.c_str());
  log.WriteLog("Set Language : Language Dir\t\t= %s", m_cstrLangDir.c_str());
  log.WriteLog("Set Language : Org Language ID\t\t= 0X%04X", m_wOrgLangID);
  log.WriteLog("Set Language : Org Language Abbr\t\t= %s", m_cstrOrgLangAbbr.c_str());
  log.WriteLog("Set Language : Org Language Dir\t\t= %s", m_cstrOrgLangDir.c_str());
  return true;
}
