// Dates and numbers formatted for a locale: GetDateFormatW and GetNumberFormatW.
#include <string>
#include <vector>

#include "BufferOut.h"
#include "LocaleTable.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Gregorian leap rule: every fourth year is a leap year, except century years not divisible by
// 400, so 1900 is not a leap year and 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Accepts only years 1601 to 30827, months 1 to 12 and a day that exists in that month; wDayOfWeek
// and the time fields are not checked. For example 29 February 2023 fails, because 2023 is not a
// leap year and the limit stays 28.
bool ValidDate(const SYSTEMTIME& st) {
  // Month lengths of a common year, indexed by month minus one; February is raised to 29
  // separately.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range is tested before days[] is indexed, so the lookup always stays within the
  // twelve entries.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1) return false;
  int max = st.wMonth == 2 && IsLeap(st.wYear) ? 29 : days[st.wMonth - 1];
  return st.wDay <= max;
}

// Decimal text of value, padded on the left with zeros to at least minDigits; longer values are
// never cut, so Number(7, 2) gives "07" and Number(2024, 2) gives "2024".
std::u16string Number(unsigned value, unsigned minDigits) {
  std::u16string digits = Utf8ToUtf16(std::to_string(value));
  if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), u'0');
  return digits;
}

// Expands a date picture. Returns ERROR_SUCCESS or the error to report.
DWORD ExpandDatePicture(std::u16string_view picture, const SYSTEMTIME& date, std::u16string& out) {
  // Each branch advances i itself: the quote branch moves past the closing quote, and every other
  // branch moves by the length of its run.
  for (size_t i = 0; i < picture.size();) {
    char16_t c = picture[i];
    // Text between quotes is copied without reading d, M or y as fields, and an unclosed quote
    // copies the rest of the picture. With "d' de 'M" on 5 March the output is "5 de 3".
    if (c == u'\'') {
      // Quoted literal; two quotes inside stand for one.
      ++i;
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          // Inside a literal a doubled quote emits one quote and stays in the literal, so
          // "'it''s'" yields it's.
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            out.push_back(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.push_back(picture[i++]);
      }
      continue;
    }
    // A run of equal characters is one field, and its length chooses the form: "dd" is one
    // two-digit day, not two days.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    switch (c) {
      case u'd':
        // Three or more d are day names, which are not produced; the whole expansion fails and the
        // caller discards what out already holds.
        if (run > 2) return ERROR_NOT_SUPPORTED;  // day names
        // The run length is the minimum width: "d" on day 5 gives 5, and "dd" gives 05.
        out += Number(date.wDay, unsigned(run));
        break;
      case u'M':
        if (run > 2) return ERROR_NOT_SUPPORTED;  // month names
        out += Number(date.wMonth, unsigned(run));
        break;
      // "y" gives the last two digits unpadded (2005 gives 5) and "yy" pads them (05). Any longer
      // run gives the full year; ValidDate keeps the year at four or five digits, so the padding
      // to 4 never adds zeros.
      case u'y':
        if (run == 1) out += Number(date.wYear % 100, 1);
        else if (run == 2) out += Number(date.wYear % 100, 2);
        else out += Number(date.wYear, 4);
        break;
      // Any run of g fails, even a single one.
      case u'g':
        return ERROR_NOT_SUPPORTED;  // era names
      // Every other character, including h, m, s and t, is copied as many times as it occurs, so
      // separators such as / and . pass through.
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return ERROR_SUCCESS;
}

// The formatting choices FormatNumber applies. The defaults (two decimals, a leading zero, a
// leading minus) stay in force when GetNumberFormatW gets no NUMBERFMTW and fills in only the
// groups and separators.
struct NumberRules {
  unsigned digits = 2;
  bool leadingZero = true;
  std::vector<unsigned> groups;  // sizes from the decimal point; the last one repeats when `repeat`
  bool repeat = true;
  std::u16string decimal;
  std::u16string thousand;
  unsigned negativeOrder = 1;
};

// Grouping as NUMBERFMT gives it: each decimal digit a group size from the decimal point on; the
// last group repeats unless the number ends in 0 (3 groups by three, 32 by three then by two,
// 320 by three, then two, then the rest as one group; 0 does not group).
void GroupsFromNumber(UINT grouping, NumberRules& rules) {
  // Works on the decimal digits of grouping: a final 0 turns repeating off, and every 0 is dropped
  // from the sizes. So 320 gives sizes {3, 2} without repeat, 30 gives {3} without repeat, and 0
  // gives no sizes at all.
  std::string digits = std::to_string(grouping);
  rules.groups.clear();
  rules.repeat = digits.back() != '0';
  for (char d : digits)
    if (d != '0') rules.groups.push_back(unsigned(d - '0'));
}

// Inserts the thousands separator into the integer digits.
std::u16string GroupDigits(const std::u16string& integer, const NumberRules& rules) {
  // No sizes means no separators at all, as with grouping 0.
  if (rules.groups.empty()) return integer;
  // Each cut is a count of digits from the right end, and a separator is placed before that point.
  std::vector<size_t> cuts;  // positions counted from the right
  size_t pos = 0, g = 0;
  for (;;) {
    unsigned size = rules.groups[g];
    // GroupsFromNumber never stores a 0; this guard ends the loop if such a size is present.
    if (size == 0) break;
    pos += size;
    // A cut at or past the integer's length would put a separator in front of the first digit, so
    // it ends the scan: "123" with size 3 gets no cut.
    if (pos >= integer.size()) break;
    cuts.push_back(pos);
    // Moves to the next size, or stays on the last one when it repeats. Without repeat, the digits
    // left of the last cut form one group, so 1234567890 with {3, 2} becomes 12345,67,890.
    if (g + 1 < rules.groups.size()) ++g;
    else if (!rules.repeat) break;
  }
  std::u16string out;
  // Walks left to right and inserts the separator before the digit that has exactly a cut's count
  // of digits remaining: "1234567" with cuts 3 and 6 gives 1,234,567.
  for (size_t i = 0; i < integer.size(); ++i) {
    size_t fromRight = integer.size() - i;
    for (size_t cut : cuts)
      if (cut == fromRight) out += rules.thousand;
    out.push_back(integer[i]);
  }
  return out;
}

// Formats a number text. False when the text is not a plain number.
bool FormatNumber(std::u16string_view value, const NumberRules& rules, std::u16string& out) {
  // Accepts only an optional leading minus, digits, and optionally a period followed by more
  // digits. A plus sign, spaces, an exponent or group separators make it fail; "5." and "-.5" are
  // accepted, but "." and "" are not.
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && value[i] == u'-') negative = true, ++i;
  std::u16string integer, fraction;
  while (i < value.size() && value[i] >= u'0' && value[i] <= u'9') integer.push_back(value[i++]);
  if (i < value.size() && value[i] == u'.') {
    ++i;
    while (i < value.size() && value[i] >= u'0' && value[i] <= u'9') fraction.push_back(value[i++]);
  }
  if (i != value.size() || (integer.empty() && fraction.empty())) return false;

  // Round half away from zero to the wanted number of decimals.
  bool roundUp = fraction.size() > rules.digits && fraction[rules.digits] >= u'5';
  // Cuts the fraction to rules.digits or pads it with zeros, so "1.5" with 3 decimals becomes
  // 1.500.
  fraction.resize(rules.digits, u'0');
  if (roundUp) {
    // Joins both parts and adds one at the last kept place, carrying leftwards through nines.
    std::u16string all = integer + fraction;
    size_t k = all.size();
    while (k > 0) {
      --k;
      if (all[k] == u'9') {
        all[k] = u'0';
      } else {
        ++all[k];
        break;
      }
      // A carry out of the first digit prepends a 1: "9.995" with 2 decimals turns 999 into 000,
      // then 1000, which splits into 10 and 00.
      if (k == 0) all.insert(all.begin(), u'1'), k = 0;
    }
    // Both parts are empty only when the integer was empty and no decimals are kept, as with ".5"
    // and 0 decimals, which rounds to 1.
    if (all.empty()) all = u"1";
    integer = all.substr(0, all.size() - fraction.size());
    fraction = all.substr(all.size() - fraction.size());
  }
  // Leading zeros are dropped, and an all-zero integer becomes empty; the body below restores a
  // single 0 where needed.
  size_t nz = integer.find_first_not_of(u'0');
  integer = nz == std::u16string::npos ? std::u16string() : integer.substr(nz);
  // A value that is zero after rounding is printed without a sign, so "-0.001" with 2 decimals
  // gives 0.00.
  if (integer.find_first_not_of(u'0') == std::u16string::npos && fraction.find_first_not_of(u'0') == std::u16string::npos)
    negative = false;  // no negative zero

  std::u16string body;
  if (integer.empty()) {
    // An empty integer part shows 0 if LeadingZero asks for it or if there is no fraction, so the
    // body is never empty. For example ".5" with LeadingZero 0 gives .50, and "0" with 0 decimals
    // gives 0.
    if (rules.leadingZero || fraction.empty()) body = u"0";
  } else {
    body = GroupDigits(integer, rules);
  }
  // The decimal separator appears only when at least one decimal is kept.
  if (!fraction.empty()) body += rules.decimal + fraction;
  if (!negative) {
    out = body;
    return true;
  }
  // Orders 0 to 4 as NUMBERFMT defines them. GetNumberFormatW rejects larger values from a caller,
  // so the default case serves order 1 and the built-in rules.
  switch (rules.negativeOrder) {
    case 0: out = u"(" + body + u")"; break;
    case 2: out = u"- " + body; break;
    case 3: out = body + u"-"; break;
    case 4: out = body + u" -"; break;
    default: out = u"-" + body; break;
  }
  return true;
}

}  // namespace

}  // namespace platform

