// The table of locales the stand-in supports and the resolution of special locale ids.
#include "LocaleTable.h"

#include "platform/Base.h"

namespace platform {

namespace {

// U+00A0, the no-break space, which several rows use as the thousands separator. It is undefined
// right after the table, so the name is usable only within it.
#define NBSP u"\u00A0"

// Within one primary language the first row is the one a neutral sublanguage resolves to.
const LocaleData kLocales[] = {
    {0x0409, u"en-US", u"en", u"eng", u"US", u"USA", u"ENU", u"English (United States)", u"English",
     u"United States", u"English", u"United States", 1, 1252, 437, u",", u".", u",", u"M/d/yyyy",
     u"dddd, MMMM d, yyyy", u"h:mm:ss tt", u"/", u"AM", u"PM", 1, 1, 6, u"$", u"USD", 2, false},
    {0x0809, u"en-GB", u"en", u"eng", u"GB", u"GBR", u"ENG", u"English (United Kingdom)", u"English",
     u"United Kingdom", u"English", u"United Kingdom", 44, 1252, 850, u",", u".", u",", u"dd/MM/yyyy",
     u"dd MMMM yyyy", u"HH:mm:ss", u"/", u"AM", u"PM", 0, 9, 0, u"£", u"GBP", 2, false},
    {0x0407, u"de-DE", u"de", u"deu", u"DE", u"DEU", u"DEU", u"German (Germany)", u"German", u"Germany",
     u"Deutsch", u"Deutschland", 49, 1252, 850, u";", u",", u".", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy",
     u"HH:mm:ss", u".", u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x0C07, u"de-AT", u"de", u"deu", u"AT", u"AUT", u"DEA", u"German (Austria)", u"German", u"Austria",
     u"Deutsch", u"Österreich", 43, 1252, 850, u";", u",", u".", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy",
     u"HH:mm:ss", u".", u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x0807, u"de-CH", u"de", u"deu", u"CH", u"CHE", u"DES", u"German (Switzerland)", u"German",
     u"Switzerland", u"Deutsch", u"Schweiz", 41, 1252, 850, u";", u".", u"'", u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy", u"HH:mm:ss", u".", u"", u"", 0, 9, 0, u"CHF", u"CHF", 2, false},
    {0x040C, u"fr-FR", u"fr", u"fra", u"FR", u"FRA", u"FRA", u"French (France)", u"French", u"France",
     u"français", u"France", 33, 1252, 850, u";", u",", NBSP, u"dd/MM/yyyy", u"dddd d MMMM yyyy",
     u"HH:mm:ss", u"/", u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x0C0C, u"fr-CA", u"fr", u"fra", u"CA", u"CAN", u"FRC", u"French (Canada)", u"French", u"Canada",
     u"français", u"Canada", 2, 1252, 850, u";", u",", NBSP, u"yyyy-MM-dd", u"d MMMM yyyy", u"HH:mm:ss",
     u"-", u"", u"", 0, 1, 6, u"$", u"CAD", 2, false},
    {0x0410, u"it-IT", u"it", u"ita", u"IT", u"ITA", u"ITA", u"Italian (Italy)", u"Italian", u"Italy",
     u"italiano", u"Italia", 39, 1252, 850, u";", u",", u".", u"dd/MM/yyyy", u"dddd d MMMM yyyy",
     u"HH:mm:ss", u"/", u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x0C0A, u"es-ES", u"es", u"spa", u"ES", u"ESP", u"ESN", u"Spanish (Spain, International Sort)",
     u"Spanish", u"Spain", u"español", u"España", 34, 1252, 850, u";", u",", u".", u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss", u"/", u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x040A, u"es-ES_tradnl", u"es", u"spa", u"ES", u"ESP", u"ESP", u"Spanish (Spain, Traditional Sort)",
     u"Spanish", u"Spain", u"español", u"España", 34, 1252, 850, u";", u",", u".", u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy", u"H:mm:ss", u"/", u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x0413, u"nl-NL", u"nl", u"nld", u"NL", u"NLD", u"NLD", u"Dutch (Netherlands)", u"Dutch",
     u"Netherlands", u"Nederlands", u"Nederland", 31, 1252, 850, u";", u",", u".", u"d-M-yyyy",
     u"dddd d MMMM yyyy", u"HH:mm:ss", u"-", u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x0416, u"pt-BR", u"pt", u"por", u"BR", u"BRA", u"PTB", u"Portuguese (Brazil)", u"Portuguese",
     u"Brazil", u"português", u"Brasil", 55, 1252, 850, u";", u",", u".", u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy", u"HH:mm:ss", u"/", u"", u"", 0, 9, 6, u"R$", u"BRL", 2, false},
    {0x0816, u"pt-PT", u"pt", u"por", u"PT", u"PRT", u"PTG", u"Portuguese (Portugal)", u"Portuguese",
     u"Portugal", u"português", u"Portugal", 351, 1252, 850, u";", u",", NBSP, u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy", u"HH:mm:ss", u"/", u"", u"", 0, 9, 6, u"€", u"EUR", 2, false},
    {0x0411, u"ja-JP", u"ja", u"jpn", u"JP", u"JPN", u"JPN", u"Japanese (Japan)", u"Japanese", u"Japan",
     u"日本語", u"日本", 81, 932, 932, u",", u".", u",", u"yyyy/MM/dd", u"yyyy'年'M'月'd'日'", u"H:mm:ss",
     u"/", u"午前", u"午後", 0, 9, 6, u"¥", u"JPY", 0, false},
    {0x0804, u"zh-CN", u"zh", u"zho", u"CN", u"CHN", u"CHS", u"Chinese (Simplified, China)", u"Chinese",
     u"China", u"中文(简体)", u"中国", 86, 936, 936, u",", u".", u",", u"yyyy/M/d", u"yyyy'年'M'月'd'日'",
     u"H:mm:ss", u"/", u"上午", u"下午", 0, 9, 0, u"¥", u"CNY", 2, false},
    {0x0404, u"zh-TW", u"zh", u"zho", u"TW", u"TWN", u"CHT", u"Chinese (Traditional, Taiwan)", u"Chinese",
     u"Taiwan", u"中文(繁體)", u"台灣", 886, 950, 950, u",", u".", u",", u"yyyy/M/d", u"yyyy'年'M'月'd'日'",
     u"tt hh:mm:ss", u"/", u"上午", u"下午", 0, 9, 6, u"NT$", u"TWD", 2, false},
    {0x0412, u"ko-KR", u"ko", u"kor", u"KR", u"KOR", u"KOR", u"Korean (Korea)", u"Korean", u"Korea",
     u"한국어", u"대한민국", 82, 949, 949, u",", u".", u",", u"yyyy-MM-dd", u"yyyy'년' M'월' d'일' dddd",
     u"tt h:mm:ss", u"-", u"오전", u"오후", 0, 9, 6, u"₩", u"KRW", 0, false},
    {0x0401, u"ar-SA", u"ar", u"ara", u"SA", u"SAU", u"ARA", u"Arabic (Saudi Arabia)", u"Arabic",
     u"Saudi Arabia", u"العربية", u"المملكة العربية السعودية", 966, 1256, 720, u";", u".", u",",
     u"dd/MM/yy", u"dd/MMMM/yyyy", u"hh:mm:ss tt", u"/", u"ص", u"م", 0, 9, 6, u"ر.س.\u200F", u"SAR", 2,
     true},
    {0x040D, u"he-IL", u"he", u"heb", u"IL", u"ISR", u"HEB", u"Hebrew (Israel)", u"Hebrew", u"Israel",
     u"עברית", u"ישראל", 972, 1255, 862, u",", u".", u",", u"dd/MM/yyyy", u"dddd dd MMMM yyyy", u"HH:mm:ss",
     u"/", u"AM", u"PM", 0, 9, 6, u"₪", u"ILS", 2, true},
    {0x0419, u"ru-RU", u"ru", u"rus", u"RU", u"RUS", u"RUS", u"Russian (Russia)", u"Russian", u"Russia",
     u"русский", u"Россия", 7, 1251, 866, u";", u",", NBSP, u"dd.MM.yyyy", u"d MMMM yyyy 'г.'", u"H:mm:ss",
     u".", u"", u"", 0, 9, 0, u"₽", u"RUB", 2, false},
    {0x0415, u"pl-PL", u"pl", u"pol", u"PL", u"POL", u"PLK", u"Polish (Poland)", u"Polish", u"Poland",
     u"polski", u"Polska", 48, 1250, 852, u";", u",", NBSP, u"dd.MM.yyyy", u"d MMMM yyyy", u"HH:mm:ss",
     u".", u"", u"", 0, 9, 0, u"zł", u"PLN", 2, false},
    {0x0405, u"cs-CZ", u"cs", u"ces", u"CZ", u"CZE", u"CSY", u"Czech (Czech Republic)", u"Czech",
     u"Czech Republic", u"čeština", u"Česká republika", 420, 1250, 852, u";", u",", NBSP, u"dd.MM.yyyy",
     u"dddd d. MMMM yyyy", u"H:mm:ss", u".", u"dop.", u"odp.", 0, 9, 0, u"Kč", u"CZK", 2, false},
    {0x041D, u"sv-SE", u"sv", u"swe", u"SE", u"SWE", u"SVE", u"Swedish (Sweden)", u"Swedish", u"Sweden",
     u"svenska", u"Sverige", 46, 1252, 850, u";", u",", NBSP, u"yyyy-MM-dd", u"'den 'd MMMM yyyy",
     u"HH:mm:ss", u"-", u"", u"", 0, 9, 0, u"kr", u"SEK", 2, false},
    {0x0406, u"da-DK", u"da", u"dan", u"DK", u"DNK", u"DAN", u"Danish (Denmark)", u"Danish", u"Denmark",
     u"dansk", u"Danmark", 45, 1252, 850, u";", u",", u".", u"dd-MM-yyyy", u"d. MMMM yyyy", u"HH:mm:ss",
     u"-", u"", u"", 0, 9, 0, u"kr.", u"DKK", 2, false},
    {0x0414, u"nb-NO", u"nb", u"nob", u"NO", u"NOR", u"NOR", u"Norwegian Bokmål (Norway)",
     u"Norwegian Bokmål", u"Norway", u"norsk bokmål", u"Norge", 47, 1252, 850, u";", u",", NBSP,
     u"dd.MM.yyyy", u"d. MMMM yyyy", u"HH:mm:ss", u".", u"", u"", 0, 9, 0, u"kr", u"NOK", 2, false},
    {0x040B, u"fi-FI", u"fi", u"fin", u"FI", u"FIN", u"FIN", u"Finnish (Finland)", u"Finnish", u"Finland",
     u"suomi", u"Suomi", 358, 1252, 850, u";", u",", NBSP, u"d.M.yyyy", u"d. MMMM yyyy", u"H:mm:ss", u".",
     u"", u"", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x041F, u"tr-TR", u"tr", u"tur", u"TR", u"TUR", u"TRK", u"Turkish (Turkey)", u"Turkish", u"Turkey",
     u"Türkçe", u"Türkiye", 90, 1254, 857, u";", u",", u".", u"d.MM.yyyy", u"d MMMM yyyy dddd",
     u"HH:mm:ss", u".", u"ÖÖ", u"ÖS", 0, 9, 0, u"₺", u"TRY", 2, false},
    {0x0408, u"el-GR", u"el", u"ell", u"GR", u"GRC", u"ELL", u"Greek (Greece)", u"Greek", u"Greece",
     u"Ελληνικά", u"Ελλάδα", 30, 1253, 737, u";", u",", u".", u"d/M/yyyy", u"dddd, d MMMM yyyy",
     u"h:mm:ss tt", u"/", u"πμ", u"μμ", 0, 9, 0, u"€", u"EUR", 2, false},
    {0x040E, u"hu-HU", u"hu", u"hun", u"HU", u"HUN", u"HUN", u"Hungarian (Hungary)", u"Hungarian",
     u"Hungary", u"magyar", u"Magyarország", 36, 1250, 852, u";", u",", NBSP, u"yyyy. MM. dd.",
     u"yyyy. MMMM d.", u"H:mm:ss", u". ", u"de.", u"du.", 0, 9, 0, u"Ft", u"HUF", 2, false},
    {0x007F, u"", u"iv", u"ivl", u"IV", u"ivc", u"IVL", u"Invariant Language (Invariant Country)",
     u"Invariant Language", u"Invariant Country", u"Invariant Language", u"Invariant Country", 1, 1252, 437,
     u",", u".", u",", u"MM/dd/yyyy", u"dddd, dd MMMM yyyy", u"HH:mm:ss", u"/", u"AM", u"PM", 0, 9, 6,
     u"¤", u"XDR", 2, false},
};

#undef NBSP

}  // namespace

// Reads the profile from the current machine when there is one. Without a machine it returns a
// default-constructed MachineProfile, so FindLocale always has a profile to resolve special ids
// against. The result is a value, which callers pass on by reference.
MachineProfile CurrentProfileOrDefault() {
  std::shared_ptr<Machine> machine = CurrentMachine();
  // The local shared_ptr keeps the machine alive while its profile is read.
  return machine ? machine->Profile() : MachineProfile{};
}

// Only the language id in the low 16 bits of the LCID is used. Sort-order bits are therefore
// ignored, and 0x00010407 looks up the same row as 0x0407.
const LocaleData* FindLocale(LCID lcid, const MachineProfile& profile) {
  LANGID lang = LANGIDFROMLCID(lcid);
  // Special ids are swapped for a profile value once, before the search, and that value is not
  // resolved a second time. A profile that itself holds one of these special ids therefore matches
  // no row, and the lookup returns null.
  switch (lang) {
    case LANG_USER_DEFAULT:
    case LOCALE_NEUTRAL:
    case LOCALE_CUSTOM_DEFAULT:
    case LOCALE_CUSTOM_UNSPECIFIED:
      // User default, the neutral locale and the two custom defaults all map to the user locale,
      // taken as a LANGID from the profile's LCID.
      lang = LANGIDFROMLCID(profile.userLocale);
      break;
    case LANG_SYSTEM_DEFAULT:
      // The system default uses the profile's system locale instead.
      lang = LANGIDFROMLCID(profile.systemLocale);
      break;
    case LOCALE_CUSTOM_UI_DEFAULT:
      // uiLanguage is used as it stands, without LANGIDFROMLCID, so it is already treated as a
      // LANGID.
      lang = profile.uiLanguage;
      break;
    // Any other id, including LOCALE_INVARIANT, is looked up as given.
    default:
      break;
  }
  // A sublanguage of 0 with a real primary language asks for any row of that language. The
  // invariant id 0x007F also has sublanguage 0, so it takes this path and still finds the
  // invariant row, the only one whose primary language is 0x7F.
  bool neutral = SUBLANGID(lang) == SUBLANG_NEUTRAL && PRIMARYLANGID(lang) != LANG_NEUTRAL;
  // Linear search in table order, where the first match wins, so the order decides a neutral id.
  // Spanish 0x000A gets es-ES (0x0C0A) because it precedes the traditional-sort row, Chinese
  // 0x0004 gets zh-CN, and Portuguese 0x0016 gets pt-BR. An exact id such as 0x040A still reaches
  // its own row.
  for (const LocaleData& l : kLocales) {
    if (neutral ? PRIMARYLANGID(l.lcid) == PRIMARYLANGID(lang) : l.lcid == lang) return &l;
  }
  // Unknown ids and profile values without a row end here; GetDateFormatW and GetNumberFormatW
  // report the null as ERROR_INVALID_PARAMETER.
  return nullptr;
}

}  // namespace platform
