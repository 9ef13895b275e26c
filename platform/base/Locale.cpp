// Languages, locales and code pages of the machine: GetLocaleInfo, the default languages, GetACP.
#include <cstdio>
#include <string>

#include "BufferOut.h"
#include "LocaleTable.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"

namespace platform {

namespace {

std::u16string Decimal(long value) { return Utf8ToUtf16(std::to_string(value)); }

// Always four lowercase hex digits of the low 16 bits: 0x409 gives "0409".
std::u16string Hex4(unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x", value & 0xFFFF);
  return Utf8ToUtf16(buf);
}

// Order of day, month and year in a date picture: 0 month-day-year, 1 day-month-year,
// 2 year-month-day. Quoted text and day names (ddd, dddd) do not count.
int DateOrder(std::u16string_view picture) {
  bool quoted = false;
  for (size_t i = 0; i < picture.size(); ++i) {
    char16_t c = picture[i];
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    // The run of equal letters is measured so that d/dd can be told apart from ddd/dddd. The first
    // M or y decides, and d decides only when its run is one or two letters. Example: "dddd, MMMM
    // d" skips dddd and returns 0 at M, while "dd/MM/yyyy" returns 1.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (c == u'M') return 0;
    if (c == u'y') return 2;
    if (c == u'd' && run <= 2) return 1;
    i += run - 1;
  }
  // A picture with none of these letters counts as month-day-year.
  return 0;
}

// The time separator of a time picture: the text between the hour and the minutes.
std::u16string TimeSeparator(std::u16string_view picture) {
  // Example: "HH:mm:ss" gives ":" and "h.mm tt" gives ".". With no hour letter, or no 'm' after
  // it, the answer is ":".
  size_t h = picture.find_first_of(u"hH");
  if (h == std::u16string_view::npos) return u":";
  size_t start = picture.find_first_not_of(u"hH", h);
  size_t end = picture.find(u'm', start);
  if (start == std::u16string_view::npos || end == std::u16string_view::npos) return u":";
  return std::u16string(picture.substr(start, end - start));
}

enum class FieldKind { Text, Number, HexNumber };

struct Field {
  FieldKind kind = FieldKind::Text;
  std::u16string text;
  DWORD number = 0;
};

// The value of one field; false for a field the stand-in does not know.
bool ReadField(const LocaleData& l, LCTYPE type, Field& f) {
  auto text = [&](std::u16string_view s) {
    f.kind = FieldKind::Text;
    f.text = s;
    return true;
  };
  auto number = [&](DWORD n) {
    f.kind = FieldKind::Number;
    f.number = n;
    f.text = Decimal(long(n));
    return true;
  };
  // Some fields share one source. SCOUNTRY and SENGCOUNTRY both give the English country name, and
  // the monetary separators give the number ones. Several answers are constants for every locale:
  // grouping "3;0", two digits, leading zero, negative-number format 1, and digits 0-9.
  switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_IDEFAULTLANGUAGE:
      // The language fields are HexNumber: their text is four hex digits and their number is the
      // LANGID, so LOCALE_RETURN_NUMBER also works for them.
      f.kind = FieldKind::HexNumber;
      f.number = LANGIDFROMLCID(l.lcid);
      f.text = Hex4(f.number);
      return true;
    case LOCALE_SLANGUAGE: return text(l.displayName);
    case LOCALE_SENGLANGUAGE: return text(l.englishLanguage);
    case LOCALE_SABBREVLANGNAME: return text(l.abbrevLanguage);
    case LOCALE_SNATIVELANGNAME: return text(l.nativeLanguage);
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY: return number(DWORD(l.countryCode));
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGCOUNTRY: return text(l.englishCountry);
    case LOCALE_SABBREVCTRYNAME: return text(l.iso3166Three);
    case LOCALE_SNATIVECTRYNAME: return text(l.nativeCountry);
    case LOCALE_IDEFAULTCODEPAGE: return number(l.oemCodePage);
    case LOCALE_IDEFAULTANSICODEPAGE: return number(l.ansiCodePage);
    case LOCALE_SLIST: return text(l.list);
    case LOCALE_IMEASURE: return number(DWORD(l.measure));
    case LOCALE_SDECIMAL:
    case LOCALE_SMONDECIMALSEP: return text(l.decimal);
    case LOCALE_STHOUSAND:
    case LOCALE_SMONTHOUSANDSEP: return text(l.thousand);
    case LOCALE_SGROUPING:
    case LOCALE_SMONGROUPING: return text(u"3;0");
    case LOCALE_IDIGITS: return number(2);
    case LOCALE_ILZERO: return number(1);
    case LOCALE_INEGNUMBER: return number(1);
    case LOCALE_SNATIVEDIGITS: return text(u"0123456789");
    case LOCALE_SCURRENCY: return text(l.currency);
    case LOCALE_SINTLSYMBOL: return text(l.intlSymbol);
    case LOCALE_ICURRDIGITS: return number(DWORD(l.currencyDigits));
    case LOCALE_SDATE: return text(l.dateSeparator);
    case LOCALE_STIME: return text(TimeSeparator(l.timeFormat));
    case LOCALE_SSHORTDATE: return text(l.shortDate);
    case LOCALE_SLONGDATE: return text(l.longDate);
    case LOCALE_STIMEFORMAT: return text(l.timeFormat);
    case LOCALE_IDATE: return number(DWORD(DateOrder(l.shortDate)));
    case LOCALE_ILDATE: return number(DWORD(DateOrder(l.longDate)));
    // ITIME is 1 when the picture contains an 'H' anywhere, quoted text included, and 0 otherwise.
    case LOCALE_ITIME: return number(std::u16string_view(l.timeFormat).find(u'H') != std::u16string_view::npos);
    case LOCALE_S1159: return text(l.am);
    case LOCALE_S2359: return text(l.pm);
    case LOCALE_SPOSITIVESIGN: return text(u"");
    case LOCALE_SNEGATIVESIGN: return text(u"-");
    case LOCALE_SISO639LANGNAME: return text(l.iso639);
    case LOCALE_SISO3166CTRYNAME: return text(l.iso3166);
    case LOCALE_SISO639LANGNAME2: return text(l.iso639Three);
    case LOCALE_SISO3166CTRYNAME2: return text(l.iso3166Three);
    case LOCALE_SNAME: return text(l.name);
    case LOCALE_IREADINGLAYOUT: return number(l.rightToLeft ? 1 : 0);
    case LOCALE_IPAPERSIZE: return number(DWORD(l.paperSize));
    case LOCALE_IFIRSTDAYOFWEEK: return number(DWORD(l.firstDayOfWeek));
    // Unknown types return false, which LookupField turns into ERROR_INVALID_FLAGS.
    default: return false;
  }
}

// Looks a field up for GetLocaleInfoW/A; sets the last error and returns false on failure.
bool LookupField(LCID locale, LCTYPE type, Field& field, const LocaleData** data) {
  // The top four bits of LCType are modifiers. Any bit there other than these three is refused,
  // and the value with the modifiers removed selects the field.
  const DWORD modifiers = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER;
  if ((type & 0xF0000000u) & ~modifiers) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  MachineProfile profile = CurrentProfileOrDefault();
  const LocaleData* l = FindLocale(locale, profile);
  // An unknown locale gives ERROR_INVALID_PARAMETER, while an unknown field gives
  // ERROR_INVALID_FLAGS.
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // LOCALE_RETURN_NUMBER is refused for Text fields; Number and HexNumber fields carry both a
  // number and its text.
  if (!ReadField(*l, type & ~modifiers, field) ||
      ((type & LOCALE_RETURN_NUMBER) && field.kind == FieldKind::Text)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  // Only GetLocaleInfoA asks for the locale record, so that it can use the locale's ANSI code
  // page.
  if (data) *data = l;
  return true;
}

// One value of the current profile, for the exports that only answer it: their boundary. Reading
// the profile copies it, so it may run out of memory; the answer is then 0.
template <class T>
T ProfileValue(T MachineProfile::*field) noexcept try {
  return CurrentProfileOrDefault().*field;
} catch (...) {
  return FailedWith(T(0));
}

}  // namespace

}  // namespace platform