using namespace platform;

PLATFORM_API int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                                LPWSTR lpDateStr, int cchDate) try {
  // A zero count with a null buffer passes this check. A positive count needs a buffer, and a
  // negative count is always rejected.
  if (cchDate < 0 || (cchDate > 0 && !lpDateStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD known = DATE_SHORTDATE | DATE_LONGDATE | DATE_USE_ALT_CALENDAR | LOCALE_NOUSEROVERRIDE;
  // These are flag errors: unknown bits, DATE_SHORTDATE and DATE_LONGDATE together, or an explicit
  // picture combined with either of them or with LOCALE_NOUSEROVERRIDE. DATE_USE_ALT_CALENDAR is
  // allowed with a picture.
  if ((dwFlags & ~known) || ((dwFlags & DATE_SHORTDATE) && (dwFlags & DATE_LONGDATE)) ||
      (lpFormat && (dwFlags & (DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE)))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Special ids such as LOCALE_USER_DEFAULT resolve through the current machine's profile; an id
  // the table does not hold is a parameter error.
  const LocaleData* l = FindLocale(Locale, CurrentProfileOrDefault());
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME date;
  // Without a date the current local time is formatted, and it goes through the same range check.
  if (lpDate) date = *lpDate;
  else GetLocalTime(&date);
  if (!ValidDate(date)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The stand-in's calendars are all Gregorian; DATE_USE_ALT_CALENDAR changes nothing.
  std::u16string_view picture = lpFormat ? std::u16string_view(lpFormat)
                                         : std::u16string_view((dwFlags & DATE_LONGDATE) ? l->longDate : l->shortDate);
  std::u16string text;
  // The picture is the caller's if given; otherwise it is the long date with DATE_LONGDATE, or the
  // short date when neither flag is set.
  DWORD error = ExpandDatePicture(picture, date, text);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  // Only a fully expanded text reaches the output buffer.
  return CopyOutWithTerminator<WCHAR>(text, lpDateStr, cchDate);
} catch (...) {
  return platform::FailedWith<int>(0);
}

PLATFORM_API int GetNumberFormatW(LCID Locale, DWORD dwFlags, LPCWSTR lpValue, const NUMBERFMTW* lpFormat,
                                  LPWSTR lpNumberStr, int cchNumber) try {
  // lpValue is required even when only the size is asked for; the buffer rules match those of
  // GetDateFormatW.
  if (!lpValue || cchNumber < 0 || (cchNumber > 0 && !lpNumberStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The only accepted flag is LOCALE_NOUSEROVERRIDE, and only without lpFormat.
  if ((dwFlags & ~DWORD(LOCALE_NOUSEROVERRIDE)) || (lpFormat && dwFlags)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const LocaleData* l = FindLocale(Locale, CurrentProfileOrDefault());
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  NumberRules rules;
  if (lpFormat) {
    // Grouping is not range-checked here; GroupsFromNumber reads any value digit by digit.
    if (!lpFormat->lpDecimalSep || !lpFormat->lpThousandSep || lpFormat->NumDigits > 9 ||
        lpFormat->LeadingZero > 1 || lpFormat->NegativeOrder > 4) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    rules.digits = lpFormat->NumDigits;
    rules.leadingZero = lpFormat->LeadingZero != 0;
    GroupsFromNumber(lpFormat->Grouping, rules);
    rules.decimal = lpFormat->lpDecimalSep;
    rules.thousand = lpFormat->lpThousandSep;
    rules.negativeOrder = lpFormat->NegativeOrder;
  } else {
    // Only the separators come from the locale. The decimals, leading zero and negative order keep
    // the NumberRules defaults, and the group of 3 repeats.
    rules.groups = {3};  // every locale of the table groups by "3;0"
    rules.decimal = l->decimal;
    rules.thousand = l->thousand;
  }
  std::u16string text;
  // A value that is not a plain decimal text is a parameter error, not a flag error.
  if (!FormatNumber(lpValue, rules, text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOutWithTerminator<WCHAR>(text, lpNumberStr, cchNumber);
} catch (...) {
  return platform::FailedWith<int>(0);
}
