// The locales the stand-in knows and the machine profile as the base area reads it.
#pragma once

#include "platform/Machine.h"
#include "platform/Types.h"

namespace platform {

// One locale's data as GetLocaleInfo and the formatting functions give it.
struct LocaleData {
  LCID lcid;
  const char16_t* name;             // LOCALE_SNAME, "en-US"
  const char16_t* iso639;           // "en"
  const char16_t* iso639Three;      // "eng"
  const char16_t* iso3166;          // "US"
  const char16_t* iso3166Three;     // "USA"
  const char16_t* abbrevLanguage;   // LOCALE_SABBREVLANGNAME, "ENU"
  const char16_t* displayName;      // LOCALE_SLANGUAGE in the (English) user interface
  const char16_t* englishLanguage;  // LOCALE_SENGLANGUAGE
  const char16_t* englishCountry;   // LOCALE_SENGCOUNTRY (and LOCALE_SCOUNTRY)
  const char16_t* nativeLanguage;   // LOCALE_SNATIVELANGNAME
  const char16_t* nativeCountry;    // LOCALE_SNATIVECTRYNAME
  int countryCode;                  // LOCALE_ICOUNTRY
  UINT ansiCodePage;
  UINT oemCodePage;
  const char16_t* list;
  const char16_t* decimal;
  const char16_t* thousand;
  const char16_t* shortDate;
  const char16_t* longDate;
  const char16_t* timeFormat;
  const char16_t* dateSeparator;
  const char16_t* am;
  const char16_t* pm;
  int measure;         // 0 metric, 1 U.S.
  int paperSize;       // 1 letter, 9 A4
  int firstDayOfWeek;  // 0 Monday ... 6 Sunday
  const char16_t* currency;
  const char16_t* intlSymbol;
  int currencyDigits;
  bool rightToLeft;
};

// The profile of the current machine, or the default profile when the process has none.
MachineProfile CurrentProfileOrDefault();

// The locale data of an LCID after resolving LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT,
// LOCALE_NEUTRAL, the custom defaults and neutral sublanguages; null for an unknown locale.
const LocaleData* FindLocale(LCID lcid, const MachineProfile& profile);

}  // namespace platform