using namespace platform;

PLATFORM_API LANGID GetUserDefaultUILanguage() { return ProfileValue(&MachineProfile::uiLanguage); }

// The machine has one user-interface language, the one it was installed with.
PLATFORM_API LANGID GetSystemDefaultUILanguage() { return ProfileValue(&MachineProfile::uiLanguage); }

// The language ID is the low word of the LCID. When ProfileValue fails and returns 0, the result
// is language 0.
PLATFORM_API LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(ProfileValue(&MachineProfile::userLocale)); }

PLATFORM_API LANGID GetSystemDefaultLangID() { return LANGIDFROMLCID(ProfileValue(&MachineProfile::systemLocale)); }

PLATFORM_API LCID GetUserDefaultLCID() { return ProfileValue(&MachineProfile::userLocale); }

PLATFORM_API LCID GetSystemDefaultLCID() { return ProfileValue(&MachineProfile::systemLocale); }

PLATFORM_API UINT GetACP() { return ProfileValue(&MachineProfile::ansiCodePage); }

PLATFORM_API UINT GetOEMCP() { return ProfileValue(&MachineProfile::oemCodePage); }

PLATFORM_API int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) try {
  // A zero count is a size query and may come with a null buffer. A negative count, or a non-zero
  // count with no buffer, is refused.
  if (cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Field field;
  if (!LookupField(Locale, LCType, field, nullptr)) return 0;
  if (LCType & LOCALE_RETURN_NUMBER) {
    // With LOCALE_RETURN_NUMBER the DWORD is copied raw into the buffer. The count is in
    // characters: 4 bytes is 2 WCHARs here, and 4 chars in GetLocaleInfoA.
    const int needed = int(sizeof(DWORD) / sizeof(WCHAR));
    if (cchData == 0) return needed;
    if (cchData < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpLCData, &field.number, sizeof(DWORD));
    return needed;
  }
  return CopyOutWithTerminator<WCHAR>(field.text, lpLCData, cchData);
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) try {
  if (cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Field field;
  const LocaleData* l = nullptr;
  if (!LookupField(Locale, LCType, field, &l)) return 0;
  if (LCType & LOCALE_RETURN_NUMBER) {
    const int needed = int(sizeof(DWORD));
    if (cchData == 0) return needed;
    if (cchData < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpLCData, &field.number, sizeof(DWORD));
    return needed;
  }
  // The text comes in the locale's own ANSI page, or the machine's with LOCALE_USE_CP_ACP (also
  // when the locale's page is one the stand-in cannot convert to).
  bool ok = false;
  // With LOCALE_USE_CP_ACP the first conversion is skipped and `ok` stays false, so the CP_ACP
  // conversion runs. It also runs when conversion to the locale's own page reports failure.
  std::string narrow = (LCType & LOCALE_USE_CP_ACP) ? std::string() : Utf16ToMultiByte(field.text, l->ansiCodePage, nullptr, &ok);
  if (!ok) narrow = Utf16ToMultiByte(field.text, CP_ACP);
  return CopyOutWithTerminator<char>(narrow, lpLCData, cchData);
} catch (...) {
  return platform::FailedWith<int>(0);
}
